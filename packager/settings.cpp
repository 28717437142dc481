// Loading and saving the package settings of a project ("Pack.ini" by default)
// through the one key table of the settings file.
#include "packager/package_job.h"
#include "packager/start_options.h"
#include "shared/settings_file.h"
#include "supportlibs/dlgkit.h"
#include "supportlibs/kvtools.h"
#include "supportlibs/strutil.h"

namespace {

bool SettingsPath(const wchar_t* dir, wchar_t* out, size_t cap)
{
    return StrFormat(out, cap, L"%ls\\%ls", dir, g_options.iniFileName);
}

} // namespace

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
    if (read.tooLong) settingsValid = 0;
    return true;
}

bool PackageJob::SaveSettings(const wchar_t* newProjectDir)
{
    if (newProjectDir && !StrCopy(projectDir, newProjectDir)) return false;
    if (!projectDir[0] || IsNullGuid(projectGuid)) return false;
    if (!GetProgramDir(installDir, kPathCapacity)) return false;

    DropTrailingChar(destDir, L'\\');
    DropTrailingChar(projectDir, L'\\');
    DropTrailingChar(installDir, L'\\');
    DropTrailingChar(sysDir, L'\\');
    DropTrailingChar(extDir1, L'\\');
    DropTrailingChar(extDir2, L'\\');

    wchar_t file[MAX_PATH * 2];
    if (!SettingsPath(projectDir, file, MAX_PATH * 2)) return false;
    PrepareFileForWrite(file);

    if (type != 0) exclude |= fContainerStat;
    else exclude &= ~fContainerStat;
    return WritePackageSettings(file, *this, g_options.archiveMode);
}
