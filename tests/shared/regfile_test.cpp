// REGEDIT4 export and import through the real registry, checked against our
// own import and against Wine's regedit importing the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "shared/regfile.h"
#include "shared/registry.h"
#include "shared/text_file.h"
#include "tests/support/test_support.h"

namespace {

const wchar_t kSrc[] = L"Software\\KvRegTest\\Src";
const wchar_t kImp[] = L"Software\\KvRegTest\\Imp";

void DeleteTree(HKEY root, const std::wstring& path)
{
    RegDeleteTreeW(root, path.c_str());
}

bool SetValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type, const void* data, DWORD size)
{
    HKEY k;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return false;
    LSTATUS st = RegSetValueExW(k, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(k);
    return st == ERROR_SUCCESS;
}

bool SetString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text,
               DWORD type = REG_SZ)
{
    return SetValue(root, key, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
}

bool SetBytes(HKEY root, const std::wstring& key, const std::wstring& name, const std::string& bytes)
{
    return SetValue(root, key, name, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

bool KeyExists(HKEY root, const std::wstring& key)
{
    HKEY k;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

// A value as the registry holds it; type 0 when it does not exist.
struct Stored {
    DWORD type = 0;
    std::string data;
};

Stored Query(HKEY root, const std::wstring& key, const std::wstring& name)
{
    Stored s;
    HKEY k;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return s;
    DWORD size = 0;
    DWORD type = 0;
    if (RegQueryValueExW(k, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::string data(size, '\0');
        if (RegQueryValueExW(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) ==
            ERROR_SUCCESS) {
            data.resize(size);
            s.type = type;
            s.data = data;
        }
    }
    RegCloseKey(k);
    return s;
}

int ValueCount(HKEY root, const std::wstring& key)
{
    HKEY k;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return -1;
    DWORD count = 0;
    RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(k);
    return static_cast<int>(count);
}

std::string SzBytes(const std::wstring& text)
{
    std::wstring withZero = text + L'\0';
    return std::string(reinterpret_cast<const char*>(withZero.data()), withZero.size() * 2);
}

std::string DwordBytes(DWORD v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

std::string Sequence(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(i & 0xFF);
    return s;
}

// Text of a TextFile: mark checked by the caller, decoded with our own reader.
std::wstring Utf16Text(const std::string& bytes)
{
    std::wstring out;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        out += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return out;
}

std::wstring HexLines(const std::string& bytes)
{
    std::wstring out;
    wchar_t hex[4];
    for (size_t p = 0; p < bytes.size(); ++p) {
        swprintf(hex, 4, L"%02x", static_cast<unsigned char>(bytes[p]));
        out += hex;
        if (p + 1 < bytes.size()) out += L",";
        if (p % 25 == 24) out += L"\\\r\n";
    }
    return out + L"\r\n";
}

const std::wstring kEscapes = L"Tab\there\nLF\rCR \"quoted\" back\\slash";
const std::wstring kEscapesNoTab = L"LF\nCR\r \"quoted\" back\\slash";
const std::string kBin300 = Sequence(300);

// The source tree: one key per case, so that the text of each key is fixed.
void MakeSourceTree()
{
    const std::wstring src = kSrc;
    DeleteTree(HKEY_CURRENT_USER, src);
    ASSERT_TRUE(SetBytes(HKEY_CURRENT_USER, src + L"\\Big", L"Bin300", kBin300));
    ASSERT_TRUE(SetBytes(HKEY_CURRENT_USER, src + L"\\Bin25", L"Bin25", Sequence(25)));
    ASSERT_TRUE(SetBytes(HKEY_CURRENT_USER, src + L"\\Bin26", L"Bin26", Sequence(26)));
    DWORD beef = 0xDEADBEEF;
    ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, src + L"\\DefDword", L"", REG_DWORD, &beef, 4));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, src + L"\\DefString", L"", L"Standard"));
    DWORD count = 42;
    ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, src + L"\\Dword", L"Count", REG_DWORD, &count, 4));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, src + L"\\Escapes", L"Text", kEscapes));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, src + L"\\Escapes2", L"Text", kEscapesNoTab));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, src + L"\\Expand", L"Path", L"%SystemRoot%\\x", REG_EXPAND_SZ));
    ASSERT_TRUE(SetBytes(HKEY_CURRENT_USER, src + L"\\Huge", L"Huge", Sequence(1100)));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, src + L"\\Huge\\Next", L"N", L"next"));
    const wchar_t multi[] = L"one\0two\0";
    ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, src + L"\\Multi", L"Lines", REG_MULTI_SZ, multi, sizeof(multi)));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, src + L"\\NoValues\\Leaf", L"X", L"leaf"));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, src + L"\\Pipe|Name", L"P", L"pipe"));
}

