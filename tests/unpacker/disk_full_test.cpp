// A restore over existing files onto a drive that fills up: the failure is reported and
// every old file is still whole. The drive is a small tmpfs that the test runner links as X:.
#include "tests/unpacker/unpack_test_util.h"
#include "tests/support/test_support.h"

#include "base/raii.h"
#include "shared/log_writer.h"
#include "resources/unpacker/kvunpack_res.h"
#include "unpacker/engine.h"
#include "unpacker/package_open.h"
#include "unpacker/progress.h"
#include "unpacker/quiet.h"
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
    RecordingUi boxes;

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

    RestoreCounts counts;
    const int result = RestorePackage(g_job, boxes, &counts);
    const int files = counts.files, errors = counts.errors;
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

// A package EXE whose private copy does not fit the temporary folder: the package is not
// called unusable, /quiet ends with "failed" and says why in its log, and the interactive
// road names the folder and the space the copy needs. No part of the copy is left behind.
TEST(UnpackDiskFull, ATemporaryFolderThatCannotTakeThePackageIsNamed)
{
    std::wstring drive = EnvVar(L"KV_FULL_DRIVE");
    ASSERT_FALSE(drive.empty()) << "the test runner did not provide the full drive";
    TempDir work;
    std::string zip;
    {
        std::vector<TestMember> members = {
            {"Anlage1\\gross.dat", "$PROJECT", Random(400 * 1024), 0x5A8C6000, 0x20, 0},
            {"Unpack.ini", "$ROOT", DescriptionText("[Dirs]\r\nfProject=1\r\n")},
        };
        ASSERT_TRUE(WriteTestZip(work / L"p.zip", members));
        zip = ReadBytes(work / L"p.zip");
    }
    const std::wstring exe = work / L"Paket.exe";
    ASSERT_TRUE(CopyFileW(ProgramPath(L"kvunpack.exe").c_str(), exe.c_str(), FALSE));
    HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    ASSERT_TRUE(UpdateResourceW(update, L"ARCHIVE", L"DATA.ZIP", 0, &zip[0], (DWORD)zip.size()));
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE));

    const std::wstring temp = drive + L"\\Temp";
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring oldTmp = EnvVar(L"TMP"), oldTemp = EnvVar(L"TEMP");
    SetEnvironmentVariableW(L"TMP", temp.c_str());
    SetEnvironmentVariableW(L"TEMP", temp.c_str());

    const std::wstring log = work / L"quiet.log";
    ProcessResult quiet = RunProgram(exe, L"/quiet /log:\"" + log + L"\"", 60000);
    ProcessResult shown = RunProgram(exe, L"", 60000, IDOK);
    SetEnvironmentVariableW(L"TMP", oldTmp.empty() ? nullptr : oldTmp.c_str());
    SetEnvironmentVariableW(L"TEMP", oldTemp.empty() ? nullptr : oldTemp.c_str());

    ASSERT_FALSE(quiet.timedOut);
    EXPECT_EQ(quiet.exitCode, kQuietFailed);
    EXPECT_TRUE(quiet.boxes.empty());
    const std::string bytes = ReadBytes(log);
    const std::wstring logText = bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0
                                     ? std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2)
                                     : FromUtf8(bytes);
    EXPECT_NE(logText.find(L"temporäre Verzeichnis \"" + temp), std::wstring::npos) << ToUtf8(logText);
    EXPECT_NE(logText.find(L"Rückgabewert 2"), std::wstring::npos) << ToUtf8(logText);

    ASSERT_FALSE(shown.timedOut);
    bool named = false;
    for (const ShownBox& b : shown.boxes)
        named = named || (b.text.find(L"temporäre Verzeichnis '" + temp) != std::wstring::npos &&
                          b.text.find(L"1 MB") != std::wstring::npos);
    EXPECT_TRUE(named);

    WIN32_FIND_DATAW d;
    FindHandle h(FindFirstFileW((temp + L"\\*").c_str(), &d));
    ASSERT_TRUE(h.valid());
    std::vector<std::wstring> left;
    do {
        if (wcscmp(d.cFileName, L".") && wcscmp(d.cFileName, L"..")) left.push_back(d.cFileName);
    } while (FindNextFileW(h.get(), &d));
    EXPECT_TRUE(left.empty());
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
