// File collection: which files of the selected categories go into the package, and the
// walk that stores them (counting first, so that the progress bar has a total).
#pragma once
#include <windows.h>

#include "shared/package_contract.h"

struct PackageJob;

enum WalkFlags : unsigned {
    WalkRecurse = 1,     // also walk every subdirectory with the same masks, class and flags
    WalkCountOnly = 2,   // only count the files that would be stored
    WalkListed = 4,      // the directory was found by the walk itself, so it exists
};

// Walks one directory: stores (or counts) every file that matches one of the masks
// (separated by ";" or blanks) and is not excluded. 0, or -8 when the user cancelled.
int PackDirectory(PackageJob* job, void* zip, int* filesPacked, int* errorCount, const wchar_t* directory,
                  const wchar_t* masks, const wchar_t* baseDir, int dirClass, unsigned flags);

// True when the directory entry stays out of the package.
bool IsExcluded(const PackageJob& job, const wchar_t* name, int dirClass, bool isDirectory);

// Copies path without one trailing backslash and cuts it at its last backslash;
// false when no backslash is left (or the parent does not fit).
bool ParentDir(const wchar_t* path, wchar_t* parent, size_t capacity);

// The error line (negative text id) for a failed AddFileToZip result and errno.
int FailureLine(int result, int error);
