// What packager and kvunpack both speak: package types, flag sets, the settings record
// that begins both job records, file and section names, archive roots, the limits of the
// package form and the placeholder words. Every rule here is written once.
#pragma once
#include <windows.h>
#include <cstdint>

enum PackageType : int {
    kTypeNone = -1,
    kTypeBackup = 0,
    kTypeInstallation = 1,
    kTypeUpdatePatch = 2,
    kTypeTransfer = 3,
};

// What is included (section "Dirs").
enum DirsFlags : unsigned {
    fProject = 0x001,
    fInstall = 0x002,
    fSysdir = 0x004,
    fExtDir1 = 0x008,
    fExtDir2 = 0x010,
    fBitmap = 0x020,
    fDriver = 0x040,
    fDll = 0x080,
    fPlugin = 0x100,
    fWebfiles = 0x200,
    fMacro = 0x400,
    fTemplate = 0x800,
};

// What is excluded (section "Exclude"): a set bit keeps that data kind out.
enum ExcludeFlags : unsigned {
    fMs = 0x001,
    fProt = 0x002,
    fAlarm = 0x004,
    fLog = 0x008,
    fMachine = 0x010,
    fStat = 0x020,
    fCharge = 0x040,
    fWorkstat = 0x080,
    fContainerStat = 0x100,
    fRestorePoints = 0x200,
};

// How the package is written (section "Backup").
enum BackupFlags : unsigned {
    fZipFile = 0x01,
    fExeFile = 0x02,
    fRegSave = 0x04,
    fDateAdd = 0x08,
    fTimeAdd = 0x10,
    fQDXAutoStart = 0x20,
    fPrjVerAdd = 0x40,
};

// How the unpacker restores (section "Restore"). The unpacker keeps three more bits of
// its own in the same word.
enum RestoreFlags : unsigned {
    fOverwrite = 0x0F,   // mode 0 ask, 1 never, 2 only older, 3 always
    fAutoRestore = 0x10,
    fRegRestore = 0x20,
    fSaveExist = 0x40,
    kRestoreAutostartServer = 0x080,
    kRestoreRestartProcess = 0x100,
    kRestoreArchived = 0x200,   // "fArchive": made for the archived-projects registry
};

enum OverwriteMode : unsigned { kOverwriteAsk = 0, kOverwriteNever = 1, kOverwriteOlder = 2, kOverwriteAlways = 3 };

// Paths hold 260 characters and the terminator, names and masks 63.
constexpr int kPathCapacity = 261;
constexpr int kNameCapacity = 64;

// The settings part that PackageJob and UnpackJob both begin with, field for field.
struct PackageSettings {
    int type;
    int sysId;
    GUID projectGuid;
    wchar_t packageName[kNameCapacity];
    wchar_t projectDir[kPathCapacity];
    wchar_t installDir[kPathCapacity];
    wchar_t sysDir[kPathCapacity];
    wchar_t extDir1[kPathCapacity];
    wchar_t extDir2[kPathCapacity];
    wchar_t extMask1[kNameCapacity];
    wchar_t extMask2[kNameCapacity];
    wchar_t link1[kPathCapacity];
    wchar_t link2[kPathCapacity];
    wchar_t link3[kPathCapacity];
    wchar_t destDir[kPathCapacity];
    wchar_t fileTypes[kPathCapacity];
    wchar_t readmeFile[kPathCapacity];
    unsigned dirs;
    unsigned exclude;
    unsigned backup;
    unsigned restore;
};

// File names.
extern const wchar_t kSettingsFileName[];      // "Pack.ini", the default settings file
extern const wchar_t kDescriptionFileName[];   // "Unpack.ini", the package description
extern const wchar_t kRegistryFileName[];      // "RegistryBackup.reg"
extern const wchar_t kReadmeMemberName[];      // "readme.txt"
extern const wchar_t kPackLogName[];           // "Pack.log"
extern const wchar_t kUnpackLogName[];         // "Unpack.log"
extern const wchar_t kBackupFolderName[];      // "Backup_.upk": replaced files kept by a restore
extern const wchar_t kMovedFolderName[];       // "Moved_.upk": stale project files moved aside
extern const wchar_t kPackageArchiveName[];    // "DATA.ZIP", the archive inside the package EXE
extern const wchar_t kMutexName[];             // "zKVBackupMax", one packager or kvunpack per logon

// Sections of the package description beyond the settings' own ("Backup", "Restore",
// "Dirs", "Links", "Exclude"); the codes are those of WriteDescriptionValue and
// ReadDescriptionValue.
enum DescriptionSection : int {
    kSectionRestore = 0,              // "Restore": default restore locations
    kSectionOrigin = 1,               // "Origin": machine, paths, time, versions
    kSectionLinks = 2,                // "Links": shortcut placeholders and origins
    kSectionDeleteProjectFiles = 3,   // "DeleteProjectFiles": stale project file ranges
    kSectionBackup = 4,               // "Backup" (read side only)
};
// The section name of a code; "General" for any other code.
const wchar_t* DescriptionSectionName(int sectionCode);

