// The unpacker's small window operations: enabling, showing and limiting lists of
// controls, list view columns from texts, sizes with dots, drive roots and the save dialog.
#include "unpacker/options.h"
#include "unpacker/package_open.h"
#include "unpacker/targets.h"
#include "unpacker/unpack_job.h"
#include "unpacker/wizard/unpack_wizard.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>
#include <cstdarg>
#include <cwchar>

void EnableControls(HWND dialog, int enable, ...)
{
    va_list ids;
    va_start(ids, enable);
    for (int id = va_arg(ids, int); id != 0; id = va_arg(ids, int))
        if (HWND control = GetDlgItem(dialog, id)) EnableWindow(control, enable != 0);
    va_end(ids);
}

void ShowControls(HWND dialog, int show, ...)
{
    va_list ids;
    va_start(ids, show);
    for (int id = va_arg(ids, int); id != 0; id = va_arg(ids, int))
        if (HWND control = GetDlgItem(dialog, id)) ShowWindow(control, show ? SW_SHOW : SW_HIDE);
    va_end(ids);
}

int SetTextLimits(HWND dialog, ...)
{
    va_list pairs;
    va_start(pairs, dialog);
    int count = 0;
    for (;;) {
        int id = va_arg(pairs, int);
        if (id <= 0) break;
        int limit = va_arg(pairs, int);
        if (limit <= 0) break;
        HWND control = GetDlgItem(dialog, id);
        wchar_t name[32];
        if (!control || !GetClassNameW(control, name, 32)) continue;
        if (StrEqual(name, L"Edit")) SendMessageW(control, EM_LIMITTEXT, (WPARAM)limit, 0);
        else if (StrEqual(name, L"ComboBox")) SendMessageW(control, CB_LIMITTEXT, (WPARAM)limit, 0);
        else continue;
        ++count;
    }
    va_end(pairs);
    return count;
}

bool InsertColumnsFromTexts(HWND dialog, int listId, UINT firstTextId, int count)
{
    HWND list = GetDlgItem(dialog, listId);
    wchar_t name[32];
    if (!list || !GetClassNameW(list, name, 32) || !StrEqual(name, WC_LISTVIEWW)) return false;
    for (int i = 0; i < count; ++i) {
        wchar_t text[80];
        if (!LoadTextInto(firstTextId + i, text, 80)) text[0] = 0;
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.cx = 80;
        column.fmt = LVCFMT_LEFT;
        column.iSubItem = i;
        column.pszText = text;
        if (wchar_t* bar = wcschr(text, L'|')) {
            *bar = 0;
            wchar_t* width = bar + 1;
            wchar_t* align = wcschr(width, L'|');
            if (align) *align++ = 0;
            if (width[0]) column.cx = (int)wcstol(width, nullptr, 10);
            if (align && align[0] == L'r') column.fmt = LVCFMT_RIGHT;
            else if (align && align[0] == L'c') column.fmt = LVCFMT_CENTER;
        }
        SendMessageW(list, LVM_INSERTCOLUMNW, (WPARAM)i, (LPARAM)&column);
    }
    return true;
}

void FormatSize(uint32_t value, wchar_t* out, size_t capacity)
{
    wchar_t digits[16];
    (void)StrFormat(digits, 16, L"%u", value);   // ten digits fit
    // 4.294.967.295 is the longest text.
    wchar_t text[16];
    size_t n = wcslen(digits), k = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) text[k++] = L'.';
        text[k++] = digits[i];
    }
    text[k] = 0;
    (void)StrCopy(out, text, capacity);   // shown: cut at worst
}

bool IsDriveRoot(const wchar_t* path)
{
    if (!path || !path[0]) return false;
    size_t length = wcslen(path);
    if (length == 2 && path[1] == L':') return true;
    int root = PathRootLength(path);
    return root > 0 && (size_t)root == length;
}

