#include "supportlibs/kvapp.h"

#include "supportlibs/strutil.h"
#include "base/ui_seam.h"

const wchar_t* KvProductName()
{
    return L"Kalvor";
}

bool KvStartupErrorText(const wchar_t* text, wchar_t* buffer, size_t capacity)
{
    if (!buffer || capacity == 0) return false;
    buffer[0] = 0;
    if (!text) return true;
    // Walk the text ourselves: it comes from a text table, and only "%s" and "%%"
    // are meant, so nothing in it may reach a printf format.
    wchar_t piece[2] = L"";
    bool fits = true;
    for (const wchar_t* p = text; *p && fits; ++p) {
        if (p[0] == L'%' && p[1] == L's') {
            fits = StrAppend(buffer, KvProductName(), capacity);
            ++p;
            continue;
        }
        if (p[0] == L'%' && p[1] == L'%') ++p;
        piece[0] = *p;
        fits = StrAppend(buffer, piece, capacity);
    }
    return fits;
}

// Kalvor 8.0, build 1730, edition 14 ("E"): the release the packager's own version
// "8.0.E" belongs to.
static const KvProductInfo kProductInfo = {L"Kalvor", {8, 0, 1730, 14}};

const KvProductInfo& KvGetProductInfo()
{
    return kProductInfo;
}

unsigned KvEditionNumber()
{
    return kProductInfo.words[3];
}

bool KvProductText(wchar_t* buffer, size_t capacity)
{
    const KvProductInfo& p = KvGetProductInfo();
    return StrFormat(buffer, capacity, L"%ls %u.%u Edition %lc", p.name, (unsigned)p.words[0], (unsigned)p.words[1],
                     (wint_t)(L'A' + (int)p.words[3] - 10));
}

void KvShowProductInfo(HWND owner)
{
    wchar_t product[200], text[400];
    if (!KvProductText(product, 200)) return;
    const KvProductInfo& p = KvGetProductInfo();
    (void)StrFormat(text, 400, L"%ls\nBuild %u\n\nPaketerstellung und Projektsicherung", product, (unsigned)p.words[2]);
    g_ui.messageBox(owner, text, p.name, MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND, kSeamTextProductInfo);
}
