// Page 113: the members of one category in a sortable list; the chosen ones are written
// into a directory of the user's, as often as the user likes.
#include "unpacker/wizard/unpack_wizard.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"
#include "shared/window_ops.h"

#include <commctrl.h>
#include <algorithm>
#include <cwchar>

FilesPageState g_filesPage;

namespace {

constexpr UINT kMsgRefresh = WM_USER + 1;
constexpr UINT kMsgCountSelection = WM_USER + 152;
constexpr int kCategoryCount = 13;

// The installation subfolder of categories 6 to 12.
const wchar_t* const kSubfolderNames[kCategoryCount] = {nullptr,    nullptr,    nullptr,   nullptr,  nullptr,
                                                        nullptr,    L"Bitmap",  L"Plugin", L"Dll",   L"Driver",
                                                        L"Webfiles", L"Template", L"Macro"};
constexpr unsigned kCategoryBits[kCategoryCount] = {0,        fInstall, fProject, fSysdir,   fExtDir1,
                                                    fExtDir2, fBitmap,  fPlugin,  fDll,      fDriver,
                                                    fWebfiles, fTemplate, fMacro};

int Backslashes(const wchar_t* name)
{
    int n = 0;
    for (; *name; ++name) n += *name == L'\\';
    return n;
}

// The text after the member name's last ".", or "|" without one, for the type order.
const wchar_t* SortExtension(const wchar_t* name, wchar_t* out, size_t capacity)
{
    MemberExtension(name, out, capacity);
    if (!out[0]) StrCopy(out, L"|", capacity);
    return out;
}

int CompareLowered(const wchar_t* a, const wchar_t* b)
{
    for (;; ++a, ++b) {
        wchar_t x = (*a >= L'A' && *a <= L'Z') ? (wchar_t)(*a + 32) : *a;
        wchar_t y = (*b >= L'A' && *b <= L'Z') ? (wchar_t)(*b + 32) : *b;
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

int CompareByName(const ArchiveEntry& a, const ArchiveEntry& b)
{
    int da = Backslashes(a.name), db = Backslashes(b.name);
    if (da != db) return da < db ? -1 : 1;
    return lstrcmpiW(a.name, b.name);
}

int Compare(const ArchiveEntry& a, const ArchiveEntry& b, int column)
{
    switch (column) {
    case 1: {
        wchar_t x[kPathCapacity], y[kPathCapacity];
        return CompareLowered(SortExtension(a.name, x, kPathCapacity), SortExtension(b.name, y, kPathCapacity));
    }
    case 2: return (int32_t)a.time < (int32_t)b.time ? -1 : (int32_t)a.time > (int32_t)b.time;
    case 3: return (int32_t)a.size < (int32_t)b.size ? -1 : (int32_t)a.size > (int32_t)b.size;
    case 4: return wcscmp(a.attributeLetters, b.attributeLetters);
    default: return CompareByName(a, b);
    }
}

} // namespace

void MemberExtension(const wchar_t* memberName, wchar_t* out, size_t capacity)
{
    out[0] = 0;
    const wchar_t* last = wcsrchr(memberName, L'\\');
    last = last ? last + 1 : memberName;
    const wchar_t* dot = wcsrchr(last, L'.');
    if (!dot || dot == last) return;   // a leading dot starts a name, not a type
    if (!StrCopy(out, dot + 1, capacity)) {
        out[0] = 0;
        return;
    }
    CharUpperW(out);
}

bool EntryBefore(const ArchiveEntry& a, const ArchiveEntry& b, int column)
{
    int r = Compare(a, b, column);
    if (r == 0 && column != 0) r = CompareByName(a, b);
    return r < 0;
}

void SortEntries(std::vector<ArchiveEntry>* entries, int column)
{
    if (column == 1) {
        // The type texts are computed once per entry, not once per comparison.
        std::vector<std::pair<std::wstring, size_t>> keys;
        keys.reserve(entries->size());
        wchar_t text[kPathCapacity];
        for (size_t i = 0; i < entries->size(); ++i) keys.push_back({SortExtension((*entries)[i].name, text, kPathCapacity), i});
        std::stable_sort(keys.begin(), keys.end(), [&](const auto& x, const auto& y) {
            int r = CompareLowered(x.first.c_str(), y.first.c_str());
            if (r == 0) r = CompareByName((*entries)[x.second], (*entries)[y.second]);
            return r < 0;
        });
        std::vector<ArchiveEntry> sorted;
        sorted.reserve(entries->size());
        for (const auto& k : keys) sorted.push_back((*entries)[k.second]);
        entries->swap(sorted);
        return;
    }
    std::stable_sort(entries->begin(), entries->end(),
                     [column](const ArchiveEntry& a, const ArchiveEntry& b) { return EntryBefore(a, b, column); });
}

bool CategoryTarget(const UnpackJob& job, int category, wchar_t* out)
{
    out[0] = 0;
    switch (category) {
    case 1: return StrCopy(out, job.installDir, kPathCapacity);
    case 2: return StrCopy(out, job.projectDir, kPathCapacity);
    case 3: return StrCopy(out, job.sysDir, kPathCapacity);
    case 4: return StrCopy(out, job.extDir1, kPathCapacity);
    case 5: return StrCopy(out, job.extDir2, kPathCapacity);
    default:
        if (category < 6 || category >= kCategoryCount) return true;
        if (StrFormat(out, kPathCapacity, L"%ls\\%ls", job.installDir, kSubfolderNames[category])) return true;
        out[0] = 0;   // never a cut path
        return false;
    }
}

namespace {

HWND ListOf(HWND page) { return GetDlgItem(page, kFilesList); }

void CountSelection(HWND page)
{
    int n = (int)SendMessageW(ListOf(page), LVM_GETSELECTEDCOUNT, 0, 0);
    EnableWindow(GetDlgItem(page, kFilesExtract), n > 0);
    SetDlgItemInt(page, kFilesSelected, (UINT)n, FALSE);
}

void SetCell(HWND list, int row, int column, const wchar_t* text)
{
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text);
    SendMessageW(list, LVM_SETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
}

void Refresh(HWND page)
{
    HWND list = ListOf(page);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    int rows = 0;
    if (g_filesPage.category > 0) {
        std::vector<ArchiveEntry> entries;
        ListCategoryMembers(g_filesPage.category, &entries);
        SortEntries(&entries, g_filesPage.sortColumn);
        SendMessageW(list, LVM_SETITEMCOUNT, (WPARAM)entries.size(), LVSICF_NOINVALIDATEALL);
        for (const ArchiveEntry& e : entries) {
            LVITEMW item{};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = rows;
            item.pszText = const_cast<wchar_t*>(ShortName(e.name));
            item.lParam = e.ordinal;
            int row = (int)SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
            if (row < 0) continue;
            wchar_t text[kPathCapacity];
            MemberExtension(e.name, text, kPathCapacity);
            SetCell(list, row, 1, text);
            if (e.time == kNoTime) StrCopy(text, L"---");
            else FormatTime(text, kPathCapacity, e.time, 0, 0x7E);
            SetCell(list, row, 2, text);
            FormatSize(e.size, text, kPathCapacity);
            SetCell(list, row, 3, text);
            SetCell(list, row, 4, e.attributeLetters);
            ++rows;
        }
        for (int column = 0; column < 5; ++column)
            SendMessageW(list, LVM_SETCOLUMNWIDTH, (WPARAM)column, LVSCW_AUTOSIZE_USEHEADER);
    }
    SetDlgItemInt(page, kFilesCount, (UINT)rows, FALSE);
    SetDlgItemInt(page, kFilesSelected, 0, FALSE);
    // The category's own directory, also over a directory typed by the user.
    wchar_t target[kPathCapacity];
    CategoryTarget(*g_wizardJob, g_filesPage.category, target);
    SetDlgItemTextW(page, kFilesTarget, target);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    CountSelection(page);
}

void ExtractChosen(HWND page)
{
    wchar_t dir[kPathCapacity];
    HWND list = ListOf(page);
    if (GetWindowTextLengthW(GetDlgItem(page, kFilesTarget)) >= kPathCapacity ||
        !GetDlgItemTextW(page, kFilesTarget, dir, kPathCapacity) || !dir[0]) {
        MessageBeep(MB_OK);
        return;
    }
    int n = (int)SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0);
    if (n <= 0) {
        MessageBeep(MB_OK);
        return;
    }
    std::vector<int> ordinals;
    ordinals.reserve((size_t)n);
    for (int row = (int)SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); row >= 0;
         row = (int)SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)row, LVNI_SELECTED)) {
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        if (SendMessageW(list, LVM_GETITEMW, 0, (LPARAM)&item)) ordinals.push_back((int)item.lParam);
    }
    int count = (int)ordinals.size();
    int written = ExtractSelectedFiles(page, count, ordinals.data(), dir);
    MessageBoxText(page, kMsgFilesWritten, MB_ICONASTERISK, written, count);
}

