// The unpacker's command line: an archive path (quoted when it has blanks) and the
// options /setup, /topmost, /debug, /quiet and /help in long or one-letter form, /verify
// and /log:<file>.

#include "unpacker/options.h"
#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"

#include <cwchar>

namespace {

// The one setting that belongs to the whole process rather than to a run's records: every
// message box, wherever it is asked for, stays unshown with /quiet.
bool g_messagesSilenced = false;

}   // namespace

// With /quiet nothing is shown: every caller of MessageBoxText then gets 0, no answer, and
// takes the road that writes nothing it was not asked to. (Defined beside the command line,
// which every run reads, so it is always linked.)
bool MessagesSilenced()
{
    return g_messagesSilenced;
}

void SilenceMessages(bool silenced)
{
    g_messagesSilenced = silenced;
}

namespace {

// Takes [begin, end) as the archive path, made absolute against the current folder, which
// at this point is still the folder the program was started in: the temporary folder is
// made the current one before the archive is opened. False for a path that does not fit,
// which is never used cut short.
bool TakeArchivePath(wchar_t* archivePath, const wchar_t* begin, size_t length)
{
    wchar_t given[kPathCapacity];
    if (length > kPathCapacity - 1) return false;
    wmemcpy(given, begin, length);
    given[length] = 0;
    if (!given[0]) {
        archivePath[0] = 0;
        return true;
    }
    wchar_t full[kPathCapacity];
    DWORD n = GetFullPathNameW(given, kPathCapacity, full, nullptr);
    if (n == 0 || n >= kPathCapacity) return false;
    return StrCopy(archivePath, full, kPathCapacity);
}

bool IsOption(const wchar_t* token)
{
    return token[0] == L'/' || token[0] == L'-';
}
bool IsQuietOption(const wchar_t* token)
{
    return IsOption(token) && (StrEqual(token + 1, L"quiet") || StrEqual(token + 1, L"q"));
}
bool IsVerifyOption(const wchar_t* token)
{
    return IsOption(token) && StrEqual(token + 1, L"verify");
}

// Takes "/log:<file>" (the file quoted when it has blanks) out of the text wherever it stands
// outside quotes, blanking it, so that its quotes are not taken for the archive's. False
// when the option has no file, or a file that does not fit.
bool TakeLogOption(wchar_t* text, wchar_t* logFile)
{
    bool quoted = false;
    for (wchar_t* p = text; *p; ++p) {
        if (*p == L'"') quoted = !quoted;
        if (quoted || !IsOption(p) || (p != text && p[-1] != L' ' && p[-1] != L'\t')) continue;
        if (_wcsnicmp(p + 1, L"log:", 4) != 0) continue;
        wchar_t* value = p + 5;
        wchar_t* end;
        if (*value == L'"') {
            ++value;
            end = wcschr(value, L'"');
            if (!end) end = value + wcslen(value);
        } else {
            end = value;
            while (*end && *end != L' ' && *end != L'\t') ++end;
        }
        const size_t length = (size_t)(end - value);
        if (length == 0 || length >= kPathCapacity) return false;
        wchar_t file[kPathCapacity];
        wmemcpy(file, value, length);
        file[length] = 0;
        // Made absolute now, before anything changes the current folder.
        DWORD n = GetFullPathNameW(file, kPathCapacity, logFile, nullptr);
        if (n == 0 || n >= kPathCapacity) return false;
        wchar_t* stop = *end == L'"' ? end + 1 : end;
        for (wchar_t* q = p; q < stop; ++q) *q = L' ';
        p = stop - 1;
    }
    return true;
}

// Cuts the next blank-separated token out of the text in place; null at the end.
wchar_t* NextToken(wchar_t** next)
{
    wchar_t* p = *next;
    while (*p == L' ' || *p == L'\t') ++p;
    if (!*p) {
        *next = p;
        return nullptr;
    }
    wchar_t* token = p;
    while (*p && *p != L' ' && *p != L'\t') ++p;
    if (*p) *p++ = 0;
    *next = p;
    return token;
}

}   // namespace

