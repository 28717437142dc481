#include "shared/regfile.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "shared/registry.h"
#include "shared/text_file.h"
#include "base/raii.h"
#include "base/str.h"

// ---------------------------------------------------------------------------
// Escaping

static wchar_t EscapeLetter(wchar_t ch)
{
    switch (ch) {
    case L'\t': return L't';
    case L'\n': return L'n';
    case L'\r': return L'r';
    case L'"': return L'"';
    case L'\\': return L'\\';
    default: return 0;
    }
}

static wchar_t UnescapeLetter(wchar_t ch)
{
    switch (ch) {
    case L't': return L'\t';
    case L'n': return L'\n';
    case L'r': return L'\r';
    case L'"': return L'"';
    case L'\\': return L'\\';
    default: return 0;
    }
}

wchar_t* EscapeRegString(wchar_t* dest, const wchar_t* src, size_t capacity)
{
    if (!dest || capacity == 0) return nullptr;
    if (!src) src = L"";
    size_t need = 0;
    for (const wchar_t* p = src; *p; ++p) need += EscapeLetter(*p) ? 2 : 1;
    if (need + 1 > capacity) {
        dest[0] = 0;
        return nullptr;
    }
    wchar_t* out = dest;
    for (const wchar_t* p = src; *p; ++p) {
        wchar_t letter = EscapeLetter(*p);
        if (letter) {
            *out++ = L'\\';
            *out++ = letter;
        } else {
            *out++ = *p;
        }
    }
    *out = 0;
    return dest;
}

// Walks the escaped text once; writes only when out is given. Output never runs
// ahead of input, so dest may be the source buffer itself.
static size_t Unescape(const wchar_t* src, wchar_t* out)
{
    const wchar_t* p = src;
    const bool quoted = *p == L'"';
    if (quoted) ++p;
    size_t n = 0;
    while (*p) {
        if (*p == L'\\' && p[1] && UnescapeLetter(p[1])) {
            if (out) out[n] = UnescapeLetter(p[1]);
            ++n;
            p += 2;
        } else if (quoted && *p == L'"') {
            break;
        } else {
            // Also a backslash before any other character: kept, and the next
            // character is handled on its own.
            if (out) out[n] = *p;
            ++n;
            ++p;
        }
    }
    if (out) out[n] = 0;
    return n;
}

wchar_t* UnescapeRegString(wchar_t* dest, const wchar_t* src, size_t capacity)
{
    if (!dest || capacity == 0) return nullptr;
    if (!src) src = L"";
    if (Unescape(src, nullptr) + 1 > capacity) {
        dest[0] = 0;
        return nullptr;
    }
    Unescape(src, dest);
    return dest;
}

static bool IsBlank(wchar_t ch)
{
    return ch == L' ' || ch == L'\t';
}

wchar_t* StripRegQuotes(wchar_t* dest, const wchar_t* src, size_t capacity)
{
    if (!dest || capacity == 0) return nullptr;
    if (!src) src = L"";
    const wchar_t* start = src;
    size_t len = wcslen(src);
    if (*src == L'"') {
        ++start;
        --len;
        while (len > 0 && IsBlank(start[len - 1])) --len;
        if (len > 0 && start[len - 1] == L'"') --len;
    }
    if (len + 1 > capacity) {
        dest[0] = 0;
        return nullptr;
    }
    memmove(dest, start, len * sizeof(wchar_t));
    dest[len] = 0;
    return dest;
}

// ---------------------------------------------------------------------------
// Export

static const wchar_t* RootName(HKEY root)
{
    if (root == HKEY_LOCAL_MACHINE) return L"HKEY_LOCAL_MACHINE";
    if (root == HKEY_CURRENT_USER) return L"HKEY_CURRENT_USER";
    if (root == HKEY_CLASSES_ROOT) return L"HKEY_CLASSES_ROOT";
    return nullptr;
}

static const int kBinaryBytesPerLine = 25;
static const DWORD kSubkeyNameChars = 256;   // the registry's longest key name and its zero

static void WriteQuotedName(TextFile& file, const wchar_t* name)
{
    file.Write(L"\"");
    file.Write(name);
    file.Write(L"\"=");
}

