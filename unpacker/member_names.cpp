// Member names come from the package and are not trusted: only plain relative names
// below the target directory are written.
#include "unpacker/member_names.h"

#include "base/str.h"

#include <cwchar>

namespace {

bool IsReservedDeviceName(const wchar_t* element, size_t length)
{
    // The part before the first dot counts: "nul.txt" is the device too.
    size_t base = 0;
    while (base < length && element[base] != L'.') ++base;
    wchar_t name[8];
    if (base < 3 || base > 4) return false;
    wmemcpy(name, element, base);
    name[base] = 0;
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    for (const wchar_t* d : kDevices)
        if (StrEqual(name, d)) return true;
    if (base == 4 && name[3] >= L'1' && name[3] <= L'9') {
        name[3] = 0;
        return StrEqual(name, L"COM") || StrEqual(name, L"LPT");
    }
    return false;
}

}   // namespace

bool IsSafeMemberName(const wchar_t* name)
{
    if (!name || !name[0]) return false;
    const wchar_t* element = name;
    for (;;) {
        const wchar_t* end = wcschr(element, L'\\');
        size_t length = end ? (size_t)(end - element) : wcslen(element);
        // Empty elements ("\x", "a\\b"), "." and "..", and names that Windows would change
        // by dropping trailing dots or blanks (".. " is "..") are refused.
        if (length == 0) return false;
        if (element[length - 1] == L'.' || element[length - 1] == L' ') return false;
        for (size_t i = 0; i < length; ++i) {
            wchar_t c = element[i];
            if (c < 32 || wcschr(L"<>:\"/|?*", c)) return false;
        }
        if (IsReservedDeviceName(element, length)) return false;
        if (!end) return true;
        element = end + 1;
    }
}

const wchar_t* ShortName(const wchar_t* memberName)
{
    const wchar_t* slash = wcschr(memberName, L'\\');
    return slash ? slash + 1 : memberName;
}
