// Fixed texts of the product family, by number.
#pragma once
#include <windows.h>

enum TxtNumber {
    kTxtOsRefused = 41,   // the running operating system is not supported ("%s" = product)
};

// The text with that number, or an empty text for an unknown number. Never null.
const wchar_t* TxtGetText(int number);
