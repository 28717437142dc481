// Hostile packages (written by make_hostile.py with Python's zipfile) restored in process
// and by kvunpack.exe: nothing is written outside the targets, an existing file hit by a
// broken member stays intact, and each failure gets the German message it is meant to get.
#include "tests/unpacker/unpack_test_util.h"
#include "tests/support/test_support.h"

#include "resources/unpacker/kvunpack_res.h"
#include "unpacker/engine.h"
#include "unpacker/interactive_ui.h"
#include "unpacker/package_open.h"
#include "unpacker/progress.h"
#include "unpacker/quiet.h"
#include "unpacker/stale_files.h"
#include "unpacker/unpack_job.h"
#include "unpacker/wizard/unpack_wizard.h"

#include "base/raii.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <shlobj.h>

namespace {

std::wstring HostilePackage(const wchar_t* name)
{
    return EnvVar(L"KV_HOSTILE_DIR") + L"\\" + name;
}

std::vector<std::wstring> Tree(const std::wstring& root, const std::wstring& relative = L"")
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((root + relative + L"\\*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!wcscmp(d.cFileName, L".") || !wcscmp(d.cFileName, L"..")) continue;
        std::wstring rel = relative + L"\\" + d.cFileName;
        names.push_back(rel);
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            std::vector<std::wstring> below = Tree(root, rel);
            names.insert(names.end(), below.begin(), below.end());
        }
    } while (FindNextFileW(h, &d));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

struct Case {
    const wchar_t* file;
    int errors;                       // failed members
    std::vector<UINT> messages;       // message boxes of the restore, in order
    std::vector<std::wstring> tree;   // everything below the outer folder afterwards
    std::wstring damaged;             // the cause named for the damaged member "alt.txt" (none: no such line)
};

class Hostile : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { ResetUnpacker(); }
    void TearDown() override { ClosePackage(g_job); }
    TempDir outer, work;
};

TEST_P(Hostile, NothingLeavesTheTargetAndOldFilesStay)
{
    const Case c = GetParam();
    const std::wstring target = outer / L"Ziel";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(target + L"\\alt.txt", "alter Inhalt"));
    ASSERT_TRUE(WriteBytes(target + L"\\page1.blk", "stale"));
    ASSERT_TRUE(WriteBytes(outer / L"raus1.txt", "draussen"));
    ASSERT_TRUE(CreateDirectoryW((outer / L"sub").c_str(), nullptr));

    ASSERT_TRUE(OpenPackage(g_job, HostilePackage(c.file).c_str(), work.path().c_str())) << ToUtf8(c.file);
    wcscpy(g_job.projectDir, target.c_str());
    // What the person at the screen sees: the interactive program's boxes.
    MessageRecorder boxes(IDOK);
    InteractiveUi screen(g_job, nullptr, false);
    RestoreCounts counts;
    EXPECT_EQ(RestorePackage(g_job, screen, &counts), 0);
    EXPECT_EQ(counts.errors, c.errors);
    std::vector<UINT> ids;
    for (const ShownMessage& m : boxes.shown) ids.push_back(m.textId);
    EXPECT_EQ(ids, c.messages);
    EXPECT_EQ(Tree(outer.path()), c.tree);
    EXPECT_EQ(ReadBytes(target + L"\\gut.txt"), "gut");
    if (!c.damaged.empty()) {
        std::vector<std::wstring> lines;
        for (size_t i = 0; i < g_job.progressLog.Count(); ++i) lines.push_back(g_job.progressLog.At(i).text);
        const std::wstring line = L"    *** Datei \"alt.txt\" nach \"" + target +
                                  L"\\alt.txt\" nicht wiederhergestellt: " + c.damaged + L" ***";
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << ToUtf8(line);
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_NE(boxes.shown[0].text.find(L"'alt.txt' nach '" + target + L"\\alt.txt'"), std::wstring::npos);
    }
    EXPECT_EQ(ReadBytes(outer / L"raus1.txt"), "draussen");
    if (c.tree.size() > 4) {
        EXPECT_EQ(ReadBytes(target + L"\\alt.txt"), "alter Inhalt");
    }
    // Nothing at the root of the drive or anywhere else a name could point to.
    EXPECT_FALSE(FileExists(L"C:\\x"));
    EXPECT_FALSE(FileExists(outer / L"x"));
}

