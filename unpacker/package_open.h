// Getting the package (the program's own resource copied out, or a chosen file), opening
// it and reading its description into the job, and closing it again.
#pragma once
#include <windows.h>
#include <cstdint>

#include "shared/package_contract.h"

struct UnpackJob;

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
// reads it into job, whose archive reader it becomes. False for a broken package or one
// without GUID or origin machine.
bool OpenPackage(UnpackJob& job, const wchar_t* archivePath, const wchar_t* workDir);
void ClosePackage(UnpackJob& job);
// One text value of the job's package description; sectionCode as DescriptionSectionName.
bool ReadDescriptionValue(const UnpackJob& job, const wchar_t* key, wchar_t* buffer, int capacity, int sectionCode);
