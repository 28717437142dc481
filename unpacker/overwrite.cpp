// The overwrite rule of a restore (ask, never, only older, always), the question of
// dialog 115.
#include "unpacker/overwrite.h"
#include "unpacker/restore_ui.h"
#include "unpacker/time_values.h"

#include "base/str.h"
#include "shared/package_contract.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"

#include <cwchar>

namespace {

struct OverwriteDialogData {
    bool topmost;
    const wchar_t* path;
    TimeValue existingTime;
    TimeValue memberTime;
    const TimeConventions* conventions;
};

INT_PTR CALLBACK OverwriteProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        const OverwriteDialogData* data = reinterpret_cast<const OverwriteDialogData*>(lParam);
        if (data->topmost) SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SendDlgItemMessageW(dialog, kOverwriteIcon, STM_SETICON, (WPARAM)LoadIconW(nullptr, IDI_QUESTION), 0);
        SetDlgItemTextW(dialog, kOverwritePath, data->path);
        wchar_t text[64];
        const TimeConventions& conventions = *data->conventions;
        SetDlgItemTextW(dialog, kOverwriteExistingDate, FormatTime(text, 64, data->existingTime, 0, 0x7E, conventions));
        SetDlgItemTextW(dialog, kOverwriteMemberDate, FormatTime(text, 64, data->memberTime, 0, 0x7E, conventions));
        SetForegroundWindow(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDYES:
        case IDNO:
        case IDCANCEL:
        case 9:
        case kOverwriteAlwaysButton: EndDialog(dialog, LOWORD(wParam)); return TRUE;
        }
        break;
    }
    return FALSE;
}

}   // namespace

int ShowOverwriteDialog(const wchar_t* path, TimeValue existingTime, TimeValue memberTime, bool topmost,
                        const TimeConventions& conventions)
{
    OverwriteDialogData data{topmost, path, existingTime, memberTime, &conventions};
    return (int)DialogBoxParamW(g_instance, MAKEINTRESOURCEW(kOverwriteDialog), nullptr, OverwriteProc,
                                reinterpret_cast<LPARAM>(&data));
}

int DecideOverwrite(OverwriteRule& rule, const wchar_t* dir, const wchar_t* file, TimeValue memberTime,
                    TimeValue existingTime)
{
    int result = 0;
    switch (rule.mode) {
    case kOverwriteAsk: {
        wchar_t path[kPathCapacity];
        if (!StrFormat(path, kPathCapacity, L"%ls\\%ls", dir, file)) return -1;
        // Nobody to ask: the file is kept.
        if (!rule.ui) return 0;
        switch (rule.ui->AskOverwrite(path, existingTime, memberTime)) {
        case IDYES: result = 1; break;
        case kOverwriteAlwaysButton:
            rule.mode = kOverwriteAlways;
            result = 1;
            break;
        case 9:
            rule.mode = kOverwriteNever;
            result = 0;
            break;
        case IDCANCEL:
            rule.mode = -1;
            result = 0;
            break;
        default: result = 0; break;
        }
        break;
    }
    case kOverwriteOlder: {
        if (memberTime == kNoTime) return 0;
        if (existingTime == kNoTime) {
            result = 1;
            break;
        }
        // Both in UTC: the member's time was read in the zone of the computer that made the
        // package, so a file here that is newer is kept whatever the two zones are.
        result = existingTime < memberTime ? 1 : 0;
        break;
    }
    case kOverwriteAlways: result = 1; break;
    default: result = 0; break;
    }

    // The backup copy of a replaced file is made when it is replaced (ExtractKeepBackup).
    return result;
}
