#include "tests/support/test_support.h"

#include "base/raii.h"

#include <shlobj.h>
#include <shobjidl.h>
#include <cstdio>
#include <cwchar>

std::wstring EnvVar(const wchar_t* name)
{
    wchar_t buf[4096];
    DWORD n = GetEnvironmentVariableW(name, buf, 4096);
    return (n > 0 && n < 4096) ? std::wstring(buf, n) : std::wstring();
}

std::wstring ProgramPath(const wchar_t* exeName)
{
    return EnvVar(L"KV_BIN_DIR") + L"\\" + exeName;
}
std::wstring TestProgramPath(const wchar_t* exeName)
{
    return EnvVar(L"KV_TESTBIN_DIR") + L"\\" + exeName;
}

TempDir::TempDir()
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    for (;;) {
        wchar_t name[MAX_PATH];
        swprintf(name, MAX_PATH, L"%lskvtest_%lu_%d", base, GetCurrentProcessId(), ++counter);
        if (CreateDirectoryW(name, nullptr)) {
            path_ = name;
            break;
        }
    }
}

TempDir::~TempDir()
{
    RemoveTree(path_);
}

void RemoveTree(const std::wstring& path)
{
    WIN32_FIND_DATAW fd;
    FindHandle h(FindFirstFileW((path + L"\\*").c_str(), &fd));
    if (h.valid()) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring full = path + L"\\" + name;
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(full);
            else DeleteFileW(full.c_str());
        } while (FindNextFileW(h.get(), &fd));
    }
    RemoveDirectoryW(path.c_str());
}

bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

bool WriteUtf16File(const std::wstring& path, const std::wstring& text)
{
    std::string bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return WriteBytes(path, bytes);
}

std::string ReadBytes(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string out;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof(buf), &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(h);
    return out;
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ToUtf8(const std::wstring& text)
{
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(const std::string& text)
{
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n);
    return out;
}

REGSAM RegTestView(HKEY root)
{
    return root == HKEY_LOCAL_MACHINE ? KEY_WOW64_32KEY : 0;
}

bool RegDeleteTreeIn(HKEY root, const std::wstring& key)
{
    size_t slash = key.rfind(L'\\');
    if (slash == std::wstring::npos) return false;
    HKEY parent;
    if (RegOpenKeyExW(root, key.substr(0, slash).c_str(), 0, KEY_ALL_ACCESS | RegTestView(root), &parent) !=
        ERROR_SUCCESS)
        return false;
    LONG r = RegDeleteTreeW(parent, key.substr(slash + 1).c_str());
    RegCloseKey(parent);
    return r == ERROR_SUCCESS;
}

bool RegWriteString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& value)
{
    HKEY k;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | RegTestView(root), nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG r = RegSetValueExW(k, name.c_str(), 0, REG_SZ, (const BYTE*)value.c_str(),
                            (DWORD)((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return r == ERROR_SUCCESS;
}

bool RegWriteDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value)
{
    HKEY k;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | RegTestView(root), nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG r = RegSetValueExW(k, name.c_str(), 0, REG_DWORD, (const BYTE*)&value, sizeof(value));
    RegCloseKey(k);
    return r == ERROR_SUCCESS;
}

std::wstring RegReadString(HKEY root, const std::wstring& key, const std::wstring& name)
{
    wchar_t buf[2048];
    DWORD size = sizeof(buf) - sizeof(wchar_t);
    const DWORD kSubkeyWow6432 = 0x00020000;   // RRF_SUBKEY_WOW6432KEY
    DWORD view = root == HKEY_LOCAL_MACHINE ? kSubkeyWow6432 : 0;
    if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND | view,
                     nullptr, buf, &size) != ERROR_SUCCESS)
        return std::wstring();
    return buf;
}

std::wstring WindowText(HWND window)
{
    wchar_t buf[2048];
    GetWindowTextW(window, buf, 2048);
    return buf;
}

std::wstring MessageBoxBody(HWND box)
{
    wchar_t buf[2048] = L"";
    GetDlgItemTextW(box, 0xFFFF, buf, 2048);
    return buf;
}

