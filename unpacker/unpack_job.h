// kvunpack's one job record and the operations on it: start-up options, the opened
// package, the restore targets, the time values, the restore engine and its seams.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/package_contract.h"
#include "shared/progress_log.h"
#include "shared/progress_window.h"
#include "shared/zone_time.h"

// ---- start-up ----------------------------------------------------------------------------

struct UnpackerOptions {
    bool shiftHeld;
    bool setupMode;
    bool topmost;
    bool debugMode;
    bool quiet;   // /quiet: no window, no message box, no wait; the exit value is a QuietExitCode
    bool verify;  // /verify: the package is checked, not restored (unpacker/verify.h)
    wchar_t logFile[kPathCapacity];   // /log:<file>: the entry of a quiet restore or a check also goes here
};
extern UnpackerOptions g_options;
extern wchar_t g_archivePath[kPathCapacity];   // the archive to restore
extern wchar_t g_tempDir[kPathCapacity];       // this run's private temporary directory

// Parses the text after the program name into g_options and g_archivePath. False (after
// message 1019 or 1003) when the program must end.
bool ParseCommandLine(const wchar_t* commandLine);

// Exit values of a run with /quiet, the one list of them (README.md shows it as a table).
// A run without /quiet keeps its own values: 1 or 0 as the outcome, -1, -2, -3 early exits.
enum QuietExitCode : int {
    kQuietRestored = 0,          // restored without errors or warnings
    kQuietWarnings = 1,          // restored; warnings only
    kQuietFailed = 2,            // the restore failed (an Installation package is rolled back), or no rights
    kQuietUnusable = 3,          // no archive, a broken package, no usable "Unpack.ini", or only unsafe names
    kQuietNoTargets = 4,         // the targets cannot be computed on this computer; nothing written
    kQuietOtherInstance = 5,     // another kvunpack or the packager runs
    kQuietBadCommandLine = 6,    // an unknown option, /help, or /quiet together with /setup
    kQuietErrors = 7,            // restored to the end, but files or steps failed (errors counted)
    kQuietProgramsRunning = 8,   // the main application or the QDX server holds the targets; nothing written
};

// The whole quiet road after the command line checks: gets the archive, restores the way
// the automatic restore does without asking anyone, cleans up; returns a QuietExitCode.
int RunQuiet();
// The quiet restore of an archive (workDir as for OpenPackage); the package stays open.
int QuietRestore(const wchar_t* archivePath, const wchar_t* workDir);
// The exit value of a restore that ran (RestorePackage's result and counts).
int QuietExitCodeOf(int result, int errors, int warnings, bool programsRunning);
// True when the chosen categories list members and not one of them may be written.
bool OnlyUnsafeMemberNames();

enum RestoreMode : int { RestoreAll = 0, RestoreCategories = 1, ExtractFiles = 2, SaveArchive = 3 };

// ---- the job -----------------------------------------------------------------------------

struct UnpackJob : PackageSettings {
    int adjustProcessMode;
    unsigned selection;
    wchar_t workDir[kPathCapacity];
    wchar_t archivePath[kPathCapacity];
    wchar_t defaultInstallDir[kPathCapacity];
    wchar_t defaultProjectDir[kPathCapacity];
    wchar_t defaultSysDir[kPathCapacity];
    wchar_t defaultExtDir1[kPathCapacity];
    wchar_t defaultExtDir2[kPathCapacity];
    wchar_t originInstallDir[kPathCapacity];
    wchar_t originProjectDir[kPathCapacity];
    wchar_t originSysDir[kPathCapacity];
    wchar_t originExtDir1[kPathCapacity];
    wchar_t originExtDir2[kPathCapacity];
    wchar_t unpackIniPath[kPathCapacity];
    wchar_t originMachine[kNameCapacity];
    void* zipHandle;
    unsigned cancelRequested;
    HWND progressWindow;
    HWND progressList;
    RestoreMode restoreMode;
    int originTimeOffset;
    // The user typed or chose the project directory on the directories page: from then on
    // the project registered on this computer no longer replaces it.
    bool projectDirChosen;
    ZoneRule originZone;   // the zone of the computer that made the package: its members' times are local there
};
extern UnpackJob g_job;