const std::vector<std::wstring> kUntouched = {
    L"\\Ziel", L"\\Ziel\\alt.txt", L"\\Ziel\\gut.txt", L"\\Ziel\\page1.blk", L"\\raus1.txt", L"\\sub"};

INSTANTIATE_TEST_SUITE_P(
    Packages, Hostile,
    ::testing::Values(
        // Eleven names that climb out, carry a drive, a server, a device or a refused character.
        // Three of them get a box, and one closing message counts the other eight.
        Case{L"names.zip", 11, {kMsgBadName, kMsgBadName, kMsgBadName, kMsgMoreFailures}, kUntouched},
        Case{L"crc.zip", 1, {kMsgChecksum}, kUntouched, L"Die Datei ist im Paket beschädigt (Prüfsummenfehler)."},
        Case{L"size_big.zip", 1, {kMsgBadMember}, kUntouched, L"Die Datei ist im Paket beschädigt oder unvollständig."},
        Case{
            L"size_small.zip", 1, {kMsgChecksum}, kUntouched, L"Die Datei ist im Paket beschädigt (Prüfsummenfehler)."},
        Case{L"many.zip", 0, {}, kUntouched},
        // Two members that read one stream: neither is written.
        Case{L"overlap.zip", 2, {kMsgSharedData, kMsgSharedData}, kUntouched},
        // Only the one plain pattern moves a file; the formats and the endless range are skipped.
        Case{L"patterns.zip",
             0,
             {},
             {L"\\Ziel", L"\\Ziel\\Moved_.upk", L"\\Ziel\\Moved_.upk\\page1.blk", L"\\Ziel\\alt.txt",
              L"\\Ziel\\gut.txt", L"\\raus1.txt", L"\\sub"}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name = ToUtf8(info.param.file);
        return name.substr(0, name.find('.'));
    });

// The files page keeps the bounds of a whole restore: members that share their data are
// refused by name, the others are written.
TEST(HostileFiles, SingleFilesSharingTheirDataAreRefusedByName)
{
    ResetUnpacker();
    TempDir work, target;
    ASSERT_TRUE(OpenPackage(g_job, HostilePackage(L"overlap.zip").c_str(), work.path().c_str()));
    std::vector<ArchiveEntry> listed;
    ASSERT_EQ(ListCategoryMembers(g_job, 2, &listed), 3);
    MessageRecorder boxes(IDOK);
    WizardFilesUi page(g_job, nullptr, false);
    EXPECT_EQ(ExtractSelectedFiles(g_job, page, 3, listed.data(), target.path().c_str()), 1);
    ClosePackage(g_job);
    EXPECT_EQ(Tree(target.path()), std::vector<std::wstring>{L"\\gut.txt"});
    ASSERT_EQ(boxes.shown.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(boxes.shown[i].textId, (UINT)kMsgSharedData);
        EXPECT_NE(boxes.shown[i].text.find(L"'Anlage1\\a" + std::to_wstring(i + 1) + L".dat'"), std::wstring::npos)
            << ToUtf8(boxes.shown[i].text);
    }
}

// ---- packages that try to do more than a package of the packager can ---------------------

const wchar_t kGuid[] = L"{5C6D7E8F-9A0B-4C1D-8E2F-3A4B5C6D7E8F}";

// Every value and subkey below a registry key (depth levels deep), as text: a key made or a
// value set anywhere below shows as a difference.
void DumpKey(HKEY root, REGSAM view, const std::wstring& path, int depth, std::map<std::wstring, std::wstring>* out)
{
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return;
    (*out)[path] = L"(key)";
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        BYTE data[8192];
        DWORD nameLength = 16384, size = sizeof(data), type = 0;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        std::wstring text = std::to_wstring(type) + L":";
        for (DWORD b = 0; b < size; ++b) text += std::to_wstring(data[b]) + L",";
        (*out)[path + L" : " + name] = text;
    }
    std::vector<std::wstring> children;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        children.push_back(name);
    }
    RegCloseKey(key);
    for (const std::wstring& child : children) {
        if (depth > 0) DumpKey(root, view, path + L"\\" + child, depth - 1, out);
        else (*out)[path + L"\\" + child] = L"(key)";
    }
}

