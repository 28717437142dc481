#include "tests/viewtool/lumora_driver.h"

#include <commctrl.h>

#include <cstdlib>
#include <cwchar>

#include "resources/viewtool/lumora_res.h"

const wchar_t kLumoraTitle[] = L"Kalvor Ansichtwiederherstellung";

namespace {

constexpr SIZE_T kRemoteSize = 8192;
constexpr SIZE_T kRemoteTextOffset = 1024;
constexpr int kRemoteTextChars = 1024;

}   // namespace

ChildProcess::~ChildProcess()
{
    Kill();
    if (info_.hProcess) CloseHandle(info_.hProcess);
    if (info_.hThread) CloseHandle(info_.hThread);
    if (outRead_) CloseHandle(outRead_);
}

bool ChildProcess::Start(const std::wstring& program, const std::wstring& arguments)
{
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE outWrite = nullptr;
    if (!CreatePipe(&outRead_, &outWrite, &sa, 0)) return false;
    SetHandleInformation(outRead_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = outWrite;
    si.hStdError = outWrite;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring line = L"\"" + program + L"\"";
    if (!arguments.empty()) line += L" " + arguments;
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(0);
    BOOL ok = CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &info_);
    CloseHandle(outWrite);
    return ok != FALSE;
}

bool ChildProcess::WaitReady(DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    std::string pending;
    while (GetTickCount() - start < timeoutMs) {
        DWORD available = 0;
        if (!PeekNamedPipe(outRead_, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 0) {
            Sleep(20);
            continue;
        }
        char chunk[512];
        DWORD got = 0;
        if (!ReadFile(outRead_, chunk, sizeof(chunk) < available ? sizeof(chunk) : available, &got, nullptr))
            return false;
        output_.append(chunk, got);
        pending.append(chunk, got);
        size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos) {
            std::string l = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (!l.empty() && l.back() == '\r') l.pop_back();
            if (l == "ready") return true;
            size_t blank = l.find(' ');
            if (blank == std::string::npos) continue;
            std::wstring key(l.begin(), l.begin() + blank);
            values_[key] = strtoull(l.c_str() + blank + 1, nullptr, 16);
        }
    }
    return false;
}

bool ChildProcess::WaitExit(DWORD timeoutMs, DWORD* exitCode)
{
    if (!info_.hProcess || WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) return false;
    if (exitCode) GetExitCodeProcess(info_.hProcess, exitCode);
    return true;
}

bool ChildProcess::Running() const
{
    return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

void ChildProcess::Kill()
{
    if (Running()) {
        TerminateProcess(info_.hProcess, 99);
        WaitForSingleObject(info_.hProcess, 5000);
    }
}

HWND ChildProcess::Window(const wchar_t* key) const
{
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : reinterpret_cast<HWND>(static_cast<UINT_PTR>(it->second));
}

namespace {

struct TitleSearch {
    const wchar_t* title;
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK MatchTitle(HWND window, LPARAM lParam)
{
    TitleSearch& s = *reinterpret_cast<TitleSearch*>(lParam);
    wchar_t text[256];
    if (GetWindowTextW(window, text, 256) <= 0 || wcscmp(text, s.title) != 0) return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (s.processId == 0 || pid == s.processId) s.found.push_back(window);
    return TRUE;
}

}   // namespace

std::vector<HWND> FindWindowsByTitle(const wchar_t* title, DWORD processId)
{
    TitleSearch s = {title, processId, {}};
    EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

LumoraDialog::~LumoraDialog()
{
    if (process_.Running() && dialog_) {
        PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        process_.WaitExit(5000, nullptr);
    }
    if (remote_ && process_.process()) VirtualFreeEx(process_.process(), remote_, 0, MEM_RELEASE);
}

bool LumoraDialog::Start()
{
    if (!process_.Start(ProgramPath(L"Lumora.exe"), L"")) return false;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 20000) {
        std::vector<HWND> found = FindWindowsByTitle(kLumoraTitle, process_.id());
        if (!found.empty() && IsWindowVisible(found[0])) {
            dialog_ = found[0];
            list_ = GetDlgItem(dialog_, IDC_LIST);
            tabs_ = GetDlgItem(dialog_, IDC_TABS);
            WaitForInputIdle(process_.process(), 5000);
            return list_ && tabs_ && EnsureRemoteMemory();
        }
        if (!process_.Running()) return false;
        Sleep(50);
    }
    return false;
}

bool LumoraDialog::EnsureRemoteMemory()
{
    if (!remote_)
        remote_ = VirtualAllocEx(process_.process(), nullptr, kRemoteSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    return remote_ != nullptr;
}

std::vector<ShownRow> LumoraDialog::Rows()
{
    std::vector<ShownRow> rows;
    if (!EnsureRemoteMemory()) return rows;
    HANDLE proc = process_.process();
    char* base = static_cast<char*>(remote_);
    wchar_t* remoteText = reinterpret_cast<wchar_t*>(base + kRemoteTextOffset);
    int count = (int)SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
        ShownRow row;
        for (int sub = 0; sub < 5; ++sub) {
            LVITEMW item = {};
            item.mask = LVIF_TEXT;
            if (sub == 0) {
                item.mask |= LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
                item.stateMask = LVIS_SELECTED;
            }
            item.iItem = i;
            item.iSubItem = sub;
            item.pszText = remoteText;
            item.cchTextMax = kRemoteTextChars;
            wchar_t empty = 0;
            WriteProcessMemory(proc, remoteText, &empty, sizeof(empty), nullptr);
            if (!WriteProcessMemory(proc, base, &item, sizeof(item), nullptr)) return {};
            if (!SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(base))) return {};
            LVITEMW back = {};
            wchar_t text[kRemoteTextChars] = {};
            ReadProcessMemory(proc, base, &back, sizeof(back), nullptr);
            // The list may answer with its own text pointer instead of filling ours.
            ReadProcessMemory(proc, back.pszText ? back.pszText : remoteText, text, sizeof(text) - sizeof(wchar_t),
                              nullptr);
            row.text[sub] = text;
            if (sub == 0) {
                row.image = back.iImage;
                row.param = back.lParam;
                row.selected = (back.state & LVIS_SELECTED) != 0;
            }
        }
        rows.push_back(row);
    }
    return rows;
}

int LumoraDialog::FindRow(const std::vector<ShownRow>& rows, LPARAM param)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].param == param) return (int)i;
    return -1;
}

