// The packager's central record: the package settings of one project and the
// working state of one package run.
#pragma once
#include <windows.h>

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

// How the unpacker restores (section "Restore").
enum RestoreFlags : unsigned {
    fOverwrite = 0x0F,   // mode 0 ask, 1 never, 2 only older, 3 always
    fAutoRestore = 0x10,
    fRegRestore = 0x20,
    fSaveExist = 0x40,
};

enum OverwriteMode : unsigned { kOverwriteAsk = 0, kOverwriteNever = 1, kOverwriteOlder = 2, kOverwriteAlways = 3 };

constexpr int kPathCapacity = 261;
constexpr int kNameCapacity = 64;

// 0 or a negative failure number of one package run; its text is string 200 - code.
enum RunResult : int {
    kRunOk = 0,
    kRunNoTempDir = -1,
    kRunNoMedium = -2,
    kRunNoDestDir = -3,
    kRunNoSysDir = -4,
    kRunNoArchive = -5,
    kRunNoDestFile = -6,
    kRunFilesFailed = -7,
    kRunCancelled = -8,
    kRunNoDescription = -9,
};

struct PackageJob {
    // Settings part (saved in the settings file).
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
    // Run state.
    wchar_t tempDir[kPathCapacity];
    wchar_t zipPath[kPathCapacity];
    wchar_t projectDirRef[kPathCapacity];
    wchar_t sysDirRef[kPathCapacity];
    wchar_t extDir1Ref[kPathCapacity];
    wchar_t extDir2Ref[kPathCapacity];
    wchar_t unpackIniPath[kPathCapacity];
    unsigned allowEdit;
    void* zipHandle;             // borrowed: the open archive while it is written
    unsigned cancelRequested;    // set by the progress window while messages are dispatched
    HWND progressWindow;         // borrowed
    HWND progressList;           // borrowed
    int totalFiles;
    unsigned settingsValid;

    void Reset();
    bool ApplyPreset(int packageType);
    bool LoadSettings(const wchar_t* directory);
    bool SaveSettings(const wchar_t* newProjectDir = nullptr);
    int Run(HWND owner, int* fileCount, int* errorCount, int* warningCount);
    void CloseProgressWindow();

    // Steps of the run (run.cpp).
    bool CreateTempDir();
    bool RemoveTempDir();
    bool LocateSysDir();
    bool AlignProcessData();
    // File collection (collect.cpp): 0, or -8 when the user cancelled.
    int PackCategories(void* zip, int* filesPacked, int* errorCount, int* warningCount);
    // Final output (archive.cpp): writes the package to destDir; packagePath gets 261 characters.
    bool WritePackageFile(wchar_t* packagePath);
    // Package description "Unpack.ini" (description.cpp).
    bool CreateDescription();
    bool WriteDescriptionValue(const wchar_t* key, const wchar_t* value, int sectionCode);
    bool WritePackageInfo();
    bool WriteDeleteList();
    // Placeholders, shortcuts and readme (placeholders.cpp, shortcuts.cpp).
    void MakePlaceholderPath(wchar_t* out, const wchar_t* path, bool skip);
    int StoreShortcuts(int* filesPacked, int* errorCount);
    int StoreReadme(int* filesPacked, int* errorCount);
    // Registry backup (registry_backup.cpp).
    void CheckServerAutostart();
    void BackupRegistry(int* warningCount);
    // Pack log (pack_log.cpp).
    bool AppendPackLog(int runResult);
};

// The one job of the process.
extern PackageJob g_job;
