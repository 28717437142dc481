#include "shared/package_contract.h"

#include "base/str.h"

#include <shlobj.h>

const wchar_t kSettingsFileName[] = L"Pack.ini";
const wchar_t kDescriptionFileName[] = L"Unpack.ini";
const wchar_t kRegistryFileName[] = L"RegistryBackup.reg";
const wchar_t kReadmeMemberName[] = L"readme.txt";
const wchar_t kPackLogName[] = L"Pack.log";
const wchar_t kUnpackLogName[] = L"Unpack.log";
const wchar_t kBackupFolderName[] = L"Backup_.upk";
const wchar_t kMovedFolderName[] = L"Moved_.upk";
const wchar_t kPackageArchiveName[] = L"DATA.ZIP";
const wchar_t kMutexName[] = L"zKVBackupMax";

const wchar_t* DescriptionSectionName(int sectionCode)
{
    static const wchar_t* const kNames[] = {L"Restore", L"Origin", L"Links", L"DeleteProjectFiles", L"Backup"};
    if (sectionCode < 0 || sectionCode >= (int)(sizeof(kNames) / sizeof(kNames[0]))) return L"General";
    return kNames[sectionCode];
}

const wchar_t* const kArchiveRoots[kArchiveRootCount] = {
    L"$ROOT",   L"$INSTALL", L"$PROJECT", L"$SYSDIR",   L"$EXDIR1",   L"$EXDIR2", L"$BITMAP",
    L"$PLUGIN", L"$DLL",     L"$DRIVER",  L"$WEBFILES", L"$TEMPLATE", L"$MACRO",
};

int DirClassOfRoot(const wchar_t* root)
{
    if (!root) return -1;
    for (int i = 0; i < kArchiveRootCount; ++i)
        if (StrEqual(root, kArchiveRoots[i])) return i;
    return -1;
}

const Category kCategories[kArchiveRootCount] = {
    {0, nullptr},        {fInstall, nullptr},  {fProject, nullptr},      {fSysdir, nullptr},
    {fExtDir1, nullptr}, {fExtDir2, nullptr},  {fBitmap, L"Bitmap"},     {fPlugin, L"Plugin"},
    {fDll, L"Dll"},      {fDriver, L"Driver"}, {fWebfiles, L"Webfiles"}, {fTemplate, L"Template"},
    {fMacro, L"Macro"},
};

unsigned CategoryFlag(int dirClass)
{
    return dirClass >= 0 && dirClass < kArchiveRootCount ? kCategories[dirClass].flag : 0;
}

const wchar_t* CategorySubfolder(int dirClass)
{
    return dirClass >= 0 && dirClass < kArchiveRootCount ? kCategories[dirClass].subfolder : nullptr;
}

int CategoryOfFlag(unsigned flag)
{
    for (int i = 1; flag && i < kArchiveRootCount; ++i)
        if (kCategories[i].flag == flag) return i;
    return -1;
}

int CategoryFolder(const PackageSettings& settings, int dirClass, wchar_t* out, size_t capacity)
{
    if (!out || capacity == 0) return kFolderTooLong;
    out[0] = 0;
    const wchar_t* dir = nullptr;
    switch (dirClass) {
    case kClassProject: dir = settings.projectDir; break;
    case kClassSysDir: dir = settings.sysDir; break;
    case kClassExtDir1: dir = settings.extDir1; break;
    case kClassExtDir2: dir = settings.extDir2; break;
    default:
        if (dirClass >= kClassInstall && dirClass < kArchiveRootCount) dir = settings.installDir;
        break;
    }
    if (!dir || !dir[0]) return kFolderNone;
    bool fits = StrCopy(out, dir, capacity);
    DropTrailingChar(out, L'\\');
    if (fits && kCategories[dirClass].subfolder)
        fits = StrAppend(out, L"\\", capacity) && StrAppend(out, kCategories[dirClass].subfolder, capacity);
    if (!fits || !out[0]) {
        out[0] = 0;
        return fits ? kFolderNone : kFolderTooLong;
    }
    return kFolderOk;
}

const wchar_t kPackageResourceType[] = L"ARCHIVE";

bool AddPackageArchiveResource(HANDLE update, void* bytes, DWORD size)
{
    return update && bytes &&
           UpdateResourceW(update, kPackageResourceType, kPackageArchiveName, kPackageResourceLanguage, bytes, size) !=
               FALSE;
}

const void* FindPackageArchiveResource(HMODULE module, DWORD* size)
{
    *size = 0;
    HRSRC found = FindResourceExW(module, kPackageResourceType, kPackageArchiveName, kPackageResourceLanguage);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes) *size = SizeofResource(module, found);
    return bytes;
}

const wchar_t kMainWindowClass[] = L"Kalvor";

const wchar_t kPlaceholderInstall[] = L"$INSTALL";
const wchar_t kPlaceholderProject[] = L"$PROJECT";

const ShellFolderWord kShellFolderWords[kShellFolderWordCount] = {
    {L"$DESKTOP", CSIDL_DESKTOPDIRECTORY},                 // 0x10
    {L"$STARTUP", CSIDL_STARTUP},                          // 0x07
    {L"$STARTMENU", CSIDL_STARTMENU},                      // 0x0B
    {L"$COMMON_STARTUP", CSIDL_COMMON_STARTUP},            // 0x18
    {L"$COMMON_STARTMENU", CSIDL_COMMON_STARTMENU},        // 0x16
    {L"$COMMON_PROGRAMS", CSIDL_COMMON_PROGRAMS},          // 0x17
    {L"$COMMON_DESKTOP", CSIDL_COMMON_DESKTOPDIRECTORY},   // 0x19
    {L"$PROGRAMFILES", CSIDL_PROGRAM_FILES},               // 0x26
    {L"$COMMON_APPDATA", CSIDL_COMMON_APPDATA},            // 0x23
    {L"$PROGRAMS", CSIDL_PROGRAMS},                        // 0x02
    {L"$PERSONAL", CSIDL_PERSONAL},                        // 0x05
    {L"$WINDOWS", CSIDL_SYSTEM},                           // 0x25, the system folder (crossed)
    {L"$SYSTEM32", CSIDL_WINDOWS},                         // 0x24, the Windows folder (crossed)
};

const StaleFileFamily kStaleFileFamilies[kStaleFileFamilyCount] = {
    {L"page*.blk", {L"page%d.blk", L"page%d.obc", L"page%d.viw"}, 3, 500},
    {L"gcpge*.gcc", {L"gcpge%d.gcc", L"gcpge%d.gcd", L"gcpge%d.goc"}, 3, 500},
    {L"bat*.rcb", {L"bat%i.rcb"}, 1, 1000},
    {L"pdpge*.pde", {L"pdpge%d.pde", L"pdcal%d.pde"}, 2, 1000},
    {L"prot*.pro", {L"prot%d.pro", L"pocal%d.pro"}, 2, 1000},
};
