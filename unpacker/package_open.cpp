// Getting the archive (the program's own resource, a given or a chosen ZIP file), opening
// it and reading the package description into the job.
#include "unpacker/archive_reader.h"
#include "unpacker/extract.h"
#include "unpacker/options.h"
#include "unpacker/package_open.h"
#include "unpacker/unpack_job.h"

#include "base/guid_text.h"
#include "base/raii.h"
#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"
#include "shared/run_support.h"
#include "shared/settings_file.h"

#include <commdlg.h>
#include <cwchar>

namespace {

bool ReadText(const UnpackJob& job, const wchar_t* section, const wchar_t* key, wchar_t* buffer, DWORD capacity)
{
    DWORD n = GetPrivateProfileStringW(section, key, L"", buffer, capacity, job.unpackIniPath);
    // A value that fills the buffer may have been cut: it is not used.
    if (n >= capacity - 1) {
        buffer[0] = 0;
        return false;
    }
    return true;
}

}   // namespace

bool AcquireArchive(wchar_t* archivePath, wchar_t* tempDir, ArchiveCopyFailure* failure)
{
    if (failure) failure->folder[0] = 0, failure->bytes = 0;
    DWORD size = 0;
    const void* bytes = archivePath[0] ? nullptr : FindPackageArchiveResource(g_instance, &size);
    // A temporary folder that cannot take the package is told apart from a program without
    // one: the package is fine, only the space or the rights are missing.
    auto notWritten = [&](const wchar_t* folder) {
        if (failure && !StrCopy(failure->folder, folder)) failure->folder[0] = 0;
        if (failure) failure->bytes = size;
        return false;
    };
    if (!CreatePrivateTempDir(tempDir)) {
        wchar_t temp[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, temp);
        if (n == 0 || n > MAX_PATH) return notWritten(L"%TEMP%");
        if (n > 3 && temp[n - 1] == L'\\') temp[n - 1] = 0;
        return notWritten(temp);
    }
    // A killed run left its copy of a whole package there; no other run can be using it.
    RemoveOldPrivateTempDirs(tempDir);
    if (archivePath[0]) return true;

    if (!bytes) return false;
    wchar_t path[kPathCapacity];
    if (!StrFormat(path, kPathCapacity, L"%ls\\%ls", tempDir, kPackageArchiveName)) return false;
    (void)StrCopy(archivePath, path, kPathCapacity);   // both kPathCapacity
    UniqueHandle file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return notWritten(tempDir);
    DWORD written = 0;
    if (WriteFile(file.get(), bytes, size, &written, nullptr) && written == size) return true;
    // No part of a copy is left: the caller discards the folder.
    file.reset();
    DeleteFileW(path);
    return notWritten(tempDir);
}

void LoadArchiveDialogTexts(ArchiveDialogTexts* texts)
{
    // The filter's parts are separated by "|" in the text and by zeros in the dialog.
    const size_t capacity = sizeof(texts->filter) / sizeof(texts->filter[0]);
    if (!LoadTextInto(kTextFileFilter, texts->filter, (int)capacity - 1)) texts->filter[0] = 0;
    size_t n = wcslen(texts->filter);
    texts->filter[n + 1] = 0;
    for (size_t i = 0; i < n; ++i)
        if (texts->filter[i] == L'|') texts->filter[i] = 0;
    if (!LoadTextInto(kTextFileDialogTitle, texts->title, (int)(sizeof(texts->title) / sizeof(texts->title[0]))))
        texts->title[0] = 0;
}

bool ChooseArchive(HWND owner, wchar_t* archivePath)
{
    ArchiveDialogTexts texts;
    LoadArchiveDialogTexts(&texts);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = texts.filter;
    ofn.lpstrFile = archivePath;
    ofn.nMaxFile = kPathCapacity;
    ofn.lpstrTitle = texts.title;
    ofn.lpstrDefExt = L"zip";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_NOREADONLYRETURN | OFN_LONGNAMES;
    return GetOpenFileNameW(&ofn) != FALSE;
}

void DiscardTempDir(wchar_t* tempDir)
{
    if (!tempDir[0]) return;
    RemoveDirectoryTree(tempDir);
    tempDir[0] = 0;
}

