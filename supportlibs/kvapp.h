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

// Product information of the installed Kalvor product: its name and four 16-bit words
// (major version, minor version, build, edition number). This build describes the
// product release it belongs to; the words never change while a program runs.
struct KvProductInfo {
    const wchar_t* name;
    WORD words[4];
};
const KvProductInfo& KvGetProductInfo();
// Edition number of the product information (its fourth word); 10 is edition "A".
unsigned KvEditionNumber();
// The product name text as shown to users, formatted from the product information:
// name, version and edition letter. False when it did not fit (still terminated).
bool KvProductText(wchar_t* buffer, size_t capacity);

// The product information box for an owner window: product name, version and edition
// (shown through the message seam).
void KvShowProductInfo(HWND owner);
