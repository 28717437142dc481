// Checking a package without restoring it (/verify): in process against packages with one
// fault each, and as kvunpack.exe with its exit values, its message, the named log, and the
// drive compared file for file before and after.
#include "tests/unpacker/unpack_test_util.h"
#include "tests/support/test_support.h"

#include "base/raii.h"
#include "unpacker/options.h"
#include "unpacker/unpack_job.h"
#include "unpacker/package_open.h"
#include "unpacker/progress.h"
#include "unpacker/quiet.h"
#include "unpacker/verify.h"

#include <gtest/gtest.h>
#include <functional>
#include <map>

namespace {

// A shell link file as far as the check reads it: its header and some bytes after it.
std::string LinkBytes()
{
    std::string b("\x4C\0\0\0\x01\x14\x02\0\0\0\0\0\xC0\0\0\0\0\0\0\x46", 20);
    return b + std::string(56, '\0');
}

// Data that deflate cannot shrink, so that a byte changed in the archive is a byte of the data.
std::string NoiseBytes(size_t n)
{
    std::string s(n, '\0');
    uint32_t x = 2463534242u;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = (char)(x & 0xFF);
    }
    return s;
}

const char kRegistry[] =
    "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\HV-Tarnik\\Kalvor-Lab\\KvVerifyProbe]\r\n\"Pfad\"=\"C:\\\\Kalvor\"\r\n"
    "\"Zahl\"=dword:0000002a\r\n\r\n";

std::vector<TestMember> GoodMembers()
{
    const std::string ini = "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=3\r\nfRegRestore=1\r\n"
                            "ProjectDir=C:\\Kalvor\\Projekte\\Linie 3\r\n[Links]\r\nLink1=$DESKTOP\\Linie 3.lnk\r\n";
    return {{"Anlage1\\Anlage.prj", "$PROJECT", "[Projekt]\r\n"},
            {"Anlage1\\Bilder\\Hauptlinie.pic", "$PROJECT", NoiseBytes(6000)},
            {"$DESKTOP\\Linie 3.lnk", "$ROOT", LinkBytes()},
            {"RegistryBackup.reg", "$ROOT", kRegistry},
            {"Unpack.ini", "$ROOT", DescriptionText(ini, "Type=1\r\nfRegSave=1\r\n", "InstallDir=C:\\Kalvor\r\n")}};
}

// Changes one byte inside the stored data of the member of that name.
void FlipDataByte(std::string* zip, const std::string& name)
{
    const size_t at = zip->find(name);
    ASSERT_NE(at, std::string::npos);
    ASSERT_GE(at, 30u);
    const size_t header = at - 30;
    ASSERT_EQ(zip->compare(header, 4, "PK\x03\x04"), 0);
    const size_t nameLength = (uint8_t)(*zip)[header + 26] | (uint8_t)(*zip)[header + 27] << 8;
    const size_t extraLength = (uint8_t)(*zip)[header + 28] | (uint8_t)(*zip)[header + 29] << 8;
    (*zip)[header + 30 + nameLength + extraLength + 100] ^= 0x20;
}

bool HasLine(const std::wstring& fragment, bool error)
{
    for (size_t i = 0; i < g_job.progressLog.Count(); ++i)
        if (g_job.progressLog.At(i).text.find(fragment) != std::wstring::npos && g_job.progressLog.At(i).error == error)
            return true;
    return false;
}

std::wstring AllLines()
{
    std::wstring all;
    for (size_t i = 0; i < g_job.progressLog.Count(); ++i) all += g_job.progressLog.At(i).text + L"\n";
    return all;
}

bool ProbeKeyExists()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\Kalvor-Lab\\KvVerifyProbe", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

