#include "shared/window_ops.h"

#include "base/raii.h"
#include "base/str.h"
#include "shared/package_contract.h"

#include <shlobj.h>

void CenterOnWorkArea(HWND window)
{
    RECT work, rect;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) || !GetWindowRect(window, &rect)) return;
    int x = work.left + ((work.right - work.left) - (rect.right - rect.left)) / 2;
    int y = work.top + ((work.bottom - work.top) - (rect.bottom - rect.top)) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MakeTopmost(HWND window)
{
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

namespace {

int CALLBACK SelectStartFolder(HWND dialog, UINT message, LPARAM, LPARAM start)
{
    if (message == BFFM_INITIALIZED) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, start);
    return 0;
}

}   // namespace

bool BrowseForFolder(HWND owner, wchar_t* path)
{
    // The new dialog style needs OLE on this thread.
    OleScope ole;
    // The dialog writes its display name and, on success, the file-system path into a
    // buffer of our own, so a choice that is no folder never reaches the caller's text.
    wchar_t chosen[kPathCapacity] = L"";
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.pszDisplayName = chosen;
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    info.lpfn = SelectStartFolder;
    info.lParam = (LPARAM)path;
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
    if (!item) return false;
    bool ok = SHGetPathFromIDListW(item, chosen) != FALSE;
    CoTaskMemFree(item);
    return ok && StrCopy(path, chosen, kPathCapacity);
}
