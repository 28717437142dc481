// Page 113: the members of one category in a sortable list; the chosen ones are written
// into a directory of the user's, as often as the user likes.
#include "unpacker/archive_reader.h"
#include "unpacker/engine.h"
#include "unpacker/interactive_ui.h"
#include "unpacker/options.h"
#include "unpacker/member_names.h"
#include "unpacker/time_values.h"
#include "unpacker/unpack_job.h"
#include "unpacker/wizard/unpack_wizard.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"
#include "shared/window_ops.h"

#include <commctrl.h>
#include <algorithm>
#include <cwchar>
#include <string>

namespace {

constexpr UINT kMsgRefresh = WM_USER + 1;
constexpr UINT kMsgCountSelection = WM_USER + 152;
constexpr int kCategoryCount = kArchiveRootCount;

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
    if (!out[0]) (void)StrCopy(out, L"|", capacity);   // a sort key only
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

// Columns 2 to 4; 0 for a tie, which the name then decides.
int CompareValues(const ArchiveEntry& a, const ArchiveEntry& b, int column)
{
    switch (column) {
    case 2: return (int32_t)a.time < (int32_t)b.time ? -1 : (int32_t)a.time > (int32_t)b.time;
    case 3: return (int32_t)a.size < (int32_t)b.size ? -1 : (int32_t)a.size > (int32_t)b.size;
    case 4: return wcscmp(a.attributeLetters, b.attributeLetters);
    default: return 0;
    }
}

}   // namespace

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

bool NameSortKey(const wchar_t* name, std::string* key)
{
    // lstrcmpiW compares by the thread's locale without case; a sort key of the same locale
    // and flags compares byte by byte in the same order.
    const LCID locale = GetThreadLocale();
    int bytes = LCMapStringW(locale, LCMAP_SORTKEY | NORM_IGNORECASE, name, -1, nullptr, 0);
    if (bytes <= 0) return false;
    key->assign((size_t)bytes, '\0');
    return LCMapStringW(locale, LCMAP_SORTKEY | NORM_IGNORECASE, name, -1, reinterpret_cast<LPWSTR>(&(*key)[0]),
                        bytes) == bytes;
}

void SortEntries(std::vector<ArchiveEntry>* entries, int column)
{
    // Keys are made once per entry, not once per comparison, and the sort moves indexes
    // rather than whole entries: 20,000 members sort in a fraction of a second.
    const std::vector<ArchiveEntry>& list = *entries;
    const size_t n = list.size();
    std::vector<int> depth(n);
    std::vector<std::wstring> types(column == 1 ? n : 0);
    std::vector<std::string> nameKeys(n);
    bool keyed = true;
    for (size_t i = 0; i < n; ++i) {
        depth[i] = Backslashes(list[i].name);
        if (column == 1) {
            wchar_t type[kPathCapacity];
            types[i] = SortExtension(list[i].name, type, kPathCapacity);
        }
        if (keyed) keyed = NameSortKey(list[i].name, &nameKeys[i]);
    }
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        int r = column == 1 ? CompareLowered(types[x].c_str(), types[y].c_str())
                            : CompareValues(list[x], list[y], column);
        // Column 0, and every tie: the folder's own members first, then the names.
        if (r == 0 && depth[x] != depth[y]) r = depth[x] < depth[y] ? -1 : 1;
        if (r == 0) r = keyed ? nameKeys[x].compare(nameKeys[y]) : lstrcmpiW(list[x].name, list[y].name);
        return r < 0;
    });
    std::vector<ArchiveEntry> sorted;
    sorted.reserve(n);
    for (size_t i : order) sorted.push_back(list[i]);
    entries->swap(sorted);
}

void LoadFilesRows(const UnpackJob& job, int category, int sortColumn, std::vector<ArchiveEntry>* rows)
{
    rows->clear();
    if (category <= 0) return;
    ListCategoryMembers(job, category, rows);
    // The time each row shows, in the zone of the computer that made the package. Only the
    // page needs it: the conversion costs more than the rest of a member's listing.
    for (ArchiveEntry& e : *rows) e.time = TimeValueOfDosTime(e.dosTime, job.originZone);
    SortEntries(rows, sortColumn);
}