TEST(VerifyPackage, FindsEachFaultAndNamesIt)
{
    using Members = std::vector<TestMember>;
    const struct {
        const char* what;
        std::function<void(Members*)> change;
        std::function<void(std::string*)> damage;
        int code;
        const wchar_t* line;   // the line that tells the fault (an error line), or null
    } cases[] = {
        {"good", nullptr, nullptr, kQuietRestored, nullptr},
        {"flipped byte", nullptr, [](std::string* z) { FlipDataByte(z, "Anlage1\\Bilder\\Hauptlinie.pic"); },
         kQuietUnusable, L"Prüfsummenfehler oder unvollständige Daten in Datei \"Anlage1\\Bilder\\Hauptlinie.pic\""},
        {"truncated", nullptr, [](std::string* z) { z->resize(z->size() / 2); }, kQuietUnusable,
         L"ist kein lesbares ZIP-Archiv"},
        {"unsafe name",
         [](Members* m) {
             m->insert(m->begin(), {"Anlage1\\..\\..\\boese.txt", "$PROJECT", "x"});
         },
         nullptr, kQuietUnusable, L"Der Dateiname \"Anlage1\\..\\..\\boese.txt\" führt aus den Zielverzeichnissen"},
        {"device name",
         [](Members* m) {
             m->insert(m->begin(), {"Anlage1\\nul.txt", "$PROJECT", "x"});
         },
         nullptr, kQuietUnusable, L"\"Anlage1\\nul.txt\""},
        {"shortcut without header", [](Members* m) { (*m)[2].data = "kein Link, nur Text" + std::string(80, ' '); },
         nullptr, kQuietUnusable, L"Die Verknüpfung \"$DESKTOP\\Linie 3.lnk\""},
        {"named shortcut missing", [](Members* m) { m->erase(m->begin() + 2); }, nullptr, kQuietUnusable,
         L"Die Verknüpfung \"$DESKTOP\\Linie 3.lnk\" fehlt"},
        {"registry file broken",
         [](Members* m) {
             (*m)[3].data = "REGEDIT4\r\n\r\n[HKEY_IRGENDWO\\Software\\KvVerifyProbe]\r\n\"a\"=\"b\"\r\n";
         },
         nullptr, kQuietUnusable, L"Die Windows-Registrierungsdaten \"RegistryBackup.reg\" können so nicht importiert"},
        {"registry value line broken",
         [](Members* m) { (*m)[3].data += "[HKEY_CURRENT_USER\\X]\r\n\"a\"=dword:zz\r\n"; }, nullptr, kQuietUnusable,
         L"Die Windows-Registrierungsdaten \"RegistryBackup.reg\" können so nicht importiert"},
        {"registry key outside the product's keys",
         [](Members* m) {
             (*m)[3].data += "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
                             "\"Boese\"=\"cmd.exe /c echo\"\r\n";
         },
         nullptr, kQuietUnusable, L"Die Windows-Registrierungsdaten \"RegistryBackup.reg\" können so nicht importiert"},
        {"description without origin computer",
         [](Members* m) {
             m->back().data = "[Backup]\r\nName=Probe\r\nSysUID={5C6D7E8F-9A0B-4C1D-8E2F-3A4B5C6D7E8F}\r\n";
         },
         nullptr, kQuietUnusable, L"Die Paketbeschreibung \"Unpack.ini\" fehlt oder ist unvollständig"},
        {"no description", [](Members* m) { m->pop_back(); }, nullptr, kQuietUnusable,
         L"Die Paketbeschreibung \"Unpack.ini\" fehlt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetUnpacker();
        SilenceMessages(true);
        TempDir work, priv;
        Members members = GoodMembers();
        if (c.change) c.change(&members);
        ASSERT_TRUE(WriteTestZip(work / L"Linie 3.zip", members));
        if (c.damage) {
            std::string bytes = ReadBytes(work / L"Linie 3.zip");
            c.damage(&bytes);
            ASSERT_TRUE(WriteBytes(work / L"Linie 3.zip", bytes));
        }
        VerifyReport report;
        EXPECT_EQ(VerifyPackage(g_job, (work / L"Linie 3.zip").c_str(), priv.path().c_str(), &report), c.code)
            << ToUtf8(AllLines());
        ClosePackage(g_job);
        if (c.line) {
            EXPECT_TRUE(HasLine(c.line, true)) << ToUtf8(AllLines());
        } else {
            EXPECT_EQ(report.members, 5);
            EXPECT_EQ(report.registryValues, 2);
            EXPECT_TRUE(HasLine(L"2 Windows-Registrierungswerte lesbar.", false)) << ToUtf8(AllLines());
            for (size_t i = 0; i < g_job.progressLog.Count(); ++i)
                EXPECT_FALSE(g_job.progressLog.At(i).error) << ToUtf8(g_job.progressLog.At(i).text);
        }
        EXPECT_TRUE(HasLine(L"Prüfung (/Verify) beendet: Rückgabewert " + std::to_wstring(c.code), c.code != 0))
            << ToUtf8(AllLines());
        // The registry data were read, never imported.
        EXPECT_FALSE(ProbeKeyExists());
    }
}

TEST(VerifyPackage, ShellLinkHeader)
{
    const std::string link = LinkBytes();
    const unsigned char* b = reinterpret_cast<const unsigned char*>(link.data());
    EXPECT_TRUE(IsShellLinkHeader(b, link.size()));
    EXPECT_FALSE(IsShellLinkHeader(b, 19));   // cut short
    for (size_t at : {0u, 4u, 19u}) {         // the size, the CLSID's first and last byte
        std::string changed = link;
        changed[at] ^= 1;
        EXPECT_FALSE(IsShellLinkHeader(reinterpret_cast<const unsigned char*>(changed.data()), changed.size())) << at;
    }
}

// /verify is seen wherever it stands; the quotes of /log:"..." are the log's, not the archive's.
TEST(VerifyCommandLine, VerifyAndLogOptions)
{
    const struct {
        const wchar_t* line;
        bool ok, verify, quiet;
        const wchar_t* archive;
        const wchar_t* log;
    } cases[] = {
        {L"/verify \"D:\\Pakete\\Linie 3.zip\"", true, true, false, L"D:\\Pakete\\Linie 3.zip", L""},
        {L"\"D:\\Pakete\\Linie 3.zip\" /VERIFY", true, true, false, L"D:\\Pakete\\Linie 3.zip", L""},
        {L"/verify /q /log:\"C:\\Log Share\\Linie 3.log\" \"D:\\P 3.zip\"", true, true, true, L"D:\\P 3.zip",
         L"C:\\Log Share\\Linie 3.log"},
        {L"\"D:\\P 3.zip\" /quiet -LOG:C:\\logs\\a.log", true, false, true, L"D:\\P 3.zip", L"C:\\logs\\a.log"},
        // inside the quotes: a path (made whole, so its "/" becomes "\")
        {L"/q \"D:\\P /log:x\\3.zip\"", true, false, true, L"D:\\P \\log:x\\3.zip", L""},
        {L"/ver a.zip", false, false, false, L"", L""},                           // whole words only
        {L"/verify /s a.zip", false, true, false, L"a.zip", L""},                 // a check opens no wizard
        {L"/log:C:\\a.log a.zip", false, false, false, L"a.zip", L"C:\\a.log"},   // nobody would read it
        {L"/q /log: a.zip", false, false, true, L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.line));
        ResetUnpacker();
        MessageRecorder boxes;
        UnpackerOptions options{};
        EXPECT_EQ(ParseCommandLine(c.line, &options), c.ok);
        EXPECT_EQ(options.verify, c.verify);
        EXPECT_EQ(options.quiet, c.quiet);
        if (c.ok) {
            EXPECT_STREQ(options.archivePath, c.archive);
        }
        EXPECT_STREQ(options.logFile, c.log);
        // Refused without /quiet: with the option as written.
        EXPECT_EQ(boxes.shown.size(), !c.ok && !c.quiet ? 1u : 0u);
    }
}

