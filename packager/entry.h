// Start-up of the packager: command line, platform check, single instance, the three roads.
#pragma once
#include <windows.h>

// Exit codes of the program.
enum ExitCode : int {
    kExitRefused = -1,         // command line refused or platform not supported
    kExitOtherInstance = -2,   // another packager or kvunpack holds the mutex
    kExitFailed = 0,
    kExitOk = 1,
};

#include "shared/package_contract.h"   // kMutexName

// Parses the command line in place into g_options; false after message 1001.
bool ParseCommandLine(wchar_t* commandLine);
bool CheckPlatform();
bool ShowHelp(HWND owner, UINT command, ULONG_PTR data);
// The whole start-up sequence; returns the exit code.
int PackagerMain(HINSTANCE instance, wchar_t* commandLine);

#include "packager/wizard/wizard.h"   // RunWizard