// Directory class of a category: selects the exclusion rules and is the index of the
// archive root that every member of the category carries as its comment.
enum DirClass : int {
    kClassRoot = 0,
    kClassInstall = 1,
    kClassProject = 2,
    kClassSysDir = 3,
    kClassExtDir1 = 4,
    kClassExtDir2 = 5,
    kClassBitmap = 6,
    kClassPlugin = 7,
    kClassDll = 8,
    kClassDriver = 9,
    kClassWebfiles = 10,
    kClassTemplate = 11,
    kClassMacro = 12,
};
constexpr int kArchiveRootCount = 13;
// "$ROOT", "$INSTALL", "$PROJECT", "$SYSDIR", "$EXDIR1", "$EXDIR2", "$BITMAP", "$PLUGIN",
// "$DLL", "$DRIVER", "$WEBFILES", "$TEMPLATE", "$MACRO", by DirClass.
extern const wchar_t* const kArchiveRoots[kArchiveRootCount];
// The class of an archive root (case ignored), or -1 for any other text.
int DirClassOfRoot(const wchar_t* root);

// The categories of a package, by DirClass: the DirsFlags bit that selects one, and the
// installation subfolder that is a category of its own (classes 6 to 12). The packager
// walks a category's folder and stores its files under the class's root; kvunpack writes
// the members of that root into the same folder of its own computer.
struct Category {
    unsigned flag;              // 0 for the package's own root
    const wchar_t* subfolder;   // null unless an installation subfolder
};
extern const Category kCategories[kArchiveRootCount];
// The selection bit of a class; 0 for the root and any other number.
unsigned CategoryFlag(int dirClass);
// The installation subfolder of a class ("Bitmap" for kClassBitmap), or null.
const wchar_t* CategorySubfolder(int dirClass);
// The class that one selection bit selects, or -1 (fInstall gives kClassInstall).
int CategoryOfFlag(unsigned flag);
// Results of CategoryFolder.
enum : int {
    kFolderOk = 0,
    kFolderNone = -1,      // the class has no folder, or its directory is not set
    kFolderTooLong = -2,   // the folder's path does not fit: it is never used cut
};
// The folder of a category: its directory in the settings, or the subfolder of installDir,
// without a trailing backslash. out is empty unless the result is kFolderOk.
int CategoryFolder(const PackageSettings& settings, int dirClass, wchar_t* out, size_t capacity);

// What the package form holds: no member and no archive of 4 GiB or more, at most 65,535
// members, names of at most 260 bytes (UTF-8) and comments of at most 79 bytes.
constexpr uint64_t kArchiveSizeLimit = 0xFFFFFFFFull;
constexpr unsigned kArchiveMemberLimit = 65535;
constexpr int kMemberNameLimit = 260;
constexpr int kMemberCommentLimit = 79;
// UTF-8 of a full path: up to three bytes per UTF-16 unit, and the terminator.
constexpr int kUtf8PathCapacity = kPathCapacity * 3 + 1;

// Placeholder words: a known folder of the machine, written in front of the rest of a
// path so that the unpacker can put the same folder of its own machine in that place.
// "$INSTALL" and "$PROJECT" stand for the installation and the project directory.
extern const wchar_t kPlaceholderInstall[];   // "$INSTALL"
extern const wchar_t kPlaceholderProject[];   // "$PROJECT"
struct ShellFolderWord {
    const wchar_t* word;
    int csidl;
};
// The thirteen shell-folder words in the order they are tried (on equal length the
// earlier one wins). "$WINDOWS" stands for the system folder and "$SYSTEM32" for the
// Windows folder: the pair is crossed, every package ever made uses it so, and the
// unpacker resolves it the same way.
// A shortcut member of a package is named by the shortcut's whole placeholder form (or
// its full path when it has none) and carries no archive root, so it belongs to no category.
constexpr int kShellFolderWordCount = 13;
extern const ShellFolderWord kShellFolderWords[kShellFolderWordCount];

// Families of numbered project files that a package lists as stale when the packaged
// project has no file of that number ([DeleteProjectFiles]). The files present are found
// with the search mask and numbered with the first pattern; every pattern holds exactly
// one integer conversion. The packager writes only these patterns, with numbers from 1
// to the family's highest, and the unpacker moves only files that they name.
struct StaleFileFamily {
    const wchar_t* search;
    const wchar_t* patterns[3];
    int patternCount;
    int highest;
};
constexpr int kStaleFileFamilyCount = 5;
constexpr int kStaleHighestNumber = 1000;   // the highest number of any family
extern const StaleFileFamily kStaleFileFamilies[kStaleFileFamilyCount];

// The package EXE: a copy of kvunpack that carries the whole archive, byte for byte, as the
// resource of type "ARCHIVE" and name "DATA.ZIP" (kPackageArchiveName), language neutral.
extern const wchar_t kPackageResourceType[];   // "ARCHIVE"
constexpr WORD kPackageResourceLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
// Adds the archive to a resource update begun with BeginUpdateResourceW; false when refused.
bool AddPackageArchiveResource(HANDLE update, void* bytes, DWORD size);
// The archive that a module carries (a package EXE loaded as data, or this program); null
// and size 0 when it has none.
const void* FindPackageArchiveResource(HMODULE module, DWORD* size);

// The main application: its top-level windows have the class "Kalvor"; the one that holds a
// project open answers the project query (see run_support.h) for that project's GUID.
extern const wchar_t kMainWindowClass[];   // "Kalvor"
