// Loading and saving the package settings of a project ("Pack.ini" by default)
// through the one key table of the settings file.
#include "packager/package_job.h"
#include "packager/start_options.h"
#include "shared/run_support.h"
#include "shared/settings_file.h"
#include "supportlibs/dlgkit.h"
#include "supportlibs/kvtools.h"
#include "supportlibs/strutil.h"
#include "base/raii.h"

#include <cstring>

namespace {

bool SettingsPath(const wchar_t* dir, wchar_t* out, size_t cap)
{
    return StrFormat(out, cap, L"%ls\\%ls", dir, g_options.iniFileName);
}

// The package name becomes a file name in the destination folder, and the destination is
// used from whatever the current directory is: anything but a plain name and an absolute
// folder would put the package (or its temporary file) somewhere else.
bool NameAndDestinationUsable(const PackageJob& job)
{
    return IsValidFileName(job.packageName) && IsValidFolderPath(job.destDir);
}

struct SettingsWrite {
    const PackageJob* job;
    const wchar_t* target;
    bool unchanged;
};

bool SameContent(const wchar_t* a, const wchar_t* b)
{
    UniqueHandle fa(CreateFileW(a, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    UniqueHandle fb(CreateFileW(b, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!fa.valid() || !fb.valid()) return false;
    LARGE_INTEGER sa, sb;
    if (!GetFileSizeEx(fa.get(), &sa) || !GetFileSizeEx(fb.get(), &sb) || sa.QuadPart != sb.QuadPart) return false;
    char ba[4096], bb[4096];
    for (;;) {
        DWORD na = 0, nb = 0;
        if (!ReadFile(fa.get(), ba, sizeof ba, &na, nullptr) || !ReadFile(fb.get(), bb, sizeof bb, &nb, nullptr))
            return false;
        if (na != nb || memcmp(ba, bb, na) != 0) return false;
        if (na == 0) return true;
    }
}

// Fills the temporary file beside the settings file: a copy of the existing file (its keys
// are updated in place, foreign keys and sections stay), then every key, read back to see
// that all of it reached the disk. Reports an unchanged file through the context.
bool WriteSettingsTo(const wchar_t* temp, void* context)
{
    SettingsWrite& w = *static_cast<SettingsWrite*>(context);
    if (GetFileAttributesW(w.target) != INVALID_FILE_ATTRIBUTES) {
        if (!CopyFileW(w.target, temp, FALSE)) return false;
    } else {
        // A new file is made the way the profile functions keep every character.
        DeleteFileW(temp);
        PrepareFileForWrite(temp);
        if (GetFileAttributesW(temp) == INVALID_FILE_ATTRIBUTES) return false;
    }
    if (!WritePackageSettings(temp, *w.job, g_options.archiveMode)) return false;
    if (!SettingsFileHolds(temp, *w.job, g_options.archiveMode)) return false;
    if (SameContent(temp, w.target)) {
        w.unchanged = true;
        return false;   // the temporary file goes, the settings file stays untouched
    }
    return true;
}

}   // namespace

bool PackageJob::LoadSettings(const wchar_t* directory)
{
    Reset();
    settingsValid = 0;
    if (!directory || !*directory) {
        Reset();
        return false;
    }
    wchar_t file[MAX_PATH * 2];
    if (!SettingsPath(directory, file, MAX_PATH * 2)) {
        Reset();
        return false;
    }

    SettingsReadResult read = ReadPackageSettings(file, this);
    if (!installDir[0] || !destDir[0] || IsNullGuid(projectGuid)) {
        Reset();
        return false;
    }

    // Exactly one of the two package forms; anything else becomes an EXE package.
    if (((backup & fZipFile) != 0) == ((backup & fExeFile) != 0)) {
        backup &= ~fZipFile;
        backup |= fExeFile;
    }

    settingsValid = 1;
    allowEdit = 0;
    if (((dirs & fProject) && !projectDir[0]) || ((dirs & fExtDir1) && (!extDir1[0] || !extMask1[0])) ||
        ((dirs & fExtDir2) && (!extDir2[0] || !extMask2[0])))
        settingsValid = 0;
    // A value longer than its field is never used cut short.
    if (read.tooLong) {
        settingsValid = 0;
        valueTooLong = 1;
    }
    if (!NameAndDestinationUsable(*this)) settingsValid = 0;
    return true;
}

bool PackageJob::SaveSettings(const wchar_t* newProjectDir)
{
    if (newProjectDir && !StrCopy(projectDir, newProjectDir)) return false;
    if (!projectDir[0] || IsNullGuid(projectGuid)) return false;
    // Settings that were refused are never written back, cut or not.
    if (valueTooLong || !NameAndDestinationUsable(*this)) return false;
    if (!GetProgramDir(installDir, kPathCapacity)) return false;

    DropTrailingChar(destDir, L'\\');
    DropTrailingChar(projectDir, L'\\');
    DropTrailingChar(installDir, L'\\');
    DropTrailingChar(sysDir, L'\\');
    DropTrailingChar(extDir1, L'\\');
    DropTrailingChar(extDir2, L'\\');

    wchar_t file[MAX_PATH * 2];
    if (!SettingsPath(projectDir, file, MAX_PATH * 2)) return false;

    if (type != 0) exclude |= fContainerStat;
    else exclude &= ~fContainerStat;
    // Written beside the file and put in its place only when complete, and only when
    // something changed: a full or failing drive never leaves the settings damaged.
    SettingsWrite write{this, file, false};
    int result = WriteThenReplace(file, WriteSettingsTo, &write);
    return result == kReplaceOk || (result == kReplaceWriteFailed && write.unchanged);
}
