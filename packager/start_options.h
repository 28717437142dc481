// Process-wide start-up state of the packager, filled from the command line.
#pragma once
#include <windows.h>

struct StartOptions {
    wchar_t projectPath[261];
    bool runMode;
    bool setupMode;
    bool topmost;
    bool quiet;
    bool suppressMessages;
    bool debugMode;
    bool archiveMode;
    unsigned long projectVersion;   // 0: none
    long projectTime;               // -1: none
    DWORD priorityClass;
    wchar_t iniFileName[64];

    void Reset();
};

extern StartOptions g_options;
// Module instance of the packager (g_instance): string tables and the program's own path come from it.
#include "shared/messages.h"

// The program's own directory without trailing backslash (for installDir, main.chm, kvunpack.exe).
bool GetProgramDir(wchar_t* buffer, size_t capacity);