namespace {
struct EnumState {
    DWORD pid;
    std::vector<HWND>* out;
};
BOOL CALLBACK CollectDialogs(HWND w, LPARAM lp)
{
    auto* s = reinterpret_cast<EnumState*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    wchar_t cls[64];
    if (pid == s->pid && IsWindowVisible(w) && GetClassNameW(w, cls, 64) && wcscmp(cls, L"#32770") == 0)
        s->out->push_back(w);
    return TRUE;
}

bool StartProcess(const std::wstring& exe, const std::wstring& args, PROCESS_INFORMATION* pi)
{
    std::wstring cmd = L"\"" + exe + L"\" " + args;
    std::vector<wchar_t> buf(cmd.begin(), cmd.end());
    buf.push_back(0);
    STARTUPINFOW si = {sizeof(si)};
    // A start can fail for a moment when the machine is very busy; a test should fail on
    // what the program does, not on that. Each failure is written out.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        std::vector<wchar_t> line = buf;
        if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, pi))
            return true;
        fprintf(stderr, "start of %ls failed (attempt %d, error %lu)\n", exe.c_str(), attempt, GetLastError());
        Sleep(500);
    }
    return false;
}
}   // namespace

std::vector<HWND> DialogsOfProcess(DWORD pid)
{
    std::vector<HWND> out;
    EnumState s{pid, &out};
    EnumWindows(CollectDialogs, (LPARAM)&s);
    return out;
}

ProcessResult RunProgram(const std::wstring& exe, const std::wstring& args, DWORD timeoutMs, int answer)
{
    ProcessResult r;
    PROCESS_INFORMATION pi;
    if (!StartProcess(exe, args, &pi)) return r;
    r.started = true;
    CloseHandle(pi.hThread);
    std::vector<HWND> answered;
    DWORD start = GetTickCount();
    for (;;) {
        if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) break;
        for (HWND box : DialogsOfProcess(pi.dwProcessId)) {
            bool seen = false;
            for (HWND a : answered) seen = seen || a == box;
            if (seen) continue;
            Sleep(100);   // let the box finish painting its text
            answered.push_back(box);
            // A dialog that is gone after that wait was closing, not asking (the progress
            // window on its way out after the last box): it is no box of the run.
            if (!IsWindow(box)) continue;
            r.boxes.push_back({WindowText(box), MessageBoxBody(box)});
            PostMessageW(box, WM_COMMAND, (WPARAM)answer, 0);
        }
        if (GetTickCount() - start > timeoutMs) {
            r.timedOut = true;
            TerminateProcess(pi.hProcess, 999);
            WaitForSingleObject(pi.hProcess, 5000);
            break;
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    r.exitCode = (int)code;
    CloseHandle(pi.hProcess);
    return r;
}

RunningProgram::RunningProgram(const std::wstring& exe, const std::wstring& args)
{
    PROCESS_INFORMATION pi;
    if (!StartProcess(exe, args, &pi)) return;
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    pid_ = pi.dwProcessId;
}

RunningProgram::~RunningProgram()
{
    if (!process_) return;
    if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
        TerminateProcess(process_, 999);
        WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
}

HWND RunningProgram::WaitForDialog(DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        auto d = DialogsOfProcess(pid_);
        if (!d.empty()) {
            Sleep(100);
            return d.front();
        }
        if (WaitForSingleObject(process_, 50) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
}

int RunningProgram::Wait(DWORD timeoutMs)
{
    if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return -999;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return (int)code;
}

std::wstring ShellFolder(int csidl)
{
    wchar_t path[MAX_PATH] = L"";
    if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path))) return L"";
    std::wstring p = path;
    while (!p.empty() && p.back() == L'\\') p.pop_back();
    return p;
}

bool CreateShortcutFile(const std::wstring& file, const std::wstring& target, const wchar_t* description)
{
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.outVoid())))
        return false;
    link->SetPath(target.c_str());
    if (description && *description) link->SetDescription(description);
    ComPtr<IPersistFile> persist;
    if (FAILED(link->QueryInterface(IID_IPersistFile, persist.outVoid()))) return false;
    return SUCCEEDED(persist->Save(file.c_str(), TRUE));
}

bool KeepExePackage(const std::wstring& package, const wchar_t* name, const std::string* archive)
{
    const std::wstring keep = EnvVar(L"KV_ARCHIVE_KEEP_DIR");
    if (keep.empty()) return true;
    std::string bytes;
    if (archive) {
        bytes = *archive;
    } else {
        HMODULE m = LoadLibraryExW(package.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (!m) return false;
        HRSRC r = FindResourceExW(m, L"ARCHIVE", L"DATA.ZIP", 0);
        HGLOBAL g = r ? LoadResource(m, r) : nullptr;
        const char* p = g ? static_cast<const char*>(LockResource(g)) : nullptr;
        if (p) bytes.assign(p, SizeofResource(m, r));
        FreeLibrary(m);
        if (!p) return false;
    }
    const std::wstring base = keep + L"\\" + name;
    return CopyFileW(package.c_str(), (base + L".exe").c_str(), FALSE) && WriteBytes(base + L".zip", bytes);
}
