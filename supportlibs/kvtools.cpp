#include "supportlibs/kvtools.h"
#include "base/ui_seam.h"
#include "base/raii.h"
#include "supportlibs/strutil.h"

#include <commdlg.h>
#include <shlobj.h>
#include <cwchar>
#include <cwctype>
#include <io.h>

const wchar_t kProfileRoot[] = L"Software\\HV-Tarnik";

static bool ProfileKeyPath(const wchar_t* app, const wchar_t* section, wchar_t* out, size_t cap)
{
    return StrFormat(out, cap, L"%ls\\%ls\\%ls", kProfileRoot, app, section);
}

int ProfileGetInt(const wchar_t* app, const wchar_t* section, const wchar_t* key, int defaultValue)
{
    wchar_t path[512];
    if (!ProfileKeyPath(app, section, path, 512)) return defaultValue;
    RegKey k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE, k.out()) != ERROR_SUCCESS) return defaultValue;
    DWORD type = 0, value = 0, size = sizeof(value);
    if (RegQueryValueExW(k.get(), key, nullptr, &type, (BYTE*)&value, &size) != ERROR_SUCCESS || type != REG_DWORD)
        return defaultValue;
    return (int)value;
}

bool ProfileSetInt(const wchar_t* app, const wchar_t* section, const wchar_t* key, int value)
{
    wchar_t path[512];
    if (!ProfileKeyPath(app, section, path, 512)) return false;
    RegKey k;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, k.out(), nullptr) !=
        ERROR_SUCCESS)
        return false;
    DWORD v = (DWORD)value;
    return RegSetValueExW(k.get(), key, 0, REG_DWORD, (const BYTE*)&v, sizeof(v)) == ERROR_SUCCESS;
}

bool ProfileGetString(const wchar_t* app, const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                      wchar_t* buffer, size_t capacity)
{
    // A default that does not fit is not used cut: the caller gets an empty text and false.
    if (!StrCopy(buffer, defaultValue ? defaultValue : L"", capacity)) {
        if (capacity > 0) buffer[0] = 0;
        return false;
    }
    wchar_t path[512];
    if (!ProfileKeyPath(app, section, path, 512)) return true;
    RegKey k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE, k.out()) != ERROR_SUCCESS) return true;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(k.get(), key, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return true;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return true;
    // Room for the value plus a terminator that the registry may not have stored.
    if (size / sizeof(wchar_t) + 1 > capacity) return false;
    wchar_t* tmp = new wchar_t[capacity];
    DWORD got = (DWORD)((capacity - 1) * sizeof(wchar_t));
    bool ok = RegQueryValueExW(k.get(), key, nullptr, &type, (BYTE*)tmp, &got) == ERROR_SUCCESS;
    if (ok) {
        tmp[got / sizeof(wchar_t)] = 0;
        (void)StrCopy(buffer, tmp, capacity);   // fits: measured above
    }
    delete[] tmp;
    return ok;
}

bool ProfileSetString(const wchar_t* app, const wchar_t* section, const wchar_t* key, const wchar_t* value)
{
    wchar_t path[512];
    if (!ProfileKeyPath(app, section, path, 512)) return false;
    RegKey k;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, k.out(), nullptr) !=
        ERROR_SUCCESS)
        return false;
    DWORD bytes = (DWORD)((wcslen(value) + 1) * sizeof(wchar_t));
    return RegSetValueExW(k.get(), key, 0, REG_SZ, (const BYTE*)value, bytes) == ERROR_SUCCESS;
}

bool GetDefaultDestFolder(const wchar_t* app, wchar_t* buffer, size_t capacity)
{
    if (!ProfileGetString(app, L"Directories", L"Packages", L"", buffer, capacity)) buffer[0] = 0;
    if (buffer[0]) return true;
    wchar_t docs[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, docs) != S_OK) return false;
    DropTrailingChar(docs, L'\\');
    if (!StrFormat(buffer, capacity, L"%ls\\Kalvor-Pakete", docs)) {
        buffer[0] = 0;
        return false;
    }
    return true;
}

bool PathAccessible(const wchar_t* path, int mode)
{
    return path && *path && _waccess(path, mode) == 0;
}

bool IsDriveType(UINT driveType, const wchar_t* path)
{
    if (!path || !*path) return false;
    wchar_t root[MAX_PATH];
    if (path[0] && path[1] == L':') {
        (void)StrFormat(root, MAX_PATH, L"%lc:\\", path[0]);   // fits: three characters
    } else if (path[0] == L'\\' && path[1] == L'\\') {
        // \\server\share\ is the root of a UNC path.
        const wchar_t* p = wcschr(path + 2, L'\\');
        p = p ? wcschr(p + 1, L'\\') : nullptr;
        size_t n = p ? (size_t)(p - path) : wcslen(path);
        if (n + 2 > MAX_PATH) return false;
        wmemcpy(root, path, n);
        root[n] = L'\\';
        root[n + 1] = 0;
    } else {
        return false;
    }
    return GetDriveTypeW(root) == driveType;
}