void FilesCellText(const ArchiveEntry& entry, int column, const TimeConventions& conventions, wchar_t* out,
                   size_t capacity)
{
    out[0] = 0;
    switch (column) {
    case 0: (void)StrCopy(out, ShortName(entry.name), capacity); break;   // shown: cut at worst
    case 1: MemberExtension(entry.name, out, capacity); break;
    case 2:
        if (entry.time == kNoTime) (void)StrCopy(out, L"---", capacity);
        else FormatTime(out, capacity, entry.time, 0, 0x7E, conventions);
        break;
    case 3: FormatSize(entry.size, out, capacity); break;
    case 4: (void)StrCopy(out, entry.attributeLetters, capacity); break;   // only shown
    default: break;
    }
}

void WidestRows(const std::vector<ArchiveEntry>& rows, const TimeConventions& conventions,
                const std::function<int(const wchar_t*)>& width, int widest[kFilesColumns])
{
    int most[kFilesColumns];
    for (int column = 0; column < kFilesColumns; ++column) widest[column] = -1, most[column] = -1;
    wchar_t text[kPathCapacity];
    for (size_t row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < kFilesColumns; ++column) {
            FilesCellText(rows[row], column, conventions, text, kPathCapacity);
            int w = width(text);
            if (w > most[column]) most[column] = w, widest[column] = (int)row;
        }
    }
}

std::vector<ArchiveEntry> EntriesOfRows(const std::vector<ArchiveEntry>& rows, const std::vector<int>& selectedRows)
{
    std::vector<ArchiveEntry> entries;
    entries.reserve(selectedRows.size());
    for (int row : selectedRows)
        if (row >= 0 && (size_t)row < rows.size()) entries.push_back(rows[(size_t)row]);
    return entries;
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
        if (StrFormat(out, kPathCapacity, L"%ls\\%ls", job.installDir, CategorySubfolder(category))) return true;
        out[0] = 0;   // never a cut path
        return false;
    }
}