// ---- kvunpack.exe /verify ----------------------------------------------------------------------

struct FileState {
    uint64_t size;
    uint64_t written;
    bool operator==(const FileState& o) const { return size == o.size && written == o.written; }
};
using Tree = std::map<std::wstring, FileState>;

void Snapshot(const std::wstring& dir, Tree* tree)
{
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (!wcscmp(d.cFileName, L".") || !wcscmp(d.cFileName, L"..")) continue;
        const std::wstring path = dir + L"\\" + d.cFileName;
        const bool folder = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        (*tree)[path] = {folder ? 0 : ((uint64_t)d.nFileSizeHigh << 32 | d.nFileSizeLow),
                         folder ? 0
                                : ((uint64_t)d.ftLastWriteTime.dwHighDateTime << 32 | d.ftLastWriteTime.dwLowDateTime)};
        // Links into the host (the drive letters Wine maps) are not the prefix's drive.
        if (folder && !(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) Snapshot(path, tree);
    } while (FindNextFileW(h, &d));
    FindClose(h);
}

std::vector<std::wstring> Differences(const Tree& before, const Tree& after)
{
    std::vector<std::wstring> out;
    for (const auto& b : before) {
        auto a = after.find(b.first);
        if (a == after.end()) out.push_back(L"- " + b.first);
        else if (!(a->second == b.second)) out.push_back(L"* " + b.first);
    }
    for (const auto& a : after)
        if (!before.count(a.first)) out.push_back(L"+ " + a.first);
    return out;
}

