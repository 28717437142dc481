// The shortcut files and the readme of a package.
#include "packager/archive.h"
#include "shared/package_contract.h"
#include "packager/package_job.h"
#include "packager/progress.h"
#include "supportlibs/kvtools.h"
#include "supportlibs/strutil.h"

#include <cwchar>

namespace {

// Stores one file under its progress line and counts it: 0, or -7 when it failed.
int StoreCounted(PackageJob* job, int textId, const wchar_t* shown, const wchar_t* file, const wchar_t* base,
                 const wchar_t* root, int* filesPacked, int* errorCount)
{
    AddLine(job, textId, shown);
    bool stored = AddFileToZip(job->zipHandle, file, base, root, g_compressionLevel) == 0;
    MarkLastLine(job, stored);
    if (!stored) {
        ++*errorCount;
        return kRunFilesFailed;
    }
    ++*filesPacked;
    return kRunOk;
}

} // namespace

int PackageJob::StoreShortcuts(int* filesPacked, int* errorCount)
{
    const wchar_t* const links[3] = {link1, link2, link3};
    for (int n = 1; n <= 3; ++n) {
        const wchar_t* link = links[n - 1];
        if (!link[0]) continue;

        wchar_t form[kPathCapacity];
        MakePlaceholderPath(form, link, false);

        // With a placeholder the member is named below the folder and carries the word
        // as its root. The cut is made where the form's first backslash stands, which is
        // also where the unpacker cuts the form to find the member and its folder.
        // Without one, base and root stay empty: the member keeps the full path.
        wchar_t base[kPathCapacity] = L"";
        wchar_t root[kPathCapacity] = L"";
        if (form[0] == L'$') {
            const wchar_t* slash = wcschr(form, L'\\');
            size_t rootLength = slash ? (size_t)(slash - form) : wcslen(form);
            size_t restLength = wcslen(form) - rootLength;
            size_t linkLength = wcslen(link);
            StrCopy(root, form, rootLength + 1);
            if (restLength <= linkLength) StrCopy(base, link, linkLength - restLength + 1);
        }

        wchar_t key[16];
        StrFormat(key, 16, L"Link%d", n);
        WriteDescriptionValue(key, form, kSectionLinks);
        StrFormat(key, 16, L"Link%dOrigin", n);
        WriteDescriptionValue(key, link, kSectionLinks);

        int result = StoreCounted(this, 116, LastPathElement(link), link, base, root, filesPacked, errorCount);
        if (result != kRunOk) return result;
    }
    return kRunOk;
}

int PackageJob::StoreReadme(int* filesPacked, int* errorCount)
{
    if (!readmeFile[0] || (backup & fZipFile)) return kRunOk;

    wchar_t copy[kPathCapacity];
    if (!StrFormat(copy, kPathCapacity, L"%ls\\readme.txt", tempDir)) return kRunFilesFailed;
    if (!CopyFileW(readmeFile, copy, FALSE)) return kRunFilesFailed;

    return StoreCounted(this, 117, readmeFile, copy, nullptr, L"$ROOT", filesPacked, errorCount);
}
