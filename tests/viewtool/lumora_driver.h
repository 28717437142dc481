// Drives the real Lumora.exe from a test: starts it and the stand-ins as processes,
// finds the dialog by its title and reads the list view across the process border
// (the list-view messages get their records in memory of Lumora's process).
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

// A process started by a test; ended and closed on destruction if still running.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program with the arguments; its standard output goes to a pipe.
    bool Start(const std::wstring& program, const std::wstring& arguments);
    // Reads output lines until the line "ready"; the lines "<key> <hex>" before it
    // become values(). False on timeout or when the process ended first.
    bool WaitReady(DWORD timeoutMs = 15000);
    // Waits for the process to end; false on timeout.
    bool WaitExit(DWORD timeoutMs, DWORD* exitCode);
    bool Running() const;
    void Kill();

    HANDLE process() const { return info_.hProcess; }
    DWORD id() const { return info_.dwProcessId; }
    const std::map<std::wstring, ULONGLONG>& values() const { return values_; }
    HWND Window(const wchar_t* key) const;
    const std::string& output() const { return output_; }

private:
    PROCESS_INFORMATION info_ = {};
    HANDLE outRead_ = nullptr;
    std::string output_;
    std::map<std::wstring, ULONGLONG> values_;
};

// One row as the list view shows it.
struct ShownRow {
    std::wstring text[5];
    int image = -1;
    LPARAM param = 0;
    bool selected = false;
};

class LumoraDialog {
public:
    LumoraDialog() = default;
    ~LumoraDialog();
    LumoraDialog(const LumoraDialog&) = delete;
    LumoraDialog& operator=(const LumoraDialog&) = delete;

    // Starts Lumora.exe and waits until its dialog is shown.
    bool Start();
    HWND dialog() const { return dialog_; }
    HWND list() const { return list_; }
    ChildProcess& process() { return process_; }

    std::vector<ShownRow> Rows();
    // Index of the row with this parameter in rows, or -1.
    static int FindRow(const std::vector<ShownRow>& rows, LPARAM param);
    static int FindRowByName(const std::vector<ShownRow>& rows, const std::wstring& name);
    // Polls the list until the predicate holds; false on timeout.
    bool WaitForRows(const std::function<bool(const std::vector<ShownRow>&)>& predicate, DWORD timeoutMs = 10000);

    // Selects the row as a click would (the dialog gets LVN_ITEMCHANGED).
    bool SelectRow(int index);
    // Presses a push button the way the button itself reports a click. Refuses a
    // button that a user could not press (hidden or disabled).
    bool Press(int id);
    // Like Press, but posts the click and returns at once: for an action that may keep
    // the dialog busy, which a sent click would hang the test on.
    bool PostPress(int id);
    // Clicks the check box "&Alle anzeigen".
    bool ToggleCheckBox(int id);
    // Clicks the tab with the mouse and waits until it is the current one.
    bool ClickTab(int tab);
    int CurrentTab();

    bool ControlVisible(int id) const;
    bool ControlEnabled(int id) const;

    // Ends the dialog with OK or Cancel and returns the exit code, or -1.
    int Close(int command);

private:
    bool EnsureRemoteMemory();
    ChildProcess process_;
    HWND dialog_ = nullptr;
    HWND list_ = nullptr;
    HWND tabs_ = nullptr;
    void* remote_ = nullptr;
};

// Visible top-level windows of the process with exactly this title.
std::vector<HWND> FindWindowsByTitle(const wchar_t* title, DWORD processId = 0);

extern const wchar_t kLumoraTitle[];   // "Kalvor Ansichtwiederherstellung"
