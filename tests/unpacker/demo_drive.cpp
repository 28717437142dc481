// Helper of tools/demo.sh, run under Wine in the demo's computers:
//   demo_drive link <shortcut file> <target>       saves a shell link (the origin's shortcut)
//   demo_drive target <shortcut file>              prints the shell link's target and arguments
//   demo_drive wizard <package exe> <status file>  starts the package as a person would and
//       goes through the unpacker's wizard on its main road: Next on every page, then Finish,
//       then OK on the closing message. Before Finish and before OK it writes
//       "shot <name> <x> <y> <width> <height>" to the status file and waits until the file
//       "<status file>.<name>" exists (the script has taken its screenshot). At the end it
//       writes "exit <code>" and returns the package's exit code; 90 and above: the drive failed.
#include "tests/support/test_support.h"
#include "tests/wizard/sheet_driver.h"

#include <commctrl.h>
#include <shlobj.h>
#include <prsht.h>
#include <cstdio>
#include <string>

namespace {

void Status(const std::wstring& status, const char* line)
{
    if (FILE* out = _wfopen(status.c_str(), L"a")) {
        fprintf(out, "%s\n", line);
        fclose(out);
    }
}

// Tells the script where the window is and waits for its screenshot (at most a minute).
bool Shot(const std::wstring& status, const char* name, HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    char line[160];
    snprintf(line, sizeof(line), "shot %s %ld %ld %ld %ld", name, r.left, r.top, r.right - r.left, r.bottom - r.top);
    Status(status, line);
    const std::wstring done = status + L"." + FromUtf8(name);
    for (int i = 0; i < 1200; ++i) {
        if (FileExists(done)) return true;
        Sleep(50);
    }
    return false;
}

// A message box of the process: a dialog with the message text control.
HWND WaitForMessageBox(DWORD processId, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    do {
        for (HWND dialog : DialogsOfProcess(processId))
            if (IsWindowVisible(dialog) && GetDlgItem(dialog, 0xFFFF)) return dialog;
        Sleep(50);
    } while (GetTickCount() - start < timeoutMs);
    return nullptr;
}

int Wizard(const wchar_t* package, const std::wstring& status)
{
    RunningProgram p(package, L"");
    if (!p.started()) return 90;
    HWND sheet = WaitForSheet(p.pid(), 60000);
    if (!sheet) return 91;
    // Next on every page, taking what the page offers (the targets computed on this computer).
    for (int page = 0; page < 10 && SheetButtonUsable(sheet, kSheetNext); ++page) {
        const int before = CurrentPageId(sheet);
        PropSheet_PressButton(sheet, PSBTN_NEXT);
        const DWORD start = GetTickCount();
        while (CurrentPageId(sheet) == before && GetTickCount() - start < 10000) Sleep(50);
        if (CurrentPageId(sheet) == before) return 92;
    }
    if (!SheetButtonUsable(sheet, kSheetFinish)) return 93;
    Sleep(500);
    if (!Shot(status, "confirm", sheet)) return 94;
    if (!PressAndWait(sheet, PSBTN_FINISH, 0, 60000)) return 95;
    HWND box = WaitForMessageBox(p.pid(), 120000);
    if (!box) return 96;
    wchar_t text[1024] = L"";
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    std::string message = ToUtf8(text);
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    Status(status, ("message " + message).c_str());
    // A person reads the box once it is drawn.
    RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    Sleep(1000);
    if (!Shot(status, "result", box)) return 97;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    const int code = p.Wait(120000);
    char line[40];
    snprintf(line, sizeof(line), "exit %d", code);
    Status(status, line);
    return code;
}

}   // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 4 && std::wstring(argv[1]) == L"link") {
        CoInitialize(nullptr);
        const bool ok = CreateShortcutFile(argv[2], argv[3], L"Anlagenbild");
        CoUninitialize();
        return ok ? 0 : 90;
    }
    if (argc == 3 && std::wstring(argv[1]) == L"target") {
        CoInitialize(nullptr);
        int code = 91;
        IShellLinkW* link = nullptr;
        if (SUCCEEDED(
                CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void**)&link))) {
            IPersistFile* file = nullptr;
            wchar_t target[MAX_PATH + 1] = L"", arguments[MAX_PATH + 1] = L"";
            if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file)) &&
                SUCCEEDED(file->Load(argv[2], STGM_READ)) &&
                SUCCEEDED(link->GetPath(target, MAX_PATH + 1, nullptr, SLGP_RAWPATH))) {
                link->GetArguments(arguments, MAX_PATH + 1);
                printf("%s%s%s\n", ToUtf8(target).c_str(), arguments[0] ? " " : "", ToUtf8(arguments).c_str());
                code = 0;
            }
            if (file) file->Release();
            link->Release();
        }
        CoUninitialize();
        return code;
    }
    if (argc == 4 && std::wstring(argv[1]) == L"wizard") return Wizard(argv[2], argv[3]);
    fprintf(stderr, "usage: demo_drive link <file> <target> | wizard <package exe> <status file>\n");
    return 99;
}
