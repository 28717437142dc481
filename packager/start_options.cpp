#include "packager/start_options.h"
#include "supportlibs/strutil.h"

#include <cwchar>

StartOptions g_options = [] {
    StartOptions o;
    o.Reset();
    return o;
}();


void StartOptions::Reset()
{
    projectPath[0] = 0;
    runMode = setupMode = topmost = quiet = suppressMessages = debugMode = archiveMode = false;
    projectVersion = 0;
    projectTime = -1;
    priorityClass = BELOW_NORMAL_PRIORITY_CLASS;
    (void)StrCopy(iniFileName, L"Pack.ini");   // fits
}

bool GetProgramDir(wchar_t* buffer, size_t capacity)
{
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(g_instance, path, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2) return false;
    wchar_t* slash = wcsrchr(path, L'\\');
    if (!slash) return false;
    *slash = 0;
    return StrCopy(buffer, path, capacity);
}

// The packager shows nothing in a quiet run, and nothing after /run has taken over. It
// lives beside g_options, which every part of the packager uses, so it is always linked.
bool MessagesSilenced()
{
    return g_options.suppressMessages || g_options.quiet;
}
