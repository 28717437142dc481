// Lumora: lists the product's windows and automation objects and brings lost
// windows back into view.
#include <windows.h>

#include "viewtool/view_dialog.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    return RunLumora(instance);
}