bool ParseCommandLine(const wchar_t* commandLine, UnpackerOptions* options)
{
    UnpackerOptions& o = *options;
    static wchar_t copy[4096];
    if (!commandLine) commandLine = L"";
    // A longer command line is still read for its options (/quiet among them), but refused
    // below: its cut end could be a path.
    const bool whole = StrCopy(copy, commandLine, 4096);
    const bool logTaken = TakeLogOption(copy, o.logFile);
    static wchar_t scan[4096];
    (void)StrCopy(scan, copy, 4096);   // the same capacity as copy: never cut
    const wchar_t* quotedPath = nullptr;
    size_t quotedLength = 0;

    // A quoted path is taken from the first pair of quotes; what follows it is not read.
    if (wchar_t* quote = wcschr(copy, L'"')) {
        *quote = 0;
        const wchar_t* start = quote + 1;
        const wchar_t* end = wcschr(start, L'"');
        quotedPath = start;
        quotedLength = end ? (size_t)(end - start) : wcslen(start);
    }

    // /quiet holds wherever it stands outside quotes, also after a quoted path, where the
    // other options are not read: a run meant to be unattended must never wait for a person.
    // An option before it that is refused (or /help) therefore shows nothing either.
    bool quoted = false;
    for (wchar_t* p = scan; *p; ++p) {
        if (*p == L'"') quoted = !quoted;
        if (quoted || *p == L'"') *p = L' ';
    }
    wchar_t* at = scan;
    while (wchar_t* token = NextToken(&at)) {
        if (IsQuietOption(token)) {
            o.quiet = true;
            SilenceMessages(true);
        }
        // A check must never turn into a restore because the option stood after the path.
        if (IsVerifyOption(token)) o.verify = true;
    }
    if (!logTaken) {
        MessageBoxText(nullptr, kMsgBadOption, MB_ICONEXCLAMATION, L"/Log:");
        return false;
    }

    // The quoted path is taken first, so that an unquoted one after the options replaces it.
    if (quotedPath && !TakeArchivePath(o.archivePath, quotedPath, quotedLength)) {
        // Only shown, never used: the start of the refused path.
        wchar_t shown[kPathCapacity];
        const size_t n = quotedLength < kPathCapacity - 1 ? quotedLength : kPathCapacity - 1;
        wmemcpy(shown, quotedPath, n);
        shown[n] = 0;
        MessageBoxText(nullptr, kMsgBadOption, MB_ICONEXCLAMATION, shown);
        return false;
    }
    at = copy;
    while (wchar_t* token = NextToken(&at)) {
        if (IsOption(token)) {
            const wchar_t* name = token + 1;
            if (StrEqual(name, L"topmost") || StrEqual(name, L"t")) o.topmost = true;
            else if (StrEqual(name, L"debug") || StrEqual(name, L"d")) o.debugMode = true;
            else if (StrEqual(name, L"setup") || StrEqual(name, L"s")) o.setupMode = true;
            else if (IsQuietOption(token) || IsVerifyOption(token)) continue;
            else if (StrEqual(name, L"help") || StrEqual(name, L"?")) {
                MessageBoxText(nullptr, kMsgHelp, MB_ICONASTERISK, kProductName);
                return false;
            } else {
                MessageBoxText(nullptr, kMsgBadOption, MB_ICONEXCLAMATION, token);
                return false;
            }
        } else if (!TakeArchivePath(o.archivePath, token, wcslen(token))) {
            MessageBoxText(nullptr, kMsgBadOption, MB_ICONEXCLAMATION, token);
            return false;
        }
    }
    if (!whole) {
        const size_t length = wcslen(copy);
        MessageBoxText(nullptr, kMsgBadOption, MB_ICONEXCLAMATION, copy + (length > 40 ? length - 40 : 0));
        return false;
    }
    // The wizard needs someone at the screen: a quiet run cannot have it.
    if (o.quiet && o.setupMode) return false;
    if (o.verify && o.setupMode) {
        MessageBoxText(nullptr, kMsgBadOption, MB_ICONEXCLAMATION, L"/Setup");
        return false;
    }
    // The named log holds the entries of runs that nobody watches: a quiet restore or a check.
    if (o.logFile[0] && !o.quiet && !o.verify) {
        MessageBoxText(nullptr, kMsgBadOption, MB_ICONEXCLAMATION, L"/Log:");
        return false;
    }
    return true;
}
