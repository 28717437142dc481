// Texts of Lumora: string-table texts and the few fixed words the list shows.
#pragma once
#include <windows.h>

// Reads a string-table text of this program into one shared buffer of 128
// characters and returns it; the next call overwrites it. Empty when missing.
const wchar_t* LoadText(UINT id);

extern const wchar_t kStateNormal[];          // "Normal"
extern const wchar_t kStateMinimised[];       // "Minimiert"
extern const wchar_t kStateMaximised[];       // "Maximiert"
extern const wchar_t kHandleFormat[];         // "%08X hex"
extern const wchar_t kCoordFormat[];          // "%i, %i...%i, %i"
extern const wchar_t kUndefinedPlacement[];   // "#Undefined?"
extern const wchar_t kProxyRowName[];         // "QDXServ Proxy"
