#include "packager/entry.h"
#include "packager/messages.h"
#include "packager/package_job.h"
#include "packager/progress.h"
#include "shared/run_support.h"
#include "packager/start_options.h"
#include "supportlibs/dlgkit.h"
#include "supportlibs/kvtools.h"
#include "supportlibs/strutil.h"

#include <commctrl.h>

namespace {

HWND g_ownerWindow = nullptr;

bool PackageAndReport()
{
    int files = 0, errors = 0, warnings = 0;
    DWORD start = GetTickCount();
    int code = g_job.Run(g_ownerWindow, &files, &errors, &warnings);
    bool ok;
    if (code == 0) {
        // A started second counts in full.
        unsigned seconds = (unsigned)(GetTickCount() - start + 999) / 1000;
        if (errors + warnings == 0) {
            MessageBoxText(g_job.progressWindow, kMsgPackageMade, MB_ICONASTERISK, files, (int)(seconds / 60),
                           (int)(seconds % 60));
        } else {
            MessageBoxText(g_job.progressWindow, kMsgPackageWithErrors, MB_ICONEXCLAMATION, files, errors, warnings);
            // Leave the marked lines readable for a while, unless nobody is watching.
            if (g_job.progressWindow) SetDlgItemTextW(g_job.progressWindow, kProgressButton, LoadText(kTextClose));
            DWORD waitStart = GetTickCount();
            while (!g_options.quiet && g_job.progressWindow && IsWindow(g_job.progressWindow) &&
                   !g_job.cancelRequested && GetTickCount() - waitStart < 90000)
                PauseWithMessages(50);
        }
        ok = true;
    } else {
        g_options.suppressMessages = false;
        wchar_t text[128];
        (void)StrCopy(text, LoadText((UINT)(kTextRunResults - code)));   // only shown
        MessageBoxText(g_job.progressWindow, kMsgRunFailed, MB_ICONHAND, -code, text);
        ok = false;
    }
    g_job.CloseProgressWindow();
    return ok;
}

}   // namespace

bool CheckPlatform()
{
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof(v);
    GetVersionExW(&v);
    if (v.dwPlatformId != VER_PLATFORM_WIN32_NT) {
        MessageBoxText(nullptr, kMsgPlatform, MB_ICONHAND, kProductName);
        return false;
    }
    return true;
}

int PackagerMain(HINSTANCE instance, wchar_t* commandLine)
{
    g_instance = instance;
    g_ownerWindow = GetForegroundWindow();
    if (!ParseCommandLine(commandLine)) return kExitRefused;
    if (!CheckPlatform()) return kExitRefused;
    SetPriorityClass(GetCurrentProcess(), g_options.priorityClass);
    if (g_options.debugMode) g_ownerWindow = nullptr;

    // One packager or kvunpack per logon.
    SingleInstance instanceGuard;
    SingleInstance::Result held = instanceGuard.Acquire();
    if (held == SingleInstance::kOtherInstance) return kExitOtherInstance;
    if (held != SingleInstance::kOwned) return kExitFailed;
    auto releaseMutex = [&] { instanceGuard.Release(); };

    INITCOMMONCONTROLSEX icc = {sizeof(icc), 0x1BFF};
    InitCommonControlsEx(&icc);

    bool ok = g_job.LoadSettings(g_options.projectPath);
    if (g_options.runMode) {
        if (g_job.settingsValid & 1) {
            ok = true;
            g_options.suppressMessages = true;
        } else {
            MessageBoxText(g_ownerWindow, kMsgSettingsInvalid, MB_ICONHAND);
            ok = false;
        }
    } else {
        if (RunWizard(g_ownerWindow, &g_job) <= 0) {   // cancelled, or the sheet failed
            releaseMutex();
            return ok ? kExitOk : kExitFailed;
        }
        if (IsKeyHeld(VK_SHIFT)) g_options.setupMode = true;
        ok = g_job.SaveSettings();
        if (!ok) MessageBoxText(nullptr, kMsgSaveFailed, MB_ICONHAND, g_job.projectDir);
        if (g_options.setupMode) {
            releaseMutex();
            return ok ? kExitOk : kExitFailed;
        }
    }
    if (ok) ok = PackageAndReport();
    releaseMutex();
    return ok ? kExitOk : kExitFailed;
}
