// Getting the package (the program's own resource copied out, or a chosen file), opening
// it and reading its description into the job, and closing it again.
#pragma once
#include <windows.h>
#include <cstdint>

#include "shared/package_contract.h"

// Why AcquireArchive failed when the temporary folder could not take the package: the
// folder and the space the copy needs. Empty folder: the program holds no archive.
struct ArchiveCopyFailure {
    wchar_t folder[kPathCapacity];
    uint64_t bytes;
};
// Writes the program's own "ARCHIVE"/"DATA.ZIP" resource into a new private temporary
// directory tempDir and names the copy in archivePath (or only makes the directory when
// archivePath is given). Both hold kPathCapacity.
bool AcquireArchive(wchar_t* archivePath, wchar_t* tempDir, ArchiveCopyFailure* failure = nullptr);
// The file dialog for a package; the choice goes to archivePath (kPathCapacity).
bool ChooseArchive(HWND owner, wchar_t* archivePath);
// The filter (parts separated by zeros, ending with two) and the title of the dialogs that
// choose an archive to open or a file to save it to.
struct ArchiveDialogTexts {
    wchar_t filter[128];
    wchar_t title[64];
};
void LoadArchiveDialogTexts(ArchiveDialogTexts* texts);
// Removes the private temporary directory and empties tempDir.
void DiscardTempDir(wchar_t* tempDir);
// Opens the archive, extracts "Unpack.ini" into workDir (none: the archive's folder) and
// reads it into g_job. False for a broken package or one without GUID or origin machine.
bool OpenPackage(const wchar_t* archivePath, const wchar_t* workDir);
void ClosePackage();
// One text value of the package description; sectionCode as DescriptionSectionName.
bool ReadDescriptionValue(const wchar_t* key, wchar_t* buffer, int capacity, int sectionCode);