// What the export must write for each key (relative to the source), "" for no section.
std::map<std::wstring, std::wstring> ExpectedSections()
{
    const std::wstring k = L"[HKEY_CURRENT_USER\\Software\\KvRegTest\\Src";
    return {
        {L"", L""},
        {L"\\Big", k + L"\\Big]\r\n\r\n"},   // the 300-byte value is left out: the import refuses it
        {L"\\Bin25", k + L"\\Bin25]\r\n\"Bin25\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,"
                         L"13,14,15,16,17,18\\\r\n\r\n\r\n"},
        {L"\\Bin26", k + L"\\Bin26]\r\n\"Bin26\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,"
                         L"13,14,15,16,17,18,\\\r\n19\r\n\r\n"},
        {L"\\DefDword", k + L"\\DefDword]\r\n\"\"=dword:deadbeef\r\n\r\n"},
        {L"\\DefString", k + L"\\DefString]\r\n@=\"Standard\"\r\n\r\n"},
        {L"\\Dword", k + L"\\Dword]\r\n\"Count\"=dword:0000002a\r\n\r\n"},
        {L"\\Escapes", k + L"\\Escapes]\r\n\"Text\"=\"Tab\\there\\nLF\\rCR \\\"quoted\\\" back\\\\slash\"\r\n\r\n"},
        {L"\\Escapes2", k + L"\\Escapes2]\r\n\"Text\"=\"LF\\nCR\\r \\\"quoted\\\" back\\\\slash\"\r\n\r\n"},
        {L"\\Expand", k + L"\\Expand]\r\n\"Path\"=\"%SystemRoot%\\\\x\"\r\n\r\n"},
        {L"\\Huge", k + L"\\Huge]\r\n\r\n"},   // its only value exceeds 1,024 bytes: left out
        {L"\\Huge\\Next", k + L"\\Huge\\Next]\r\n\"N\"=\"next\"\r\n\r\n"},
        {L"\\Multi", k + L"\\Multi]\r\n\r\n"},
        {L"\\NoValues", L""},
        {L"\\NoValues\\Leaf", k + L"\\NoValues\\Leaf]\r\n\"X\"=\"leaf\"\r\n\r\n"},
        {L"\\Pipe|Name", k + L"\\Pipe|Name]\r\n\"P\"=\"pipe\"\r\n\r\n"},
    };
}

// Sections in the registry's own depth-first enumeration order.
void WalkInRegistryOrder(const std::wstring& rel, std::vector<std::wstring>* order)
{
    order->push_back(rel);
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, (kSrc + rel).c_str(), 0, KEY_READ, &k));
    std::vector<std::wstring> children;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD len = 256;
        if (RegEnumKeyExW(k, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        children.push_back(name);
    }
    RegCloseKey(k);
    for (const std::wstring& c : children) WalkInRegistryOrder(rel + L"\\" + c, order);
}

// The values an importer must produce from the exported file. The 300-byte and the
// 1,100-byte value and the multi-string are not in it. Wine's regedit, like the regedit of
// Windows, knows no "\t" escape and refuses a "\" that does not follow a comma,
// which this dialect writes after a last byte that ends a 25-byte line: those
// values are compared for our import only.
void ExpectImportedTree(bool byRegedit)
{
    const std::wstring src = kSrc;
    struct Want {
        const wchar_t* key;
        const wchar_t* name;
        DWORD type;
        std::string data;
        bool oursOnly;
    };
    const Want wants[] = {
        {L"\\Escapes", L"Text", REG_SZ, SzBytes(kEscapes), true},
        {L"\\Escapes2", L"Text", REG_SZ, SzBytes(kEscapesNoTab)},
        {L"\\DefString", L"", REG_SZ, SzBytes(L"Standard")},
        {L"\\DefString", L"@", 0, ""},
        {L"\\DefDword", L"", REG_DWORD, DwordBytes(0xDEADBEEF)},
        {L"\\Dword", L"Count", REG_DWORD, DwordBytes(42)},
        {L"\\Expand", L"Path", REG_SZ, SzBytes(L"%SystemRoot%\\x")},
        {L"\\Bin25", L"Bin25", REG_BINARY, Sequence(25), true},
        {L"\\Bin26", L"Bin26", REG_BINARY, Sequence(26)},
        {L"\\Big", L"Bin300", 0, ""},
        {L"\\Huge", L"Huge", 0, ""},
        {L"\\Huge\\Next", L"N", REG_SZ, SzBytes(L"next")},
        {L"\\Multi", L"Lines", 0, ""},
        {L"\\NoValues\\Leaf", L"X", REG_SZ, SzBytes(L"leaf")},
        {L"\\Pipe|Name", L"P", REG_SZ, SzBytes(L"pipe")},
    };
    for (const Want& w : wants) {
        if (byRegedit && w.oursOnly) continue;
        SCOPED_TRACE(ToUtf8(std::wstring(w.key) + L" : " + w.name));
        Stored s = Query(HKEY_CURRENT_USER, src + w.key, w.name);
        EXPECT_EQ(w.type, s.type);
        EXPECT_EQ(w.data, s.data);
    }
    // A key line none of whose values came through: regedit creates the key, our import
    // leaves it alone (a key is created only for a value written into it).
    EXPECT_EQ(byRegedit, KeyExists(HKEY_CURRENT_USER, src + L"\\Big"));
    EXPECT_EQ(byRegedit, KeyExists(HKEY_CURRENT_USER, src + L"\\Multi"));
    if (byRegedit) EXPECT_EQ(0, ValueCount(HKEY_CURRENT_USER, src + L"\\Multi"));
    EXPECT_EQ(1, ValueCount(HKEY_CURRENT_USER, src + L"\\DefString"));
}