namespace {

HWND ListOf(HWND page)
{
    return GetDlgItem(page, kFilesList);
}

// Each column as wide as its widest text and its title. Sizing a virtual list by its
// contents would ask for every cell of every row; the widest rows are found here with the
// list's own font, and the list sizes its columns to just those.
void SizeColumns(HWND list)
{
    HWND page = GetParent(list);
    FilesPageState& state = *FilesPageOf(page);
    int widest[kFilesColumns];
    HDC dc = GetDC(list);
    if (!dc) return;
    HGDIOBJ oldFont = SelectObject(dc, (HGDIOBJ)SendMessageW(list, WM_GETFONT, 0, 0));
    WidestRows(
        state.rows, PageJob(page)->timeConventions,
        [dc](const wchar_t* text) {
            SIZE extent{};
            return GetTextExtentPoint32W(dc, text, (int)wcslen(text), &extent) ? (int)extent.cx : 0;
        },
        widest);
    SelectObject(dc, oldFont);
    ReleaseDC(list, dc);
    std::vector<ArchiveEntry> sample;
    for (int row : widest)
        if (row >= 0) sample.push_back(state.rows[(size_t)row]);
    state.measuredRows = &sample;
    SendMessageW(list, LVM_SETITEMCOUNT, (WPARAM)sample.size(), 0);
    for (int column = 0; column < kFilesColumns; ++column)
        SendMessageW(list, LVM_SETCOLUMNWIDTH, (WPARAM)column, LVSCW_AUTOSIZE_USEHEADER);
    state.measuredRows = nullptr;
}

void CountSelection(HWND page)
{
    int n = (int)SendMessageW(ListOf(page), LVM_GETSELECTEDCOUNT, 0, 0);
    EnableWindow(GetDlgItem(page, kFilesExtract), n > 0);
    SetDlgItemInt(page, kFilesSelected, (UINT)n, FALSE);
}

void Refresh(HWND page)
{
    FilesPageState& state = *FilesPageOf(page);
    HWND list = ListOf(page);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    // The list keeps no texts of its own: it asks for each cell it draws (LVN_GETDISPINFO),
    // so a refresh costs the listing and the sort, not one insertion per row.
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    LoadFilesRows(*PageJob(page), state.category, state.sortColumn, &state.rows);
    int rows = (int)state.rows.size();
    if (state.category > 0) SizeColumns(list);
    SendMessageW(list, LVM_SETITEMCOUNT, (WPARAM)rows, 0);
    SetDlgItemInt(page, kFilesCount, (UINT)rows, FALSE);
    SetDlgItemInt(page, kFilesSelected, 0, FALSE);
    // The category's own directory, also over a directory typed by the user.
    wchar_t target[kPathCapacity];
    CategoryTarget(*PageJob(page), state.category, target);
    SetDlgItemTextW(page, kFilesTarget, target);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    CountSelection(page);
}

// The list asks for the text of one cell.
void GiveCellText(HWND page, NMLVDISPINFOW* info)
{
    const FilesPageState& state = *FilesPageOf(page);
    LVITEMW& item = info->item;
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
    item.pszText[0] = 0;
    const std::vector<ArchiveEntry>& rows = state.measuredRows ? *state.measuredRows : state.rows;
    if (item.iItem < 0 || (size_t)item.iItem >= rows.size()) return;
    wchar_t text[kPathCapacity];
    FilesCellText(rows[(size_t)item.iItem], item.iSubItem, PageJob(page)->timeConventions, text, kPathCapacity);
    // Only shown: a text longer than the list's buffer is drawn cut.
    (void)StrCopy(item.pszText, text, (size_t)item.cchTextMax);
}

void ExtractChosen(HWND page)
{
    FilesPageState& state = *FilesPageOf(page);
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
    std::vector<int> selectedRows;
    selectedRows.reserve((size_t)n);
    for (int row = (int)SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); row >= 0;
         row = (int)SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)row, LVNI_SELECTED))
        selectedRows.push_back(row);
    // The chosen members themselves, each with its place in the archive.
    std::vector<ArchiveEntry> entries = EntriesOfRows(state.rows, selectedRows);
    int count = (int)entries.size();

    // While the members are written the sheet keeps answering; only its "Abbrechen" is
    // taken, as the end of the extraction.
    HWND sheet = GetParent(page);
    const int inputs[] = {kFilesCategory, kFilesList, kFilesTarget, kFilesBrowse, kFilesExtract};
    for (int id : inputs) EnableWindow(GetDlgItem(page, id), FALSE);
    SendMessageW(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_DISABLEDFINISH);
    state.extracting = true;
    UnpackJob& job = *PageJob(page);
    job.cancelRequested = 0;
    WizardFilesUi ui(job, page, PageOptions(page)->topmost);
    int written = ExtractSelectedFiles(job, ui, count, entries.data(), dir);
    state.extracting = false;
    for (int id : inputs) EnableWindow(GetDlgItem(page, id), TRUE);
    SendMessageW(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH);
    CountSelection(page);
    MessageBoxText(page, kMsgFilesWritten, MB_ICONASTERISK, written, count);
}

// The sheet's Finish button, by its id in the property sheet's own template.
constexpr int kSheetFinishButton = 0x3025;

// Finish reads "Schließen" on this page. The text is set on the button itself: the sheet's
// message for the finish text also hides Back for good, and Back must lead to the mode page.
void ShowCloseOnFinish(HWND sheet, FilesPageState& state)
{
    HWND finish = GetDlgItem(sheet, kSheetFinishButton);
    if (!finish) return;
    wchar_t close[64], current[64];
    if (!LoadTextInto(kTextClose, close, 64)) return;
    GetWindowTextW(finish, current, 64);
    if (!StrEqual(current, close)) (void)StrCopy(state.sheetFinishText, current);   // a button text read into 64
    SetWindowTextW(finish, close);
}

