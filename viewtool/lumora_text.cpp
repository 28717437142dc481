#include "viewtool/lumora_text.h"

const wchar_t kStateNormal[] = L"Normal";
const wchar_t kStateMinimised[] = L"Minimiert";
const wchar_t kStateMaximised[] = L"Maximiert";
const wchar_t kHandleFormat[] = L"%08X hex";
const wchar_t kCoordFormat[] = L"%i, %i...%i, %i";
const wchar_t kUndefinedPlacement[] = L"#Undefined?";
const wchar_t kProxyRowName[] = L"QDXServ Proxy";

const wchar_t* LoadText(UINT id)
{
    static wchar_t buffer[128];
    if (LoadStringW(GetModuleHandleW(nullptr), id, buffer, 128) <= 0) buffer[0] = 0;
    return buffer;
}