struct Reported {
    int reason;
    std::wstring key;
    std::wstring name;
    bool operator==(const Reported& o) const { return reason == o.reason && key == o.key && name == o.name; }
    bool operator<(const Reported& o) const { return std::tie(reason, key, name) < std::tie(o.reason, o.key, o.name); }
};
void Collect(void* context, int reason, const wchar_t* key, const wchar_t* name, DWORD)
{
    static_cast<std::vector<Reported>*>(context)->push_back({reason, key, name});
}

TEST(RegFile, RoundTripThroughOurImportAndWineRegedit)
{
    MakeSourceTree();
    TempDir dir;
    const std::wstring file = dir / L"RegistryBackup.reg";
    std::vector<Reported> leftOut;
    ASSERT_TRUE(ExportRegKey(file.c_str(), HKEY_CURRENT_USER, kSrc, ExportRecursive, Collect, &leftOut));
    std::sort(leftOut.begin(), leftOut.end());
    const std::wstring src = kSrc;
    EXPECT_EQ(leftOut, (std::vector<Reported>{{kLeftOutData, src + L"\\Big", L"Bin300"},
                                              {kLeftOutData, src + L"\\Huge", L"Huge"},
                                              {kLeftOutType, src + L"\\Multi", L"Lines"}}));

    // The exact text: header once, then each key before its subkeys in the
    // registry's enumeration order.
    std::vector<std::wstring> order;
    WalkInRegistryOrder(L"", &order);
    std::map<std::wstring, std::wstring> sections = ExpectedSections();
    ASSERT_EQ(sections.size(), order.size());
    std::wstring expected = L"REGEDIT4\r\n\r\n";
    for (const std::wstring& rel : order) {
        ASSERT_TRUE(sections.count(rel)) << ToUtf8(rel);
        expected += sections[rel];
    }
    const std::string bytes = ReadBytes(file);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(std::string("\xFF\xFE", 2), bytes.substr(0, 2));
    EXPECT_EQ(ToUtf8(expected), ToUtf8(Utf16Text(bytes)));

    // Our import takes the whole file.
    DeleteTree(HKEY_CURRENT_USER, kSrc);
    int lines = -1;
    int written = -1;
    EXPECT_TRUE(ImportRegFile(file.c_str(), nullptr, nullptr, &lines, &written));
    EXPECT_EQ(0, RegImportLastError());
    size_t lineCount = 0;
    for (wchar_t ch : expected) lineCount += ch == L'\n';
    EXPECT_EQ(static_cast<int>(lineCount), lines);
    EXPECT_EQ(11, written);
    ExpectImportedTree(false);

    // Wine's regedit on the same file gives the same values.
    DeleteTree(HKEY_CURRENT_USER, kSrc);
    wchar_t windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    ProcessResult run = RunProgram(std::wstring(windows) + L"\\regedit.exe", L"/s \"" + file + L"\"");
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    ExpectImportedTree(true);
    DeleteTree(HKEY_CURRENT_USER, L"Software\\KvRegTest");
}

// Files written by hand: what the import refuses, skips and accepts.
int TestFilter(void*, HKEY, const wchar_t*, const wchar_t* name, DWORD type, DWORD* size, BYTE* data)
{
    if (wcscmp(name, L"skip") == 0) return 0;
    if (wcscmp(name, L"veto") == 0) return -1;
    if (wcscmp(name, L"grow") == 0 && type == REG_SZ) {
        // Strings may grow in place up to the room the import promises.
        wchar_t* text = reinterpret_cast<wchar_t*>(data);
        const size_t room = kRegImportDataBytes / sizeof(wchar_t);
        std::wstring grown = std::wstring(text) + std::wstring(1500, L'+');
        if (grown.size() + 1 > room) return -1;
        wcscpy(text, grown.c_str());
        *size = static_cast<DWORD>((grown.size() + 1) * sizeof(wchar_t));
        return 1;
    }
    if (wcscmp(name, L"toolong") == 0) {
        *size = kRegImportDataBytes + 2;
        return 1;
    }
    return 1;
}

struct Expect {
    const wchar_t* key;    // below kImp
    const wchar_t* name;   // none: the key itself must not exist
    DWORD type;            // 0: must not exist
    std::string data;
};

struct ImportCase {
    const char* name;
    std::string file;   // raw bytes
    RegImportFilter filter;
    bool result;
    int written;
    int lines;   // -1: not checked
    LONG lastError;
    std::vector<Expect> expects;
};

std::string Ansi(const std::wstring& text)
{
    std::string out;
    for (wchar_t ch : text) out += static_cast<char>(ch);
    return out;
}

std::string Utf16LeFile(const std::wstring& text)
{
    std::string out("\xFF\xFE", 2);
    for (wchar_t ch : text) {
        out += static_cast<char>(ch & 0xFF);
        out += static_cast<char>(ch >> 8);
    }
    return out;
}

