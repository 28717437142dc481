// kvunpack's interactive road: the wizard in which the user chooses what to do with the
// package, its pages as plain functions over the job (PageControls, so tests need no
// window), the dialogs around it and the small window operations they share.
#pragma once
#include <windows.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shared/wizard_page.h"
#include "unpacker/archive_reader.h"
#include "unpacker/options.h"
#include "unpacker/unpack_job.h"

// ---- the sheet -------------------------------------------------------------------------

// Shows the six pages modally over the job; the options say whether the sheet stays on top,
// whether Shift was held at the start and where the run's temporary folder is. Nonzero when
// the user finished the wizard, 0 when cancelled.
int RunUnpackWizard(HWND owner, UnpackJob* job, const UnpackerOptions& options);
struct FilesPageState;
// What the open wizard's pages share, owned by RunUnpackWizard: each page gets it with its
// PROPSHEETPAGE at WM_INITDIALOG and keeps it in its window's user data. KeepPageJob is
// called first by every page procedure; PageJob and FilesPageOf give it back (null before
// WM_INITDIALOG).
struct WizardShared {
    UnpackJob* job;
    FilesPageState* files;
    const UnpackerOptions* options;
};
void KeepPageJob(HWND page, UINT message, LPARAM lParam);
UnpackJob* PageJob(HWND page);
FilesPageState* FilesPageOf(HWND page);
const UnpackerOptions* PageOptions(HWND page);

// ---- page 103: what to do ----------------------------------------------------------------

void ModePageInit(PageControls& c, const UnpackJob& job, bool shiftHeld);
DWORD ModePageActivate(PageControls& c, const UnpackJob& job);
// A click on one of the four choices: the buttons to show.
DWORD ModePageChoice(PageControls& c, int choiceId);
PageAnswer ModePageLeave(PageControls& c, UnpackJob& job);

// ---- page 110: target directories --------------------------------------------------------

void DirectoriesPageInit(PageControls& c);
// False when the page is skipped.
bool DirectoriesPageActivate(PageControls& c, const UnpackJob& job);
void DirectoriesPageRefresh(PageControls& c, const UnpackJob& job);
// Message 1004 or 1022 (owner c.Window()) and kPageStay for a refused directory.
PageAnswer DirectoriesPageLeave(PageControls& c, UnpackJob& job);
// The installation (1002) or project (1004) edit lost the focus: new targets for the rows.
void DirectoriesPageEditLeft(PageControls& c, UnpackJob& job, int editId);

// ---- pages 111 and 112: subfolders and options --------------------------------------------

bool SubcategoriesPageActivate(PageControls& c, const UnpackJob& job);
PageAnswer SubcategoriesPageLeave(PageControls& c, UnpackJob& job);
bool OptionsPageActivate(PageControls& c, const UnpackJob& job);
PageAnswer OptionsPageLeave(PageControls& c, UnpackJob& job);

// ---- page 113: single files ---------------------------------------------------------------

constexpr int kFilesColumns = 5;

// What the files page remembers while the wizard is open. rows are the members shown, in
// the shown order: the list view is virtual and takes row i's texts from rows[i].
struct FilesPageState {
    int comboIndex = -1;
    int category = -1;
    int sortColumn = 0;
    std::vector<ArchiveEntry> rows;
    bool extracting = false;   // "Wiederherstellen" is running; the page takes no other input
    // While the columns are sized, the list shows only the rows with the widest texts.
    const std::vector<ArchiveEntry>* measuredRows = nullptr;
    wchar_t sheetFinishText[64] = L"";   // the sheet's own text of Finish, given back when the page is left
};

// The shown type of a member: the upper-case text after the last "." of its last element
// (a leading dot does not count); empty when there is none.
void MemberExtension(const wchar_t* memberName, wchar_t* out, size_t capacity);
// The key of a member name that orders as lstrcmpiW does, compared byte by byte.
bool NameSortKey(const wchar_t* name, std::string* key);
// Ascending order of the files page by column 0 to 4; ties are decided by column 0.
void SortEntries(std::vector<ArchiveEntry>* entries, int column);
// The members of a category (1 to 12) sorted by the column; none for no category.
void LoadFilesRows(const UnpackJob& job, int category, int sortColumn, std::vector<ArchiveEntry>* rows);
// The text of a row's cell: short name, type, time ("---" for none), size with dots,
// attribute letters.
void FilesCellText(const ArchiveEntry& entry, int column, const TimeConventions& conventions, wchar_t* out,
                   size_t capacity);
