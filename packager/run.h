// The package run: its steps that live in other units are reached through one table, so
// that tests can stand in for them and watch the order and results of the calls. The
// table starts with the real steps; the program never changes it.
#pragma once
#include <windows.h>

#include "shared/run_support.h"   // the main application's message protocol

struct PackageJob;

struct RunSteps {
    void (*makePlaceholderPath)(PackageJob& job, wchar_t* out, const wchar_t* path, bool skip);
    void (*checkServerAutostart)(PackageJob& job);
    bool (*createDescription)(PackageJob& job);
    bool (*writePackageInfo)(PackageJob& job);
    bool (*writeDeleteList)(PackageJob& job);
    void* (*openArchive)(const wchar_t* path);
    int (*packCategories)(PackageJob& job, void* zip, int* filesPacked, int* errorCount, int* warningCount);
    void (*backupRegistry)(PackageJob& job, int* warningCount);
    int (*storeShortcuts)(PackageJob& job, int* filesPacked, int* errorCount);
    int (*storeReadme)(PackageJob& job, int* filesPacked, int* errorCount);
    int (*addFileToZip)(void* zip, const wchar_t* filePath, const wchar_t* baseDir, const wchar_t* root, int level);
    int (*closeArchive)(void* zip);
    bool (*writePackageFile)(PackageJob& job, wchar_t* packagePath);
    // True when the path lies on a removable or CD drive (a medium may be missing).
    bool (*isRemovableMedium)(const wchar_t* path);
    // Opens a file with the shell's "open" verb.
    void (*shellOpen)(HWND owner, const wchar_t* path);
    // True when the drive of the path holds a medium (its root can be reached).
    bool (*hasMedium)(const wchar_t* path);
};

extern const RunSteps kRealRunSteps;
extern RunSteps g_runSteps;
