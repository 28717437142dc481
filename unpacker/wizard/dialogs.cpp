// The package information (dialog 119) and the one question of an automatic restore
// (dialogs 116 and 117) with the package's notes and their printing.
#include "unpacker/options.h"
#include "unpacker/package_open.h"
#include "unpacker/stale_files.h"
#include "unpacker/unpack_job.h"
#include "unpacker/wizard/unpack_wizard.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"
#include "shared/window_ops.h"

#include <shellapi.h>

UINT PackageTypeTextId(int type)
{
    // Compared unsigned: a negative type is unknown too.
    return (unsigned)type <= (unsigned)kTypeTransfer ? kTextTypeBase + (UINT)type : kTextTypeUnknown;
}

bool StaleFilesNote(const UnpackJob& job, wchar_t* out, size_t capacity)
{
    out[0] = 0;
    if (!(job.selection & job.dirs & fProject)) return false;
    const int count = CountStaleProjectFiles(job, job.projectDir);
    return count > 0 && StrFormat(out, capacity, LoadText(kTextStaleCount), count, kMovedFolderName);
}

bool ReadableZone(const wchar_t* value, wchar_t* out, size_t capacity)
{
    // "TZ:<seconds east of UTC>,DST:<bias>,NAME:<standard name>", or "TZ:<seconds>" alone.
    if (wcsncmp(value, L"TZ:", 3) != 0) return false;
    wchar_t* end = nullptr;
    const long seconds = wcstol(value + 3, &end, 10);
    if (end == value + 3 || (*end != 0 && *end != L',')) return false;
    if (seconds < -14 * 3600 || seconds > 14 * 3600 || seconds % 60 != 0) return false;
    const long minutes = seconds < 0 ? -seconds / 60 : seconds / 60;
    const wchar_t sign = seconds < 0 ? L'-' : L'+';
    const wchar_t* name = wcsstr(end, L",NAME:");
    name = name ? name + 6 : L"";
    if (name[0]) return StrFormat(out, capacity, L"UTC%lc%02ld:%02ld (%ls)", sign, minutes / 60, minutes % 60, name);
    return StrFormat(out, capacity, L"UTC%lc%02ld:%02ld", sign, minutes / 60, minutes % 60);
}

INT_PTR CALLBACK PackageInfoDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        const UnpackJob& job = *reinterpret_cast<const UnpackJob*>(lParam);
        SubstituteProductName(dialog, kInfoVersionLabel);
        SubstituteProductName(dialog, kInfoEditionLabel);
        SetDlgItemTextW(dialog, kInfoName, job.packageName);
        const struct {
            int id;
            const wchar_t* key;
        } values[] = {
            {kInfoTime, L"Time"},
            {kInfoProjectVersion, L"ProjectVersion"},
            {kInfoLastChange, L"LastModification"},
            {kInfoMachine, L"Machine"},
            {kInfoWindows, L"Windows"},
            {kInfoTimezone, L"Timezone"},
            {kInfoVersion, L"KvVer"},
            {kInfoEdition, L"KvEdition"},
            {kInfoProduct, L"Product"},
        };
        for (const auto& v : values) {
            wchar_t text[256];
            if (!ReadDescriptionValue(job, v.key, text, 256, kSectionOrigin)) text[0] = 0;
            wchar_t zone[256];
            // A zone value that cannot be read is shown as it stands.
            if (v.id == kInfoTimezone && ReadableZone(text, zone, 256)) (void)StrCopy(text, zone);   // both 256
            SetDlgItemTextW(dialog, v.id, text);
        }
        SetDlgItemTextW(dialog, kInfoType, LoadText(PackageTypeTextId(job.type)));
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK ConfirmRestoreDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        const ConfirmRestoreData& data = *reinterpret_cast<const ConfirmRestoreData*>(lParam);
        if (data.topmost) MakeTopmost(dialog);
        // The job stays with the dialog for "Drucken".
        SetWindowLongPtrW(dialog, GWLP_USERDATA, (LONG_PTR)data.job);
        UnpackJob& job = *data.job;
        SubstitutePackageName(dialog, 0, job);
        SubstitutePackageName(dialog, kConfirmText, job);
        SetDlgItemTextW(dialog, kConfirmTarget, job.installDir);
        wchar_t stale[160];
        bool moves = StaleFilesNote(job, stale, 160);
        SetDlgItemTextW(dialog, kConfirmStale, stale);
        ShowWindow(GetDlgItem(dialog, kConfirmStale), moves ? SW_SHOW : SW_HIDE);
        bool notes = ShowReadme(job, GetDlgItem(dialog, kConfirmReadme));
        ShowWindow(GetDlgItem(dialog, kConfirmNotes), notes ? SW_SHOW : SW_HIDE);
        ShowWindow(GetDlgItem(dialog, 3), notes ? SW_SHOW : SW_HIDE);
        SetForegroundWindow(dialog);
        // The focus on "OK", not in the notes, which would show them all selected.
        SetFocus(GetDlgItem(dialog, IDOK));
        return FALSE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        if (GetDlgCtrlID((HWND)lParam) == kConfirmReadme && GetWindowTextLengthW((HWND)lParam) > 1)
            return ReadmeColours((HDC)wParam);
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        if (LOWORD(wParam) == 3 && HIWORD(wParam) == BN_CLICKED) {
            const UnpackJob& job = *reinterpret_cast<const UnpackJob*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
            // Whether the shell could print is not checked: there is nothing to do about it here.
            if (job.readmeFile[0]) ShellExecuteW(dialog, L"print", job.readmeFile, nullptr, nullptr, SW_HIDE);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