std::string Utf16BeFile(const std::wstring& text)
{
    std::string out("\xFE\xFF", 2);
    for (wchar_t ch : text) {
        out += static_cast<char>(ch >> 8);
        out += static_cast<char>(ch & 0xFF);
    }
    return out;
}

const std::wstring K = L"[HKEY_CURRENT_USER\\Software\\KvRegTest\\Imp";

TEST(RegFile, ImportCases)
{
    const std::wstring hex300 = HexLines(kBin300);
    const std::string ok1 = SzBytes(L"1");
    const std::wstring name125(125, L'n');
    const ImportCase cases[] = {
        {"header with a trailing blank is refused",
         Ansi(L"REGEDIT4 \r\n\r\n" + K + L"\\A]\r\n\"v\"=\"1\"\r\n"),
         nullptr,
         false,
         0,
         1,
         0,
         {{L"\\A", L"v", 0, ""}}},
        {"header of a later version is refused",
         Ansi(L"Windows Registry Editor Version 5.00\r\n\r\n" + K + L"\\A]\r\n\"v\"=\"1\"\r\n"),
         nullptr,
         false,
         0,
         1,
         0,
         {{L"\\A", L"v", 0, ""}}},
        {"header in lower case is refused",
         Ansi(L"regedit4\r\n" + K + L"\\A]\r\n\"v\"=\"1\"\r\n"),
         nullptr,
         false,
         0,
         1,
         0,
         {{L"\\A", L"v", 0, ""}}},
        {"HKEY_USERS ends the import; sections before it stay",
         Ansi(L"REGEDIT4\r\n\r\n" + K +
              L"\\A]\r\n\"v\"=\"1\"\r\n\r\n[HKEY_USERS\\.DEFAULT\\Software\\KvRegTest]\r\n"
              L"\"u\"=\"1\"\r\n" +
              K + L"\\B]\r\n\"v\"=\"1\"\r\n"),
         nullptr,
         false,
         1,
         6,
         0,
         {{L"\\A", L"v", REG_SZ, ok1}, {L"\\B", L"v", 0, ""}}},
        {"hex( lines are skipped with their continuation lines, without failure",
         Ansi(L"REGEDIT4\r\n\r\n" + K +
              L"\\H]\r\n\"e\"=hex(2):25,00,41,00,25,00,00,00\r\n"
              L"\"m\"=hex(7):61,00,00,00,\\\r\n  62,00,00,00,\\\r\n  00,00\r\n\"s\"=\"ok\"\r\n"),
         nullptr,
         true,
         1,
         8,
         0,
         {{L"\\H", L"e", 0, ""}, {L"\\H", L"m", 0, ""}, {L"\\H", L"s", REG_SZ, SzBytes(L"ok")}}},
        {"a value before the first key line is not written; later sections are",
         Ansi(L"REGEDIT4\r\n\"lost\"=\"x\"\r\n" + K + L"\\B]\r\n\"v\"=\"1\"\r\n"),
         nullptr,
         true,
         1,
         -1,
         0,
         {{L"\\B", L"v", REG_SZ, ok1}, {L"\\B", L"lost", 0, ""}}},
        {"300-byte binary in the last section: not written, the rest of its section skipped, false",
         Utf16LeFile(L"REGEDIT4\r\n\r\n" + K + L"\\Big]\r\n\"big\"=hex:" + hex300 + L"\"after\"=\"x\"\r\n"),
         nullptr,
         false,
         0,
         -1,
         0,
         {{L"\\Big", L"big", 0, ""}, {L"\\Big", L"after", 0, ""}}},
        {"300-byte binary followed by a good section: true",
         Utf16LeFile(L"REGEDIT4\r\n\r\n" + K + L"\\Big]\r\n\"big\"=hex:" + hex300 + L"\r\n" + K +
                     L"\\Next]\r\n\"v\"=\"1\"\r\n"),
         nullptr,
         true,
         1,
         -1,
         0,
         {{L"\\Big", L"big", 0, ""}, {L"\\Next", L"v", REG_SZ, ok1}}},
        {"256 bytes split over lines by another writer are accepted",
         Ansi(L"REGEDIT4\r\n" + K + L"\\B]\r\n\"b\"=hex:" +
              [] {
                  std::wstring s;
                  for (int i = 0; i < 256; ++i) {
                      wchar_t h[8];
                      swprintf(h, 8, L"%02x,", i);
                      s += h;
                      if (i % 16 == 15 && i != 255) s += L"\\\r\n  ";
                  }
                  s.pop_back();
                  return s;
              }() +
              L"\r\n"),
         nullptr,
         true,
         1,
         -1,
         0,
         {{L"\\B", L"b", REG_BINARY, Sequence(256)}}},
        {"key line with a trailing backslash, root in other case, UTF-16 BE file",
         Utf16BeFile(L"REGEDIT4\r\n[hkey_current_user\\Software\\KvRegTest\\Imp\\T\\]\r\n\"v\"=dword:7fFFffFF\r\n"),
         nullptr,
         true,
         1,
         3,
         0,
         {{L"\\T", L"v", REG_DWORD, DwordBytes(0x7FFFFFFF)}}},
        {"key line whose \"]\" stands beyond position 258 ends the import",
         Ansi(L"REGEDIT4\r\n" + K + L"\\" + std::wstring(240, L'k') + L"]\r\n\"v\"=\"1\"\r\n" + K +
              L"\\B]\r\n\"v\"=\"1\"\r\n"),
         nullptr,
         false,
         0,
         2,
         0,
         {{L"\\B", L"v", 0, ""}}},
        {"value line whose \"=\" stands at position 128 fails",
         Ansi(L"REGEDIT4\r\n" + K + L"\\B]\r\n\"" + std::wstring(126, L'n') + L"\"=\"1\"\r\n"),
         nullptr,
         false,
         0,
         -1,
         0,
         {}},
        {"value name of 125 characters is written",
         Ansi(L"REGEDIT4\r\n" + K + L"\\B]\r\n\"" + std::wstring(125, L'n') + L"\"=\"1\"\r\n"),
         nullptr,
         true,
         1,
         -1,
         0,
         {{L"\\B", name125.c_str(), REG_SZ, ok1}}},
        {"one bad line skips the rest of its section; the next key line starts afresh",
         Ansi(L"REGEDIT4\r\n" + K + L"\\A]\r\n\"v\"=bogus\r\n\"w\"=\"1\"\r\n" + K + L"\\B]\r\n\"v\"=\"1\"\r\n"),
         nullptr,
         true,
         1,
         -1,
         0,
         {{L"\\A", L"w", 0, ""}, {L"\\B", L"v", REG_SZ, ok1}}},
        {"dword without digits or beyond 32 bits fails",
         Ansi(L"REGEDIT4\r\n" + K + L"\\A]\r\n\"d\"=dword:\r\n" + K + L"\\B]\r\n\"d\"=DWORD:100000000\r\n"),
         nullptr,
         false,
         0,
         -1,
         0,
         {{L"\\A", L"d", 0, ""}, {L"\\B", L"d", 0, ""}}},
        {"unescaping, quoted default name, empty string, blanks after the closing quote",
         Ansi(L"REGEDIT4\r\n" + K + L"\\S]\r\n\"@\"=\"a\\\\b\\\"c\\qd\"  \r\n\"e\"=\"\"\r\n"),
         nullptr,
         true,
         2,
         -1,
         0,
         {{L"\\S", L"", REG_SZ, SzBytes(L"a\\b\"c\\qd")}, {L"\\S", L"e", REG_SZ, SzBytes(L"")}}},
        {"8-bit file: each byte is the character of the same code",
         std::string("REGEDIT4\r\n") + Ansi(K) + "\\S]\r\n\"v\"=\"\xE4\x80\"\r\n",
         nullptr,
         true,
         1,
         -1,
         0,
         {{L"\\S", L"v", REG_SZ, SzBytes(L"\u00e4\u0080")}}},
        {"filter: 0 skips without failure, data may grow in place",
         Ansi(L"REGEDIT4\r\n" + K + L"\\F]\r\n\"skip\"=\"1\"\r\n\"grow\"=\"ab\"\r\n\"keep\"=hex:01\r\n"),
         TestFilter,
         true,
         2,
         -1,
         0,
         {{L"\\F", L"skip", 0, ""},
          {L"\\F", L"grow", REG_SZ, SzBytes(L"ab" + std::wstring(1500, L'+'))},
          {L"\\F", L"keep", REG_BINARY, std::string("\x01", 1)}}},
        {"filter: a negative result skips the value as a failure",
         Ansi(L"REGEDIT4\r\n" + K + L"\\F]\r\n\"veto\"=\"1\"\r\n\"keep\"=\"1\"\r\n"),
         TestFilter,
         false,
         0,
         -1,
         0,
         {{L"\\F", L"veto", 0, ""}, {L"\\F", L"keep", 0, ""}}},
        {"filter: a size beyond the data room is refused",
         Ansi(L"REGEDIT4\r\n" + K + L"\\F]\r\n\"toolong\"=\"1\"\r\n"),
         TestFilter,
         false,
         0,
         -1,
         0,
         {{L"\\F", L"toolong", 0, ""}}},
        {"a key that cannot be created: its error code is kept, a later key line starts afresh",
         Ansi(L"REGEDIT4\r\n" + K + L"\\Vol\\Sub]\r\n\"v\"=\"1\"\r\n" + K + L"\\B]\r\n\"v\"=\"1\"\r\n"),
         nullptr,
         true,
         1,
         -1,
         ERROR_CHILD_MUST_BE_VOLATILE,
         {{L"\\Vol\\Sub", L"v", 0, ""}, {L"\\B", L"v", REG_SZ, ok1}}},
        {"keys whose values are all skipped, vetoed by the filter or unreadable, are not created",
         Ansi(L"REGEDIT4\r\n" + K + L"\\S1]\r\n\"skip\"=\"1\"\r\n" + K + L"\\S2]\r\n\"v\"=bogus\r\n\"w\"=\"1\"\r\n" +
              K + L"\\S3]\r\n\"e\"=hex(2):25,00\r\n" + K + L"\\S4]\r\n\r\n" + K +
              L"\\B]\r\n\"skip\"=\"1\"\r\n\"v\"=\"1\"\r\n"),
         TestFilter,
         true,
         1,
         -1,
         0,
         {{L"\\S1", nullptr, 0, ""},
          {L"\\S2", nullptr, 0, ""},
          {L"\\S3", nullptr, 0, ""},
          {L"\\S4", nullptr, 0, ""},
          {L"\\B", L"v", REG_SZ, ok1}}},
        {"empty file is refused", "", nullptr, false, 0, 0, 0, {}},
    };

    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteTree(HKEY_CURRENT_USER, kImp);
        // A volatile key refuses non-volatile subkeys: a documented way to make a creation fail.
        ASSERT_TRUE(SetString(HKEY_CURRENT_USER, kImp, L"", L""));
        HKEY vol;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(kImp) + L"\\Vol").c_str(), 0, nullptr,
                                                 REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &vol, nullptr));
        RegCloseKey(vol);
        TempDir dir;
        const std::wstring path = dir / L"in.reg";
        ASSERT_TRUE(WriteBytes(path, c.file));
        int lines = -1;
        int written = -1;
        EXPECT_EQ(c.result, ImportRegFile(path.c_str(), c.filter, nullptr, &lines, &written));
        EXPECT_EQ(c.written, written);
        if (c.lines >= 0) {
            EXPECT_EQ(c.lines, lines);
        }
        EXPECT_EQ(c.lastError, RegImportLastError());
        for (const Expect& e : c.expects) {
            if (!e.name) {
                EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, std::wstring(kImp) + e.key)) << ToUtf8(e.key);
                continue;
            }
            SCOPED_TRACE(ToUtf8(std::wstring(e.key) + L" : " + e.name));
            Stored s = Query(HKEY_CURRENT_USER, std::wstring(kImp) + e.key, e.name);
            EXPECT_EQ(e.type, s.type);
            EXPECT_EQ(e.data, s.data);
        }
    }
    TempDir dir;
    int lines = 5, written = 5;
    EXPECT_FALSE(ImportRegFile((dir / L"missing.reg").c_str(), nullptr, nullptr, &lines, &written));
    EXPECT_EQ(0, lines);
    EXPECT_EQ(0, written);
    DeleteTree(HKEY_CURRENT_USER, L"Software\\KvRegTest");
}

