// Bounded text operations every program uses: comparisons without regard to case
// (ordinal, as the file system compares), copies and formats that never overrun their
// buffer and report a cut, and file-name patterns.
#pragma once
#include <windows.h>
#include <cstdarg>
#include <cstddef>

bool StrEqual(const wchar_t* a, const wchar_t* b);
// Order without regard to case, exactly as CompareStringOrdinal with bIgnoreCase compares
// (each character's upper case, then the length): negative, 0 or positive. A length of -1
// means up to the terminator. Plain ASCII characters are compared here without a call of the
// system's, which a sort of many names would otherwise make for every pair.
int StrCompareNoCase(const wchar_t* a, int aLength, const wchar_t* b, int bLength);
bool StrHasPrefix(const wchar_t* text, const wchar_t* prefix);
bool StrHasSuffix(const wchar_t* text, const wchar_t* suffix);

// The bounded operations are [[nodiscard]]: a caller either checks whether the text fit or
// says with (void) and a reason why a cut text is harmless there.

// Bounded copy: copies at most capacity-1 characters and always terminates.
// Returns false when the source did not fit (the destination then holds the cut text);
// callers that must never use a cut path check the result.
[[nodiscard]] bool StrCopy(wchar_t* dest, const wchar_t* src, size_t capacity);
template <size_t N>
[[nodiscard]] inline bool StrCopy(wchar_t (&dest)[N], const wchar_t* src)
{
    return StrCopy(dest, src, N);
}

// folder, a backslash and name, with the contract of StrFormat (false when cut, always
// terminated): the same text as "%ls\\%ls" without the format's cost, for a path per member.
[[nodiscard]] bool StrJoinPath(wchar_t* dest, size_t capacity, const wchar_t* folder, const wchar_t* name);

// Bounded append with the same contract as StrCopy; on overflow the destination is unchanged.
[[nodiscard]] bool StrAppend(wchar_t* dest, const wchar_t* src, size_t capacity);
template <size_t N>
[[nodiscard]] inline bool StrAppend(wchar_t (&dest)[N], const wchar_t* src)
{
    return StrAppend(dest, src, N);
}

// Bounded printf; returns false when the result was cut (it is still terminated).
[[nodiscard]] bool StrFormat(wchar_t* dest, size_t capacity, const wchar_t* format, ...);
[[nodiscard]] bool StrFormatV(wchar_t* dest, size_t capacity, const wchar_t* format, va_list args);

// Removes every trailing occurrence of ch.
void DropTrailingChar(wchar_t* text, wchar_t ch);

// Replaces every occurrence of find by repl in place. Returns false and leaves the
// text unchanged when the result would not fit the capacity.
[[nodiscard]] bool StrReplaceAll(wchar_t* text, size_t capacity, const wchar_t* find, const wchar_t* repl);

// File-name pattern: "*" any run of characters, "?" exactly one; case is ignored.
bool MatchFileName(const wchar_t* name, const wchar_t* pattern);
