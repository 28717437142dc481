#include "unpacker/member_failure.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"
#include "unpacker/extract.h"
#include "unpacker/progress.h"
#include "unpacker/targets.h"

#include <cerrno>
#include <cwchar>

#include "unzip.h"

namespace {

struct CauseTexts {
    FailureCause cause;
    UINT line;      // the sentence at the end of the progress line
    UINT message;   // the message box
};
const CauseTexts kCauseTexts[] = {
    {FailureCause::DiskFull, kTextCauseDiskFull, kMsgWriteDiskFull},
    {FailureCause::FolderInTheWay, kTextCauseFolderInTheWay, kMsgFolderInTheWay},
    {FailureCause::ParentIsFile, kTextCauseParentIsFile, kMsgParentIsFile},
    {FailureCause::InUse, kTextCauseInUse, kMsgFileInUse},
    {FailureCause::Denied, kTextCauseDenied, kMsgWriteDenied},
    {FailureCause::Checksum, kTextCauseChecksum, kMsgChecksum},
    {FailureCause::Damaged, kTextCauseDamaged, kMsgBadMember},
    {FailureCause::PackageRead, kTextCausePackageRead, kMsgPackageRead},
    {FailureCause::NoDrive, kTextCauseNoDrive, kMsgWriteNoDrive},
    {FailureCause::NoFolder, kTextCauseNoFolder, kMsgWriteNoDir},
    {FailureCause::TooLong, kTextCauseTooLong, kMsgPathTooLong},
    {FailureCause::BadName, kTextCauseBadName, kMsgBadName},
    {FailureCause::BadMethod, kTextCauseBadMethod, kMsgBadMethod},
    {FailureCause::SharedData, kTextCauseSharedData, kMsgSharedData},
    {FailureCause::General, kTextCauseGeneral, kMsgWriteGeneral},
};

const CauseTexts& TextsOf(FailureCause cause)
{
    for (const CauseTexts& t : kCauseTexts)
        if (t.cause == cause) return t;
    return kCauseTexts[sizeof(kCauseTexts) / sizeof(kCauseTexts[0]) - 1];
}

bool IsFolder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The first element of target's folders that exists as a file, or false when every
// existing one is a folder.
bool FindFileInPath(const wchar_t* target, wchar_t* blocking, size_t capacity)
{
    const size_t root = (size_t)PathRootLength(target);
    const size_t length = wcslen(target);
    if (root == 0 || length >= kPathCapacity) return false;
    wchar_t partial[kPathCapacity];
    for (size_t i = root; i < length; ++i) {
        if (target[i] != L'\\') continue;
        wmemcpy(partial, target, i);
        partial[i] = 0;
        const DWORD attributes = GetFileAttributesW(partial);
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;   // nothing deeper exists
        if (!IsFolder(attributes)) return StrCopy(blocking, partial, capacity);
    }
    return false;
}

// True when another program holds the existing file so that it cannot be replaced: a
// rename or delete needs the right to delete, which a holder that does not share it refuses
// to everyone with a sharing violation.
bool HeldByAnotherProgram(const wchar_t* target)
{
    HANDLE probe = CreateFileW(target, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

}   // namespace

MemberFailure ClassifyMemberFailure(int result, int error, DWORD systemError, const wchar_t* target)
{
    MemberFailure f{FailureCause::General, systemError, L""};
    switch (result) {
    case UNZ_CRCERROR: f.cause = FailureCause::Checksum; return f;
    case kExtractBadMethod: f.cause = FailureCause::BadMethod; return f;
    case kExtractSharedData: f.cause = FailureCause::SharedData; return f;
    case kExtractBadName: f.cause = FailureCause::BadName; return f;
    case kExtractPackageRead: f.cause = FailureCause::PackageRead; return f;
    case kExtractFailed: break;
    default: f.cause = FailureCause::Damaged; return f;   // minizip's and zlib's other results
    }

    // A write that failed for want of space says so in its own error; a short write without
    // one is reported as ENOSPC by the writer.
    if (systemError == ERROR_DISK_FULL || systemError == ERROR_HANDLE_DISK_FULL ||
        (systemError == ERROR_SUCCESS && error == ENOSPC)) {
        f.cause = FailureCause::DiskFull;
        return f;
    }
    if (systemError == ERROR_SHARING_VIOLATION || systemError == ERROR_LOCK_VIOLATION) {
        f.cause = FailureCause::InUse;
        return f;
    }
    // A clash of file and folder fails with whatever error the failing step met (access
    // denied, already exists, path not found): what stands at the target tells it apart.
    const bool hasTarget = target && target[0];
    if (hasTarget && IsFolder(GetFileAttributesW(target))) {
        f.cause = FailureCause::FolderInTheWay;
        return f;
    }
    if (hasTarget && FindFileInPath(target, f.blocking, kPathCapacity)) {
        f.cause = FailureCause::ParentIsFile;
        return f;
    }
    switch (systemError) {
    case ERROR_NOT_READY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DEV_NOT_EXIST: f.cause = FailureCause::NoDrive; return f;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        f.cause = hasTarget && HeldByAnotherProgram(target) ? FailureCause::InUse : FailureCause::Denied;
        return f;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: f.cause = FailureCause::NoFolder; return f;
    case ERROR_FILENAME_EXCED_RANGE: f.cause = FailureCause::TooLong; return f;
    case ERROR_SUCCESS: break;
    default: return f;
    }
    switch (error) {
    case ENAMETOOLONG: f.cause = FailureCause::TooLong; break;
    case ENODEV: f.cause = FailureCause::NoDrive; break;
    case ENOENT: f.cause = FailureCause::NoFolder; break;
    case EACCES:
        f.cause = hasTarget && HeldByAnotherProgram(target) ? FailureCause::InUse : FailureCause::Denied;
        break;
    default: break;
    }
    return f;
}

void DescribeFailure(const MemberFailure& failure, wchar_t* out, size_t capacity)
{
    wchar_t format[256];
    if (!LoadTextInto(TextsOf(failure.cause).line, format, 256)) {
        out[0] = 0;
        return;
    }
    // Only shown in a line and a box: a cause cut at worst.
    if (failure.cause == FailureCause::ParentIsFile) (void)StrFormat(out, capacity, format, failure.blocking);
    else if (failure.cause == FailureCause::InUse) (void)StrFormat(out, capacity, format, kProductName);
    else (void)StrFormat(out, capacity, format, (unsigned)failure.systemError);
}

void AddFailureLine(const UnpackJob& job, const MemberFailure& failure, const wchar_t* member, const wchar_t* target)
{
    wchar_t cause[512];
    DescribeFailure(failure, cause, 512);
    AddLine(job, -kLineMemberFailed, member, target, cause);
}

UINT MessageOfFailure(const MemberFailure& failure)
{
    return TextsOf(failure.cause).message;
}

void FailureMessageExtra(const MemberFailure& failure, wchar_t* extra, size_t capacity)
{
    // Each fits kPathCapacity: a path of that capacity, the product's name, a number.
    if (failure.cause == FailureCause::ParentIsFile) (void)StrCopy(extra, failure.blocking, capacity);
    else if (failure.cause == FailureCause::InUse) (void)StrCopy(extra, kProductName, capacity);
    else (void)StrFormat(extra, capacity, L"%u", (unsigned)failure.systemError);
}

int ShowFailureMessage(HWND owner, const MemberFailure& failure, const wchar_t* member, const wchar_t* target)
{
    // Every box names the member and its target; the third place holds what the cause
    // needs: the file in the way, the product to close, or the system's error number.
    wchar_t extra[kPathCapacity];
    FailureMessageExtra(failure, extra, kPathCapacity);
    return MessageBoxText(owner, MessageOfFailure(failure), MB_OKCANCEL | MB_ICONHAND, member, target, extra);
}