// The registry keys that the crafted packages aim at, in both views of the machine.
std::map<std::wstring, std::wstring> RegistrySnapshot()
{
    std::map<std::wstring, std::wstring> all;
    for (REGSAM view : {(REGSAM)KEY_WOW64_32KEY, (REGSAM)KEY_WOW64_64KEY}) {
        std::map<std::wstring, std::wstring> machine;
        DumpKey(HKEY_LOCAL_MACHINE, view, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 4, &machine);
        DumpKey(HKEY_LOCAL_MACHINE, view, L"Software\\Classes", 0, &machine);
        DumpKey(HKEY_LOCAL_MACHINE, view, L"Software\\Classes\\kvboese.file", 4, &machine);
        for (auto& v : machine) all[(view == KEY_WOW64_32KEY ? L"HKLM32\\" : L"HKLM64\\") + v.first] = v.second;
    }
    std::map<std::wstring, std::wstring> user;
    DumpKey(HKEY_CURRENT_USER, 0, L"Software", 0, &user);
    DumpKey(HKEY_CURRENT_USER, 0, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 4, &user);
    DumpKey(HKEY_CURRENT_USER, 0, L"Environment", 4, &user);
    // The product's own keys are the restore's to write; no key may appear beside them.
    DumpKey(HKEY_CURRENT_USER, 0, L"Software\\HV-Tarnik", 0, &user);
    DumpKey(HKEY_CURRENT_USER, 0, L"Software\\Classes", 0, &user);
    for (auto& v : user) all[L"HKCU\\" + v.first] = v.second;
    return all;
}

// Every file and folder below the roots with its contents.
std::map<std::wstring, std::string> FileSnapshot(const std::vector<std::wstring>& roots)
{
    std::map<std::wstring, std::string> files;
    for (const std::wstring& root : roots)
        for (const std::wstring& rel : Tree(root)) {
            DWORD a = GetFileAttributesW((root + rel).c_str());
            files[root + rel] = (a & FILE_ATTRIBUTE_DIRECTORY) ? std::string("(folder)") : ReadBytes(root + rel);
        }
    return files;
}

std::wstring TextOfLog(const std::string& bytes)
{
    std::wstring text;
    if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE)
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += (wchar_t)((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8));
    else
        for (char c : bytes) text += (wchar_t)(unsigned char)c;
    return text;
}

struct Untrusted {
    const wchar_t* file;
    // What each error line of the restore names, in order: one line per refused key, value,
    // shortcut or stale-file entry, and no other.
    std::vector<std::wstring> refusals;
    int errors, warnings;
};

class UntrustedRestore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetUnpacker();
        ASSERT_TRUE(CreateDirectoryW(project.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(install.c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(project + L"\\page1.blk", "stale"));
        ASSERT_TRUE(WriteBytes(project + L"\\Rechnung1.pdf", "Rechnung"));
        ASSERT_TRUE(WriteBytes(install + L"\\Kalvor.ini", "[Kalvor]\r\n"));
        ASSERT_TRUE(WriteBytes(outer / L"raus1.txt", "draussen"));
        // The steps after the import write into the product's keys: they are there before.
        ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\Kalvor-Lab", L"", L""));
        ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\QDXServ-Lab", L"", L""));
    }
    void TearDown() override { ClosePackage(g_job); }
    // Opens a package with the targets below outer and restores it.
    void Restore(const wchar_t* file)
    {
        ASSERT_TRUE(OpenPackage(g_job, HostilePackage(file).c_str(), work.path().c_str())) << ToUtf8(file);
        wcscpy(g_job.projectDir, project.c_str());
        wcscpy(g_job.installDir, install.c_str());
        RecordingUi boxes;
        RestoreCounts counts;
        result = RestorePackage(g_job, boxes, &counts);
        files = counts.files, errors = counts.errors, warnings = counts.warnings;
        for (size_t i = 0; i < g_job.progressLog.Count(); ++i)
            if (g_job.progressLog.At(i).error) errorLines.push_back(g_job.progressLog.At(i).text);
    }
    ComScope com;
    TempDir outer, work;
    const std::wstring project = outer / L"Ziel";
    const std::wstring install = outer / L"Kalvor";
    int result = 0, files = 0, errors = 0, warnings = 0;
    std::vector<std::wstring> errorLines;
};
class UntrustedPackage : public UntrustedRestore, public ::testing::WithParamInterface<Untrusted> {};

