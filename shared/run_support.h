// Small steps both programs take: a private temporary directory, the single-instance
// guard, writing a file under a temporary name that replaces the target only on success,
// and the main application's message protocol.
#pragma once
#include <windows.h>

#include "shared/package_contract.h"

// The C error number of a system error, so that callers choose their message by errno:
// ENOENT, ENODEV (drive or share missing), ENOSPC, EACCES, ENOMEM, else EIO.
int ErrnoOfSystemError(DWORD error);

// Creates a new directory with a unique name in the system's temporary folder; tempDir
// (kPathCapacity characters) gets its path and the temporary folder becomes the current
// directory. False (tempDir empty) on failure.
// Its name is "kvt" and a number with ".tmp", so that a later run can find what a killed
// run left behind.
bool CreatePrivateTempDir(wchar_t* tempDir);
extern const wchar_t kPrivateTempPrefix[];   // "kvt"
// Deletes every file (read-only ones too) and folder below dir, then dir itself. The
// current directory moves to dir's parent first. True when dir is gone.
bool RemoveDirectoryTree(const wchar_t* dir);
// Deletes the files matching folder\mask that no other process holds (a held file cannot be
// deleted). With directories, the matches are our temporary directories, and one goes only
// when its archive is not held. keep (a path, or none) is never touched.
void RemoveLeftovers(const wchar_t* folder, const wchar_t* mask, bool directories, const wchar_t* keep);
// The private temporary directories (kPrivateTempPrefix) that a killed packager or kvunpack
// left in the user's Temp folder, with the whole package archive in them.
void RemoveOldPrivateTempDirs(const wchar_t* keep);
// Files a killed restore leaves beside its targets: the member being written ("kvu*.tmp")
// and the old version of a file kept until the restore's end ("kvk*.tmp"). A restore removes
// them, and a package never holds them.
bool IsRestoreLeftoverName(const wchar_t* name);

// The one packager or kvunpack of a logon, held through the named mutex "zKVBackupMax".
class SingleInstance {
public:
    enum Result { kOwned, kOtherInstance, kFailed };
    SingleInstance() = default;
    ~SingleInstance() { Release(); }
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    // Opens the mutex first: when it exists another instance runs. Otherwise creates it
    // owned; when two start at the same moment the later one finds it already there.
    Result Acquire();
    void Release();
private:
    HANDLE mutex_ = nullptr;
};

// Failures of WriteThenReplace.
enum ReplaceResult : int {
    kReplaceOk = 0,
    kReplaceBadTarget = -1,     // the target's folder path does not fit or has no folder
    kReplaceNoTempName = -2,    // no temporary file could be made beside the target
    kReplaceWriteFailed = -3,   // the writer reported a failure
    kReplaceMoveFailed = -4,    // the finished file could not take the target's place
};
// Makes a temporary file in the target's folder, lets write fill it, and replaces the
// target with it only when write returned true. On any failure the temporary file is
// removed and an existing target stays exactly as it was.
int WriteThenReplace(const wchar_t* target, bool (*write)(const wchar_t* tempPath, void* context), void* context);

// The main application: top-level windows of class "Kalvor". The project query carries a
// global atom of the project's GUID text as lParam; the window that holds that project
// open answers nonzero. The alignment command has fixed parameters.
constexpr UINT kMsgProjectQuery = 0x0479;
constexpr UINT kMsgAlign = 0x0485;
constexpr WPARAM kAlignWParam = 19;
constexpr LPARAM kAlignLParam = 0x10000;
// A window of ours never waits on another program without a limit.
constexpr UINT kPeerTimeoutMs = 60000;

// A top-level window of the class (kMainWindowClass for the main application), or null.
// With a project, only a window that answers the project query for that project's GUID;
// every query is sent with a time limit, so a hung window cannot hang the caller.
HWND FindClassWindow(const wchar_t* className, const GUID* project, UINT timeoutMs);
// The main application window that has the project open, or null.
HWND FindProjectWindow(const GUID& project, UINT timeoutMs);
// Sends the alignment command; false when the window did not take it in time.
bool SendAlignCommand(HWND window, UINT timeoutMs);