// The progress lines of the restore (marks "Ok"/"Fehler" of the unpacker's table) and the
// window that shows them.
extern ProgressLog g_progressLog;
extern ProgressWindow g_progress;

// Why AcquireArchive failed when the temporary folder could not take the package: the
// folder and the space the copy needs. Empty folder: the program holds no archive.
struct ArchiveCopyFailure {
    wchar_t folder[kPathCapacity];
    uint64_t bytes;
};
// Writes the program's own "ARCHIVE"/"DATA.ZIP" resource into a new private temporary
// directory (or only makes the directory when g_archivePath is given).
bool AcquireArchive(ArchiveCopyFailure* failure = nullptr);
bool ChooseArchive(HWND owner);
// The filter (parts separated by zeros, ending with two) and the title of the dialogs that
// choose an archive to open or a file to save it to.
struct ArchiveDialogTexts {
    wchar_t filter[128];
    wchar_t title[64];
};
void LoadArchiveDialogTexts(ArchiveDialogTexts* texts);
void DiscardTempDir();
// Opens the archive, extracts "Unpack.ini" into workDir (none: the archive's folder) and
// reads it into g_job. False for a broken package or one without GUID or origin machine.
bool OpenPackage(const wchar_t* archivePath, const wchar_t* workDir);
void ClosePackage();
// One text value of the package description; sectionCode as DescriptionSectionName.
bool ReadDescriptionValue(const wchar_t* key, wchar_t* buffer, int capacity, int sectionCode);

// The whole program after the command line; returns the exit value.
int UnpackMain(HINSTANCE instance, const wchar_t* commandLine);

// ---- targets and time values --------------------------------------------------------------

// Length of a path's root ("C:\" 3; "\\server\share\" its length; 0 when it has none).
int PathRootLength(const wchar_t* path);
// True when the path has a root whose drive exists (drive type at least 2).
bool RootDriveExists(const wchar_t* path);
bool ComputeTargets(const wchar_t* newInstallDir, const wchar_t* newProjectDir);
void ResolvePlaceholderPath(wchar_t* out, const wchar_t* form);
bool FindInstalledDir(wchar_t* out);
bool FindRegisteredProjectDir();
bool FindServerProjectDir();
bool IsOriginMachine();
// True when the drives of the installation target and of every chosen target exist.
bool TargetDrivesExist();

// Seconds since 1970 UTC, valid up to 2099-12-31 23:59:59; kNoTime for a missing time.
using TimeValue = uint32_t;
constexpr TimeValue kNoTime = 0xFFFFFFFFu;
constexpr TimeValue kLastTimeValue = 4102444799u;
TimeValue TimeValueOfFileTime(const FILETIME& ft);
bool FileTimeOfTimeValue(TimeValue t, FILETIME* ft);
// A member's MS-DOS date and time as UTC: it is local time of the computer that made the
// package (g_job.originZone, with the daylight-saving rule of that date).
bool DosTimeToFileTime(uint32_t dosDateTime, FILETIME* utc);
TimeValue TimeValueOfDosTime(uint32_t dosDateTime);
// Reads the user's date and time conventions once.
void ReadTimeConventions();
// Sets the conventions directly (tests): separators and whether the month comes first.
void SetTimeConventions(wchar_t dateSeparator, wchar_t timeSeparator, bool monthFirst);
// Text of t by the flag bits (0x10/0x20 day and month, 0x40 year, 0x08/0x04/0x02 hour,
// minute, second, 0x01 milliseconds); "---" for kNoTime, empty for 0 or an invalid time.
wchar_t* FormatTime(wchar_t* out, size_t capacity, TimeValue t, int ms, int flags);

// ---- member names ----------------------------------------------------------------------

