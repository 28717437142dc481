// The packager's command line: "/option" or "/option:value", values run to the next slash.
#include "packager/entry.h"
#include "packager/messages.h"
#include "packager/start_options.h"
#include "supportlibs/dlgkit.h"
#include "supportlibs/prjreg.h"
#include "supportlibs/strutil.h"

#include <cwchar>
#include <cstdlib>

namespace {

enum class OptionResult { Accepted, Refused, Help };

// The value after "word:" when the option starts with it, else null.
const wchar_t* ValueOf(const wchar_t* option, const wchar_t* wordWithColon)
{
    return StrHasPrefix(option, wordWithColon) ? option + wcslen(wordWithColon) : nullptr;
}

bool IsWord(const wchar_t* option, const wchar_t* word, const wchar_t* shortWord = nullptr)
{
    return StrEqual(option, word) || (shortWord && StrEqual(option, shortWord));
}

DWORD PriorityFromValue(int value)
{
    switch (value) {
    case -1: return BELOW_NORMAL_PRIORITY_CLASS;
    case 0: return NORMAL_PRIORITY_CLASS;
    case 1: return ABOVE_NORMAL_PRIORITY_CLASS;
    case 2: return HIGH_PRIORITY_CLASS;
    default: return IDLE_PRIORITY_CLASS;
    }
}

OptionResult ApplyOption(const wchar_t* option)
{
    StartOptions& o = g_options;
    const wchar_t* value;
    if ((value = ValueOf(option, L"project:"))) {
        // A path that does not fit is refused, never cut; trailing backslashes do not count.
        size_t length = wcslen(value);
        while (length > 0 && value[length - 1] == L'\\') --length;
        if (length >= sizeof o.projectPath / sizeof o.projectPath[0]) return OptionResult::Refused;
        wmemcpy(o.projectPath, value, length);
        o.projectPath[length] = 0;
    } else if (IsWord(option, L"run", L"r")) {
        o.runMode = true;
    } else if (IsWord(option, L"archive", L"a")) {
        o.archiveMode = true;
    } else if (IsWord(option, L"topmost", L"t")) {
        o.topmost = true;
    } else if (IsWord(option, L"setup", L"s")) {
        o.setupMode = true;
    } else if (IsWord(option, L"debug")) {
        o.debugMode = true;
    } else if (IsWord(option, L"quiet", L"q")) {
        o.quiet = o.suppressMessages = true;
    } else if ((value = ValueOf(option, L"prjver:"))) {
        o.projectVersion = (unsigned long)wcstol(value, nullptr, 10);
    } else if ((value = ValueOf(option, L"prjtime:"))) {
        o.projectTime = wcstol(value, nullptr, 10);
    } else if ((value = ValueOf(option, L"prior:"))) {
        o.priorityClass = PriorityFromValue((int)wcstol(value, nullptr, 10));
    } else if ((value = ValueOf(option, L"inifile:"))) {
        if (wcslen(value) >= 64 || !StrHasSuffix(value, L".ini")) return OptionResult::Refused;
        (void)StrCopy(o.iniFileName, value);   // fits: its length was checked above
    } else if ((value = ValueOf(option, L"id:"))) {
        GUID guid;
        GuidFromText(value, &guid);
        if (IsNullGuid(guid)) return OptionResult::Refused;
        SysProfile::getsyspath(guid, o.projectPath, 261, o.archiveMode);
        if (!o.projectPath[0]) return OptionResult::Refused;
    } else if (IsWord(option, L"help", L"?")) {
        ShowHelp(nullptr, HELP_CONTEXT, 10545);
        return OptionResult::Help;
    } else {
        return OptionResult::Refused;
    }
    return OptionResult::Accepted;
}

}   // namespace

bool ParseCommandLine(wchar_t* commandLine)
{
    if (!commandLine) return true;
    wchar_t* slash = wcschr(commandLine, L'/');
    while (slash) {
        wchar_t* option = slash + 1;
        wchar_t* next = wcschr(option, L'/');
        if (next) {
            *next = 0;
            for (wchar_t* q = next - 1; q >= option && *q == L' '; --q) *q = 0;
        } else {
            size_t n = wcslen(option);
            while (n > 1 && option[n - 1] == L' ') option[--n] = 0;
        }
        OptionResult r = ApplyOption(option);
        if (r == OptionResult::Refused) {
            MessageBoxText(nullptr, kMsgBadOption, MB_ICONEXCLAMATION, option, kProductName);
            return false;
        }
        if (r == OptionResult::Help) return true;
        slash = next;
    }
    return true;
}

bool ShowHelp(HWND owner, UINT command, ULONG_PTR data)
{
    wchar_t dir[MAX_PATH], file[MAX_PATH];
    if (!GetProgramDir(dir, MAX_PATH) || !StrFormat(file, MAX_PATH, L"%ls\\main.chm", dir)) return false;
    return g_ui.winHelp(owner, file, command, data) != FALSE;
}
