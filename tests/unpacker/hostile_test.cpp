// Hostile packages (written by make_hostile.py with Python's zipfile) restored in process
// and by kvunpack.exe: nothing is written outside the targets, an existing file hit by a
// broken member stays intact, and each failure gets the German message it is meant to get.
#include "tests/unpacker/unpack_test_util.h"
#include "tests/support/test_support.h"

#include "resources/unpacker/kvunpack_res.h"
#include "unpacker/unpack_job.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace {

std::wstring HostilePackage(const wchar_t* name) { return EnvVar(L"KV_HOSTILE_DIR") + L"\\" + name; }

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
    int errors;                  // failed members
    std::vector<UINT> messages;  // message boxes of the restore, in order
    std::vector<std::wstring> tree;   // everything below the outer folder afterwards
};

class Hostile : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { ResetUnpacker(); }
    void TearDown() override
    {
        CloseProgressWindow();
        ClosePackage();
    }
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

    ASSERT_TRUE(OpenPackage(HostilePackage(c.file).c_str(), work.path().c_str())) << ToUtf8(c.file);
    wcscpy(g_job.projectDir, target.c_str());
    MessageRecorder boxes(IDOK);
    int total = 0, files = 0, errors = 0, warnings = 0;
    EXPECT_EQ(RestorePackage(nullptr, &total, &files, &errors, &warnings), 0);
    EXPECT_EQ(errors, c.errors);
    std::vector<UINT> ids;
    for (const ShownMessage& m : boxes.shown) ids.push_back(m.textId);
    EXPECT_EQ(ids, c.messages);
    EXPECT_EQ(Tree(outer.path()), c.tree);
    EXPECT_EQ(ReadBytes(target + L"\\gut.txt"), "gut");
    EXPECT_EQ(ReadBytes(outer / L"raus1.txt"), "draussen");
    if (c.tree.size() > 4) {
        EXPECT_EQ(ReadBytes(target + L"\\alt.txt"), "alter Inhalt");
    }
    // Nothing at the root of the drive or anywhere else a name could point to.
    EXPECT_FALSE(FileExists(L"C:\\x"));
    EXPECT_FALSE(FileExists(outer / L"x"));
}

const std::vector<std::wstring> kUntouched = {L"\\Ziel", L"\\Ziel\\alt.txt", L"\\Ziel\\gut.txt", L"\\Ziel\\page1.blk",
                                              L"\\raus1.txt", L"\\sub"};

INSTANTIATE_TEST_SUITE_P(
    Packages, Hostile,
    ::testing::Values(
        // Eleven names that climb out, carry a drive, a server, a device or a refused character.
        Case{L"names.zip", 11, std::vector<UINT>(11, kMsgBadMember), kUntouched},
        Case{L"crc.zip", 1, {kMsgChecksum}, kUntouched},
        Case{L"size_big.zip", 1, {kMsgBadMember}, kUntouched},
        Case{L"size_small.zip", 1, {kMsgChecksum}, kUntouched},
        Case{L"many.zip", 0, {}, kUntouched},
        // Only the one plain pattern moves a file; the formats and the endless range are skipped.
        Case{L"patterns.zip", 0, {},
             {L"\\Ziel", L"\\Ziel\\Moved_.upk", L"\\Ziel\\Moved_.upk\\page1.blk", L"\\Ziel\\alt.txt", L"\\Ziel\\gut.txt",
              L"\\raus1.txt", L"\\sub"}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name = ToUtf8(info.param.file);
        return name.substr(0, name.find('.'));
    });

TEST(HostileOpen, BrokenPackagesAreNotOpened)
{
    for (const wchar_t* file : {L"truncated.zip", L"no_ini.zip", L"no_guid.zip", L"bad_guid.zip", L"no_machine.zip",
                                L"not_a_zip.zip"}) {
        ResetUnpacker();
        TempDir work;
        EXPECT_FALSE(OpenPackage(HostilePackage(file).c_str(), work.path().c_str())) << ToUtf8(file);
        EXPECT_EQ(g_job.zipHandle, nullptr);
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
    const struct { std::wstring args; int exitCode; const wchar_t* text; } cases[] = {
        {L"/x", -2, L"Ungültiger Befehlszeilenparameter '/x'."},
        {L"/?", -2, L"Sie können für den Kalvor-Entpacker die folgenden Befehlszeilenparameter verwenden:"},
        // Made elsewhere: message 1013, not answered "Ja".
        {L"\"" + HostilePackage(L"elsewhere.zip") + L"\"", 0, L"Die automatische Installation von 'Feind' kann nicht"},
    };
    for (const auto& c : cases) {
        ProcessResult r = RunProgram(unpacker, c.args, 60000);
        ASSERT_FALSE(r.timedOut) << ToUtf8(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << ToUtf8(c.args);
        EXPECT_TRUE(std::any_of(r.boxes.begin(), r.boxes.end(),
                                [&](const ShownBox& b) { return b.text.find(c.text) == 0; }))
            << ToUtf8(c.args);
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
    const struct { const wchar_t* file; int code; bool restored; } cases[] = {
        {L"names.zip", kQuietErrors, true},       {L"crc.zip", kQuietErrors, true},
        {L"size_big.zip", kQuietErrors, true},    {L"size_small.zip", kQuietErrors, true},
        {L"many.zip", kQuietRestored, true},      {L"patterns.zip", kQuietRestored, true},
        {L"unsafe_only.zip", kQuietUnusable, false}, {L"truncated.zip", kQuietUnusable, false},
        {L"no_ini.zip", kQuietUnusable, false},   {L"no_guid.zip", kQuietUnusable, false},
        {L"no_machine.zip", kQuietUnusable, false}, {L"not_a_zip.zip", kQuietUnusable, false},
        // Made on another computer, or meant for the wizard: restored all the same, since
        // the targets can be computed here.
        {L"elsewhere.zip", kQuietRestored, true}, {L"manual.zip", kQuietRestored, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.file));
        RemoveTree(target);
        ProcessResult r = RunProgram(ProgramPath(L"kvunpack.exe"), L"/quiet \"" + HostilePackage(c.file) + L"\"", 120000);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_TRUE(r.boxes.empty()) << ToUtf8(r.boxes.empty() ? L"" : r.boxes[0].caption);
        EXPECT_EQ(Tree(target), c.restored ? std::vector<std::wstring>{L"\\gut.txt"} : std::vector<std::wstring>{});
        EXPECT_FALSE(FileExists(L"C:\\x"));
        EXPECT_FALSE(FileExists(L"C:\\raus1.txt"));
    }
    RemoveTree(target);
}

} // namespace