// True when a member name (after its first element was dropped) may be written below a
// target: relative, no drive, no UNC, no "." or ".." element, no empty element, and no
// character or name that Windows refuses.
bool IsSafeMemberName(const wchar_t* name);
// The path below the category's folder: the name after its first backslash (or all of it).
const wchar_t* ShortName(const wchar_t* memberName);

// ---- restore engine ----------------------------------------------------------------------

struct ArchiveEntry {
    int ordinal;
    TimeValue time;
    uint32_t size;
    uint32_t attributes;
    wchar_t attributeLetters[8];
    wchar_t name[kPathCapacity];
    uint64_t directoryOffset;   // where the member's central header is, to reach it again at once
    uint64_t fileNumber;
};

// ExtractKeepBackup: a replaced file's old version goes to "Backup_.upk" beside it (shortcuts
// too); without it, a restore with a journal keeps it under a name of ours until its end.
enum ExtractFlags : int { ExtractDropRoot = 1, ExtractCreateDirs = 2, ExtractKeepBackup = 4 };
// Failures of ExtractMember besides minizip's own negative results.
enum : int {
    kExtractFailed = -1,      // errno tells why (ENOENT, ENODEV, ENOSPC, EACCES, ...)
    kExtractBadName = -301,   // the member's name would leave the target directory
    kExtractBadMethod = -302, // the member is compressed by a method other than stored or deflated
    kExtractSharedData = -303, // the member's data overlap another member's; it is not written
};
// Overwrite callback: 1 overwrite, 0 skip, -1 failure.
using OverwriteCallback = int (*)(int, const wchar_t* dir, const wchar_t* file, TimeValue memberTime,
                                  TimeValue existingTime);

// The overwrite state of one extraction.
extern int g_overwriteMode;
extern bool g_saveExisting;

// Writes the archive's current member below dir: 0 written, 1 skipped by the callback,
// -1 failure (errno), kExtractBadName, or minizip's negative result. The data go to a
// temporary file beside the target, which replaces it only when the member was read whole
// and its checksum matched. writtenPath (optional, kPathCapacity) gets the file's path.
int ExtractMember(void* zip, const wchar_t* dir, OverwriteCallback callback, int flags,
                  wchar_t* writtenPath = nullptr);
int DecideOverwrite(int, const wchar_t* dir, const wchar_t* file, TimeValue memberTime, TimeValue existingTime);

// The overwrite question (dialog 115): returns the id of the button chosen. Tests replace it.
using OverwriteQuestion = int (*)(const wchar_t* path, TimeValue existingTime, TimeValue memberTime);
extern OverwriteQuestion g_overwriteQuestion;
int ShowOverwriteDialog(const wchar_t* path, TimeValue existingTime, TimeValue memberTime);

int ListCategoryMembers(int category, std::vector<ArchiveEntry>* list);
bool IsExcludedOnRestore(int category, const wchar_t* shortName);
// True when a stale-file pattern holds exactly one %d or %i and no other conversion.
bool IsSafeStalePattern(const wchar_t* pattern);
// True when an entry of the stale-file list names the project files that the packager
// lists there: one of its patterns (case ignored) with numbers from 1 to that family's highest.
bool IsStaleProjectFileEntry(const wchar_t* pattern, long first, long last);
// Moves the project files that the package lists as stale from the project target into its
// "Moved_.upk": the number moved, or -1 when that folder cannot be made. An entry that names
// other files is passed over with a warning line.
int MoveStaleProjectFiles(int* errors, int* warnings);
// How many files MoveStaleProjectFiles would move out of projectDir now; nothing is moved.
int CountStaleProjectFiles(const wchar_t* projectDir);
// The end of a restore's journal (restore_journal.h): a failed or cancelled installation is
// undone and a line says what was undone (true); any other restore stands and drops what it
// kept only for a rollback (false).
bool FinishRestoreJournal(int result);
// Positions the archive on a listed member.
bool GoToEntry(void* zip, const ArchiveEntry& entry);