// For each column the first row whose text is widest by the given measure; -1 without rows.
void WidestRows(const std::vector<ArchiveEntry>& rows, const TimeConventions& conventions,
                const std::function<int(const wchar_t*)>& width, int widest[kFilesColumns]);
// The members of the given rows, in the given order; rows outside are left out.
std::vector<ArchiveEntry> EntriesOfRows(const std::vector<ArchiveEntry>& rows, const std::vector<int>& selectedRows);
// The default target of a category (1 to 12); empty for none. False when it does not fit.
bool CategoryTarget(const UnpackJob& job, int category, wchar_t* out);

// ---- dialogs -----------------------------------------------------------------------------

// Dialog 119, modal with the mode page as owner.
INT_PTR CALLBACK PackageInfoDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Dialogs 116 and 117: a ConfirmRestoreData as parameter; ends with IDOK or IDCANCEL.
struct ConfirmRestoreData {
    UnpackJob* job;
    bool topmost;
};
INT_PTR CALLBACK ConfirmRestoreDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The zone value of a package description ("TZ:3600,DST:0,NAME:...") as a person reads it:
// "UTC+01:00 (name)", or the offset alone without a name. False when the value cannot be
// read as a zone (or the text does not fit into out).
bool ReadableZone(const wchar_t* value, wchar_t* out, size_t capacity);
// The type text of the package information: texts 60 to 63, else 64.
UINT PackageTypeTextId(int type);
// The note of the confirmations that names how many project files of the existing project
// the restore will move aside: true with the text in out when there is at least one.
bool StaleFilesNote(const UnpackJob& job, wchar_t* out, size_t capacity);

// ---- readme ------------------------------------------------------------------------------

// A readme's bytes as text with CR LF line ends: UTF-8 (with or without its mark), UTF-16
// with its mark, else 8-bit text (ISO 8859-1); lines may end in CR LF, LF or CR. Only the
// first 64 KB are shown, followed by a line that says so. False when it holds no character.
bool ReadmeTextFromBytes(const void* data, size_t size, std::wstring* text);
// Reads a readme file as ReadmeTextFromBytes does. False when the file cannot be opened or
// holds no character.
bool ReadReadmeText(const wchar_t* path, std::wstring* text);
// Extracts the package's "readme.txt" into workDir, notes it in readmeFile and shows it in
// the edit control. False (edit empty) without a readme that can be read.
bool ShowReadme(UnpackJob& job, HWND edit);
// Text colour and background of a readme box.
INT_PTR ReadmeColours(HDC dc);

// ---- window operations -------------------------------------------------------------------

// Control id lists end with 0.
void EnableControls(HWND dialog, int enable, ...);
void ShowControls(HWND dialog, int show, ...);
// Pairs of control id and limit, ending at the first id or limit that is not positive.
// Returns the number of limits set (edit and combo boxes only).
int SetTextLimits(HWND dialog, ...);
// Columns of a list view from texts "title|width|alignment".
bool InsertColumnsFromTexts(HWND dialog, int listId, UINT firstTextId, int count);
// Decimal digits with a dot before every group of three: 1234567 → "1.234.567".
void FormatSize(uint32_t value, wchar_t* out, size_t capacity);
// True for "C:", "C:\" and a share's root "\\server\share\" (case ignored).
bool IsDriveRoot(const wchar_t* path);
// The path that the save dialog proposes for the archive copy: the package's name (made fit
// for a file name, with ".zip") in the folder of the archive when it was given as a file, else
// in documents. The program's own archive lies in tempDir. False (path empty) without a name.
bool ProposeSavePath(const wchar_t* archivePath, const wchar_t* tempDir, const wchar_t* packageName,
                     const wchar_t* documents, wchar_t* path, size_t capacity);
// The save-file dialog for the archive copy; path holds 261 characters. An empty path opens
// the dialog at the path that ProposeSavePath gives.
bool ChooseSaveFile(HWND owner, const UnpackJob& job, const wchar_t* tempDir, wchar_t* path);
// Replaces "%s" in a control's text (control id 0: the window title) by the package name.
void SubstitutePackageName(HWND window, int controlId, const UnpackJob& job);