// Building one file from several exports, as the registry backup does.
TEST(RegFile, ExportFileHandling)
{
    const std::wstring a = L"Software\\KvRegTest\\ExA";
    const std::wstring b = L"Software\\KvRegTest\\ExB";
    DeleteTree(HKEY_CURRENT_USER, L"Software\\KvRegTest");
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, a, L"v", L"a"));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, b, L"v", L"b"));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, b + L"\\Sub", L"w", L"c"));
    const std::wstring secA = L"[HKEY_CURRENT_USER\\" + a + L"]\r\n\"v\"=\"a\"\r\n\r\n";
    const std::wstring secB = L"[HKEY_CURRENT_USER\\" + b + L"]\r\n\"v\"=\"b\"\r\n\r\n";
    TempDir dir;
    const std::wstring file = dir / L"out.reg";

    // Missing key: success, no file. Unknown root: failure.
    EXPECT_TRUE(ExportRegKey(file.c_str(), HKEY_CURRENT_USER, L"Software\\KvRegTest\\Missing", ExportAppend));
    EXPECT_FALSE(FileExists(file));
    EXPECT_FALSE(ExportRegKey(file.c_str(), HKEY_USERS, L".DEFAULT", ExportAppend));
    EXPECT_FALSE(FileExists(file));

    // Append to a new file writes the header; a second append does not.
    ASSERT_TRUE(ExportRegKey(file.c_str(), HKEY_CURRENT_USER, a.c_str(), ExportAppend));
    ASSERT_TRUE(ExportRegKey(file.c_str(), HKEY_CURRENT_USER, b.c_str(), ExportAppend));
    EXPECT_EQ(std::string("\xFF\xFE", 2), ReadBytes(file).substr(0, 2));
    EXPECT_EQ(ToUtf8(L"REGEDIT4\r\n\r\n" + secA + secB), ToUtf8(Utf16Text(ReadBytes(file))));

    // Without append the file starts new; without recursion subkeys stay out.
    ASSERT_TRUE(ExportRegKey(file.c_str(), HKEY_CURRENT_USER, b.c_str(), 0));
    EXPECT_EQ(ToUtf8(L"REGEDIT4\r\n\r\n" + secB), ToUtf8(Utf16Text(ReadBytes(file))));

    // A key without values still starts the file with its header.
    ASSERT_TRUE(ExportRegKey(file.c_str(), HKEY_CURRENT_USER, L"Software\\KvRegTest", 0));
    EXPECT_EQ(ToUtf8(L"REGEDIT4\r\n\r\n"), ToUtf8(Utf16Text(ReadBytes(file))));

    // An existing 8-bit file is continued in 8 bits, and reads back.
    ASSERT_TRUE(WriteBytes(file, "REGEDIT4\r\n\r\n"));
    ASSERT_TRUE(ExportRegKey(file.c_str(), HKEY_CURRENT_USER, a.c_str(), ExportAppend | ExportRecursive));
    EXPECT_EQ("REGEDIT4\r\n\r\n" + Ansi(secA), ReadBytes(file));
    DeleteTree(HKEY_CURRENT_USER, a);
    int written = 0;
    EXPECT_TRUE(ImportRegFile(file.c_str(), nullptr, nullptr, nullptr, &written));
    EXPECT_EQ(1, written);
    EXPECT_EQ(SzBytes(L"a"), Query(HKEY_CURRENT_USER, a, L"v").data);

    // A file that another process holds without sharing cannot be written.
    {
        TextFile holder(Utf16Le);
        ASSERT_TRUE(holder.Open(file.c_str(), TextRead | TextWrite | TextNoCreate, _SH_DENYRW));
        EXPECT_FALSE(ExportRegKey(file.c_str(), HKEY_CURRENT_USER, a.c_str(), ExportAppend));
    }
    EXPECT_EQ("REGEDIT4\r\n\r\n" + Ansi(secA), ReadBytes(file));
    DeleteTree(HKEY_CURRENT_USER, L"Software\\KvRegTest");
}

