// Why a member was not written, told so that the user can act on it: a full disk, a folder
// where the file should go, a file where a folder should be, a file held by another program,
// a damaged member, a package that cannot be read. The cause is taken from the system's
// error of the failing step and from what stands at the target now.
#pragma once
#include <windows.h>

#include "shared/package_contract.h"

enum class FailureCause {
    DiskFull,
    FolderInTheWay,   // the target path is a folder
    ParentIsFile,     // a folder of the target path is a file
    InUse,            // another program holds the target without sharing it
    Denied,           // no write rights, or a write-protected target
    Checksum,         // the member's data do not match its checksum
    Damaged,          // the member's data or sizes are broken
    PackageRead,      // the package itself cannot be read
    NoDrive,
    NoFolder,
    TooLong,
    BadName,   // the name would leave the target or is refused by Windows
    BadMethod,
    SharedData,
    General,
};

struct UnpackJob;

struct MemberFailure {
    FailureCause cause;
    DWORD systemError;                 // the system's error number of the failing step (0: none)
    wchar_t blocking[kPathCapacity];   // ParentIsFile: the file that stands where a folder should be
};

// result and error: ExtractMember's result and errno after it; systemError: the system's
// error of its failing step (the job's extract.systemError, 0 when the step failed without one); target: the file the member was to
// become (empty when it has no path).
MemberFailure ClassifyMemberFailure(int result, int error, DWORD systemError, const wchar_t* target);

// The cause as the end of a progress line (one sentence, formatted into out).
void DescribeFailure(const MemberFailure& failure, wchar_t* out, size_t capacity);
// The progress line of a failed member: its name, its target and the cause (an error line).
void AddFailureLine(const UnpackJob& job, const MemberFailure& failure, const wchar_t* member, const wchar_t* target);
// The message box of a failed member (OK and Cancel); returns the button chosen.
int ShowFailureMessage(HWND owner, const MemberFailure& failure, const wchar_t* member, const wchar_t* target);
// The third argument of that message box (kPathCapacity): the file in the way, the product
// to close, or the system's error number.
void FailureMessageExtra(const MemberFailure& failure, wchar_t* extra, size_t capacity);
// The text id of that message box.
UINT MessageOfFailure(const MemberFailure& failure);

// The system's error of the last failing step of ExtractMember (0 when the step failed
// without one, or nothing failed).
DWORD LastExtractSystemError();
