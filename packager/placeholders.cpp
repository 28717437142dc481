// Placeholder form of a path: a word for a known folder followed by the rest of the
// path, so that the unpacker can put the same folder of the target machine in its place.
#include "packager/package_job.h"
#include "supportlibs/raii.h"
#include "supportlibs/strutil.h"

#include <shlobj.h>
#include <cwchar>

namespace {

// The shell folders in the order they are tried; on equal length the earlier one wins.
struct ShellFolderWord {
    const wchar_t* word;
    int csidl;
};
const ShellFolderWord kShellFolderWords[] = {
    {L"$DESKTOP", CSIDL_DESKTOPDIRECTORY},            // 0x10
    {L"$STARTUP", CSIDL_STARTUP},                     // 0x07
    {L"$STARTMENU", CSIDL_STARTMENU},                 // 0x0B
    {L"$COMMON_STARTUP", CSIDL_COMMON_STARTUP},       // 0x18
    {L"$COMMON_STARTMENU", CSIDL_COMMON_STARTMENU},   // 0x16
    {L"$COMMON_PROGRAMS", CSIDL_COMMON_PROGRAMS},     // 0x17
    {L"$COMMON_DESKTOP", CSIDL_COMMON_DESKTOPDIRECTORY},   // 0x19
    {L"$PROGRAMFILES", CSIDL_PROGRAM_FILES},          // 0x26
    {L"$COMMON_APPDATA", CSIDL_COMMON_APPDATA},       // 0x23
    {L"$PROGRAMS", CSIDL_PROGRAMS},                   // 0x02
    {L"$PERSONAL", CSIDL_PERSONAL},                   // 0x05
    // These two words are crossed on purpose: every package and the unpacker use them
    // this way, so they must stay so.
    {L"$WINDOWS", CSIDL_SYSTEM},                      // 0x25, the system folder
    {L"$SYSTEM32", CSIDL_WINDOWS},                    // 0x24, the Windows folder
};

// Writes word + rest into out. A form that does not fit is never used cut short: the
// path is then kept as it is (it fits, since it came from a buffer of the same size).
void ComposeForm(wchar_t* out, const wchar_t* word, const wchar_t* rest, const wchar_t* path)
{
    if (!StrFormat(out, kPathCapacity, L"%ls%ls", word, rest) && !StrCopy(out, path, kPathCapacity)) out[0] = 0;
}

} // namespace

void PackageJob::MakePlaceholderPath(wchar_t* out, const wchar_t* path, bool skip)
{
    wchar_t form[kPathCapacity];
    form[0] = 0;
    if (skip || !path || !*path) {
        out[0] = 0;
        return;
    }

    // An empty folder would be a prefix of every path.
    if (installDir[0] && StrHasPrefix(path, installDir)) {
        ComposeForm(form, L"$INSTALL", path + wcslen(installDir), path);
    } else if (projectDir[0] && !StrEqual(path, projectDir) && StrHasPrefix(path, projectDir)) {
        ComposeForm(form, L"$PROJECT", path + wcslen(projectDir), path);
    } else {
        const ShellFolderWord* best = nullptr;
        size_t bestLength = 0;
        ComPtr<IMalloc> allocator;
        if (SUCCEEDED(SHGetMalloc(allocator.out())) && allocator) {
            for (const ShellFolderWord& folder : kShellFolderWords) {
                LPITEMIDLIST item = nullptr;
                if (FAILED(SHGetSpecialFolderLocation(nullptr, folder.csidl, &item)) || !item) continue;
                wchar_t folderPath[MAX_PATH];
                BOOL havePath = SHGetPathFromIDListW(item, folderPath);
                allocator->Free(item);
                if (!havePath) continue;
                DropTrailingChar(folderPath, L'\\');
                size_t length = wcslen(folderPath);
                if (length > bestLength && StrHasPrefix(path, folderPath)) {
                    best = &folder;
                    bestLength = length;
                }
            }
        }
        if (best) ComposeForm(form, best->word, path + bestLength, path);
        else StrCopy(form, path, kPathCapacity);
    }
    StrCopy(out, form, kPathCapacity);
}