int LumoraDialog::FindRowByName(const std::vector<ShownRow>& rows, const std::wstring& name)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].text[0] == name) return (int)i;
    return -1;
}

bool LumoraDialog::WaitForRows(const std::function<bool(const std::vector<ShownRow>&)>& predicate, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    do {
        if (predicate(Rows())) return true;
        Sleep(100);
    } while (GetTickCount() - start < timeoutMs);
    return false;
}

bool LumoraDialog::SelectRow(int index)
{
    if (!EnsureRemoteMemory()) return false;
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    if (!WriteProcessMemory(process_.process(), remote_, &item, sizeof(item), nullptr)) return false;
    return SendMessageW(list_, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(remote_)) != 0;
}

bool LumoraDialog::ControlVisible(int id) const
{
    return (GetWindowLongW(GetDlgItem(dialog_, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

bool LumoraDialog::ControlEnabled(int id) const
{
    return IsWindowEnabled(GetDlgItem(dialog_, id)) != FALSE;
}

bool LumoraDialog::Press(int id)
{
    HWND button = GetDlgItem(dialog_, id);
    if (!button || !ControlVisible(id) || !ControlEnabled(id)) return false;
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return true;
}

bool LumoraDialog::PostPress(int id)
{
    HWND button = GetDlgItem(dialog_, id);
    if (!button || !ControlVisible(id) || !ControlEnabled(id)) return false;
    return PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button)) != FALSE;
}

bool LumoraDialog::ToggleCheckBox(int id)
{
    HWND box = GetDlgItem(dialog_, id);
    if (!box || !ControlVisible(id) || !ControlEnabled(id)) return false;
    LRESULT state = SendMessageW(box, BM_GETCHECK, 0, 0);
    SendMessageW(box, BM_SETCHECK, state == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(box));
    return true;
}

int LumoraDialog::CurrentTab()
{
    return (int)SendMessageW(tabs_, TCM_GETCURSEL, 0, 0);
}

bool LumoraDialog::ClickTab(int tab)
{
    if (!EnsureRemoteMemory()) return false;
    if (!SendMessageW(tabs_, TCM_GETITEMRECT, tab, reinterpret_cast<LPARAM>(remote_))) return false;
    RECT r = {};
    ReadProcessMemory(process_.process(), remote_, &r, sizeof(r), nullptr);
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PostMessageW(tabs_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(tabs_, WM_LBUTTONUP, 0, at);
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 10000) {
        if (CurrentTab() == tab) return true;
        Sleep(50);
    }
    return false;
}

int LumoraDialog::Close(int command)
{
    PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    DWORD code = 0;
    if (!process_.WaitExit(10000, &code)) return -1;
    return (int)code;
}
