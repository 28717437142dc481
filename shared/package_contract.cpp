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
    L"$ROOT",   L"$INSTALL", L"$PROJECT",  L"$SYSDIR",   L"$EXDIR1",   L"$EXDIR2", L"$BITMAP",
    L"$PLUGIN", L"$DLL",     L"$DRIVER",   L"$WEBFILES", L"$TEMPLATE", L"$MACRO",
};

int DirClassOfRoot(const wchar_t* root)
{
    if (!root) return -1;
    for (int i = 0; i < kArchiveRootCount; ++i)
        if (StrEqual(root, kArchiveRoots[i])) return i;
    return -1;
}

const wchar_t kPlaceholderInstall[] = L"$INSTALL";
const wchar_t kPlaceholderProject[] = L"$PROJECT";

const ShellFolderWord kShellFolderWords[kShellFolderWordCount] = {
    {L"$DESKTOP", CSIDL_DESKTOPDIRECTORY},                // 0x10
    {L"$STARTUP", CSIDL_STARTUP},                         // 0x07
    {L"$STARTMENU", CSIDL_STARTMENU},                     // 0x0B
    {L"$COMMON_STARTUP", CSIDL_COMMON_STARTUP},           // 0x18
    {L"$COMMON_STARTMENU", CSIDL_COMMON_STARTMENU},       // 0x16
    {L"$COMMON_PROGRAMS", CSIDL_COMMON_PROGRAMS},         // 0x17
    {L"$COMMON_DESKTOP", CSIDL_COMMON_DESKTOPDIRECTORY},  // 0x19
    {L"$PROGRAMFILES", CSIDL_PROGRAM_FILES},              // 0x26
    {L"$COMMON_APPDATA", CSIDL_COMMON_APPDATA},           // 0x23
    {L"$PROGRAMS", CSIDL_PROGRAMS},                       // 0x02
    {L"$PERSONAL", CSIDL_PERSONAL},                       // 0x05
    {L"$WINDOWS", CSIDL_SYSTEM},                          // 0x25, the system folder (crossed)
    {L"$SYSTEM32", CSIDL_WINDOWS},                        // 0x24, the Windows folder (crossed)
};

const StaleFileFamily kStaleFileFamilies[kStaleFileFamilyCount] = {
    {L"page*.blk", {L"page%d.blk", L"page%d.obc", L"page%d.viw"}, 3, 500},
    {L"gcpge*.gcc", {L"gcpge%d.gcc", L"gcpge%d.gcd", L"gcpge%d.goc"}, 3, 500},
    {L"bat*.rcb", {L"bat%i.rcb"}, 1, 1000},
    {L"pdpge*.pde", {L"pdpge%d.pde", L"pdcal%d.pde"}, 2, 1000},
    {L"prot*.pro", {L"prot%d.pro", L"pocal%d.pro"}, 2, 1000},
};
