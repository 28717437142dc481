#include "base/str.h"

#include <cwchar>
#include <cstdio>
#include <initializer_list>

int StrCompareNoCase(const wchar_t* a, int aLength, const wchar_t* b, int bLength)
{
    // A length of -1 ends at the terminator, found on the way rather than counted first.
    const size_t m = aLength < 0 ? (size_t)-1 : (size_t)aLength, n = bLength < 0 ? (size_t)-1 : (size_t)bLength;
    for (size_t i = 0;; ++i) {
        const bool aEnds = i == m || (aLength < 0 && !a[i]), bEnds = i == n || (bLength < 0 && !b[i]);
        if (aEnds || bEnds) return aEnds == bEnds ? 0 : (aEnds ? -1 : 1);
        wchar_t x = a[i], y = b[i];
        if (x == y) continue;
        if (x < 0x80 && y < 0x80) {
            if (x >= L'a' && x <= L'z') x = (wchar_t)(x - 32);
            if (y >= L'a' && y <= L'z') y = (wchar_t)(y - 32);
            if (x != y) return x < y ? -1 : 1;
            continue;
        }
        // Any other pair by the system's own upper-case table, one character each.
        const int r = CompareStringOrdinal(a + i, 1, b + i, 1, TRUE);
        if (r != CSTR_EQUAL) return r == CSTR_LESS_THAN ? -1 : 1;
    }
}

bool StrEqual(const wchar_t* a, const wchar_t* b)
{
    if (!a || !b) return a == b;
    return StrCompareNoCase(a, -1, b, -1) == 0;
}

bool StrHasPrefix(const wchar_t* text, const wchar_t* prefix)
{
    if (!text || !prefix) return false;
    size_t n = wcslen(prefix), t = wcslen(text);
    if (n > t) return false;
    return CompareStringOrdinal(text, (int)n, prefix, (int)n, TRUE) == CSTR_EQUAL;
}

bool StrHasSuffix(const wchar_t* text, const wchar_t* suffix)
{
    if (!text || !suffix) return false;
    size_t n = wcslen(suffix), t = wcslen(text);
    if (n > t) return false;
    return CompareStringOrdinal(text + (t - n), (int)n, suffix, (int)n, TRUE) == CSTR_EQUAL;
}

bool StrCopy(wchar_t* dest, const wchar_t* src, size_t capacity)
{
    if (!dest || capacity == 0) return false;
    if (!src) src = L"";
    size_t i = 0;
    for (; i + 1 < capacity && src[i]; ++i) dest[i] = src[i];
    dest[i] = 0;
    return src[i] == 0;
}

bool StrJoinPath(wchar_t* dest, size_t capacity, const wchar_t* folder, const wchar_t* name)
{
    if (!dest || capacity == 0) return false;
    size_t i = 0;
    for (const wchar_t* part : {folder ? folder : L"", L"\\", name ? name : L""}) {
        for (; *part; ++part) {
            if (i + 1 >= capacity) {
                dest[i] = 0;
                return false;
            }
            dest[i++] = *part;
        }
    }
    dest[i] = 0;
    return true;
}

bool StrAppend(wchar_t* dest, const wchar_t* src, size_t capacity)
{
    if (!dest || capacity == 0) return false;
    if (!src) return true;
    size_t used = wcsnlen(dest, capacity);
    size_t add = wcslen(src);
    if (used >= capacity || add >= capacity - used) return false;
    wmemcpy(dest + used, src, add + 1);
    return true;
}

bool StrFormatV(wchar_t* dest, size_t capacity, const wchar_t* format, va_list args)
{
    if (!dest || capacity == 0) return false;
    int n = _vsnwprintf(dest, capacity, format, args);
    dest[capacity - 1] = 0;
    return n >= 0 && (size_t)n < capacity;
}

bool StrFormat(wchar_t* dest, size_t capacity, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    bool ok = StrFormatV(dest, capacity, format, args);
    va_end(args);
    return ok;
}

void DropTrailingChar(wchar_t* text, wchar_t ch)
{
    if (!text) return;
    size_t n = wcslen(text);
    while (n > 0 && text[n - 1] == ch) text[--n] = 0;
}

bool StrReplaceAll(wchar_t* text, size_t capacity, const wchar_t* find, const wchar_t* repl)
{
    if (!text || !find || !*find) return false;
    if (!repl) repl = L"";
    size_t findLen = wcslen(find), replLen = wcslen(repl);
    // Measure first so that a result that does not fit leaves the text untouched.
    size_t resultLen = 0;
    for (const wchar_t* p = text; *p;) {
        if (wcsncmp(p, find, findLen) == 0) {
            resultLen += replLen;
            p += findLen;
        } else {
            ++resultLen;
            ++p;
        }
    }
    if (resultLen + 1 > capacity) return false;
    wchar_t* out = new wchar_t[resultLen + 1];
    size_t o = 0;
    for (const wchar_t* p = text; *p;) {
        if (wcsncmp(p, find, findLen) == 0) {
            wmemcpy(out + o, repl, replLen);
            o += replLen;
            p += findLen;
        } else out[o++] = *p++;
    }
    out[o] = 0;
    wmemcpy(text, out, o + 1);
    delete[] out;
    return true;
}

static bool CharEqualNoCase(wchar_t a, wchar_t b)
{
    return CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

bool MatchFileName(const wchar_t* name, const wchar_t* pattern)
{
    if (!name || !pattern) return false;
    // Iterative match with backtracking to the last star.
    const wchar_t* star = nullptr;
    const wchar_t* retry = nullptr;
    while (*name) {
        if (*pattern == L'*') {
            star = ++pattern;
            retry = name;
            continue;
        }
        if (*pattern && (*pattern == L'?' || CharEqualNoCase(*pattern, *name))) {
            ++pattern;
            ++name;
            continue;
        }
        if (!star) return false;
        pattern = star;
        name = ++retry;
    }
    while (*pattern == L'*') ++pattern;
    return *pattern == 0;
}
