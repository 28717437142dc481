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
                 const wchar_t* root, int* filesPacked, int* errorCount, const wchar_t* memberName = nullptr)
{
    AddLine(job, textId, shown);
    bool stored = (memberName ? AddFileToZipAs(job->zipHandle, file, memberName, root, g_compressionLevel)
                              : AddFileToZip(job->zipHandle, file, base, root, g_compressionLevel)) == 0;
    MarkLastLine(job, stored);
    if (!stored) {
        ++*errorCount;
        return kRunFilesFailed;
    }
    ++*filesPacked;
    return kRunOk;
}

}   // namespace

int PackageJob::StoreShortcuts(int* filesPacked, int* errorCount)
{
    const wchar_t* const links[3] = {link1, link2, link3};
    for (int n = 1; n <= 3; ++n) {
        const wchar_t* link = links[n - 1];
        if (!link[0]) continue;

        wchar_t form[kPathCapacity];
        MakePlaceholderPath(form, link, false);

        // A shortcut member is named by its whole placeholder form and carries no root:
        // shortcuts of the same name in different folders stay apart, and a shortcut in
        // the project or installation directory never becomes a member of that category.
        // Without a placeholder the member keeps the full path, also without a root.
        wchar_t key[16];
        (void)StrFormat(key, 16, L"Link%d", n);   // n is 1 to 3: both keys fit
        WriteDescriptionValue(key, form, kSectionLinks);
        (void)StrFormat(key, 16, L"Link%dOrigin", n);
        WriteDescriptionValue(key, link, kSectionLinks);

        int result = StoreCounted(this, kLinePackShortcut, LastPathElement(link), link, L"", L"", filesPacked,
                                  errorCount, form[0] == L'$' ? form : link);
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

    return StoreCounted(this, kLinePackReadme, readmeFile, copy, nullptr, L"$ROOT", filesPacked, errorCount);
}
