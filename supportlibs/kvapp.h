// Product information of the Kalvor family.
#pragma once
#include <windows.h>
#include <cstddef>

// Product name; also the window class of the main application's windows.
const wchar_t* KvProductName();

// Start-up error text: the product name put in for "%s" in text (each "%%" stays a
// single "%"; any other "%" sequence is copied as it is, so the text never acts as a
// format). Returns false when the result did not fit; the cut text is still terminated.
bool KvStartupErrorText(const wchar_t* text, wchar_t* buffer, size_t capacity);
