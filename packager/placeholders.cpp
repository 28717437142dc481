// Placeholder form of a path: a word for a known folder followed by the rest of the
// path, so that the unpacker can put the same folder of the target machine in its place.
#include "packager/package_job.h"
#include "base/raii.h"
#include "supportlibs/strutil.h"

#include <shlobj.h>
#include <cwchar>

namespace {

// Writes word + rest into out. A form that does not fit is never used cut short: the
// path is then kept as it is (it fits, since it came from a buffer of the same size).
void ComposeForm(wchar_t* out, const wchar_t* word, const wchar_t* rest, const wchar_t* path)
{
    if (!StrFormat(out, kPathCapacity, L"%ls%ls", word, rest) && !StrCopy(out, path, kPathCapacity)) out[0] = 0;
}

}   // namespace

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
        ComposeForm(form, kPlaceholderInstall, path + wcslen(installDir), path);
    } else if (projectDir[0] && !StrEqual(path, projectDir) && StrHasPrefix(path, projectDir)) {
        ComposeForm(form, kPlaceholderProject, path + wcslen(projectDir), path);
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
        else if (!StrCopy(form, path, kPathCapacity)) form[0] = 0;   // never a cut path
    }
    (void)StrCopy(out, form, kPathCapacity);   // fits: form has the same capacity
}
