// The unpacker's frame: checks, single instance, getting and opening the package, the
// automatic restore and its closing messages, and the clean-up.

#include "unpacker/engine.h"
#include "unpacker/interactive_ui.h"
#include "unpacker/options.h"
#include "unpacker/package_open.h"
#include "unpacker/progress.h"
#include "unpacker/quiet.h"
#include "unpacker/targets.h"
#include "unpacker/time_values.h"
#include "unpacker/unpack_job.h"
#include "base/raii.h"
#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"
#include "shared/run_support.h"
#include "unpacker/verify.h"
#include "unpacker/wizard/unpack_wizard.h"

#include <commctrl.h>

namespace {

// Name of the rights probe's key: created and deleted again at every start.
const wchar_t kRightsProbeKey[] = L"KvUnpackRightsProbe";
constexpr DWORD kResultWaitMs = 120000;

bool HaveRights()
{
    RegKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRightsProbeKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                        nullptr, key.out(), nullptr) != ERROR_SUCCESS)
        return false;
    key.reset();
    RegDeleteKeyW(HKEY_CURRENT_USER, kRightsProbeKey);
    return true;
}

INT_PTR CALLBACK PreparingProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        if (g_options.topmost) SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        wchar_t format[80], caption[160];
        GetWindowTextW(dialog, format, 80);
        (void)StrFormat(caption, 160, format, g_job.packageName, kProductName);   // a title: shown cut at worst
        SetWindowTextW(dialog, caption);
        return TRUE;
    }
    return message == WM_CLOSE;
}

// Leaves the list readable until the user presses "Schließen" or the time is up.
void WaitForClose()
{
    HWND window = g_job.progressWindow;
    if (!window) return;
    HWND button = GetDlgItem(window, kProgressButton);
    SetWindowTextW(button, LoadText(kTextClose));
    g_job.cancelRequested = 0;
    EnableWindow(button, TRUE);
    DWORD start = GetTickCount();
    while (g_job.progressWindow && !g_job.cancelRequested && GetTickCount() - start < kResultWaitMs) {
        if (PumpPendingMessages(100) == 0) Sleep(20);
    }
}

int RestoreAndReport()
{
    InteractiveUi ui(g_job, nullptr, g_options.topmost);
    RestoreCounts counts;
    const int r = RestorePackage(g_job, ui, &counts);
    const int files = counts.files, errors = counts.errors, warnings = counts.warnings;
    g_progress.ShowPending();
    if (r == 0 && errors == 0 && warnings == 0) {
        MessageBoxText(nullptr, kMsgRestoreDone, MB_ICONASTERISK, g_job.packageName, files);
    } else if (r == 0) {
        MessageBoxText(nullptr, kMsgRestoreWithErrors, errors ? MB_ICONHAND : MB_ICONEXCLAMATION, g_job.packageName,
                       files, errors, warnings);
        WaitForClose();
    } else if (r == -2) {
        // A failed or cancelled installation was undone by the restore itself.
        MessageBoxText(nullptr, kMsgCancelled, MB_ICONEXCLAMATION, g_job.packageName);
    } else {
        MessageBoxText(nullptr, kMsgRestoreFailed, MB_ICONHAND, g_job.packageName, errors);
        WaitForClose();
    }
    CloseProgressWindow();
    // Files that could not be written make the outcome a failure, as they do in the log.
    return r == 0 && errors == 0 ? 1 : 0;
}

// Carries out what the user chose in the wizard; returns the outcome.
int CarryOutChoice()
{
    switch (g_job.restoreMode) {
    case RestoreAll:
    case RestoreCategories:
        return RestoreAndReport();
    case SaveArchive:
        if (!CopyFileW(g_job.archivePath, g_job.destDir, FALSE)) {
            MessageBoxText(nullptr, kMsgSaveFailed, MB_ICONHAND, g_job.destDir);
            return 0;
        }
        MessageBoxText(nullptr, kMsgSaved, MB_ICONASTERISK, g_job.destDir);
        return 1;
    default:
        // The single files were written on the wizard's last page.
        return 1;
    }
}

