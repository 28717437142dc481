// A restore over existing files onto a drive that fills up: the failure is reported and
// every old file is still whole. The drive is a small tmpfs that the test runner links as X:.
#include "tests/unpacker/unpack_test_util.h"
#include "tests/support/test_support.h"

#include "base/raii.h"
#include "shared/log_writer.h"
#include "shared/run_support.h"
#include "resources/unpacker/kvunpack_res.h"
#include "unpacker/engine.h"
#include "unpacker/interactive_ui.h"
#include "unpacker/package_open.h"
#include "unpacker/progress.h"
#include "unpacker/quiet.h"
#include "unpacker/unpack_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
        {"Unpack.ini", "$ROOT", DescriptionText("[Dirs]\r\nfProject=1\r\nfExtDir1=1\r\n[Restore]\r\nfOverwrite=3\r\n")},
    };
    ASSERT_TRUE(WriteTestZip(work / L"p.zip", members));
    ASSERT_TRUE(OpenPackage(g_job, (work / L"p.zip").c_str(), work.path().c_str()));
    wcscpy(g_job.projectDir, project.c_str());
    wcscpy(g_job.extDir1, (drive + L"\\Neu\\Extra").c_str());
    wcscpy(g_job.installDir, work.path().c_str());

    RestoreCounts counts;
    const int result = RestorePackage(g_job, boxes, &counts);
    const int files = counts.files, errors = counts.errors;
    std::vector<std::wstring> lines;
    for (size_t i = 0; i < g_job.progressLog.Count(); ++i) lines.push_back(g_job.progressLog.At(i).text);
    ClosePackage(g_job);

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
                                     ? std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2),
                                                    (bytes.size() - 2) / 2)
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
        while (WriteFile(f.get(), block.data(), (DWORD)block.size(), &n, nullptr) && n == block.size()) {
        }
    }
    ProgressLog lines(6, 7);
    for (int i = 0; i < 400; ++i)
        lines.Add((L"Kopiert Datei \"datei" + std::to_wstring(i) + L".dat\"...\tOk").c_str(), false);
    EXPECT_EQ(AppendLogEntry(log.c_str(), L"Restore", L"Neu", L"03.01.2025 10:00:00", lines, true, nullptr),
              kLogWriteFailed);
    EXPECT_EQ(ReadBytes(log), old);

    ASSERT_TRUE(DeleteFileW(filler.c_str()));
    EXPECT_EQ(AppendLogEntry(log.c_str(), L"Restore", L"Neu", L"03.01.2025 10:00:00", lines, true, nullptr),
              kLogWritten);
    const std::string after = ReadBytes(log);
    EXPECT_EQ(after.substr(0, old.size() + 2), old + "\r\n");
    EXPECT_EQ(after.substr(old.size() + 2, 5), "[#3: ");
    DeleteFileW(log.c_str());
}

// ---- why a member was not written ---------------------------------------------------------

// One fault of the file system met by a real restore: what stands in the project target,
// the members, and the cause that the line and the box must name.
struct FaultCase {
    const char* name;
    std::function<void(const std::wstring& project)> prepare;
    std::vector<TestMember> members;
    std::wstring member;     // the short name of the member that fails (the first one, when several do)
    std::wstring blocked;    // below the project: the target the line and the box name
    std::wstring cause;      // the sentence of the line
    std::wstring boxCause;   // the sentence of the box
    UINT box;
};

std::vector<std::wstring> LinesOf(const ProgressLog& log)
{
    std::vector<std::wstring> lines;
    for (size_t i = 0; i < log.Count(); ++i) lines.push_back(log.At(i).text);
    return lines;
}

