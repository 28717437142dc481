// The packager's central record: the package settings of one project and the
// working state of one package run.
#pragma once
#include <windows.h>

#include "shared/package_contract.h"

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

struct PackageJob : PackageSettings {
    // Run state.
    wchar_t tempDir[kPathCapacity];
    wchar_t zipPath[kPathCapacity];
    wchar_t projectDirRef[kPathCapacity];
    wchar_t sysDirRef[kPathCapacity];
    wchar_t extDir1Ref[kPathCapacity];
    wchar_t extDir2Ref[kPathCapacity];
    wchar_t unpackIniPath[kPathCapacity];
    unsigned allowEdit;
    struct ProgressLog* log;    // borrowed: the run's lines while the run reports
    void* zipHandle;            // borrowed: the open archive while it is written
    unsigned cancelRequested;   // set by the progress window while messages are dispatched
    HWND progressWindow;        // borrowed
    HWND progressList;          // borrowed
    int totalFiles;
    unsigned settingsValid;
    unsigned valueTooLong;         // the settings file held a value longer than its field
    unsigned settingsSaveFailed;   // the run could not save the settings
    unsigned packageDamaged;       // the written package failed its check (WritePackageFile)
    // Threads that read and deflate members ahead of the walk: 0 one per processor, -1 none
    // (every member is prepared on the run's thread), else that many.
    int prepareThreads;
    struct MemberPipeline* pipeline;   // borrowed: set while the categories are collected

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