bool ProposeSavePath(const wchar_t* archivePath, const wchar_t* tempDir, const wchar_t* packageName,
                     const wchar_t* documents, wchar_t* path, size_t capacity)
{
    path[0] = 0;
    // The program's own archive was written into the private temporary folder, which the
    // user neither knows nor keeps; an archive given as a file has a folder of the user's.
    const size_t tempLength = tempDir ? wcslen(tempDir) : 0;
    const bool own = tempLength > 0 && _wcsnicmp(archivePath, tempDir, tempLength) == 0 &&
                     archivePath[tempLength] == L'\\';
    const wchar_t* slash = wcsrchr(archivePath, L'\\');
    wchar_t folder[kPathCapacity];
    if (!own && slash && (size_t)(slash - archivePath) < kPathCapacity) {
        wcsncpy(folder, archivePath, (size_t)(slash - archivePath));
        folder[slash - archivePath] = 0;
        // "C:" alone would mean the drive's current folder.
        if (folder[0] && folder[1] == L':' && !folder[2]) (void)StrAppend(folder, L"\\");   // "C:" has room
    } else if (!StrCopy(folder, documents ? documents : L"")) {
        folder[0] = 0;
    }

    // The package's name, made fit for a file name; a package without one keeps its file's name.
    wchar_t name[kPathCapacity];
    if (!StrCopy(name, packageName ? packageName : L"")) name[0] = 0;
    for (wchar_t* c = name; *c; ++c)
        if (*c < 32 || wcschr(L"\\/:*?\"<>|", *c)) *c = L'_';
    size_t n = wcslen(name);
    while (n > 0 && (name[n - 1] == L' ' || name[n - 1] == L'.')) name[--n] = 0;
    if (!name[0] && !own && slash && slash[1] && !StrCopy(name, slash + 1)) return false;
    if (!name[0]) return false;
    n = wcslen(name);
    if ((n < 4 || _wcsicmp(name + n - 4, L".zip") != 0) && !StrAppend(name, L".zip")) return false;

    if (!folder[0]) return StrCopy(path, name, capacity);
    const bool endsInSlash = folder[wcslen(folder) - 1] == L'\\';
    if (StrFormat(path, capacity, endsInSlash ? L"%ls%ls" : L"%ls\\%ls", folder, name)) return true;
    path[0] = 0;
    return false;
}

bool ChooseSaveFile(HWND owner, const UnpackJob& job, const wchar_t* tempDir, wchar_t* path)
{
    ArchiveDialogTexts texts;
    LoadArchiveDialogTexts(&texts);
    wchar_t chosen[kPathCapacity];
    (void)StrCopy(chosen, path, kPathCapacity);   // path has kPathCapacity
    if (!chosen[0]) {
        // A full path makes the dialog open in its folder with its name proposed.
        wchar_t documents[MAX_PATH];
        if (SHGetFolderPathW(owner, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents) != S_OK) documents[0] = 0;
        ProposeSavePath(job.archivePath, tempDir, job.packageName, documents, chosen, kPathCapacity);
    }
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = texts.filter;
    dialog.lpstrFile = chosen;
    dialog.nMaxFile = kPathCapacity;
    dialog.lpstrTitle = texts.title;
    dialog.lpstrDefExt = L"zip";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;
    if (!GetSaveFileNameW(&dialog)) return false;
    return StrCopy(path, chosen, kPathCapacity);
}

void SubstitutePackageName(HWND window, int controlId, const UnpackJob& job)
{
    HWND target = controlId == 0 ? window : GetDlgItem(window, controlId);
    if (!target) return;
    wchar_t format[240], text[240 + kNameCapacity];
    GetWindowTextW(target, format, 240);
    // A window text: shown cut at worst.
    (void)StrFormat(text, sizeof(text) / sizeof(text[0]), format, job.packageName[0] ? job.packageName : L"???");
    SetWindowTextW(target, text);
}