// The escape helpers as a table; also their refusal to cut.
TEST(RegFile, EscapeUnescapeStrip)
{
    struct Row {
        const wchar_t* src;
        const wchar_t* escaped;
    };
    const Row rows[] = {
        {L"", L""},
        {L"plain \u00e4", L"plain \u00e4"},
        {L"\t\n\r\"\\", L"\\t\\n\\r\\\"\\\\"},
        {L"C:\\Programme\\", L"C:\\\\Programme\\\\"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(ToUtf8(r.escaped));
        wchar_t out[64];
        ASSERT_EQ(out, EscapeRegString(out, r.src, 64));
        EXPECT_STREQ(r.escaped, out);
        ASSERT_EQ(out, UnescapeRegString(out, out, 64));   // in place
        EXPECT_STREQ(r.src, out);
    }

    struct Pair {
        const wchar_t* src;
        const wchar_t* out;
    };
    const Pair unescapes[] = {
        {L"\"ab\"cd", L"ab"},                             // quoted: stops at the first unescaped quote
        {L"ab\"cd", L"ab\"cd"},                           // unquoted: a quote is a character
        {L"\"a\\\"b\"", L"a\"b"}, {L"a\\qb", L"a\\qb"},   // unknown escape: backslash kept
        {L"a\\\\\\n", L"a\\\n"},  {L"end\\", L"end\\"},
    };
    for (const Pair& p : unescapes) {
        wchar_t out[64];
        ASSERT_EQ(out, UnescapeRegString(out, p.src, 64));
        EXPECT_STREQ(p.out, out) << ToUtf8(p.src);
    }
    const Pair strips[] = {
        {L"name", L"name"},   {L"\"name\"", L"name"}, {L"\"name\"  \t", L"name"},   {L"\"name", L"name"},
        {L"\"a\"\"", L"a\""}, {L"\"", L""},           {L" \"name\"", L" \"name\""},
    };
    for (const Pair& p : strips) {
        wchar_t out[64];
        wcscpy(out, p.src);
        ASSERT_EQ(out, StripRegQuotes(out, out, 64));   // in place
        EXPECT_STREQ(p.out, out) << ToUtf8(p.src);
    }

    // Results that do not fit are refused, never cut.
    wchar_t small[5] = L"xxxx";
    EXPECT_EQ(nullptr, EscapeRegString(small, L"a\\b", 4));
    EXPECT_STREQ(L"", small);
    EXPECT_EQ(small, EscapeRegString(small, L"a\\b", 5));
    EXPECT_STREQ(L"a\\\\b", small);
    EXPECT_EQ(nullptr, UnescapeRegString(small, L"abcdef", 5));
    EXPECT_EQ(nullptr, StripRegQuotes(small, L"\"abcde\"", 5));
    EXPECT_STREQ(L"", small);
}

// A machine key is exported from the 32-bit view, where the product's programs keep it.
TEST(RegFile, MachineKeysAreExportedFromThe32BitView)
{
    TempDir dir;
    const std::wstring file = dir / L"RegistryBackup.reg";
    const std::wstring key = L"Software\\KvRegTest\\Maschine";
    ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, key, L"Nur32", L"C:\\K32"));   // the 32-bit view
    ASSERT_TRUE(ExportRegKey(file.c_str(), HKEY_LOCAL_MACHINE, key.c_str(), 0));
    std::string bytes = ReadBytes(file);
    std::wstring text = bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF
                            ? std::wstring((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2)
                            : FromUtf8(bytes);
    EXPECT_NE(text.find(L"[HKEY_LOCAL_MACHINE\\" + key + L"]"), std::wstring::npos) << ToUtf8(text);
    EXPECT_NE(text.find(L"\"Nur32\"=\"C:\\\\K32\""), std::wstring::npos) << ToUtf8(text);
    RegDeleteTreeIn(HKEY_LOCAL_MACHINE, L"Software\\KvRegTest");
}