// Whether the import reads the key line back: its "]" stands at position 258 or earlier,
// and the line is one line.
static bool KeyLineFits(const wchar_t* rootName, const wchar_t* keyPath)
{
    if (wcspbrk(keyPath, L"\r\n")) return false;
    return 1 + wcslen(rootName) + 1 + wcslen(keyPath) <= kRegKeyCloseLimit;
}

// 0 when the import reads the value back as it is, else why it is left out.
static int LeftOutReason(const wchar_t* name, DWORD nameLen, DWORD type, DWORD dataLen)
{
    // A name with a zero inside would be written cut; "=" or a line break would end it
    // early when read; "@" would come back as the default value.
    if (nameLen > kRegValueNameLimit || wcslen(name) != nameLen || wcspbrk(name, L"=\r\n") || wcscmp(name, L"@") == 0)
        return kLeftOutName;
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_BINARY && type != REG_DWORD) return kLeftOutType;
    if (dataLen > kRegValueDataLimit || (type == REG_BINARY && dataLen > kRegBinaryLimit)) return kLeftOutData;
    return 0;
}

// Room for the longest value name and data of a key, asked of the registry.
static bool ValueRoom(HKEY key, std::vector<wchar_t>* name, std::vector<BYTE>* data)
{
    DWORD maxName = 0, maxData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    name->assign(maxName + 2, 0);
    // Two spare zero bytes keep string data terminated even when the stored data has no zero.
    data->assign(maxData + 2 * sizeof(wchar_t), 0);
    return true;
}

// Opens the file, writes the header when needed and the key's own values.
// True when no write to the file failed and every value could be read.
static bool ExportValues(const wchar_t* path, const wchar_t* rootName, const wchar_t* keyPath, HKEY key, unsigned flags,
                         RegExportReport report, void* context)
{
    TextFile file(Utf16Le);
    bool opened;
    if (flags & ExportAppend) {
        // An existing file is continued, never emptied: only a missing one is created.
        opened = file.Open(path, TextRead | TextWrite | TextNoCreate, _SH_DENYNO) ||
                 file.Open(path, TextWrite | TextNoReplace, _SH_DENYNO);
    } else {
        DeleteFileW(path);
        opened = file.Open(path, TextWrite | TextTruncate, _SH_DENYNO);
    }
    if (!opened) return false;

    if (!file.SeekToEnd()) return false;
    long long size = file.Size();
    if (size < 0) return false;
    if (size < 8) {
        file.Write(L"REGEDIT4");
        file.EndLine();
        file.EndLine();
    }

    std::vector<wchar_t> name;
    std::vector<BYTE> data;
    bool ok = ValueRoom(key, &name, &data);
    const bool keyFits = KeyLineFits(rootName, keyPath);
    wchar_t escaped[kRegValueDataLimit + 2];
    bool anyValue = false;
    int retries = 0;
    for (DWORD index = 0; ok;) {
        DWORD nameLen = static_cast<DWORD>(name.size());
        DWORD dataLen = static_cast<DWORD>(data.size() - sizeof(wchar_t));
        DWORD type = 0;
        std::fill(data.begin(), data.end(), 0);
        LSTATUS status = RegEnumValueW(key, index, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status == ERROR_MORE_DATA && retries < 4) {
            // A value grew since the room was asked for: ask again and read it once more.
            ++retries;
            ok = ValueRoom(key, &name, &data);
            continue;
        }
        if (status != ERROR_SUCCESS) {
            ok = false;
            break;
        }
        retries = 0;
        ++index;
        if (!keyFits) {
            // The whole key is left out, told once.
            if (report && !anyValue) report(context, kLeftOutKey, keyPath, L"", 0);
            anyValue = true;
            continue;
        }
        if (!anyValue) {
            file.Write(L"[");
            file.Write(rootName);
            file.Write(L"\\");
            file.Write(keyPath);
            file.Write(L"]");
            file.EndLine();
        }
        anyValue = true;
        if (int reason = LeftOutReason(name.data(), nameLen, type, dataLen)) {
            if (report) report(context, reason, keyPath, name.data(), type);
            continue;
        }
        switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            // At most 512 characters escape to at most 1,024: always fits.
            EscapeRegString(escaped, reinterpret_cast<const wchar_t*>(data.data()),
                            sizeof(escaped) / sizeof(escaped[0]));
            if (name[0]) WriteQuotedName(file, name.data());
            else file.Write(L"@=");
            file.Write(L"\"");
            file.Write(escaped);
            file.Write(L"\"");
            file.EndLine();
            break;
        case REG_BINARY:
            WriteQuotedName(file, name.data());
            file.Write(L"hex:");
            for (DWORD p = 0; p < dataLen; ++p) {
                char hex[4];
                snprintf(hex, sizeof(hex), "%02x", data[p]);
                file.Write(hex);
                if (p + 1 < dataLen) file.Write(L",");
                if (p % kBinaryBytesPerLine == kBinaryBytesPerLine - 1) {
                    file.Write(L"\\");
                    file.EndLine();
                }
            }
            file.EndLine();
            break;
        case REG_DWORD: {
            DWORD value;
            memcpy(&value, data.data(), sizeof(value));
            char text[20];
            snprintf(text, sizeof(text), "dword:%08lx", static_cast<unsigned long>(value));
            WriteQuotedName(file, name.data());
            file.Write(text);
            file.EndLine();
            break;
        }
        }
    }
    if (anyValue && keyFits) file.EndLine();

    if (file.Failed()) ok = false;
    if (!file.Close()) ok = false;
    return ok;
}

