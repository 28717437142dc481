// kvunpack: restores Kalvor packages. Restoring is not part of this version yet, so the
// program says so plainly and ends with a failure code instead of pretending to restore.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    MessageBoxW(nullptr,
                L"Das Entpacken von Kalvor-Paketen ist in dieser Version noch nicht verfügbar.\n\n"
                L"Das Programm wird beendet.",
                L"Kalvor Paket entpacken", MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
    return 1;
}