// Each failed member gets a line naming it, its target and the real cause; the first three
// get a box that names the same, and one closing message counts the rest.
TEST(UnpackFaults, TheLineAndTheBoxNameTheMemberAndTheRealCause)
{
    const std::wstring drive = EnvVar(L"KV_FULL_DRIVE");
    ASSERT_FALSE(drive.empty()) << "the test runner did not provide the full drive";
    // Many small files: each takes a whole block of the small drive, so the drive fills up
    // while they are written although their sizes together fit its free space.
    std::vector<TestMember> many;
    for (int i = 0; i < 120; ++i)
        many.push_back({"Anlage\\klein" + std::to_string(100 + i) + ".dat", "$PROJECT", std::string(300, 'k')});
    UniqueHandle held;
    const std::vector<FaultCase> cases = {
        {"disk full", nullptr, many, L"", L"", L"Der Datenträger ist voll.", L"Der Datenträger ist voll.",
         kMsgWriteDiskFull},
        {"folder in the way",
         [](const std::wstring& p) { CreateDirectoryW((p + L"\\ordner.dat").c_str(), nullptr); },
         {{"Anlage\\ordner.dat", "$PROJECT", "neu"}},
         L"ordner.dat",
         L"ordner.dat",
         L"Dort gibt es einen Ordner mit demselben Namen.",
         L"Dort gibt es bereits einen Ordner mit demselben Namen.",
         kMsgFolderInTheWay},
        {"parent is a file",
         [](const std::wstring& p) { WriteBytes(p + L"\\teil", "eine Datei"); },
         {{"Anlage\\teil\\y.dat", "$PROJECT", "neu"}},
         L"teil\\y.dat",
         L"teil\\y.dat",
         L"ist eine Datei und kein Ordner.",
         L"ist eine Datei und kein Ordner.",
         kMsgParentIsFile},
        {"held without sharing",
         [&held](const std::wstring& p) {
             WriteBytes(p + L"\\offen.dat", "alt");
             held.reset(CreateFileW((p + L"\\offen.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
         },
         {{"Anlage\\offen.dat", "$PROJECT", "neu"}},
         L"offen.dat",
         L"offen.dat",
         L"Die Datei ist durch ein anderes Programm geöffnet (Kalvor, QDXServ oder ein anderes Programm).",
         L"Beenden Sie Kalvor, QDXServ oder das entsprechende Programm",
         kMsgFileInUse},
        {"project folder is a file",
         nullptr,
         {{"Anlage\\a.dat", "$PROJECT", "a"},
          {"Anlage\\b.dat", "$PROJECT", "b"},
          {"Anlage\\c.dat", "$PROJECT", "c"},
          {"Anlage\\d.dat", "$PROJECT", "d"},
          {"Anlage\\e.dat", "$PROJECT", "e"}},
         L"a.dat",
         L"a.dat",
         L"ist eine Datei und kein Ordner.",
         L"ist eine Datei und kein Ordner.",
         kMsgParentIsFile},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetUnpacker();
        TempDir work, install, local;
        const bool onDrive = std::string(c.name) == "disk full";
        const std::wstring project = onDrive ? drive + L"\\Voll" : local / L"Anlage";
        if (std::string(c.name) == "project folder is a file") ASSERT_TRUE(WriteBytes(project, "keine Anlage"));
        else ASSERT_TRUE(CreateDirectoryW(project.c_str(), nullptr));
        if (c.prepare) c.prepare(project);

        std::vector<TestMember> members = c.members;
        members.push_back(
            {"Unpack.ini", "$ROOT", DescriptionText("[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=3\r\n")});
        ASSERT_TRUE(WriteTestZip(work / L"p.zip", members));
        ASSERT_TRUE(OpenPackage(g_job, (work / L"p.zip").c_str(), work.path().c_str()));
        wcscpy(g_job.projectDir, project.c_str());
        wcscpy(g_job.installDir, install.path().c_str());
        MessageRecorder boxes(IDOK);
        InteractiveUi screen(g_job, nullptr, false);
        RestoreCounts counts;
        RestorePackage(g_job, screen, &counts);
        const int files = counts.files, errors = counts.errors;
        const std::vector<std::wstring> lines = LinesOf(g_job.progressLog);
        ClosePackage(g_job);
        held.reset();
        // A failed member leaves no file of ours beside its target, and a file it could not
        // replace keeps its bytes; the next restore replaces it and leaves no name of ours.
        WIN32_FIND_DATAW found;
        FindHandle temps(FindFirstFileW((project + L"\\kvu*.tmp").c_str(), &found));
        EXPECT_FALSE(temps.valid()) << ToUtf8(found.cFileName);
        if (std::string(c.name) == "held without sharing") EXPECT_EQ(ReadBytes(project + L"\\offen.dat"), "alt");

        // The failure lines, each right after the member's own line.
        std::vector<std::wstring> failed;
        for (size_t i = 1; i < lines.size(); ++i)
            if (lines[i].find(L"nicht wiederhergestellt:") != std::wstring::npos) {
                EXPECT_NE(lines[i - 1].find(L"\tFehler"), std::wstring::npos) << ToUtf8(lines[i - 1]);
                failed.push_back(lines[i]);
            }
        ASSERT_FALSE(failed.empty());
        EXPECT_EQ((int)failed.size(), errors);
        const std::wstring member = c.member.empty() ? failed[0].substr(failed[0].find(L'"') + 1, 12) : c.member;
        const std::wstring target = project + L"\\" + (c.blocked.empty() ? member : c.blocked);
        EXPECT_EQ(
            failed[0].find(L"    *** Datei \"" + member + L"\" nach \"" + target + L"\" nicht wiederhergestellt: "), 0u)
            << ToUtf8(failed[0]);
        for (const std::wstring& line : failed) EXPECT_NE(line.find(c.cause), std::wstring::npos) << ToUtf8(line);

        // Three boxes at most, then one that counts the rest and points to the list.
        const size_t shown = std::min<size_t>(failed.size(), 3);
        ASSERT_EQ(boxes.shown.size(), shown + (failed.size() > 3 ? 1 : 0));
        for (size_t i = 0; i < shown; ++i) EXPECT_EQ(boxes.shown[i].textId, c.box);
        EXPECT_NE(boxes.shown[0].text.find(L"'" + member + L"' nach '" + target + L"'"), std::wstring::npos)
            << ToUtf8(boxes.shown[0].text);
        EXPECT_NE(boxes.shown[0].text.find(c.boxCause), std::wstring::npos) << ToUtf8(boxes.shown[0].text);
        if (failed.size() > 3) {
            EXPECT_EQ(boxes.shown.back().textId, (UINT)kMsgMoreFailures);
            EXPECT_NE(boxes.shown.back().text.find(L"Bei " + std::to_wstring(failed.size() - 3) + L" weiteren Dateien"),
                      std::wstring::npos)
                << ToUtf8(boxes.shown.back().text);
            EXPECT_NE(boxes.shown.back().text.find(L"Unpack.log"), std::wstring::npos);
        }
        // Only the hint of a file held open asks to end the product.
        if (c.box != kMsgFileInUse) {
            EXPECT_EQ(boxes.shown[0].text.find(L"Beenden Sie"), std::wstring::npos);
        }

        if (std::string(c.name) == "held without sharing") {
            ResetUnpacker();
            ASSERT_TRUE(OpenPackage(g_job, (work / L"p.zip").c_str(), work.path().c_str()));
            wcscpy(g_job.projectDir, project.c_str());
            wcscpy(g_job.installDir, install.path().c_str());
            InteractiveUi again(g_job, nullptr, false);
            RestorePackage(g_job, again, &counts);
            ClosePackage(g_job);
            EXPECT_EQ(counts.errors, 0);
            EXPECT_EQ(ReadBytes(project + L"\\offen.dat"), "neu");
            FindHandle ours(FindFirstFileW((project + L"\\kv*.tmp").c_str(), &found));
            EXPECT_FALSE(ours.valid()) << ToUtf8(found.cFileName);
        }
        if (onDrive) {
            EXPECT_GT(files, 0);   // the first small files did fit
            EXPECT_TRUE(RemoveDirectoryTree(project.c_str()));
        }
    }
}

// The files page checks the target's drive like a whole restore: chosen members that need
// more than it has free are refused before anything is written, with the space they need.
TEST(UnpackDiskFull, SingleFilesThatDoNotFitTheirDriveAreRefusedBeforeAnythingIsWritten)
{
    const std::wstring drive = EnvVar(L"KV_FULL_DRIVE");
    ASSERT_FALSE(drive.empty()) << "the test runner did not provide the full drive";
    ResetUnpacker();
    TempDir work;
    std::vector<TestMember> members = {
        {"Anlage\\klein.txt", "$PROJECT", "klein"},
        {"Anlage\\gross.dat", "$PROJECT", Random(600 * 1024)},
        {"Unpack.ini", "$ROOT", DescriptionText("[Dirs]\r\nfProject=1\r\n")},
    };
    ASSERT_TRUE(WriteTestZip(work / L"p.zip", members));
    ASSERT_TRUE(OpenPackage(g_job, (work / L"p.zip").c_str(), work.path().c_str()));
    std::vector<ArchiveEntry> listed;
    ASSERT_EQ(ListCategoryMembers(g_job, 2, &listed), 2);
    MessageRecorder boxes(IDOK);
    WizardFilesUi page(g_job, nullptr, false);
    const std::wstring target = drive + L"\\Einzeln";
    EXPECT_EQ(ExtractSelectedFiles(g_job, page, 2, listed.data(), target.c_str()), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].textId, (UINT)kMsgNoSpace);
    EXPECT_NE(boxes.shown[0].text.find(L"Benötigt werden 1 MB"), std::wstring::npos) << ToUtf8(boxes.shown[0].text);
    EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);

    // The small one alone fits.
    boxes.shown.clear();
    EXPECT_EQ(ExtractSelectedFiles(g_job, page, 1, listed.data(), target.c_str()), 1);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(ReadBytes(target + L"\\klein.txt"), "klein");
    ClosePackage(g_job);
    EXPECT_TRUE(RemoveDirectoryTree(target.c_str()));
}

}   // namespace
