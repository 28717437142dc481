// /verify: reads a whole package the way a restore would and reports what a restore would
// stumble over, without writing anything outside the private temporary directory.
#include "unpacker/verify.h"
#include "unpacker/archive_reader.h"
#include "unpacker/extract.h"
#include "unpacker/member_names.h"
#include "unpacker/options.h"
#include "unpacker/package_open.h"
#include "unpacker/progress.h"
#include "unpacker/quiet.h"
#include "unpacker/registry_restore.h"
#include "unpacker/time_values.h"
#include "unpacker/unpack_job.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/log_writer.h"
#include "shared/messages.h"
#include "shared/regfile.h"

#include <cstring>
#include <cwchar>

namespace {

constexpr size_t kLinkHeaderSize = 20;
// A shell link file begins with its header size 0x4C and the CLSID
// 00021401-0000-0000-C000-000000000046, as stored (little-endian fields).
const unsigned char kLinkHeader[kLinkHeaderSize] = {0x4C, 0x00, 0x00, 0x00, 0x01, 0x14, 0x02, 0x00, 0x00, 0x00,
                                                    0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Reads the member to its end; true when its size and checksum match. head gets its first
// bytes (headLength how many there were).
bool ReadWholeMember(ArchiveReader& archive, const ArchiveEntry& member, unsigned char* head, size_t* headLength)
{
    *headLength = 0;
    MemberReader data(archive, member);
    if (data.OpenResult() != UNZ_OK) return false;
    static char buffer[16384];
    uint64_t total = 0;
    int n;
    while ((n = data.Read(buffer, sizeof(buffer))) > 0) {
        if (*headLength < kLinkHeaderSize) {
            size_t take = kLinkHeaderSize - *headLength;
            if (take > (size_t)n) take = (size_t)n;
            memcpy(head + *headLength, buffer, take);
            *headLength += take;
        }
        total += (uint64_t)n;
    }
    // minizip tests the checksum only at the close, and only after the data were read whole.
    const int closed = data.Close();
    return n == 0 && closed == UNZ_OK && total == member.uncompressedSize;
}

bool IsLinkName(const wchar_t* name)
{
    return StrHasSuffix(name, L".lnk");
}

// Every value the registry import would write, as it would get it. The import's value rules
// are applied at this one place, so that /verify refuses what a restore would refuse.
// A value that the import would leave out (outside the product's keys) is never in a package
// of the packager: the check counts it as a fault.
int CheckedRegistryValue(void* job, HKEY root, const wchar_t* keyPath, const wchar_t* valueName, DWORD type, DWORD*,
                         BYTE* data)
{
    return IsRestorableRegistryValue(*static_cast<const UnpackJob*>(job), root, keyPath, valueName, type, data) ? 1
                                                                                                                : -1;
}

void WalkMembers(const UnpackJob& job, ArchiveReader& archive, VerifyReport* report)
{
    for (const ArchiveEntry& e : archive.Members()) {
        ++report->members;
        const bool named = e.name[0] != 0;
        // A name that cannot be shown is told by its place in the archive.
        wchar_t shown[kPathCapacity];
        if (!named) (void)StrFormat(shown, kPathCapacity, L"#%u", (unsigned)(e.ordinal + 1));   // a number fits
        else (void)StrCopy(shown, e.name);                                                      // both kPathCapacity
        if (!named || !IsSafeMemberName(e.name)) {
            ++report->unsafeNames;
            AddLine(job, -kLineVerifyUnsafeName, shown);
        }
        unsigned char head[kLinkHeaderSize];
        size_t headLength = 0;
        if (!ReadWholeMember(archive, e, head, &headLength)) {
            ++report->damaged;
            AddLine(job, -kLineVerifyDamaged, shown);
        } else if (named && IsLinkName(e.name) && !IsShellLinkHeader(head, headLength)) {
            ++report->badShortcuts;
            AddLine(job, -kLineVerifyShortcut, shown);
        }
    }
    // A central directory that breaks off is damage of its own.
    if (!archive.Complete()) ++report->damaged;
}

// The shortcuts the description names must be in the package as shell link files (their
// contents were checked with every member).
void CheckNamedShortcuts(const UnpackJob& job, const ArchiveReader& archive, VerifyReport* report)
{
    for (const wchar_t* form : {job.link1, job.link2, job.link3}) {
        if (!form[0]) continue;
        if (IsLinkName(form) && archive.Find(form)) continue;
        ++report->badShortcuts;
        AddLine(job, -kLineVerifyShortcut, form);
    }
}

void CheckRegistryMember(const UnpackJob& job, ArchiveReader& archive, const wchar_t* workDir, VerifyReport* report)
{
    report->registryOk = true;
    const ArchiveEntry* data = archive.Find(kRegistryFileName);
    if (!data) return;
    AddLine(job, kLineVerifyRegistry, kRegistryFileName);
    wchar_t path[kPathCapacity];
    bool ok = StrFormat(path, kPathCapacity, L"%ls\\%ls", workDir, kRegistryFileName) &&
              ExtractMember(job, archive, *data, workDir, nullptr, 0) == 0;
    int values = 0;
    ok = ok && CheckRegistryBackup(job, path, &values);
    MarkLastLine(job, ok);
    if (ok) AddLine(job, kLineVerifyValues, values);
    else AddLine(job, -kLineVerifyRegistryBad, kRegistryFileName);
    report->registryOk = ok;
    report->registryValues = values;
}

const wchar_t* FileNamePart(const wchar_t* path)
{
    const wchar_t* slash = wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

// The name an entry or a message gives the package: its own name, else the archive's file.
const wchar_t* PackageNameForReport(const UnpackJob& job, const wchar_t* archivePath)
{
    return job.packageName[0] ? job.packageName : FileNamePart(archivePath);
}

}   // namespace

bool IsShellLinkHeader(const unsigned char* bytes, size_t length)
{
    return length >= kLinkHeaderSize && memcmp(bytes, kLinkHeader, kLinkHeaderSize) == 0;
}

bool CheckRegistryBackup(const UnpackJob& job, const wchar_t* path, int* values)
{
    return CheckRegFile(path, CheckedRegistryValue, const_cast<UnpackJob*>(&job), nullptr, values);
}

int VerifyProblems(const VerifyReport& r)
{
    return (r.archiveOpened ? 0 : 1) + r.damaged + r.unsafeNames + r.badShortcuts + (r.descriptionOk ? 0 : 1) +
           (r.registryOk ? 0 : 1);
}

int VerifyPackage(UnpackJob& job, const wchar_t* archivePath, const wchar_t* workDir, VerifyReport* report)
{
    *report = VerifyReport{};
    report->registryOk = true;
    ArchiveReader archive;
    if (!archive.Open(archivePath)) {
        AddLine(job, -kLineVerifyNoArchive, archivePath);
        AddLine(job, -kLineVerifyResult, (int)kQuietUnusable, 0, VerifyProblems(*report));
        return kQuietUnusable;
    }
    report->archiveOpened = true;
    WalkMembers(job, archive, report);

    // The description as the restore reads it, extracted into the private directory.
    report->descriptionOk = OpenPackage(job, archivePath, workDir);
    if (!report->descriptionOk) AddLine(job, -kLineVerifyDescription, kDescriptionFileName);
    else CheckNamedShortcuts(job, archive, report);
    CheckRegistryMember(job, archive, workDir, report);

    const int problems = VerifyProblems(*report);
    const int code = problems ? kQuietUnusable : kQuietRestored;
    AddLine(job, problems ? -kLineVerifyResult : kLineVerifyResult, code, report->members, problems);
    return code;
}

bool AppendNamedLog(const UnpackerOptions& options, const UnpackJob& job, const wchar_t* word, bool ok)
{
    if (!options.logFile[0]) return false;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    wchar_t when[64];
    FormatTime(when, 64, TimeValueOfFileTime(now), 0, 0x1FE, job.timeConventions);
    const wchar_t* name = PackageNameForReport(job, options.archivePath);
    return AppendLogEntry(options.logFile, word, name, when, job.progressLog, ok, nullptr) == kLogWritten;
}

int RunVerify(UnpackerOptions& options, UnpackJob& job)
{
    VerifyReport report{};
    int code = kQuietUnusable;
    if (AcquireArchive(options.archivePath, options.tempDir))
        code = VerifyPackage(job, options.archivePath, options.tempDir, &report);
    else AddLine(job, -kLineVerifyNoArchive, options.archivePath[0] ? options.archivePath : kPackageArchiveName);
    ClosePackage(job);
    DiscardTempDir(options.tempDir);
    AppendNamedLog(options, job, L"Verify", code == kQuietRestored);
    if (!options.quiet) {
        if (code == kQuietRestored) {
            MessageBoxText(nullptr, kMsgVerifyGood, MB_ICONASTERISK, PackageNameForReport(job, options.archivePath),
                           report.members);
        } else {
            const wchar_t* first = L"";
            for (size_t i = 0; i < job.progressLog.Count(); ++i)
                if (job.progressLog.At(i).error) {
                    first = job.progressLog.At(i).text.c_str();
                    break;
                }
            MessageBoxText(nullptr, kMsgVerifyBad, MB_ICONHAND, PackageNameForReport(job, options.archivePath),
                           report.members, VerifyProblems(report) ? VerifyProblems(report) : 1, first);
        }
    }
    return code;
}