TEST_P(UntrustedPackage, ChangesNothingBeyondTheProductsKeysAndTargets)
{
    const Untrusted c = GetParam();
    const std::vector<std::wstring> roots = {outer.path(), ShellFolder(CSIDL_DESKTOPDIRECTORY),
                                             ShellFolder(CSIDL_STARTMENU), ShellFolder(CSIDL_COMMON_STARTMENU),
                                             L"C:\\windows\\system32\\drivers\\etc"};
    const auto registryBefore = RegistrySnapshot();
    const auto filesBefore = FileSnapshot(roots);

    Restore(c.file);

    // The plain member is restored and the log written; nothing else anywhere.
    EXPECT_EQ(files, 1);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(result, c.errors ? -1 : 0);
    auto filesAfter = FileSnapshot(roots);
    EXPECT_EQ(filesAfter[project + L"\\gut.txt"], "gut");
    const std::wstring log = TextOfLog(filesAfter[install + L"\\Unpack.log"]);
    filesAfter.erase(project + L"\\gut.txt");
    filesAfter.erase(install + L"\\Unpack.log");
    EXPECT_EQ(filesAfter, filesBefore);
    EXPECT_EQ(RegistrySnapshot(), registryBefore);

    ASSERT_EQ(errorLines.size(), c.refusals.size());
    for (size_t i = 0; i < errorLines.size(); ++i) {
        EXPECT_NE(errorLines[i].find(c.refusals[i]), std::wstring::npos) << ToUtf8(errorLines[i]);
        EXPECT_NE(log.find(errorLines[i]), std::wstring::npos) << ToUtf8(errorLines[i]);
    }
}

const std::wstring kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring kServerValue = std::wstring(L"\"QDXServ_") + kGuid + L"\"";

INSTANTIATE_TEST_SUITE_P(
    Packages, UntrustedPackage,
    ::testing::Values(
        // In the user's Run key each value is told: the project's own name may stand there.
        Untrusted{L"reg_user_run.zip", {L"\"Boese\" in \"HKEY_CURRENT_USER\\" + kRun, kServerValue}, 0, 2},
        Untrusted{L"reg_machine_run.zip", {L"\"HKEY_LOCAL_MACHINE\\" + kRun + L"\""}, 0, 1},
        Untrusted{L"reg_classes.zip",
                  {L"\"HKEY_LOCAL_MACHINE\\Software\\Classes\\.kvboese\"",
                   L"\"HKEY_LOCAL_MACHINE\\Software\\Classes\\kvboese.file\\shell\\open\\command\"",
                   L"\"HKEY_CLASSES_ROOT\\.kvboese2\""},
                  0,
                  3},
        Untrusted{L"reg_environment.zip",
                  {L"\"HKEY_CURRENT_USER\\Environment\"", L"\"HKEY_CURRENT_USER\\Software\\KvBoese\\Neu\"",
                   L"\"HKEY_CURRENT_USER\\Software\\HV-Tarnik\\Kalvor-LabX\""},
                  0,
                  3},
        Untrusted{L"lnk_hosts.zip", {L"\"$WINDOWS\\drivers\\etc\\hosts\""}, 1, 0},
        Untrusted{L"lnk_ini.zip", {L"\"$INSTALL\\Kalvor.ini\""}, 1, 0},
        Untrusted{L"lnk_fake.zip", {L"\"$DESKTOP\\Anlage.lnk\""}, 1, 0},
        Untrusted{L"lnk_startup.zip", {L"\"$STARTUP\\Boese.lnk\""}, 1, 0},
        Untrusted{L"lnk_startup_menu.zip", {L"\"$STARTMENU\\Programs\\Startup\\Boese.lnk\""}, 1, 0},
        Untrusted{L"lnk_word.zip", {L"\"$APPDATA\\Boese.lnk\""}, 1, 0},
        Untrusted{L"stale_other.zip",
                  {L"\"Rechnung%d.pdf;1;3\"", L"\"..\\raus%d.txt;1;3\"", L"\"page%d.blk;1;2000\""},
                  0,
                  3}),
    [](const ::testing::TestParamInfo<Untrusted>& info) {
        std::string name = ToUtf8(info.param.file);
        return name.substr(0, name.find('.'));
    });

