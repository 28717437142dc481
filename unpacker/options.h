// kvunpack's start-up: the options of the command line, the archive it names, the run's
// private temporary directory, and the whole program after the command line.
#pragma once
#include <windows.h>

#include "shared/package_contract.h"

struct UnpackerOptions {
    bool shiftHeld;
    bool setupMode;
    bool topmost;
    bool debugMode;
    bool quiet;   // /quiet: no window, no message box, no wait; the exit value is a QuietExitCode
    bool verify;  // /verify: the package is checked, not restored (unpacker/verify.h)
    wchar_t logFile[kPathCapacity];   // /log:<file>: the entry of a quiet restore or a check also goes here
};
extern UnpackerOptions g_options;
extern wchar_t g_archivePath[kPathCapacity];   // the archive to restore
extern wchar_t g_tempDir[kPathCapacity];       // this run's private temporary directory

// Parses the text after the program name into g_options and g_archivePath. False (after
// message 1019 or 1003) when the program must end.
bool ParseCommandLine(const wchar_t* commandLine);

// The whole program after the command line; returns the exit value.
int UnpackMain(HINSTANCE instance, const wchar_t* commandLine);