int RunWithInstance()
{
    InitCommonControls();
    ComScope com;
    HWND preparing = CreateDialogParamW(g_instance, MAKEINTRESOURCEW(kPreparingDialog), nullptr, PreparingProc, 0);
    if (preparing) {
        ShowWindow(preparing, SW_SHOW);
        SetForegroundWindow(preparing);
        PumpPendingMessages(100);
    }
    auto closePreparing = [&]() {
        if (preparing && IsWindow(preparing)) DestroyWindow(preparing);
        preparing = nullptr;
    };

    int outcome = 0;
    bool fromProgram = true;
    bool haveArchive = false;
    for (;;) {
        ArchiveCopyFailure failure;
        if (AcquireArchive(&failure)) {
            haveArchive = true;
            break;
        }
        DiscardTempDir();
        if (failure.folder[0]) {
            // The package is fine: choosing another one would not help.
            closePreparing();
            MessageBoxText(nullptr, kMsgTempFull, MB_ICONHAND, failure.folder,
                           (unsigned)((failure.bytes + 1048575) / 1048576));
            break;
        }
        if (g_archivePath[0]) break;
        fromProgram = false;
        if (MessageBoxText(nullptr, kMsgChooseArchive, MB_OKCANCEL | MB_ICONASTERISK) != IDOK) break;
        if (!ChooseArchive(preparing)) break;
    }
    (void)fromProgram;
    if (haveArchive) {
        // The description is always extracted into the private temporary directory, never
        // beside a given archive, where it could replace a file of the user's.
        if (!OpenPackage(g_job, g_archivePath, g_tempDir)) {
            closePreparing();
            MessageBoxText(nullptr, kMsgBrokenPackage, MB_ICONHAND);
        } else {
            closePreparing();
            if (g_options.setupMode || g_options.shiftHeld) g_job.restore &= ~fAutoRestore;
            bool ok = ComputeTargets(nullptr, nullptr);
            bool proceed = true;
            if ((g_job.restore & fAutoRestore) && (!ok || !IsOriginMachine())) {
                g_job.restore &= ~fAutoRestore;
                proceed = MessageBoxText(nullptr, kMsgNotAutomatic, MB_YESNO | MB_ICONEXCLAMATION, g_job.packageName) == IDYES;
            }
            if (proceed && (g_job.restore & fAutoRestore)) {
                g_job.restoreMode = RestoreAll;
                // "Abbrechen" leaves the outcome at 0, as a cancelled wizard does.
                int dialogId = g_job.type == kTypeInstallation ? kConfirmInstallDialog : kConfirmDialog;
                if (DialogBoxParamW(g_instance, MAKEINTRESOURCEW(dialogId), nullptr, ConfirmRestoreDialog,
                                    (LPARAM)&g_job) == IDOK)
                    outcome = RestoreAndReport();
            } else if (proceed && RunUnpackWizard(nullptr, &g_job)) {
                outcome = CarryOutChoice();
            }
        }
    }
    closePreparing();
    ClosePackage(g_job);
    DiscardTempDir();
    return outcome;
}

} // namespace

int UnpackMain(HINSTANCE instance, const wchar_t* commandLine)
{
    g_instance = instance;
    g_options.shiftHeld = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    ReadTimeConventions();
    // With /quiet every early end has its own value, and nothing is shown (MessagesSilenced).
    if (!ParseCommandLine(commandLine)) return g_options.quiet ? kQuietBadCommandLine : -2;
    const bool quiet = g_options.quiet;

    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExW(&version);
    if (version.dwPlatformId != VER_PLATFORM_WIN32_NT) {
        MessageBoxText(nullptr, kMsgPlatform, MB_ICONHAND, kProductName);
        return quiet ? kQuietFailed : -1;
    }
    // A check writes nothing and may run beside a restore: no rights probe, no single instance.
    if (g_options.verify) return RunVerify(g_job);
    if (!HaveRights()) {
        MessageBoxText(nullptr, kMsgRights, MB_ICONASTERISK, kProductName);
        return quiet ? kQuietFailed : -3;
    }
    SingleInstance instanceGuard;
    const SingleInstance::Result owned = instanceGuard.Acquire();
    if (owned != SingleInstance::kOwned) {
        if (!quiet) return -2;
        return owned == SingleInstance::kOtherInstance ? kQuietOtherInstance : kQuietFailed;
    }
    return quiet ? RunQuiet() : RunWithInstance();
}