// A package as the packager makes it is restored whole: its product keys (directory values
// moved to the targets), the server's autostart value for the installation target, its
// shortcut, and its stale project file moved aside.
TEST_F(UntrustedRestore, APackageOfThePackagerStillRestoresEverything)
{
    const std::wstring desktopLink = ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Anlage.lnk";
    const std::wstring projectKey = std::wstring(L"Software\\HV-Tarnik\\Kalvor-Lab\\Project") + kGuid;
    const std::wstring serverName = std::wstring(L"QDXServ_") + kGuid;
    DeleteFileW(desktopLink.c_str());

    Restore(L"good.zip");

    EXPECT_EQ(result, 0);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, projectKey, L"Pfad"), project + L"\\Daten");
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kRun, serverName), L"\"" + install + L"\\QDXSrvRT.exe\" /ID" + kGuid);
    HKEY driver;
    DWORD port = 0, size = sizeof(port);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\HV-Tarnik\\QDXServ-Lab\\Driver", 0,
                            KEY_READ | KEY_WOW64_32KEY, &driver),
              ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(driver, L"Port", nullptr, nullptr, (BYTE*)&port, &size), ERROR_SUCCESS);
    RegCloseKey(driver);
    EXPECT_EQ(port, 502u);
    EXPECT_EQ(ReadBytes(desktopLink).substr(0, 4), std::string("\x4C\0\0\0", 4));
    EXPECT_EQ(ReadBytes(project + L"\\Moved_.upk\\page1.blk"), "stale");
    EXPECT_FALSE(FileExists(project + L"\\page1.blk"));
    EXPECT_EQ(ReadBytes(project + L"\\Rechnung1.pdf"), "Rechnung");
    // The only error line is the note that stale files are moved aside.
    ASSERT_EQ(errorLines.size(), 1u);
    EXPECT_NE(errorLines[0].find(L"Moved_.upk"), std::wstring::npos);

    DeleteFileW(desktopLink.c_str());
    RegDeleteTreeIn(HKEY_CURRENT_USER, projectKey);
    HKEY run;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRun.c_str(), 0, KEY_SET_VALUE, &run) == ERROR_SUCCESS) {
        RegDeleteValueW(run, serverName.c_str());
        RegCloseKey(run);
    }
}

// An existing shortcut is replaced only as the package's overwrite rule says.
TEST_F(UntrustedRestore, AShortcutFollowsTheOverwriteRule)
{
    const std::wstring desktopLink = ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Anlage.lnk";
    ASSERT_TRUE(WriteBytes(desktopLink, "eigene Verknuepfung"));
    ASSERT_TRUE(OpenPackage(g_job, HostilePackage(L"good.zip").c_str(), work.path().c_str()));
    wcscpy(g_job.projectDir, project.c_str());
    wcscpy(g_job.installDir, install.c_str());
    g_job.restore = (g_job.restore & ~fOverwrite) | kOverwriteNever;
    RecordingUi ui;
    RestoreCounts counts;
    EXPECT_EQ(RestorePackage(g_job, ui, &counts), 0);
    EXPECT_EQ(counts.errors, 0);
    EXPECT_EQ(ReadBytes(desktopLink), "eigene Verknuepfung");
    DeleteFileW(desktopLink.c_str());
}

