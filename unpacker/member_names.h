// The rules for a member's name from a package, which is untrusted.
#pragma once

// True when a member name (after its first element was dropped) may be written below a
// target: relative, no drive, no UNC, no "." or ".." element, no empty element, and no
// character or name that Windows refuses.
bool IsSafeMemberName(const wchar_t* name);
// The path below the category's folder: the name after its first backslash (or all of it).
const wchar_t* ShortName(const wchar_t* memberName);
