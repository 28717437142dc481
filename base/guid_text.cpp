#include "base/guid_text.h"
#include "base/str.h"

#include <objbase.h>
#include <cstring>
#include <cwchar>

bool GuidFromText(const wchar_t* text, GUID* guid)
{
    *guid = GUID{};
    // Only the exact registry form: CLSIDFromString would also look up ProgIDs.
    if (!text || wcslen(text) != 38 || text[0] != L'{' || text[37] != L'}') return false;
    static const int kDash[] = {9, 14, 19, 24};
    for (int i = 1; i < 37; ++i) {
        bool dash = i == kDash[0] || i == kDash[1] || i == kDash[2] || i == kDash[3];
        if (dash ? text[i] != L'-' : !iswxdigit(text[i])) return false;
    }
    wchar_t copy[39];
    (void)StrCopy(copy, text);   // fits: 38 characters, checked above
    GUID g;
    if (FAILED(IIDFromString(copy, &g))) return false;
    *guid = g;
    return true;
}

void GuidToText(const GUID& g, wchar_t* buffer, size_t capacity)
{
    // A cut GUID text would name another project: it is empty instead.
    if (!StrFormat(buffer, capacity, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", (unsigned long)g.Data1,
                   g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                   g.Data4[7]) &&
        capacity > 0)
        buffer[0] = 0;
}

bool IsNullGuid(const GUID& guid)
{
    static const GUID zero{};
    return memcmp(&guid, &zero, sizeof(GUID)) == 0;
}
