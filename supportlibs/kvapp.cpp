#include "supportlibs/kvapp.h"

#include "supportlibs/strutil.h"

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
