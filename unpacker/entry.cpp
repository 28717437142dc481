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

// What the "preparing" window shows: its lParam.
struct PreparingData {
    const UnpackJob* job;
    bool topmost;
};

INT_PTR CALLBACK PreparingProc(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        const PreparingData* data = reinterpret_cast<const PreparingData*>(lParam);
        if (data->topmost) SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        wchar_t format[80], caption[160];
        GetWindowTextW(dialog, format, 80);
        (void)StrFormat(caption, 160, format, data->job->packageName, kProductName);   // a title: shown cut at worst
        SetWindowTextW(dialog, caption);
        return TRUE;
    }
    return message == WM_CLOSE;
}

// Leaves the list readable until the user presses "Schließen" or the time is up.
void WaitForClose(UnpackJob& job)
{
    HWND window = job.progressWindow;
    if (!window) return;
    HWND button = GetDlgItem(window, kProgressButton);
    SetWindowTextW(button, LoadText(kTextClose));
    job.cancelRequested = 0;
    EnableWindow(button, TRUE);
    DWORD start = GetTickCount();
    while (job.progressWindow && !job.cancelRequested && GetTickCount() - start < kResultWaitMs) {
        if (PumpPendingMessages(100) == 0) Sleep(20);
    }
}

int RestoreAndReport(UnpackJob& job, bool topmost)
{
    InteractiveUi ui(job, nullptr, topmost);
    RestoreCounts counts;
    const int r = RestorePackage(job, ui, &counts);
    const int files = counts.files, errors = counts.errors, warnings = counts.warnings;
    ui.ShowPendingLines();
    if (r == 0 && errors == 0 && warnings == 0) {
        MessageBoxText(nullptr, kMsgRestoreDone, MB_ICONASTERISK, job.packageName, files);
    } else if (r == 0) {
        MessageBoxText(nullptr, kMsgRestoreWithErrors, errors ? MB_ICONHAND : MB_ICONEXCLAMATION, job.packageName,
                       files, errors, warnings);
        WaitForClose(job);
    } else if (r == -2) {
        // A failed or cancelled installation was undone by the restore itself.
        MessageBoxText(nullptr, kMsgCancelled, MB_ICONEXCLAMATION, job.packageName);
    } else {
        MessageBoxText(nullptr, kMsgRestoreFailed, MB_ICONHAND, job.packageName, errors);
        WaitForClose(job);
    }
    ui.CloseProgress();
    // Files that could not be written make the outcome a failure, as they do in the log.
    return r == 0 && errors == 0 ? 1 : 0;
}

// Carries out what the user chose in the wizard; returns the outcome.
int CarryOutChoice(UnpackJob& job, bool topmost)
{
    switch (job.restoreMode) {
    case RestoreAll:
    case RestoreCategories: return RestoreAndReport(job, topmost);
    case SaveArchive:
        if (!CopyFileW(job.archivePath, job.destDir, FALSE)) {
            MessageBoxText(nullptr, kMsgSaveFailed, MB_ICONHAND, job.destDir);
            return 0;
        }
        MessageBoxText(nullptr, kMsgSaved, MB_ICONASTERISK, job.destDir);
        return 1;
    default:
        // The single files were written on the wizard's last page.
        return 1;
    }
}

int RunWithInstance(UnpackJob& job, UnpackerOptions& options)
{
    InitCommonControls();
    ComScope com;
    const PreparingData preparingData{&job, options.topmost};
    HWND preparing = CreateDialogParamW(g_instance, MAKEINTRESOURCEW(kPreparingDialog), nullptr, PreparingProc,
                                        reinterpret_cast<LPARAM>(&preparingData));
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
        if (AcquireArchive(options.archivePath, options.tempDir, &failure)) {
            haveArchive = true;
            break;
        }
        DiscardTempDir(options.tempDir);
        if (failure.folder[0]) {
            // The package is fine: choosing another one would not help.
            closePreparing();
            MessageBoxText(nullptr, kMsgTempFull, MB_ICONHAND, failure.folder,
                           (unsigned)((failure.bytes + 1048575) / 1048576));
            break;
        }
        if (options.archivePath[0]) break;
        fromProgram = false;
        if (MessageBoxText(nullptr, kMsgChooseArchive, MB_OKCANCEL | MB_ICONASTERISK) != IDOK) break;
        if (!ChooseArchive(preparing, options.archivePath)) break;
    }
    (void)fromProgram;
    if (haveArchive) {
        // The description is always extracted into the private temporary directory, never
        // beside a given archive, where it could replace a file of the user's.
        if (!OpenPackage(job, options.archivePath, options.tempDir)) {
            closePreparing();
            MessageBoxText(nullptr, kMsgBrokenPackage, MB_ICONHAND);
        } else {
            closePreparing();
            if (options.setupMode || options.shiftHeld) job.restore &= ~fAutoRestore;
            bool ok = ComputeTargets(job, nullptr, nullptr);
            bool proceed = true;
            if ((job.restore & fAutoRestore) && (!ok || !IsOriginMachine(job))) {
                job.restore &= ~fAutoRestore;
                proceed = MessageBoxText(nullptr, kMsgNotAutomatic, MB_YESNO | MB_ICONEXCLAMATION, job.packageName) ==
                          IDYES;
            }
            if (proceed && (job.restore & fAutoRestore)) {
                job.restoreMode = RestoreAll;
                // "Abbrechen" leaves the outcome at 0, as a cancelled wizard does.
                int dialogId = job.type == kTypeInstallation ? kConfirmInstallDialog : kConfirmDialog;
                ConfirmRestoreData confirm{&job, options.topmost};
                if (DialogBoxParamW(g_instance, MAKEINTRESOURCEW(dialogId), nullptr, ConfirmRestoreDialog,
                                    (LPARAM)&confirm) == IDOK)
                    outcome = RestoreAndReport(job, options.topmost);
            } else if (proceed && RunUnpackWizard(nullptr, &job, options)) {
                outcome = CarryOutChoice(job, options.topmost);
            }
        }
    }
    closePreparing();
    ClosePackage(job);
    DiscardTempDir(options.tempDir);
    return outcome;
}

}   // namespace

int UnpackMain(HINSTANCE instance, const wchar_t* commandLine)
{
    // The one job of this run, on the heap: its records are too large for the stack.
    std::unique_ptr<UnpackJob> job = std::make_unique<UnpackJob>();
    return UnpackMain(instance, commandLine, *job);
}

int UnpackMain(HINSTANCE instance, const wchar_t* commandLine, UnpackJob& job)
{
    g_instance = instance;
    UnpackerOptions options{};
    options.shiftHeld = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    job.timeConventions = ReadTimeConventions();
    // With /quiet every early end has its own value, and nothing is shown (MessagesSilenced).
    if (!ParseCommandLine(commandLine, &options)) return options.quiet ? kQuietBadCommandLine : -2;
    const bool quiet = options.quiet;

    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExW(&version);
    if (version.dwPlatformId != VER_PLATFORM_WIN32_NT) {
        MessageBoxText(nullptr, kMsgPlatform, MB_ICONHAND, kProductName);
        return quiet ? kQuietFailed : -1;
    }
    // A check writes nothing and may run beside a restore: no rights probe, no single instance.
    if (options.verify) return RunVerify(options, job);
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
    return quiet ? RunQuiet(job, options) : RunWithInstance(job, options);
}