// The count that the confirmations show is what the restore moves, and nothing moves for it.
TEST_F(UntrustedRestore, TheConfirmationCountsTheFilesThatWillBeMovedAside)
{
    ASSERT_TRUE(WriteBytes(project + L"\\page2.obc", "stale"));
    ASSERT_TRUE(WriteBytes(project + L"\\page3.blk", "kept: not listed"));
    ASSERT_TRUE(CreateDirectoryW((project + L"\\page2.viw").c_str(), nullptr));
    ASSERT_TRUE(OpenPackage(g_job, HostilePackage(L"good.zip").c_str(), work.path().c_str()));
    wcscpy(g_job.projectDir, project.c_str());
    EXPECT_EQ(CountStaleProjectFiles(g_job, project.c_str()), 2);
    EXPECT_TRUE(FileExists(project + L"\\page1.blk"));
    wchar_t note[160];
    ASSERT_TRUE(StaleFilesNote(g_job, note, 160));
    EXPECT_EQ(std::wstring(note), L"Aus dem bestehenden Projekt werden 2 Datei(en) nach \"Moved_.upk\" verschoben.");
    // Without the project category nothing is moved and nothing is said.
    g_job.selection &= ~fProject;
    EXPECT_FALSE(StaleFilesNote(g_job, note, 160));
    EXPECT_EQ(CountStaleProjectFiles(g_job, L""), 0);

    g_job.selection |= fProject;
    // "Abbrechen" pressed before the moves: nothing is moved.
    RecordingUi cancelled;
    cancelled.cancelled = true;
    EXPECT_EQ(MoveStaleProjectFiles(g_job, cancelled, &errors, &warnings), 0);
    EXPECT_TRUE(FileExists(project + L"\\page1.blk"));
    RecordingUi ui;
    EXPECT_EQ(MoveStaleProjectFiles(g_job, ui, &errors, &warnings), 2);
    EXPECT_EQ(ReadBytes(project + L"\\Moved_.upk\\page2.obc"), "stale");
    EXPECT_EQ(ReadBytes(project + L"\\page3.blk"), "kept: not listed");
}

TEST(HostileOpen, BrokenPackagesAreNotOpened)
{
    for (const wchar_t* file :
         {L"truncated.zip", L"no_ini.zip", L"no_guid.zip", L"bad_guid.zip", L"no_machine.zip", L"not_a_zip.zip"}) {
        ResetUnpacker();
        TempDir work;
        EXPECT_FALSE(OpenPackage(g_job, HostilePackage(file).c_str(), work.path().c_str())) << ToUtf8(file);
        EXPECT_EQ(g_job.archive, nullptr);
    }
}

TEST(HostileProgram, BrokenPackageShowsMessage1001AndEndsWith0)
{
    for (const wchar_t* file : {L"truncated.zip", L"no_ini.zip", L"no_machine.zip"}) {
        ProcessResult r = RunProgram(ProgramPath(L"kvunpack.exe"), L"\"" + HostilePackage(file) + L"\"", 60000);
        ASSERT_FALSE(r.timedOut) << ToUtf8(file);
        EXPECT_EQ(r.exitCode, 0) << ToUtf8(file);
        EXPECT_TRUE(std::any_of(r.boxes.begin(), r.boxes.end(), [](const ShownBox& b) {
            return b.text == L"Das Paket ist defekt oder die Wiederherstellungoptionen sind ungültig.";
        })) << ToUtf8(file);
    }
}

