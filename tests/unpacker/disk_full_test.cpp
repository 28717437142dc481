// A restore over existing files onto a drive that fills up: the failure is reported and
// every old file is still whole. The drive is a small tmpfs that the test runner links as X:.
#include "tests/unpacker/unpack_test_util.h"
#include "tests/support/test_support.h"

#include "base/raii.h"
#include "shared/log_writer.h"
#include "resources/unpacker/kvunpack_res.h"
#include "unpacker/unpack_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

std::string Random(size_t n)
{
    std::mt19937 gen(7);
    std::string s(n, '\0');
    for (char& c : s) c = (char)(gen() & 0xFF);
    return s;
}

// The members of a package that need more than the drive has free are refused as a whole
// before anything is written or moved, also members that would fit on their own: the old
// files stay as they were, and no folder or temporary file is left on the drive.
TEST(UnpackDiskFull, APackageThatDoesNotFitItsDriveIsRefusedBeforeAnythingIsWritten)
{
    std::wstring drive = EnvVar(L"KV_FULL_DRIVE");
    ASSERT_FALSE(drive.empty()) << "the test runner did not provide the full drive";
    ResetUnpacker();
    MessageRecorder boxes(IDOK);

    const std::wstring project = drive + L"\\Anlage";
    ASSERT_TRUE(CreateDirectoryW(project.c_str(), nullptr));
    const std::string oldBig(20000, 'o');
    ASSERT_TRUE(WriteBytes(project + L"\\gross.dat", oldBig));
    ASSERT_TRUE(WriteBytes(project + L"\\klein.txt", "alt"));

    // The new big file does not fit the rest of the drive; the small one does. The extra
    // directory is a folder that does not exist yet on the same drive.
    TempDir work;
    std::vector<TestMember> members = {
        {"gross.dat", "$PROJECT", Random(600 * 1024)},
        {"klein.txt", "$PROJECT", "neu"},
        {"Extra\\neu.txt", "$EXDIR1", "neu"},
        {"Unpack.ini", "$ROOT",
         DescriptionText("[Dirs]\r\nfProject=1\r\nfExtDir1=1\r\n[Restore]\r\nfOverwrite=3\r\n")},
    };
    ASSERT_TRUE(WriteTestZip(work / L"p.zip", members));
    ASSERT_TRUE(OpenPackage((work / L"p.zip").c_str(), work.path().c_str()));
    wcscpy(g_job.projectDir, project.c_str());
    wcscpy(g_job.extDir1, (drive + L"\\Neu\\Extra").c_str());
    wcscpy(g_job.installDir, work.path().c_str());

    int total = 0, files = 0, errors = 0, warnings = 0;
    const int result = RestorePackage(nullptr, &total, &files, &errors, &warnings);
    std::vector<std::wstring> lines;
    for (size_t i = 0; i < g_progressLog.Count(); ++i) lines.push_back(g_progressLog.At(i).text);
    CloseProgressWindow();
    ClosePackage();

    EXPECT_EQ(result, -1);
    EXPECT_EQ(files, 0);
    EXPECT_GE(errors, 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].textId, (UINT)kMsgNoSpace);
    EXPECT_NE(boxes.shown[0].text.find(drive + L"\\"), std::wstring::npos);
    EXPECT_NE(boxes.shown[0].text.find(L"Benötigt werden 1 MB, frei sind 0 MB"), std::wstring::npos);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::wstring& l) { return l.find(L"nicht genug Platz") != std::wstring::npos; }),
              lines.end());
    EXPECT_EQ(ReadBytes(project + L"\\gross.dat"), oldBig);
    EXPECT_EQ(ReadBytes(project + L"\\klein.txt"), "alt");
    EXPECT_EQ(GetFileAttributesW((drive + L"\\Neu").c_str()), INVALID_FILE_ATTRIBUTES);
    WIN32_FIND_DATAW d;
    FindHandle h(FindFirstFileW((project + L"\\*").c_str(), &d));
    ASSERT_TRUE(h.valid());
    std::vector<std::wstring> names;
    do {
        if (wcscmp(d.cFileName, L".") && wcscmp(d.cFileName, L"..")) names.push_back(d.cFileName);
    } while (FindNextFileW(h.get(), &d));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"gross.dat", L"klein.txt"}));
}

// A log entry that does not fit the drive is taken back whole: the log ends as before, and
// the next entry starts on a line of its own with the next number, also after an old entry
// that was cut in the middle of a line.
TEST(UnpackDiskFull, ALogEntryThatDoesNotFitLeavesTheLogAsItWas)
{
    std::wstring drive = EnvVar(L"KV_FULL_DRIVE");
    ASSERT_FALSE(drive.empty()) << "the test runner did not provide the full drive";
    const std::wstring log = drive + L"\\Unpack.log";
    const std::string old = "[#1: 01.01.2025 10:00:00, Kalvor Restore, Alt ]\r\nres:ok\r\n\r\n"
                            "[#2: 02.01.2025 10:00:00, Kalvor Restore, Alt ]\r\nKopiert Datei";
    ASSERT_TRUE(WriteBytes(log, old));
    // Fill the drive but for a few kilobytes.
    const std::wstring filler = drive + L"\\filler.bin";
    {
        UniqueHandle f(CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(f.valid());
        std::string block(4096, 'f');
        DWORD n = 0;
        while (WriteFile(f.get(), block.data(), (DWORD)block.size(), &n, nullptr) && n == block.size()) {}
    }
    ProgressLog lines(6, 7);
    for (int i = 0; i < 400; ++i)
        lines.Add((L"Kopiert Datei \"datei" + std::to_wstring(i) + L".dat\"...\tOk").c_str(), false);
    EXPECT_EQ(AppendLogEntry(log.c_str(), L"Restore", L"Neu", L"03.01.2025 10:00:00", lines, true, nullptr),
              kLogWriteFailed);
    EXPECT_EQ(ReadBytes(log), old);

    ASSERT_TRUE(DeleteFileW(filler.c_str()));
    EXPECT_EQ(AppendLogEntry(log.c_str(), L"Restore", L"Neu", L"03.01.2025 10:00:00", lines, true, nullptr), kLogWritten);
    const std::string after = ReadBytes(log);
    EXPECT_EQ(after.substr(0, old.size() + 2), old + "\r\n");
    EXPECT_EQ(after.substr(old.size() + 2, 5), "[#3: ");
    DeleteFileW(log.c_str());
}

} // namespace