int CreateFolder(const wchar_t* path)
{
    if (!path || !*path) return -1;
    wchar_t buf[MAX_PATH * 2];
    if (!StrCopy(buf, path)) return -1;
    DropTrailingChar(buf, L'\\');
    DWORD attr = GetFileAttributesW(buf);
    if (attr != INVALID_FILE_ATTRIBUTES) return (attr & FILE_ATTRIBUTE_DIRECTORY) ? 0 : -1;
    wchar_t* slash = wcsrchr(buf, L'\\');
    if (slash && slash > buf && slash[-1] != L':' && slash[-1] != L'\\') {
        *slash = 0;
        if (CreateFolder(buf) != 0) return -1;
        *slash = L'\\';
    }
    if (CreateDirectoryW(buf, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return 0;
    return -1;
}

static void DeleteInFolder(const wchar_t* folder, const wchar_t* mask, int subfolders, int depthLeft)
{
    wchar_t pattern[MAX_PATH * 2];
    if (!StrFormat(pattern, MAX_PATH * 2, L"%ls\\*", folder)) return;
    DirEntry e;
    intptr_t h = DirFindFirst(pattern, &e);
    if (h == -1) return;
    do {
        if (IsDotEntry(e.name)) continue;
        wchar_t full[MAX_PATH * 2];
        if (!StrFormat(full, MAX_PATH * 2, L"%ls\\%ls", folder, e.name)) continue;   // never act on a cut path
        if (e.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (subfolders && depthLeft != 0) {
                DeleteInFolder(full, mask, subfolders, depthLeft < 0 ? -1 : depthLeft - 1);
                RemoveDirectoryW(full);   // only succeeds when it became empty
            }
        } else if (MatchFileName(e.name, mask)) {
            if (e.attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(full, FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(full);
        }
    } while (DirFindNext(h, &e) == 0);
    DirFindClose(h);
}

void DeleteMatchingFiles(const wchar_t* pattern, int subfolders, int maxDepth)
{
    if (!pattern || !*pattern) return;
    wchar_t folder[MAX_PATH * 2];
    if (!StrCopy(folder, pattern)) return;
    wchar_t* slash = wcsrchr(folder, L'\\');
    if (!slash) return;
    *slash = 0;
    const wchar_t* mask = pattern + (slash - folder) + 1;
    if (!*mask) mask = L"*";
    if (!folder[0]) return;
    DeleteInFolder(folder, StrEqual(mask, L"*.*") ? L"*" : mask, subfolders, maxDepth);
}

const wchar_t* LastPathElement(const wchar_t* path)
{
    if (!path) return L"";
    const wchar_t* last = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/') last = p + 1;
    return last;
}

bool HasExtension(const wchar_t* name, const wchar_t* ext)
{
    if (!name || !ext) return false;
    const wchar_t* dot = wcsrchr(LastPathElement(name), L'.');
    return dot && StrEqual(dot + 1, ext);
}

bool IsDotEntry(const wchar_t* name)
{
    return name && name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

static bool ToLocalSystemTime(int64_t t, SYSTEMTIME* local)
{
    ULONGLONG ft = (ULONGLONG)(t + 11644473600LL) * 10000000ULL;
    FILETIME utc = {(DWORD)ft, (DWORD)(ft >> 32)};
    SYSTEMTIME st;
    return FileTimeToSystemTime(&utc, &st) && SystemTimeToTzSpecificLocalTime(nullptr, &st, local);
}

void FormatDateTime(wchar_t* buffer, size_t capacity, int64_t t, unsigned flags)
{
    if (!buffer || capacity == 0) return;
    buffer[0] = 0;
    SYSTEMTIME st;
    if (t == 0) GetLocalTime(&st);
    else if (!ToLocalSystemTime(t, &st)) return;

    // The user's separators and order, restricted to characters that read well in names.
    wchar_t sep[8] = L"", tsep[8] = L"", shortDate[80] = L"";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, sep, 8);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, tsep, 8);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, shortDate, 80);
    // No backslash: callers rely on ":" and "/" being the only characters a file name cannot take.
    wchar_t ds = (sep[0] && !sep[1] && wcschr(L"/.-", sep[0])) ? sep[0] : L'.';
    wchar_t ts = (tsep[0] && !tsep[1] && wcschr(L":.,", tsep[0])) ? tsep[0] : L':';
    bool monthFirst = shortDate[0] == L'm' || shortDate[0] == L'M';

    wchar_t part[16];
    bool fits = true;
    auto add = [&](const wchar_t* fmt, int v, wchar_t after) {
        (void)StrFormat(part, 16, fmt, v);   // fits: one number
        if (after) {
            size_t n = wcslen(part);
            part[n] = after;
            part[n + 1] = 0;
        }
        fits = StrAppend(buffer, part, capacity) && fits;
    };
    unsigned first = monthFirst ? kDtMonth : kDtDay, second = monthFirst ? kDtDay : kDtMonth;
    if (flags & first) add(L"%02d", monthFirst ? st.wMonth : st.wDay, ds);
    if (flags & second) add(L"%02d", monthFirst ? st.wDay : st.wMonth, ds);
    if (flags & kDtYear) add(L"%04d", st.wYear, 0);
    bool anyDate = flags & (kDtDay | kDtMonth | kDtYear);
    bool anyTime = flags & (kDtHour | kDtMinute | kDtSecond);
    if (anyDate && anyTime) fits = StrAppend(buffer, L" ", capacity) && fits;
    // Time parts are joined by the separator, so "hour and minute" reads 14:35, not 14:35:.
    bool timeStarted = false;
    auto addTime = [&](int v) {
        if (timeStarted) {
            wchar_t sepText[2] = {ts, 0};
            fits = StrAppend(buffer, sepText, capacity) && fits;
        }
        add(L"%02d", v, 0);
        timeStarted = true;
    };
    if (flags & kDtHour) addTime(st.wHour);
    if (flags & kDtMinute) addTime(st.wMinute);
    if (flags & kDtSecond) addTime(st.wSecond);
    if (flags & kDtMillis) add(L"%03d", st.wMilliseconds, 0);
    // A date that does not fit is given as none, never cut (it may become part of a file name).
    if (!fits) buffer[0] = 0;
}

int IsDaylightSaving(int64_t t)
{
    TIME_ZONE_INFORMATION tz;
    DWORD mode = GetTimeZoneInformation(&tz);
    if (mode == TIME_ZONE_ID_UNKNOWN || mode == TIME_ZONE_ID_INVALID || tz.DaylightDate.wMonth == 0) return 0;
    SYSTEMTIME local;
    if (!ToLocalSystemTime(t == 0 ? CurrentTime() : t, &local)) return 0;
    // Local time differs from standard time exactly by the daylight bias while it applies.
    ULONGLONG ft = (ULONGLONG)((t == 0 ? CurrentTime() : t) + 11644473600LL) * 10000000ULL;
    FILETIME utcFt = {(DWORD)ft, (DWORD)(ft >> 32)}, localFt;
    if (!SystemTimeToFileTime(&local, &localFt)) return 0;
    LONGLONG diffMin = ((LONGLONG)(((ULONGLONG)localFt.dwHighDateTime << 32) | localFt.dwLowDateTime) -
                        (LONGLONG)(((ULONGLONG)utcFt.dwHighDateTime << 32) | utcFt.dwLowDateTime)) /
                       600000000LL;
    LONGLONG standard = -(LONGLONG)(tz.Bias + tz.StandardBias);
    return diffMin != standard ? 1 : 0;
}

void PrepareFileForWrite(const wchar_t* path)
{
    if (!path || !*path) return;
    UniqueHandle h(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return;   // exists already (or cannot be made): leave it as it is
    const BYTE bom[2] = {0xFF, 0xFE};
    DWORD written = 0;
    WriteFile(h.get(), bom, 2, &written, nullptr);
}

void PauseWithMessages(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage((int)msg.wParam);
                return;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
    }
}

static bool IsReservedDeviceName(const wchar_t* name)
{
    static const wchar_t* const kNames[] = {L"CON",  L"PRN",  L"AUX",  L"NUL",  L"COM1", L"COM2", L"COM3", L"COM4",
                                            L"COM5", L"COM6", L"COM7", L"COM8", L"COM9", L"LPT1", L"LPT2", L"LPT3",
                                            L"LPT4", L"LPT5", L"LPT6", L"LPT7", L"LPT8", L"LPT9"};
    wchar_t base[16];
    size_t n = 0;
    while (name[n] && name[n] != L'.' && n < 15) {
        base[n] = name[n];
        ++n;
    }
    if (name[n] && name[n] != L'.') return false;
    base[n] = 0;
    DropTrailingChar(base, L' ');
    for (const wchar_t* r : kNames)
        if (StrEqual(base, r)) return true;
    return false;
}

bool IsValidFileName(const wchar_t* name)
{
    if (!name || !*name) return false;
    size_t n = wcslen(name);
    if (n > 255) return false;
    for (const wchar_t* p = name; *p; ++p)
        if (*p < 32 || wcschr(L"\\/:*?\"<>|", *p)) return false;
    if (name[n - 1] == L'.' || name[n - 1] == L' ') return false;
    if (IsDotEntry(name)) return false;
    return !IsReservedDeviceName(name);
}

bool IsValidFolderPath(const wchar_t* path)
{
    if (!path || !*path) return false;
    size_t n = wcslen(path);
    if (n >= MAX_PATH) return false;
    const wchar_t* rest;
    if (((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) && path[1] == L':' &&
        path[2] == L'\\') {
        rest = path + 3;
    } else if (path[0] == L'\\' && path[1] == L'\\') {
        // \\server\share must both be present.
        const wchar_t* share = wcschr(path + 2, L'\\');
        if (!share || share == path + 2 || !share[1] || share[1] == L'\\') return false;
        rest = path + 2;
    } else {
        return false;
    }
    // Every element must be a valid name; an empty element (double backslash) is not.
    wchar_t element[MAX_PATH];
    const wchar_t* p = rest;
    while (*p) {
        const wchar_t* end = wcschr(p, L'\\');
        size_t len = end ? (size_t)(end - p) : wcslen(p);
        if (len == 0) {
            if (!end || end[1]) return false;
            break;
        }   // one trailing backslash is fine
        wmemcpy(element, p, len);
        element[len] = 0;
        if (!IsValidFileName(element)) return false;
        p += len;
        if (*p == L'\\') ++p;
    }
    return true;
}

bool CheckNameValid(HWND owner, const wchar_t* text, int kind)
{
    bool ok = kind == kNamePackage ? IsValidFileName(text) : IsValidFolderPath(text);
    if (ok) return true;
    wchar_t msg[600];
    if (kind == kNamePackage) {
        (void)StrFormat(
            msg, 600,   // only shown
            L"Der Paketname '%ls' ist ungültig.\n\nEin Paketname darf nicht leer sein und keines der Zeichen "
            L"\\ / : * ? \" < > | enthalten; er darf nicht auf einen Punkt oder ein Leerzeichen enden und "
            L"kein reservierter Gerätename (wie CON oder LPT1) sein.",
            text ? text : L"");
    } else {
        (void)StrFormat(msg, 600,   // only shown
                        L"Der Verzeichnispfad '%ls' ist ungültig.\n\nGeben Sie einen vollständigen Pfad mit Laufwerk "
                        L"(z. B. C:\\Daten) oder einen Netzwerkpfad (\\\\Server\\Freigabe) ein, der keines der Zeichen "
                        L"* ? \" < > | enthält.",
                        text ? text : L"");
    }
    g_ui.messageBox(owner, msg, L"Kalvor", MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND,
                    kind == kNamePackage ? kSeamTextInvalidName : kSeamTextInvalidFolder);
    return false;
}

bool ShowHelpContext(HWND window, DWORD context)
{
    wchar_t file[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, file, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    wchar_t* name = const_cast<wchar_t*>(LastPathElement(file));
    *name = 0;
    if (!StrAppend(file, L"main.chm", MAX_PATH)) return false;
    return g_ui.winHelp(window, file, HELP_CONTEXT, context) != FALSE;
}

bool ClickTest(HWND dialog, int controlId, int commandId, LPARAM mousePosition)
{
    HWND control = GetDlgItem(dialog, controlId);
    if (!control || !IsWindowVisible(control)) return false;
    POINT point = {(short)LOWORD(mousePosition), (short)HIWORD(mousePosition)};
    ClientToScreen(dialog, &point);
    RECT rect;
    if (!GetWindowRect(control, &rect) || !PtInRect(&rect, point)) return false;
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(commandId, 0), 0);
    return true;
}

bool ChooseFileToOpen(HWND owner, wchar_t* path, size_t capacity, DWORD flags, int fileTypes)
{
    // The dialog works in a buffer of its own; the caller's text changes only on success.
    wchar_t chosen[MAX_PATH + 1];
    if (!StrCopy(chosen, path ? path : L"", MAX_PATH + 1)) chosen[0] = 0;
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFile = chosen;
    ofn.nMaxFile = MAX_PATH + 1;
    ofn.Flags = flags | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    if (fileTypes == kFileTypesShortcuts) {
        ofn.lpstrFilter = L"Verknüpfungen (*.lnk)\0*.lnk\0Alle Dateien (*.*)\0*.*\0";
        ofn.lpstrDefExt = L"lnk";
        ofn.Flags |= OFN_NODEREFERENCELINKS;   // the shortcut is packaged, not what it points to
    } else {
        ofn.lpstrFilter =
            L"Textdateien (*.txt)\0*.txt\0Dokumente (*.pdf;*.rtf;*.htm;*.html)\0*.pdf;*.rtf;*.htm;*.html\0"
            L"Alle Dateien (*.*)\0*.*\0";
    }
    if (!GetOpenFileNameW(&ofn) || wcslen(chosen) >= capacity) return false;
    return StrCopy(path, chosen, capacity);
}