// The contract of writer and reader as one table: every value and key at its limit is
// written and read back unchanged, every one past it is left out and told, and the values
// after a left-out one in the same key still come through.
TEST(RegFile, WhatIsExportedIsImportedAndWhatIsLeftOutIsTold)
{
    const std::wstring base = L"Software\\KvRegTest\\Limits";
    const std::wstring keyAt = base + L"\\" + std::wstring(239 - 26, L'k');     // "]" at position 258
    const std::wstring keyPast = base + L"\\" + std::wstring(240 - 26, L'k');   // "]" at position 259
    ASSERT_EQ(1 + 17 + 1 + keyAt.size(), 258u);
    DeleteTree(HKEY_CURRENT_USER, L"Software\\KvRegTest");
    const std::wstring v = base + L"\\Values";
    const wchar_t multi[] = L"a\0b\0";
    const unsigned long long qword = 7;
    struct Case {
        const wchar_t* what;
        std::wstring key;
        std::wstring name;
        DWORD type;
        std::string data;
        int leftOut;   // 0: comes back unchanged
    };
    const Case cases[] = {
        {L"name of 125 characters", v, std::wstring(125, L'n'), REG_SZ, SzBytes(L"x"), 0},
        {L"name of 126 characters", v, std::wstring(126, L'n'), REG_SZ, SzBytes(L"x"), kLeftOutName},
        {L"name with =", v, L"a=b", REG_DWORD, DwordBytes(1), kLeftOutName},
        {L"name with a line feed", v, L"a\nb", REG_SZ, SzBytes(L"x"), kLeftOutName},
        {L"name @ of a string", v, L"@", REG_SZ, SzBytes(L"not the default"), kLeftOutName},
        {L"string of 1,024 bytes", v, L"s1024", REG_SZ, SzBytes(std::wstring(511, L'\\')), 0},
        {L"string of 1,026 bytes", v, L"s1026", REG_SZ, SzBytes(std::wstring(512, L's')), kLeftOutData},
        {L"binary of 256 bytes", v, L"b256", REG_BINARY, Sequence(256), 0},
        {L"binary of 257 bytes", v, L"b257", REG_BINARY, Sequence(257), kLeftOutData},
        {L"binary of 1,100 bytes", v, L"b1100", REG_BINARY, Sequence(1100), kLeftOutData},
        {L"multi-string", v, L"multi", REG_MULTI_SZ, std::string((const char*)multi, sizeof(multi)), kLeftOutType},
        {L"QWORD", v, L"qword", REG_QWORD, std::string((const char*)&qword, 8), kLeftOutType},
        {L"value after all of them", v, L"zLast", REG_SZ, SzBytes(L"danach"), 0},
        {L"key line at its limit", keyAt, L"at", REG_SZ, SzBytes(L"passt"), 0},
        {L"key line past its limit", keyPast, L"past", REG_SZ, SzBytes(L"zu lang"), kLeftOutKey},
        {L"a key below it", keyPast + L"\\Unter", L"below", REG_DWORD, DwordBytes(2), kLeftOutKey},
        {L"a key after it", base + L"\\Zuletzt", L"z", REG_DWORD, DwordBytes(3), 0},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, c.key, c.name, c.type, c.data.data(), (DWORD)c.data.size()))
            << ToUtf8(c.what);

    TempDir dir;
    const std::wstring file = dir / L"RegistryBackup.reg";
    std::vector<Reported> told;
    ASSERT_TRUE(ExportRegKey(file.c_str(), HKEY_CURRENT_USER, base.c_str(), ExportRecursive, Collect, &told));
    std::vector<Reported> expectedTold;
    for (const Case& c : cases)
        if (c.leftOut) expectedTold.push_back({c.leftOut, c.key, c.leftOut == kLeftOutKey ? L"" : c.name});
    std::sort(told.begin(), told.end());
    std::sort(expectedTold.begin(), expectedTold.end());
    EXPECT_EQ(told, expectedTold);

    // Our import reads the whole file without one failure.
    DeleteTree(HKEY_CURRENT_USER, base);
    int written = 0;
    EXPECT_TRUE(ImportRegFile(file.c_str(), nullptr, nullptr, nullptr, &written));
    EXPECT_EQ(0, RegImportLastError());
    int comeBack = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.what));
        Stored s = Query(HKEY_CURRENT_USER, c.key, c.name);
        if (c.leftOut) {
            EXPECT_EQ(0u, s.type);
        } else {
            ++comeBack;
            EXPECT_EQ(c.type, s.type);
            EXPECT_EQ(c.data, s.data);
        }
    }
    EXPECT_EQ(comeBack, written);
    // The default value was not touched by the value named "@".
    EXPECT_EQ(0u, Query(HKEY_CURRENT_USER, v, L"").type);
    DeleteTree(HKEY_CURRENT_USER, L"Software\\KvRegTest");
}

}   // namespace
