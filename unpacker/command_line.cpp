// The unpacker's command line: an archive path (quoted when it has blanks) and the
// options /setup, /topmost, /debug and /help in long or one-letter form.
#include "unpacker/unpack_job.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"

#include <cwchar>

UnpackerOptions g_options;
wchar_t g_archivePath[kPathCapacity];
wchar_t g_tempDir[kPathCapacity];

// Every message of the unpacker is shown: it has no quiet mode. (Defined beside the
// options, which every part of the program uses, so it is always linked.)
bool MessagesSilenced() { return false; }

namespace {

// Copies at most 260 characters of [begin, end) into the archive path.
void TakeArchivePath(const wchar_t* begin, size_t length)
{
    if (length > kPathCapacity - 1) length = kPathCapacity - 1;
    wmemcpy(g_archivePath, begin, length);
    g_archivePath[length] = 0;
}

} // namespace

bool ParseCommandLine(const wchar_t* commandLine)
{
    static wchar_t copy[4096];
    if (!commandLine) commandLine = L"";
    StrCopy(copy, commandLine, 4096);

    // A quoted path is taken from the first pair of quotes; what follows it is not read.
    if (wchar_t* quote = wcschr(copy, L'"')) {
        *quote = 0;
        const wchar_t* start = quote + 1;
        const wchar_t* end = wcschr(start, L'"');
        TakeArchivePath(start, end ? (size_t)(end - start) : wcslen(start));
    }

    for (wchar_t* next = copy; *next;) {
        while (*next == L' ' || *next == L'\t') ++next;
        if (!*next) break;
        wchar_t* token = next;
        while (*next && *next != L' ' && *next != L'\t') ++next;
        if (*next) *next++ = 0;
        if (token[0] == L'/' || token[0] == L'-') {
            const wchar_t* name = token + 1;
            if (StrEqual(name, L"topmost") || StrEqual(name, L"t")) g_options.topmost = true;
            else if (StrEqual(name, L"debug") || StrEqual(name, L"d")) g_options.debugMode = true;
            else if (StrEqual(name, L"setup") || StrEqual(name, L"s")) g_options.setupMode = true;
            else if (StrEqual(name, L"help") || StrEqual(name, L"?")) {
                MessageBoxText(nullptr, kMsgHelp, MB_ICONASTERISK, kProductName);
                return false;
            } else {
                MessageBoxText(nullptr, kMsgBadOption, MB_ICONEXCLAMATION, token);
                return false;
            }
        } else {
            TakeArchivePath(token, wcslen(token));
        }
    }
    return true;
}
