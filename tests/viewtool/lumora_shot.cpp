// Sets up the scene for a screenshot of Lumora: starts the stand-ins and Lumora.exe,
// then either selects the proxy's row on the windows tab ("windows") or opens the
// objects tab ("objects"). Writes "rect <left> <top> <width> <height>" of the dialog
// and "ready" to its standard output and keeps everything open until it is ended.
// Used by tools/screenshot-lumora.sh.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cwchar>

#include "resources/viewtool/lumora_res.h"
#include "tests/viewtool/lumora_driver.h"

namespace {

void Say(const char* text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)strlen(text), &written, nullptr);
}

int Fail(const char* why)
{
    Say(why);
    Say("\r\n");
    return 1;
}

}   // namespace

int wmain(int argc, wchar_t** argv)
{
    bool objectsTab = argc > 1 && wcscmp(argv[1], L"objects") == 0;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    ChildProcess windows, proxy, objects;
    if (objectsTab) {
        if (!objects.Start(TestProgramPath(L"lumora_objects.exe"),
                           L"Kalvor.Messdaten:4 Fremd.Objekt:0 Kalvor.Archiv:41 QDX.Prozessdaten:8") ||
            !objects.WaitReady())
            return Fail("objects stand-in did not start");
    } else {
        if (!windows.Start(TestProgramPath(L"lumora_windows.exe"), L"minimised offscreen wide untitled lost foreign") ||
            !windows.WaitReady())
            return Fail("windows stand-in did not start");
        if (!proxy.Start(TestProgramPath(L"lumora_proxy.exe"), L"") || !proxy.WaitReady())
            return Fail("proxy stand-in did not start");
    }

    LumoraDialog lumora;
    if (!lumora.Start()) return Fail("Lumora did not start");
    if (objectsTab) {
        if (!lumora.ClickTab(1)) return Fail("objects tab not reached");
        if (!lumora.WaitForRows([](const std::vector<ShownRow>& rows) { return rows.size() == 3; }))
            return Fail("objects not listed");
        // A refresh may still run (activation): select once the list has settled.
        for (int i = 0; i < 20; ++i) {
            lumora.SelectRow(0);
            Sleep(200);
            std::vector<ShownRow> rows = lumora.Rows();
            if (!rows.empty() && rows[0].selected) break;
        }
    } else {
        std::vector<ShownRow> rows = lumora.Rows();
        int proxyRow = LumoraDialog::FindRow(rows, -1);
        if (proxyRow < 0) return Fail("proxy not listed");
        lumora.SelectRow(proxyRow);
    }
    SetForegroundWindow(lumora.dialog());
    // Keyboard focus to the list, so that its selection shows as a user sees it.
    PostMessageW(lumora.dialog(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(lumora.list()), TRUE);
    for (int i = 0; i < 100 && GetForegroundWindow() != lumora.dialog(); ++i) Sleep(50);
    Sleep(500);
    RECT r = {};
    GetWindowRect(lumora.dialog(), &r);
    char line[96];
    snprintf(line, sizeof(line), "rect %ld %ld %ld %ld\r\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    Say(line);
    Say("ready\r\n");
    // Keep the scene until the caller ends the Wine session.
    for (;;) Sleep(1000);
}