void GiveBackFinishText(HWND sheet, const FilesPageState& state)
{
    HWND finish = GetDlgItem(sheet, kSheetFinishButton);
    if (finish && state.sheetFinishText[0]) SetWindowTextW(finish, state.sheetFinishText);
}

class FilesPage : public WizardPageHandler {
public:
    void OnInit(HWND page) override
    {
        *FilesPageOf(page) = FilesPageState{};
        InsertColumnsFromTexts(page, kFilesList, kTextColumnBase, kFilesColumns);
        HWND list = ListOf(page);
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        DialogControls c(page);
        c.LimitText(kFilesTarget, kPathCapacity - 1);
        for (int category = 1; category < kCategoryCount; ++category)
            if (PageJob(page)->dirs & CategoryFlag(category))
                c.AddItem(kFilesCategory, LoadText(kTextCategoryBase + category), category);
        Refresh(page);
        SendMessageW(GetParent(page), DM_SETDEFID, kFilesExtract, 0);
    }
    DWORD OnSetActive(HWND page) override
    {
        SendDlgItemMessageW(page, kFilesCategory, CB_SETCURSEL, (WPARAM)FilesPageOf(page)->comboIndex, 0);
        Refresh(page);
        ShowCloseOnFinish(GetParent(page), *FilesPageOf(page));
        return PSWIZB_BACK | PSWIZB_FINISH;
    }
    PageAnswer OnWizBack(HWND page) override { return FilesPageOf(page)->extracting ? kPageStay : kPageGoOn; }
    PageAnswer OnWizFinish(HWND page) override { return FilesPageOf(page)->extracting ? kPageStay : kPageGoOn; }
    PageAnswer OnKillActive(HWND page) override
    {
        if (FilesPageOf(page)->extracting) return kPageStay;
        GiveBackFinishText(GetParent(page), *FilesPageOf(page));
        return kPageGoOn;
    }
    // "Abbrechen" during an extraction ends the extraction, not the wizard.
    PageAnswer OnQueryCancel(HWND page) override
    {
        if (!FilesPageOf(page)->extracting) return kPageGoOn;
        PageJob(page)->cancelRequested = 1;
        return kPageStay;
    }
    void OnCommand(HWND page, int id, int code) override
    {
        if (FilesPageOf(page)->extracting) return;
        if (id == kFilesCategory && code == CBN_SELCHANGE) {
            DialogControls c(page);
            FilesPageState& state = *FilesPageOf(page);
            state.comboIndex = c.Selection(kFilesCategory);
            state.category = state.comboIndex >= 0 ? (int)c.ItemData(kFilesCategory, state.comboIndex) : -1;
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

}   // namespace

INT_PTR CALLBACK FilesPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    static FilesPage handler;
    KeepPageJob(page, message, lParam);
    // Until WM_INITDIALOG the page has no state yet: only the dispatcher sees its messages.
    if (!FilesPageOf(page)) return DispatchWizardPage(handler, page, message, wParam, lParam);
    switch (message) {
    case kMsgRefresh:
        if (!FilesPageOf(page)->extracting) Refresh(page);
        return TRUE;
    case kMsgCountSelection: CountSelection(page); return TRUE;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == kFilesList) {
            if (header->code == LVN_COLUMNCLICK) {
                if (FilesPageOf(page)->extracting) return TRUE;
                FilesPageOf(page)->sortColumn = reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem;
                Refresh(page);
            } else if (header->code == LVN_GETDISPINFOW) {
                GiveCellText(page, reinterpret_cast<NMLVDISPINFOW*>(lParam));
            } else if (header->code == LVN_ITEMCHANGED || header->code == LVN_ODSTATECHANGED) {
                // A virtual list reports a range selected at once (Shift+click) as one
                // LVN_ODSTATECHANGED.
                CountSelection(page);
            }
            return TRUE;
        }
        break;
    }
    }
    return DispatchWizardPage(handler, page, message, wParam, lParam);
}