int RestorePackage(HWND owner, int* total, int* files, int* errors, int* warnings);
// True when the last RestorePackage stopped because the main application or the QDX server
// still held the targets (nothing was written).
extern bool g_programsStillRunning;
// Writes the listed members into dir (the files page); returns how many were written. Pending
// window messages are served after each member; a cancelRequested set meanwhile, or
// "Abbrechen" in a member's box, stops after the member in hand.
int ExtractSelectedFiles(HWND owner, int count, const ArchiveEntry* entries, const wchar_t* dir);

// The steps around the categories (programs closed before, registry import, shortcuts,
// autostart and the log after) go through this one seam, so engine tests can stand in
// for them. The defaults are the real steps below.
struct PostRestoreSteps {
    bool (*checkMainAppClosed)();
    bool (*checkServerClosed)();
    bool (*restoreRegistry)(int* errors, int* warnings);
    bool (*restoreShortcuts)(int* errors, int* warnings);
    void (*enableServerAutostart)(int* warnings);
    void (*writeAdjustProcess)(int* errors);
    void (*registerInstallDir)(int* warnings);
    bool (*adjustShortcut)(const wchar_t* dir, const wchar_t* name, int* warnings);
    void (*writeUnpackLog)(int result);
};
extern PostRestoreSteps g_postRestore;

// ---- before and after the categories ---------------------------------------------------------

// True when no main application window (class "Kalvor") or QDX server window (class
// "RPMODLESS") holds the chosen categories: a window found is asked about with message 1020
// or 1021 and closed with WM_CLOSE; false on "Abbrechen" or when it is still there after 12 s.
bool CheckMainAppClosed();
bool CheckServerClosed();
// The window query itself is FindClassWindow (shared/run_support.h).
// Posts WM_CLOSE and waits up to waitMs, keeping our windows answering; true when it is gone.
bool CloseFoundWindow(HWND window, DWORD waitMs);

// The server's "Base Directories" value and the import of "RegistryBackup.reg"; every key
// or value of it that the import leaves out is a warning with its own line.
bool RestoreRegistry(int* errors, int* warnings);
// True when the import of a package's registry data may write this value: it lies at or
// below the main application's or the QDX server's key (HKEY_CURRENT_USER, or
// HKEY_LOCAL_MACHINE in its 32-bit view), or it is the project's server autostart value in
// the user's Run key whose command, moved to the targets, starts the server program of the
// installation target. Nothing else that a package carries reaches the registry.
bool IsRestorableRegistryValue(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, DWORD type,
                               const BYTE* data);
// The import filter: values that IsRestorableRegistryValue refuses are skipped (0) with a
// warning line; string values under an origin directory are moved to its target.
int RelocateRegistryPath(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, DWORD type, DWORD* size,
                         BYTE* data);
// The origin directory that text begins with (case-insensitive, as plain text), taking the
// first one in order that matches: registryOrder is the import's order with its selection
// tests (server, extra 2, extra 1, project, installation), else the shortcuts' order without
// them (extra 2, extra 1, server, project, installation). Returns the origin's length and its
// target, or 0 when none matches; an empty origin never matches.
size_t OriginPrefixOf(const wchar_t* text, bool registryOrder, const wchar_t** target);
// Makes the archive's member of that whole name (case-insensitive) the current one.
bool LocateMember(const wchar_t* name);
bool RestoreShortcuts(int* errors, int* warnings);
bool AdjustShortcut(const wchar_t* dir, const wchar_t* name, int* warnings);
void EnableServerAutostart(int* warnings);
void WriteAdjustProcess(int* errors);
void RegisterInstallDir(int* warnings);
// The braced GUID text of the project (empty when it cannot be formed).
void ProjectGuidText(wchar_t* out, size_t capacity);

// Appends this restore's entry to "Unpack.log" in the installation target (line 121 when it
// cannot be opened) and records the log for the rollback.
void WriteUnpackLog(int result);

// Progress lines of the restore (shown while the progress window exists).
void AddLine(int textId, ...);
void MarkLastLine(bool ok);
HWND CreateProgressWindow(HWND owner);
void CloseProgressWindow();
void SetProgressBar(int permille);