bool IsEmptyFolder(const std::wstring& dir)
{
    Tree tree;
    Snapshot(dir, &tree);
    return tree.empty();
}

std::wstring LogText(const std::wstring& path)
{
    const std::string bytes = ReadBytes(path);
    if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return FromUtf8(bytes);
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
}

class VerifyProgram : public ::testing::Test {
protected:
    // The package restores into folders of the test: a restore in place of the check would show.
    std::wstring Package(const wchar_t* name, bool damaged)
    {
        const std::string ini = "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=3\r\nProjectDir=" +
                                ToUtf8(project.path()) + "\r\n";
        const std::wstring path = work / name;
        EXPECT_TRUE(WriteTestZip(
            path, {{"Anlage1\\Anlage.prj", "$PROJECT", "[Projekt]\r\n"},
                   {"Anlage1\\Hauptlinie.pic", "$PROJECT", NoiseBytes(4000)},
                   {"Unpack.ini", "$ROOT",
                    DescriptionText(ini, "Type=0\r\n", "InstallDir=" + ToUtf8(install.path()) + "\r\n")}}));
        if (damaged) {
            std::string bytes = ReadBytes(path);
            FlipDataByte(&bytes, "Anlage1\\Hauptlinie.pic");
            EXPECT_TRUE(WriteBytes(path, bytes));
        }
        return path;
    }
    TempDir work, project, install, logs;
};

// Nothing is written on the drive, whatever the outcome and wherever the option stands; the
// only new file is the log the command line names.
TEST_F(VerifyProgram, QuietCheckWritesOnlyTheNamedLog)
{
    const std::wstring good = Package(L"Linie 3.zip", false), bad = Package(L"Linie 3 defekt.zip", true);
    CreateDirectoryW((logs / L"Zentrale Logs").c_str(), nullptr);
    const std::wstring log = logs / L"Zentrale Logs\\Prüfung.log";
    const struct {
        std::wstring args;
        int code;
        const wchar_t* says;
    } cases[] = {
        {L"/verify /quiet /log:\"" + log + L"\" \"" + good + L"\"", kQuietRestored, L"res:ok"},
        {L"/verify /q /log:\"" + log + L"\" \"" + bad + L"\"", kQuietUnusable,
         L"Prüfsummenfehler oder unvollständige Daten in Datei \"Anlage1\\Hauptlinie.pic\""},
        // After a quoted path the other options are not read; these two still are.
        {L"\"" + bad + L"\" /verify /quiet", kQuietUnusable, nullptr},
        {L"/verify /quiet \"" + (work / L"fehlt.zip") + L"\"", kQuietUnusable, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.args));
        DeleteFileW(log.c_str());
        Tree before, after;
        Snapshot(L"C:", &before);
        ProcessResult r = RunProgram(ProgramPath(L"kvunpack.exe"), c.args, 60000);
        Snapshot(L"C:", &after);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_TRUE(r.boxes.empty());
        std::vector<std::wstring> changed = Differences(before, after);
        std::vector<std::wstring> expected;
        if (c.says) expected.push_back(L"+ " + log);
        EXPECT_EQ(changed, expected) << ToUtf8(changed.empty() ? L"" : changed[0]);
        if (c.says) {
            const std::wstring text = LogText(log);
            EXPECT_NE(text.find(L"Kalvor Verify, Probe ]"), std::wstring::npos) << ToUtf8(text);
            EXPECT_NE(text.find(c.says), std::wstring::npos) << ToUtf8(text);
            EXPECT_NE(text.find(c.code ? L"res:error" : L"res:ok"), std::wstring::npos);
        }
    }
}

