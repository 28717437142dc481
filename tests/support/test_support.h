// Helpers shared by the test executables: locations, files, registry, and running
// programs as a user would while watching (and answering) their message boxes.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

std::wstring EnvVar(const wchar_t* name);
// Windows path of a program in build/bin (packager.exe, kvunpack.exe, Lumora.exe).
std::wstring ProgramPath(const wchar_t* exeName);
// Windows path of a test executable or stand-in.
std::wstring TestProgramPath(const wchar_t* exeName);

// A fresh, empty folder under the prefix's temp folder; removed with its contents at scope end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::wstring& path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }
private:
    std::wstring path_;
};
void RemoveTree(const std::wstring& path);

bool WriteBytes(const std::wstring& path, const std::string& bytes);
bool WriteUtf16File(const std::wstring& path, const std::wstring& text);   // with byte order mark
std::string ReadBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

// HKEY_LOCAL_MACHINE is used in its 32-bit view, as the product's 32-bit programs (and a
// "reg add ... /reg:32") see it; HKEY_CURRENT_USER as it is.
REGSAM RegTestView(HKEY root);
bool RegDeleteTreeIn(HKEY root, const std::wstring& key);
bool RegWriteString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& value);
bool RegWriteDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value);
std::wstring RegReadString(HKEY root, const std::wstring& key, const std::wstring& name);

// A shell folder as SHGetFolderPathW reports it (created if missing), without trailing backslash.
std::wstring ShellFolder(int csidl);
// Saves a shell link to target at file (COM must be initialised); description may be empty.
bool CreateShortcutFile(const std::wstring& file, const std::wstring& target, const wchar_t* description = L"");

// A message box (or any dialog) that a program showed while it ran.
struct ShownBox {
    std::wstring caption;
    std::wstring text;
};
struct ProcessResult {
    bool started = false;
    bool timedOut = false;
    // A value no program here returns: a process that never ran cannot pass for one that
    // ended with 0.
    int exitCode = -999999;
    std::vector<ShownBox> boxes;
};
// Runs exe with the arguments (the text after the program name). Every top-level dialog
// the process shows is recorded and answered by posting WM_COMMAND with `answer`.
// On timeout the process is terminated.
ProcessResult RunProgram(const std::wstring& exe, const std::wstring& args, DWORD timeoutMs = 60000, int answer = IDOK);

// A started program that keeps running while the test goes on.
class RunningProgram {
public:
    RunningProgram(const std::wstring& exe, const std::wstring& args);
    ~RunningProgram();   // terminates the process if it still runs
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    bool started() const { return process_ != nullptr; }
    DWORD pid() const { return pid_; }
    HANDLE process() const { return process_; }
    // Waits until the process shows a top-level dialog; returns it or null.
    HWND WaitForDialog(DWORD timeoutMs);
    // Waits for the end; returns the exit code, or -999 on timeout.
    int Wait(DWORD timeoutMs);
private:
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
};

// Top-level visible dialogs (class #32770) of a process.
std::vector<HWND> DialogsOfProcess(DWORD pid);
std::wstring WindowText(HWND window);
// Text of a message box (its static control 0xFFFF).
std::wstring MessageBoxBody(HWND box);

// An EXE package kept for the host-side check with pefile (tests/archive/check_packages.py):
// copied to the folder named by KV_ARCHIVE_KEEP_DIR as name.exe, beside name.zip with the
// archive it must hold (when archive is null: its "ARCHIVE"/"DATA.ZIP" resource as the
// system's resource functions read it). Nothing happens when the variable is not set.
bool KeepExePackage(const std::wstring& package, const wchar_t* name, const std::string* archive = nullptr);