bool ExportRegKey(const wchar_t* path, HKEY root, const wchar_t* keyPath, unsigned flags, RegExportReport report,
                  void* context)
{
    const wchar_t* rootName = RootName(root);
    if (!rootName || !path || !*path || !keyPath) return false;

    RegKey key;
    LSTATUS status = RegOpenKeyExW(root, keyPath, 0, KEY_READ | RegistryView(root), key.out());
    if (status == ERROR_ACCESS_DENIED) return false;
    // Absent keys are normal (callers export lists of keys of which some may be missing).
    if (status != ERROR_SUCCESS) return true;

    if (!ExportValues(path, rootName, keyPath, key.get(), flags, report, context)) return false;
    if (!(flags & ExportRecursive)) return true;

    // Every subkey, in the registry's order: none is left out for want of room.
    std::vector<std::wstring> subkeys;
    for (DWORD index = 0;; ++index) {
        wchar_t name[kSubkeyNameChars];
        DWORD room = kSubkeyNameChars;
        status = RegEnumKeyExW(key.get(), index, name, &room, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) return false;
        subkeys.emplace_back(name, room);
    }
    key.reset();

    for (const std::wstring& subkey : subkeys) {
        wchar_t child[kRegKeyPathCap];
        bool fits = StrCopy(child, keyPath, kRegKeyPathCap);
        if (fits && keyPath[0]) fits = StrAppend(child, L"\\", kRegKeyPathCap);
        if (fits) fits = StrAppend(child, subkey.c_str(), kRegKeyPathCap);
        // A path this long could never be read back: the subkey is left out and told.
        if (!fits) {
            if (report) report(context, kLeftOutKey, subkey.c_str(), L"", 0);
            continue;
        }
        if (!ExportRegKey(path, root, child, flags | ExportAppend, report, context)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Import

static LONG g_importLastError = 0;

LONG RegImportLastError()
{
    return g_importLastError;
}

namespace {

const int kLineChars = 2048;                          // line buffer; pieces of at most 2,047 characters
const int kKeyCloseMaxPos = (int)kRegKeyCloseLimit;   // last position of the "]" of a key line
const int kValueEqualsLimit = 128;                    // the "=" of a value line stands before this position
const int kNameChars = 128;
const DWORD kBinaryMaxBytes = kRegBinaryLimit;

struct RootPrefix {
    const wchar_t* text;
    HKEY root;
};
const RootPrefix kRoots[] = {
    {L"HKEY_CLASSES_ROOT\\", HKEY_CLASSES_ROOT},
    {L"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE},
    {L"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER},
};

struct LineReader {
    TextFile* file;
    wchar_t* line;
    int* lines;
    // False when the file has ended without another line.
    bool Next()
    {
        file->ReadPiece(line, kLineChars, L'\n');
        if (file->AtEnd() && line[0] == 0) return false;
        if (lines) ++*lines;
        return true;
    }
};

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix)
{
    return _wcsnicmp(text, prefix, wcslen(prefix)) == 0;
}

int HexDigit(wchar_t ch)
{
    if (ch >= L'0' && ch <= L'9') return ch - L'0';
    if (ch >= L'a' && ch <= L'f') return ch - L'a' + 10;
    if (ch >= L'A' && ch <= L'F') return ch - L'A' + 10;
    return -1;
}

bool IsTokenSeparator(wchar_t ch)
{
    return ch == L',' || ch == L' ' || ch == L'\t';
}

// The number after "dword:". False when no digit follows or the number does
// not fit 32 bits (a cut value would be a different value).
bool ParseDword(const wchar_t* text, DWORD* value)
{
    unsigned long long v = 0;
    int digits = 0;
    for (; HexDigit(*text) >= 0; ++text, ++digits) {
        v = (v << 4) | static_cast<unsigned>(HexDigit(*text));
        if (v > 0xFFFFFFFFull) return false;
    }
    *value = static_cast<DWORD>(v);
    return digits > 0;
}

// Reads the byte tokens of a "hex:" value from text on, following continuation
// lines. With data null the tokens are only consumed (a skipped "hex(" value).
// False when a token is not a number or the value exceeds its limit.
bool ParseHexTokens(LineReader& reader, const wchar_t* text, BYTE* data, DWORD* count)
{
    const wchar_t* p = text;
    for (;;) {
        while (IsTokenSeparator(*p)) ++p;
        if (!*p) return true;
        const wchar_t* token = p;
        while (*p && !IsTokenSeparator(*p)) ++p;
        if (*token == L'\\') {
            // The value goes on in the next line; an empty line or the end ends it.
            if (!reader.Next() || reader.line[0] == 0) return true;
            p = reader.line;
            continue;
        }
        if (!data) continue;
        if (HexDigit(*token) < 0) return false;
        if (*count >= kBinaryMaxBytes) return false;
        unsigned v = 0;
        for (const wchar_t* d = token; d < p && HexDigit(*d) >= 0; ++d) v = ((v << 4) | HexDigit(*d)) & 0xFFF;
        data[(*count)++] = static_cast<BYTE>(v & 0xFF);
    }
}

enum class ValueParse { Ok, Skip, Fail };

// Parses the value text of a value line. String data goes into the line buffer
// itself (from its start), other data into bytes.
ValueParse ParseValue(LineReader& reader, const wchar_t* valueText, DWORD* type, DWORD* size, BYTE* bytes, BYTE** data)
{
    wchar_t* line = reader.line;
    if (valueText[0] == L'"') {
        // Both steps only shorten the text, so it can move to the buffer's start.
        if (!StripRegQuotes(line, valueText, kLineChars) || !UnescapeRegString(line, line, kLineChars))
            return ValueParse::Fail;
        *type = REG_SZ;
        *size = static_cast<DWORD>((wcslen(line) + 1) * sizeof(wchar_t));
        *data = reinterpret_cast<BYTE*>(line);
        return ValueParse::Ok;
    }
    if (StartsWithNoCase(valueText, L"dword:")) {
        DWORD value;
        if (!ParseDword(valueText + 6, &value)) return ValueParse::Fail;
        memcpy(bytes, &value, sizeof(value));
        *type = REG_DWORD;
        *size = sizeof(value);
        *data = bytes;
        return ValueParse::Ok;
    }
    if (StartsWithNoCase(valueText, L"hex:")) {
        DWORD count = 0;
        if (!ParseHexTokens(reader, valueText + 4, bytes, &count)) return ValueParse::Fail;
        *type = REG_BINARY;
        *size = count;
        *data = bytes;
        return ValueParse::Ok;
    }
    if (StartsWithNoCase(valueText, L"hex(")) {
        // Typed hex values (expandable and multi-strings) are not imported; their
        // continuation lines go with them, so they are not taken for value lines.
        ParseHexTokens(reader, valueText + 4, nullptr, nullptr);
        return ValueParse::Skip;
    }
    return ValueParse::Fail;
}

}   // namespace

namespace {

// Reads a REGEDIT4 file line by line. With write the keys are opened (created) and the values
// written; without it the same rules are applied and nothing in the registry is touched.
bool ReadRegFile(const wchar_t* path, RegImportFilter filter, void* context, int* lines, int* valuesWritten, bool write)
{
    g_importLastError = 0;
    if (lines) *lines = 0;
    if (valuesWritten) *valuesWritten = 0;
    if (!path) return false;

    TextFile file(Utf16Le);
    if (!file.Open(path, TextRead | TextNoCreate, _SH_DENYWR)) return false;

    wchar_t line[kLineChars];
    LineReader reader{&file, line, lines};
    if (!reader.Next() || wcscmp(line, L"REGEDIT4") != 0) return false;

    bool ok = true;
    // The key of the latest key line is created only when a value is written into it: a
    // key whose values are all skipped (by the filter or as unreadable) is never created.
    RegKey key;
    bool haveKeyLine = false;
    HKEY root = nullptr;
    wchar_t keyPath[kKeyCloseMaxPos + 1] = L"";
    wchar_t name[kNameChars];
    BYTE bytes[kRegImportDataBytes];
    static_assert(kLineChars * sizeof(wchar_t) >= kRegImportDataBytes, "string data room");

    while (!file.AtEnd()) {
        if (!reader.Next()) break;
        if (line[0] == 0) continue;

        if (line[0] == L'[') {
            key.reset();
            haveKeyLine = false;
            wchar_t* close = wcsrchr(line, L']');
            if (!close || close - line > kKeyCloseMaxPos) {
                ok = false;
                break;
            }
            *close = 0;
            const wchar_t* inner = line + 1;
            root = nullptr;
            for (const RootPrefix& prefix : kRoots) {
                if (StartsWithNoCase(inner, prefix.text)) {
                    root = prefix.root;
                    inner += wcslen(prefix.text);
                    break;
                }
            }
            if (!root) {
                ok = false;
                break;
            }
            (void)StrCopy(keyPath, inner, sizeof(keyPath) / sizeof(keyPath[0]));   // at most 257 characters: fits
            size_t len = wcslen(keyPath);
            if (len >= 2 && keyPath[len - 1] == L'\\') keyPath[len - 1] = 0;
            haveKeyLine = true;
            ok = true;
            continue;
        }

        // A value line.
        if (!haveKeyLine) {
            ok = false;
            continue;
        }
        wchar_t* equals = wcschr(line, L'=');
        if (!equals || equals - line >= kValueEqualsLimit) {
            ok = false;
            continue;
        }
        *equals = 0;
        StripRegQuotes(name, line, kNameChars);   // fewer than 128 characters: fits
        if (wcscmp(name, L"@") == 0) name[0] = 0;

        DWORD type = 0;
        DWORD size = 0;
        BYTE* data = nullptr;
        ValueParse parsed = ParseValue(reader, equals + 1, &type, &size, bytes, &data);
        if (parsed == ValueParse::Skip) continue;
        if (parsed == ValueParse::Fail) ok = false;
        // After one failed line the rest of the key's values are left out too.
        if (!ok) continue;

        if (filter) {
            int verdict = filter(context, root, keyPath, name, type, &size, data);
            if (verdict == 0) continue;
            if (verdict < 0 || size > kRegImportDataBytes) {
                ok = false;
                continue;
            }
        }
        LSTATUS status = ERROR_SUCCESS;
        if (write) {
            if (!key.valid())
                status = RegCreateKeyExW(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_ALL_ACCESS | RegistryView(root), nullptr, key.out(), nullptr);
            if (status == ERROR_SUCCESS) status = RegSetValueExW(key.get(), name, 0, type, data, size);
        }
        if (status != ERROR_SUCCESS) {
            g_importLastError = status;
            ok = false;
        } else if (valuesWritten) {
            ++*valuesWritten;
        }
    }
    return ok;
}

}   // namespace

bool ImportRegFile(const wchar_t* path, RegImportFilter filter, void* context, int* lines, int* valuesWritten)
{
    return ReadRegFile(path, filter, context, lines, valuesWritten, true);
}

bool CheckRegFile(const wchar_t* path, RegImportFilter filter, void* context, int* lines, int* values)
{
    return ReadRegFile(path, filter, context, lines, values, false);
}