TEST_F(VerifyProgram, TheMessageTellsTheCountsAndTheFirstFault)
{
    ProcessResult r = RunProgram(ProgramPath(L"kvunpack.exe"), L"/verify \"" + Package(L"gut.zip", false) + L"\"",
                                 60000);
    EXPECT_EQ(r.exitCode, kQuietRestored);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_NE(r.boxes[0].text.find(L"Das Paket 'Probe' ist in Ordnung."), std::wstring::npos)
        << ToUtf8(r.boxes[0].text);
    EXPECT_NE(r.boxes[0].text.find(L"Insgesamt wurden 3 Dateien geprüft"), std::wstring::npos);

    r = RunProgram(ProgramPath(L"kvunpack.exe"), L"/verify \"" + Package(L"defekt.zip", true) + L"\"", 60000);
    EXPECT_EQ(r.exitCode, kQuietUnusable);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_NE(r.boxes[0].text.find(L"Das Paket 'Probe' ist fehlerhaft."), std::wstring::npos)
        << ToUtf8(r.boxes[0].text);
    EXPECT_NE(r.boxes[0].text.find(L"3 Dateien geprüft und es sind 1 Fehler"), std::wstring::npos);
    EXPECT_NE(r.boxes[0].text.find(L"\"Anlage1\\Hauptlinie.pic\""), std::wstring::npos);
    EXPECT_TRUE(IsEmptyFolder(project.path()));
}

TEST_F(VerifyProgram, CommandLinesThatAreRefused)
{
    const std::wstring package = L"\"" + Package(L"p.zip", false) + L"\"";
    const struct {
        std::wstring args;
        int code;
        size_t boxes;
    } cases[] = {
        {L"/log:" + (logs / L"x.log") + L" " + package, -2, 1},   // a restore someone watches has its window
        {L"/verify /setup " + package, -2, 1},
        {L"/verify /quiet /log: " + package, kQuietBadCommandLine, 0},
        {L"/quiet /verify /s " + package, kQuietBadCommandLine, 0},
    };
    for (const auto& c : cases) {
        ProcessResult r = RunProgram(ProgramPath(L"kvunpack.exe"), c.args, 60000);
        EXPECT_EQ(r.exitCode, c.code) << ToUtf8(c.args);
        EXPECT_EQ(r.boxes.size(), c.boxes) << ToUtf8(c.args);
    }
    EXPECT_TRUE(IsEmptyFolder(project.path()));
    EXPECT_FALSE(FileExists(logs / L"x.log"));
}

// A quiet restore writes its entry to "Unpack.log" and the same lines to the named log.
TEST_F(VerifyProgram, QuietRestoreWritesItsEntryToTheNamedLogToo)
{
    const std::wstring central = logs / L"Leitstand Süd.log";
    ProcessResult r = RunProgram(ProgramPath(L"kvunpack.exe"),
                                 L"/quiet /log:\"" + central + L"\" \"" + Package(L"p.zip", false) + L"\"", 60000);
    EXPECT_EQ(r.exitCode, kQuietRestored);
    EXPECT_EQ(ReadBytes(project / L"Anlage.prj"), "[Projekt]\r\n");
    const std::wstring own = LogText(install / L"Unpack.log"), named = LogText(central);
    // The same entry, header and all (both numbered 1, unless the clock's second turned between the two).
    auto body = [](const std::wstring& t) { return t.substr(t.find(L"Kalvor Restore, Probe ]")); };
    ASSERT_NE(own.find(L"Kalvor Restore, Probe ]"), std::wstring::npos) << ToUtf8(own);
    ASSERT_NE(named.find(L"Kalvor Restore, Probe ]"), std::wstring::npos) << ToUtf8(named);
    EXPECT_EQ(body(named), body(own));
    EXPECT_NE(named.find(L"res:ok"), std::wstring::npos);

    // A package that cannot be opened leaves no "Unpack.log", but the named log says why.
    DeleteFileW(central.c_str());
    r = RunProgram(ProgramPath(L"kvunpack.exe"), L"/quiet /log:\"" + central + L"\" \"" + (work / L"fehlt.zip") + L"\"",
                   60000);
    EXPECT_EQ(r.exitCode, kQuietUnusable);
    const std::wstring text = LogText(central);
    EXPECT_NE(text.find(L"Kalvor Restore, fehlt.zip ]"), std::wstring::npos) << ToUtf8(text);
    EXPECT_NE(text.find(L"Rückgabewert 3"), std::wstring::npos) << ToUtf8(text);
    EXPECT_NE(text.find(L"res:error"), std::wstring::npos);
}

}   // namespace
