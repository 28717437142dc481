// Loading and saving the package settings of a project ("Pack.ini" by default)
// through the Win32 profile functions.
#include "packager/package_job.h"
#include "packager/start_options.h"
#include "supportlibs/dlgkit.h"
#include "supportlibs/kvtools.h"
#include "supportlibs/strutil.h"

#include <cwchar>

namespace {

struct FlagKey {
    const wchar_t* section;
    const wchar_t* key;
    unsigned PackageJob::*field;
    unsigned bit;
    int readDefault;   // -1: default depends on the type just read (fContainerStat)
};

// Flags read by LoadSettings with their defaults when the key is missing.
const FlagKey kReadFlags[] = {
    {L"Dirs", L"fBitmap", &PackageJob::dirs, fBitmap, 0},
    {L"Dirs", L"fDll", &PackageJob::dirs, fDll, 0},
    {L"Dirs", L"fDriver", &PackageJob::dirs, fDriver, 0},
    {L"Dirs", L"fExtDir1", &PackageJob::dirs, fExtDir1, 0},
    {L"Dirs", L"fExtDir2", &PackageJob::dirs, fExtDir2, 0},
    {L"Dirs", L"fInstall", &PackageJob::dirs, fInstall, 0},
    {L"Dirs", L"fMacro", &PackageJob::dirs, fMacro, 0},
    {L"Dirs", L"fPlugin", &PackageJob::dirs, fPlugin, 0},
    {L"Dirs", L"fProject", &PackageJob::dirs, fProject, 0},
    {L"Dirs", L"fSysdir", &PackageJob::dirs, fSysdir, 0},
    {L"Dirs", L"fTemplate", &PackageJob::dirs, fTemplate, 0},
    {L"Dirs", L"fWebfiles", &PackageJob::dirs, fWebfiles, 0},
    {L"Exclude", L"fAlarm", &PackageJob::exclude, fAlarm, 1},
    {L"Exclude", L"fMs", &PackageJob::exclude, fMs, 1},
    {L"Exclude", L"fLog", &PackageJob::exclude, fLog, 1},
    {L"Exclude", L"fMachine", &PackageJob::exclude, fMachine, 1},
    {L"Exclude", L"fStat", &PackageJob::exclude, fStat, 1},
    {L"Exclude", L"fCharge", &PackageJob::exclude, fCharge, 1},
    {L"Exclude", L"fWorkstat", &PackageJob::exclude, fWorkstat, 1},
    {L"Exclude", L"fContainerStat", &PackageJob::exclude, fContainerStat, -1},
    {L"Exclude", L"fRestorePoints", &PackageJob::exclude, fRestorePoints, 1},
    {L"Exclude", L"fProt", &PackageJob::exclude, fProt, 1},
    {L"Backup", L"fExeFile", &PackageJob::backup, fExeFile, 1},
    {L"Backup", L"fZipFile", &PackageJob::backup, fZipFile, 0},
    {L"Backup", L"fDateAdd", &PackageJob::backup, fDateAdd, 0},
    {L"Backup", L"fTimeAdd", &PackageJob::backup, fTimeAdd, 0},
    {L"Backup", L"fPrjVerAdd", &PackageJob::backup, fPrjVerAdd, 0},
    {L"Backup", L"fRegSave", &PackageJob::backup, fRegSave, 0},
    {L"Restore", L"fAutoRestore", &PackageJob::restore, fAutoRestore, 0},
    {L"Restore", L"fRegRestore", &PackageJob::restore, fRegRestore, 0},
    {L"Restore", L"fSaveExist", &PackageJob::restore, fSaveExist, 0},
};

bool SettingsPath(const wchar_t* dir, wchar_t* out, size_t cap)
{
    return StrFormat(out, cap, L"%ls\\%ls", dir, g_options.iniFileName);
}

void ReadText(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* def, wchar_t* out,
              DWORD cap)
{
    GetPrivateProfileStringW(section, key, def, out, cap, file);
}

bool WriteText(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* value)
{
    return WritePrivateProfileStringW(section, key, value, file) != FALSE;
}

bool WriteNumber(const wchar_t* file, const wchar_t* section, const wchar_t* key, long value)
{
    wchar_t text[24];
    StrFormat(text, 24, L"%ld", value);
    return WriteText(file, section, key, text);
}

bool WriteFlag(const wchar_t* file, const wchar_t* section, const wchar_t* key, unsigned word, unsigned bit)
{
    return WriteText(file, section, key, (word & bit) ? L"1" : L"0");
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

    wchar_t guidText[128];
    ReadText(file, L"Backup", L"SysUID", L"", guidText, 128);
    GuidFromText(guidText, &projectGuid);
    sysId = (int)GetPrivateProfileIntW(L"Backup", L"Sysid", 0, file);
    type = (int)GetPrivateProfileIntW(L"Backup", L"Type", 0, file);
    ReadText(file, L"Dirs", L"Project", L"", projectDir, kPathCapacity);
    ReadText(file, L"Dirs", L"Install", L"", installDir, kPathCapacity);
    ReadText(file, L"Dirs", L"Dest", L"", destDir, kPathCapacity);
    if (!installDir[0] || !destDir[0] || IsNullGuid(projectGuid)) {
        Reset();
        return false;
    }

    ReadText(file, L"Dirs", L"Sysdir", L"", sysDir, kPathCapacity);
    ReadText(file, L"Dirs", L"Extdir1", L"", extDir1, kPathCapacity);
    ReadText(file, L"Dirs", L"Extdir2", L"", extDir2, kPathCapacity);
    ReadText(file, L"Dirs", L"Extmask1", L"*.*", extMask1, kNameCapacity);
    ReadText(file, L"Dirs", L"Extmask2", L"*.*", extMask2, kNameCapacity);
    ReadText(file, L"Backup", L"Name", L"", packageName, kNameCapacity);
    ReadText(file, L"Backup", L"Readme", L"", readmeFile, kPathCapacity);
    ReadText(file, L"Links", L"Link1", L"", link1, kPathCapacity);
    ReadText(file, L"Links", L"Link2", L"", link2, kPathCapacity);
    ReadText(file, L"Links", L"Link3", L"", link3, kPathCapacity);

    for (const FlagKey& f : kReadFlags) {
        int def = f.readDefault >= 0 ? f.readDefault : (type != 0 ? 1 : 0);
        unsigned& word = this->*(f.field);
        if (GetPrivateProfileIntW(f.section, f.key, def, file) != 0) word |= f.bit;
        else word &= ~f.bit;
    }
    unsigned overwrite = GetPrivateProfileIntW(L"Restore", L"fOverwrite", 0, file);
    restore = (restore & ~fOverwrite) | (overwrite & fOverwrite);
    ReadText(file, L"Exclude", L"FileTypes", L"", fileTypes, kPathCapacity);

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

    if (!WriteText(file, L"Backup", L"Name", packageName)) return false;
    wchar_t guidText[kGuidTextLength];
    GuidToText(projectGuid, guidText, kGuidTextLength);
    WriteText(file, L"Backup", L"SysUID", guidText);
    WriteText(file, L"Backup", L"Sysid", L"0");
    WriteNumber(file, L"Backup", L"Type", type);
    WriteFlag(file, L"Backup", L"fExeFile", backup, fExeFile);
    WriteFlag(file, L"Backup", L"fZipFile", backup, fZipFile);
    WriteFlag(file, L"Backup", L"fDateAdd", backup, fDateAdd);
    WriteFlag(file, L"Backup", L"fTimeAdd", backup, fTimeAdd);
    WriteFlag(file, L"Backup", L"fPrjVerAdd", backup, fPrjVerAdd);
    WriteFlag(file, L"Backup", L"fRegSave", backup, fRegSave);
    WriteFlag(file, L"Backup", L"fQDXAutoStart", backup, fQDXAutoStart);
    WriteText(file, L"Backup", L"Readme", readmeFile);
    WriteFlag(file, L"Restore", L"fAutoRestore", restore, fAutoRestore);
    WriteFlag(file, L"Restore", L"fRegRestore", restore, fRegRestore);
    WriteFlag(file, L"Restore", L"fSaveExist", restore, fSaveExist);
    WriteText(file, L"Restore", L"fArchive", g_options.archiveMode ? L"1" : L"0");
    WriteNumber(file, L"Restore", L"fOverwrite", (long)(restore & fOverwrite));
    WriteText(file, L"Dirs", L"Dest", destDir);
    WriteText(file, L"Dirs", L"Project", projectDir);
    WriteText(file, L"Dirs", L"Install", installDir);
    WriteText(file, L"Dirs", L"Sysdir", sysDir);
    WriteText(file, L"Dirs", L"Extdir1", extDir1);
    WriteText(file, L"Dirs", L"Extdir2", extDir2);
    WriteText(file, L"Dirs", L"Extmask1", extMask1);
    WriteText(file, L"Dirs", L"Extmask2", extMask2);
    WriteFlag(file, L"Dirs", L"fBitmap", dirs, fBitmap);
    WriteFlag(file, L"Dirs", L"fDll", dirs, fDll);
    WriteFlag(file, L"Dirs", L"fDriver", dirs, fDriver);
    WriteFlag(file, L"Dirs", L"fExtDir1", dirs, fExtDir1);
    WriteFlag(file, L"Dirs", L"fExtDir2", dirs, fExtDir2);
    WriteFlag(file, L"Dirs", L"fInstall", dirs, fInstall);
    WriteFlag(file, L"Dirs", L"fMacro", dirs, fMacro);
    WriteFlag(file, L"Dirs", L"fPlugin", dirs, fPlugin);
    WriteFlag(file, L"Dirs", L"fProject", dirs, fProject);
    WriteFlag(file, L"Dirs", L"fSysdir", dirs, fSysdir);
    WriteFlag(file, L"Dirs", L"fTemplate", dirs, fTemplate);
    WriteFlag(file, L"Dirs", L"fWebfiles", dirs, fWebfiles);
    WriteText(file, L"Links", L"Link1", link1);
    WriteText(file, L"Links", L"Link2", link2);
    WriteText(file, L"Links", L"Link3", link3);

    if (type != 0) exclude |= fContainerStat;
    else exclude &= ~fContainerStat;
    WriteFlag(file, L"Exclude", L"fAlarm", exclude, fAlarm);
    WriteFlag(file, L"Exclude", L"fMs", exclude, fMs);
    WriteFlag(file, L"Exclude", L"fLog", exclude, fLog);
    WriteFlag(file, L"Exclude", L"fMachine", exclude, fMachine);
    WriteFlag(file, L"Exclude", L"fStat", exclude, fStat);
    WriteFlag(file, L"Exclude", L"fCharge", exclude, fCharge);
    WriteFlag(file, L"Exclude", L"fWorkstat", exclude, fWorkstat);
    WriteFlag(file, L"Exclude", L"fContainerStat", exclude, fContainerStat);
    WriteFlag(file, L"Exclude", L"fRestorePoints", exclude, fRestorePoints);
    WriteText(file, L"Exclude", L"FileTypes", fileTypes);
    return WriteFlag(file, L"Exclude", L"fProt", exclude, fProt);
}