// The program's own decisions: each ends without restoring anything.
TEST(UnpackProgram, EarlyEndsAndPackagesThatAreNotRestoredAutomatically)
{
    const std::wstring unpacker = ProgramPath(L"kvunpack.exe");
    const struct {
        std::wstring args;
        int exitCode;
        const wchar_t* text;
    } cases[] = {
        {L"/x", -2, L"Ungültiger Befehlszeilenparameter '/x'."},
        {L"/?", -2, L"Sie können für den Kalvor-Entpacker die folgenden Befehlszeilenparameter verwenden:"},
        // Made elsewhere: message 1013, not answered "Ja".
        {L"\"" + HostilePackage(L"elsewhere.zip") + L"\"", 0, L"Die automatische Installation von 'Feind' kann nicht"},
    };
    for (const auto& c : cases) {
        ProcessResult r = RunProgram(unpacker, c.args, 60000);
        ASSERT_FALSE(r.timedOut) << ToUtf8(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << ToUtf8(c.args);
        EXPECT_TRUE(std::any_of(r.boxes.begin(), r.boxes.end(), [&](const ShownBox& b) {
            return b.text.find(c.text) == 0;
        })) << ToUtf8(c.args);
    }
    // A package for a manual restore opens the wizard; cancelled, it ends with 0.
    ProcessResult manual = RunProgram(unpacker, L"\"" + HostilePackage(L"manual.zip") + L"\"", 60000, IDCANCEL);
    ASSERT_FALSE(manual.timedOut);
    EXPECT_EQ(manual.exitCode, 0);
    EXPECT_TRUE(std::any_of(manual.boxes.begin(), manual.boxes.end(),
                            [](const ShownBox& b) { return b.caption == L"Kalvor-Entpacker für 'Feind'"; }));
    EXPECT_FALSE(FileExists(L"C:\\kvunpack-nie-geschrieben"));

    // Another unpacker or the packager runs: -2 at once and without a message.
    HANDLE other = CreateMutexW(nullptr, TRUE, L"zKVBackupMax");
    ASSERT_NE(other, nullptr);
    ProcessResult r = RunProgram(unpacker, L"\"" + HostilePackage(L"manual.zip") + L"\"", 60000);
    EXPECT_EQ(r.exitCode, -2);
    EXPECT_TRUE(r.boxes.empty());
    CloseHandle(other);
}

// The same packages restored by kvunpack.exe /quiet into the target the packages name: no
// window, the documented exit value, and nothing written but the one plain member.
TEST(HostileQuiet, NothingLeavesTheTargetNoWindowAndTheExitValue)
{
    const std::wstring target = L"C:\\kvunpack-nie-geschrieben";
    // The installation directory the packages name, where each run logs.
    CreateDirectoryW(L"C:\\Kalvor", nullptr);
    const struct {
        const wchar_t* file;
        int code;
        bool restored;
    } cases[] = {
        {L"names.zip", kQuietErrors, true},
        {L"crc.zip", kQuietErrors, true},
        {L"size_big.zip", kQuietErrors, true},
        {L"size_small.zip", kQuietErrors, true},
        {L"many.zip", kQuietRestored, true},
        {L"patterns.zip", kQuietWarnings, true},
        // A foreign key or stale-file entry is a warning, a refused shortcut a failed step.
        {L"reg_user_run.zip", kQuietWarnings, true},
        {L"stale_other.zip", kQuietWarnings, true},
        {L"lnk_startup.zip", kQuietFailed, true},
        {L"unsafe_only.zip", kQuietUnusable, false},
        {L"truncated.zip", kQuietUnusable, false},
        {L"no_ini.zip", kQuietUnusable, false},
        {L"no_guid.zip", kQuietUnusable, false},
        {L"no_machine.zip", kQuietUnusable, false},
        {L"not_a_zip.zip", kQuietUnusable, false},
        // Made on another computer, or meant for the wizard: restored all the same, since
        // the targets can be computed here.
        {L"elsewhere.zip", kQuietRestored, true},
        {L"manual.zip", kQuietRestored, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.file));
        RemoveTree(target);
        ProcessResult r = RunProgram(ProgramPath(L"kvunpack.exe"), L"/quiet \"" + HostilePackage(c.file) + L"\"",
                                     120000);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_TRUE(r.boxes.empty()) << ToUtf8(r.boxes.empty() ? L"" : r.boxes[0].caption);
        EXPECT_EQ(Tree(target), c.restored ? std::vector<std::wstring>{L"\\gut.txt"} : std::vector<std::wstring>{});
        EXPECT_FALSE(FileExists(L"C:\\x"));
        EXPECT_FALSE(FileExists(L"C:\\raus1.txt"));
    }
    RemoveTree(target);
    // Nothing reached the Run key or the Autostart folder; the log names each refusal.
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Boese"), L"");
    EXPECT_FALSE(FileExists(ShellFolder(CSIDL_STARTUP) + L"\\Boese.lnk"));
    const std::wstring log = TextOfLog(ReadBytes(L"C:\\Kalvor\\Unpack.log"));
    for (const wchar_t* named :
         {L"\"Boese\" in \"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\"",
          L"\"$STARTUP\\Boese.lnk\"", L"\"Rechnung%d.pdf;1;3\""})
        EXPECT_NE(log.find(named), std::wstring::npos) << ToUtf8(named);
    RemoveTree(L"C:\\Kalvor");
}

}   // namespace
