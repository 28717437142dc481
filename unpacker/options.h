// kvunpack's start-up: the options of the command line, the archive it names, the run's
// private temporary directory, and the whole program after the command line.
#pragma once
#include <windows.h>

#include "shared/package_contract.h"

// The options of the command line, the archive they name and the run's private temporary
// directory. UnpackMain owns the one record of a run and passes it on.
struct UnpackerOptions {
    bool shiftHeld;
    bool setupMode;
    bool topmost;
    bool debugMode;
    bool quiet;                       // /quiet: no window, no message box, no wait; the exit value is a QuietExitCode
    bool verify;                      // /verify: the package is checked, not restored (unpacker/verify.h)
    wchar_t logFile[kPathCapacity];   // /log:<file>: the entry of a quiet restore or a check also goes here
    wchar_t archivePath[kPathCapacity];   // the archive to restore: given, chosen, or the program's own copied out
    wchar_t tempDir[kPathCapacity];       // this run's private temporary directory (empty until it is made)
};

// Parses the text after the program name into options (a fresh record). False (after
// message 1019 or 1003) when the program must end. /quiet silences the messages at once.
bool ParseCommandLine(const wchar_t* commandLine, UnpackerOptions* options);
// With /quiet no message box of the process is shown (MessagesSilenced); the tests set it too.
void SilenceMessages(bool silenced);

struct UnpackJob;
// The whole program after the command line, on a job of its own; returns the exit value.
int UnpackMain(HINSTANCE instance, const wchar_t* commandLine);
// The same on the caller's fresh job, which keeps what the run chose and did.
int UnpackMain(HINSTANCE instance, const wchar_t* commandLine, UnpackJob& job);