class FilesPage : public WizardPageHandler {
public:
    void OnInit(HWND page) override
    {
        g_filesPage = FilesPageState{};
        InsertColumnsFromTexts(page, kFilesList, kTextColumnBase, 5);
        HWND list = ListOf(page);
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        DialogControls c(page);
        c.LimitText(kFilesTarget, kPathCapacity - 1);
        for (int category = 1; category < kCategoryCount; ++category)
            if (g_wizardJob->dirs & kCategoryBits[category])
                c.AddItem(kFilesCategory, LoadText(kTextCategoryBase + category), category);
        Refresh(page);
        SendMessageW(GetParent(page), DM_SETDEFID, kFilesExtract, 0);
    }
    DWORD OnSetActive(HWND page) override
    {
        SendDlgItemMessageW(page, kFilesCategory, CB_SETCURSEL, (WPARAM)g_filesPage.comboIndex, 0);
        Refresh(page);
        SendMessageW(GetParent(page), PSM_SETFINISHTEXTW, 0, (LPARAM)LoadText(kTextClose));
        return PSWIZB_BACK | PSWIZB_FINISH;
    }
    void OnCommand(HWND page, int id, int code) override
    {
        if (id == kFilesCategory && code == CBN_SELCHANGE) {
            DialogControls c(page);
            g_filesPage.comboIndex = c.Selection(kFilesCategory);
            g_filesPage.category = g_filesPage.comboIndex >= 0 ? (int)c.ItemData(kFilesCategory, g_filesPage.comboIndex) : -1;
            Refresh(page);
        } else if (id == kFilesBrowse && code == BN_CLICKED) {
            wchar_t path[kPathCapacity];
            DialogControls c(page);
            if (!c.GetText(kFilesTarget, path, kPathCapacity)) path[0] = 0;
            if (BrowseForFolder(page, path)) c.SetText(kFilesTarget, path);
        } else if (id == kFilesExtract && code == BN_CLICKED) {
            ExtractChosen(page);
        }
    }
};

} // namespace

INT_PTR CALLBACK FilesPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    static FilesPage handler;
    switch (message) {
    case kMsgRefresh:
        Refresh(page);
        return TRUE;
    case kMsgCountSelection:
        CountSelection(page);
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == kFilesList) {
            if (header->code == LVN_COLUMNCLICK) {
                g_filesPage.sortColumn = reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem;
                Refresh(page);
            } else if (header->code == LVN_ITEMCHANGED) {
                CountSelection(page);
            }
            return TRUE;
        }
        break;
    }
    }
    return DispatchWizardPage(handler, page, message, wParam, lParam);
}