bool ReadDescriptionValue(const UnpackJob& job, const wchar_t* key, wchar_t* buffer, int capacity, int sectionCode)
{
    buffer[0] = 0;
    return ReadText(job, DescriptionSectionName(sectionCode), key, buffer, (DWORD)capacity) && buffer[0] != 0;
}

void ClosePackage(UnpackJob& job)
{
    job.archive.reset();
}

bool OpenPackage(UnpackJob& j, const wchar_t* archivePath, const wchar_t* workDir)
{
    j.restoreMode = RestoreAll;
    j.originZone = ZoneRule{};   // until this package's description says otherwise
    ClosePackage(j);

    j.archive = std::make_unique<ArchiveReader>();
    if (!j.archive->Open(archivePath)) {
        ClosePackage(j);
        return false;
    }

    bool ok = StrCopy(j.archivePath, archivePath);
    if (workDir && workDir[0]) ok = ok && StrCopy(j.workDir, workDir);
    else {
        ok = ok && StrCopy(j.workDir, archivePath);
        if (wchar_t* slash = wcsrchr(j.workDir, L'\\')) *slash = 0;
    }
    ok = ok && StrFormat(j.unpackIniPath, kPathCapacity, L"%ls\\%ls", j.workDir, kDescriptionFileName);
    const ArchiveEntry* description = j.archive->Find(kDescriptionFileName);
    ok = ok && description && ExtractMember(j, *j.archive, *description, j.workDir, nullptr, 0) == 0;
    if (!ok) {
        ClosePackage(j);
        return false;
    }

    // A description of the same name read before may still be cached by the profile
    // functions: flush it, so that this package's own values are read.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, j.unpackIniPath);
    SettingsReadResult settings = ReadUnpackSettings(j.unpackIniPath, &j);
    (void)settings;   // a value that did not fit is left empty, never used cut short
    // Without a "Timezone" the package counts as made in this computer's zone.
    wchar_t text[128];
    const bool hasZone = ReadDescriptionValue(j, L"Timezone", text, 128, kSectionOrigin);
    j.originZone = OriginZoneOf(hasZone ? text : nullptr, &j.originTimeOffset);
    const struct {
        const wchar_t* key;
        wchar_t* field;
        int section;
    } paths[] = {
        {L"InstallDir", j.defaultInstallDir, kSectionRestore}, {L"ProjectDir", j.defaultProjectDir, kSectionRestore},
        {L"Sysdir", j.defaultSysDir, kSectionRestore},         {L"Extdir1", j.defaultExtDir1, kSectionRestore},
        {L"Extdir2", j.defaultExtDir2, kSectionRestore},       {L"InstallDir", j.originInstallDir, kSectionOrigin},
        {L"ProjectDir", j.originProjectDir, kSectionOrigin},   {L"Sysdir", j.originSysDir, kSectionOrigin},
        {L"Extdir1", j.originExtDir1, kSectionOrigin},         {L"Extdir2", j.originExtDir2, kSectionOrigin}};
    for (const auto& p : paths) ReadDescriptionValue(j, p.key, p.field, kPathCapacity, p.section);
    ReadDescriptionValue(j, L"Machine", j.originMachine, kNameCapacity, kSectionOrigin);

    j.selection = j.dirs;
    j.restore &= ~kRestoreRestartProcess;
    j.adjustProcessMode = !(j.selection & fProject)    ? 0
                          : j.type == kTypeBackup      ? 0
                          : j.type == kTypeUpdatePatch ? 3
                                                       : 2;
    if ((j.backup & fQDXAutoStart) && j.type <= kTypeInstallation) j.restore |= kRestoreAutostartServer;
    else j.restore &= ~kRestoreAutostartServer;
    if (!(j.backup & fRegSave)) j.restore &= ~fRegRestore;
    if (j.restore & kRestoreArchived) {
        j.adjustProcessMode = 0;
        j.restore &= ~(kRestoreAutostartServer | kRestoreRestartProcess);
    }
    if (IsNullGuid(j.projectGuid) || !j.originMachine[0]) {
        ClosePackage(j);
        return false;
    }
    return true;
}
