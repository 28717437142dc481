// The steps around the categories on small packages written here: main application and
// server windows of stand-in programs asked about and closed (or not), the registry import
// with its paths moved, shortcuts restored and retargeted, the values for the main
// application and the server's autostart, and "Unpack.log".
#include "tests/unpacker/restore_fixture.h"
#include "tests/unpacker/unpack_test_util.h"
#include "tests/support/test_support.h"

#include "base/guid_text.h"
#include "base/raii.h"
#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/regfile.h"
#include "unpacker/engine.h"
#include "unpacker/programs_closed.h"
#include "unpacker/progress.h"
#include "unpacker/registry_restore.h"
#include "unpacker/time_values.h"
#include "unpacker/unpack_job.h"
#include "unpacker/restore_journal.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <algorithm>
#include <map>
#include <atomic>
#include <regex>
#include <thread>

namespace {

const wchar_t kGuid[] = L"{5C6D7E8F-9A0B-4C1D-8E2F-3A4B5C6D7E8F}";   // the project of DescriptionText
const wchar_t kOtherGuid[] = L"{11111111-2222-3333-4444-555555555555}";
const std::wstring kMain = L"Software\\HV-Tarnik\\Kalvor-Lab";
const std::wstring kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string Utf8(const std::wstring& s)
{
    return ToUtf8(s);
}

// "Unpack.log" as text: UTF-16 after FF FE, else 8-bit.
std::wstring LogText(const std::string& bytes)
{
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE", 2) == 0)
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    std::wstring out;
    for (unsigned char c : bytes) out += (wchar_t)c;
    return out;
}

class PostRestore : public RestoreTest {
protected:
    void SetUp() override
    {
        ResetUnpacker();
        ui = RecordingUi{};
        steps = RealPostRestoreSteps();
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\HV-Tarnik");
    }
    void TearDown() override
    {
        RestoreTest::TearDown();
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\HV-Tarnik");
    }
};

const std::string kProjectOnly = "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=3\r\n";
std::vector<TestMember> OneProjectFile()
{
    return {{"Anlage1\\a.txt", "$PROJECT", "neu a"}};
}

// ---- Unpack.log ------------------------------------------------------------------------------

TEST_F(PostRestore, UnpackLogNewThenNumbered)
{
    Open(OneProjectFile(), kProjectOnly);
    ASSERT_EQ(Restore(), 0);
    const std::string bytes = ReadBytes(install / L"Unpack.log");
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
    std::wstring text = LogText(bytes);
    const std::wregex header(
        L"\\[#1: [0-9]{2}\\.[0-9]{2}\\.[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}, Kalvor Restore, Probe \\]\r\n");
    EXPECT_TRUE(std::regex_match(text.substr(0, text.find(L"\r\n") + 2), header)) << Utf8(text);
    // Every non-empty line as the user saw it, then the outcome and an empty line.
    std::wstring body;
    for (const std::wstring& line : Lines())
        if (!line.empty()) body += line + L"\r\n";
    EXPECT_NE(text.find(body + L"res:ok\r\n\r\n"), std::wstring::npos) << Utf8(text);
    EXPECT_NE(body.find(L"Kopiert Datei \"a.txt\"...\tOk"), std::wstring::npos);
    EXPECT_NE(body.find(L"\r\n \r\n"), std::wstring::npos);   // the separating line of one blank

    ResetUnpacker();

    ui = RecordingUi{};

    steps = RealPostRestoreSteps();
    Open(OneProjectFile(), kProjectOnly);
    ASSERT_EQ(Restore(), 0);
    text = LogText(ReadBytes(install / L"Unpack.log"));
    EXPECT_EQ(text.find(L"[#1: "), 0u);
    EXPECT_NE(text.find(L"\r\n\r\n[#2: "), std::wstring::npos) << Utf8(text);
}

TEST_F(PostRestore, UnpackLogOf8BitTextIsContinuedAs8Bit)
{
    const std::string old = "[#3: 01.01.2024 10:00:00, Kalvor Restore, A ]\r\nres:ok\r\n\r\n"
                            "[#12: 02.01.2024 10:00:00, Kalvor Restore, B ]\r\nres:ok\r\n\r\n"
                            "[#7: 03.01.2024 10:00:00, Kalvor Restore, C ]\r\n" +
                            std::string(3000, 'x') + "\r\nres:ok\r\n\r\n";
    ASSERT_TRUE(WriteBytes(install / L"Unpack.log", old));
    Open(OneProjectFile(), kProjectOnly);
    ASSERT_EQ(Restore(), 0);
    const std::string bytes = ReadBytes(install / L"Unpack.log");
    ASSERT_GT(bytes.size(), old.size());
    EXPECT_EQ(bytes.substr(0, old.size()), old);
    EXPECT_EQ(bytes.substr(old.size(), 6), "[#13: ");
    EXPECT_EQ(bytes.find('\0'), std::string::npos);   // 8-bit text throughout
}

TEST_F(PostRestore, UnpackLogAfterACancelAndWhenItCannotBeOpened)
{
    // Cancelled in the overwrite question: the entry ends with "res:error".
    ASSERT_TRUE(WriteBytes(project / L"a.txt", "alt"));
    Open(OneProjectFile(), "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=0\r\n");
    ui.overwriteAnswer = IDCANCEL;
    ASSERT_EQ(Restore(), -2);
    std::wstring text = LogText(ReadBytes(install / L"Unpack.log"));
    EXPECT_EQ(text.size() - text.rfind(L"res:error\r\n\r\n"), 13u) << Utf8(text);

    // Held by another program: line 121 with the path, the log unchanged, the result kept.
    ResetUnpacker();
    ui = RecordingUi{};
    steps = RealPostRestoreSteps();
    const std::string before = ReadBytes(install / L"Unpack.log");
    {
        UniqueHandle held(
            CreateFileW((install / L"Unpack.log").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held.valid());
        Open(OneProjectFile(), kProjectOnly);
        EXPECT_EQ(Restore(), 0);
        EXPECT_EQ(errors, 0);
        EXPECT_TRUE(HasLine(L"Fehler beim Speichern der Logdatei '" + install / L"Unpack.log" +
                            L"' (keine Schreibrechte im Installationsverzeichnis?)."));
    }
    EXPECT_EQ(ReadBytes(install / L"Unpack.log"), before);

    // A read-only installation target (a drive mounted read-only): line 121, nothing counted.
    ResetUnpacker();
    ui = RecordingUi{};
    steps = RealPostRestoreSteps();
    const std::wstring readOnly = EnvVar(L"KV_READONLY_DRIVE");
    ASSERT_EQ(readOnly, L"R:") << "tools/wine-test.sh mounts the read-only drive (root needed)";
    Open(OneProjectFile(), kProjectOnly);
    wcscpy(g_job.installDir, L"R:\\Kalvor");
    EXPECT_EQ(Restore(), 0);
    EXPECT_EQ(errors + warnings, 0);
    EXPECT_TRUE(HasLine(L"Fehler beim Speichern der Logdatei 'R:\\Kalvor\\Unpack.log' (keine Schreibrechte im "
                        L"Installationsverzeichnis?)."));
    EXPECT_FALSE(FileExists(L"R:\\Kalvor\\Unpack.log"));

    // An installation target that does not exist: line 121 as well.
    ResetUnpacker();
    ui = RecordingUi{};
    steps = RealPostRestoreSteps();
    Open(OneProjectFile(), kProjectOnly);
    const std::wstring missing = install / L"fehlt";
    wcscpy(g_job.installDir, missing.c_str());
    EXPECT_EQ(Restore(), 0);
    EXPECT_TRUE(HasLine(L"Fehler beim Speichern der Logdatei '" + missing +
                        L"\\Unpack.log' (keine Schreibrechte im Installationsverzeichnis?)."));
}

TEST_F(PostRestore, ARolledBackInstallationIsLoggedAfterTheRollback)
{
    // With a log of earlier restores and without one: the entry is written after the
    // rollback, says what was undone, and the log stays either way.
    for (bool earlier : {true, false}) {
        SCOPED_TRACE(earlier);
        ResetUnpacker();
        ui = RecordingUi{};
        steps = RealPostRestoreSteps();
        DeleteFileW((install / L"Unpack.log").c_str());
        const std::string old = "[#4: 01.01.2024 10:00:00, Kalvor Restore, Alt ]\r\nres:ok\r\n\r\n";
        if (earlier) {
            ASSERT_TRUE(WriteBytes(install / L"Unpack.log", old));
        }
        ASSERT_TRUE(WriteBytes(project / L"a.txt", "alt"));
        Open({{"Anlage1\\neu.txt", "$PROJECT", "neu"}, {"Anlage1\\a.txt", "$PROJECT", "neu a"}},
             "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=3\r\nfSaveExist=1\r\n", "Type=1\r\n");
        steps.restoreRegistry = [this](UnpackJob&, RestoreUi&, int*, int*) {
            ui.cancelled = true;
            return true;
        };
        ASSERT_EQ(Restore(), -2);
        EXPECT_FALSE(FileExists(project / L"neu.txt"));
        EXPECT_EQ(ReadBytes(project / L"a.txt"), "alt");
        const std::string bytes = ReadBytes(install / L"Unpack.log");
        const std::wstring text = LogText(bytes);
        if (earlier) {
            EXPECT_EQ(bytes.substr(0, old.size()), old);
            EXPECT_NE(bytes.find("[#5: "), std::string::npos);
        } else {
            EXPECT_NE(text.find(L"[#1: "), std::wstring::npos);
        }
        EXPECT_NE(text.find(L"Die Installation wurde rückgängig gemacht: 1 neue Dateien gelöscht, 1 Dateien "
                            L"zurückgestellt, 0 Registrierungswerte zurückgesetzt.\r\n"),
                  std::wstring::npos)
            << Utf8(text);
        // Backups are not kept by a restore that was undone: the note would say otherwise.
        EXPECT_EQ(text.find(L"Sicherungsdateien wurden"), std::wstring::npos);
        EXPECT_NE(text.find(L"res:error"), std::wstring::npos);
    }
}

// ---- running programs --------------------------------------------------------------------------

HWND WaitForWindow(const wchar_t* className, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        if (HWND w = FindWindowW(className, nullptr)) return w;
        Sleep(50);
    }
    return nullptr;
}

struct PeerCase {
    const char* what;
    const wchar_t* className;
    const wchar_t* guid;
    unsigned selection;
    unsigned restore;
    int answer;
    bool result;
    UINT message;   // 0: none
    bool closed;
};

TEST_F(PostRestore, MainApplicationAndServerWindowsAreAskedAboutAndClosed)
{
    const PeerCase cases[] = {
        {"another project, project only", L"Kalvor", kOtherGuid, fProject, 0, IDOK, true, 0, false},
        {"this project", L"Kalvor", kGuid, fProject, 0, IDOK, true, kMsgMainAppRuns, true},
        {"this project, Abbrechen", L"Kalvor", kGuid, fProject, 0, IDCANCEL, false, kMsgMainAppRuns, false},
        {"another project, installation", L"Kalvor", kOtherGuid, fInstall, 0, IDOK, true, kMsgMainAppRuns, true},
        {"another project, DLL folder", L"Kalvor", kOtherGuid, fDll, 0, IDOK, true, kMsgMainAppRuns, true},
        {"server with this project", L"RPMODLESS", kGuid, fSysdir, 0, IDOK, true, kMsgServerRuns, true},
        {"server with another project", L"RPMODLESS", kOtherGuid, fSysdir, 0, IDOK, true, 0, false},
        {"server, driver folder", L"RPMODLESS", kOtherGuid, fDriver, 0, IDOK, true, kMsgServerRuns, true},
        {"server, archived project", L"RPMODLESS", kGuid, fInstall, kRestoreArchived, IDOK, true, 0, false},
    };
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.what);
        ResetUnpacker();
        ui = RecordingUi{};
        steps = RealPostRestoreSteps();
        GuidFromText(kGuid, &g_job.projectGuid);
        g_job.selection = c.selection;
        g_job.restore = c.restore;
        RunningProgram peer(TestProgramPath(L"peer_window.exe"), std::wstring(c.className) + L" " + c.guid + L" close");
        HWND window = WaitForWindow(c.className, 10000);
        ASSERT_NE(window, nullptr);
        RecordingUi boxes;
        boxes.answer = c.answer;
        const bool server = c.className[0] == L'R';
        EXPECT_EQ(server ? CheckServerClosed(g_job, boxes) : CheckMainAppClosed(g_job, boxes), c.result);
        if (c.message) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].textId, c.message);
        } else {
            EXPECT_TRUE(boxes.shown.empty());
        }
        EXPECT_EQ(!IsWindow(window), c.closed);
        if (c.closed) {
            EXPECT_EQ(peer.Wait(5000), 0);
        }
    }
    // The texts: four times the product's name, and the server's own.
    ResetUnpacker();
    ui = RecordingUi{};
    steps = RealPostRestoreSteps();
    GuidFromText(kGuid, &g_job.projectGuid);
    g_job.selection = fInstall;
    RunningProgram main(TestProgramPath(L"peer_window.exe"), std::wstring(L"Kalvor ") + kGuid + L" close");
    ASSERT_NE(WaitForWindow(L"Kalvor", 10000), nullptr);
    RecordingUi boxes;
    EXPECT_TRUE(CheckMainAppClosed(g_job, boxes));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(
        boxes.shown[0].text.find(L"Kalvor darf während der Installation nicht laufen.\n\nSchließen Sie bitte Kalvor "
                                 L"und ggf. den Kalvor-Zeitplaner oder anderes Kalvor-Zubehör."),
        0u);
}

// A window that does not go: after the close wait the check fails, and meanwhile the
// unpacker's own window answers at once. The wait is 12 s; the test shortens it so as not to
// spend that time twice, and holds the check to the shortened wait from both sides.
TEST_F(PostRestore, AWindowThatStaysFailsTheCheckAfterTheCloseWaitAndWeStayResponsive)
{
    EXPECT_EQ(kCloseWaitMs, 12000u);
    ResetUnpacker();
    EXPECT_EQ(g_job.closeWaitMs, kCloseWaitMs);
    const DWORD waitMs = 2500;
    for (const wchar_t* mode : {L"refuse", L"hang"}) {
        SCOPED_TRACE(Utf8(mode));
        ResetUnpacker();
        ui = RecordingUi{};
        steps = RealPostRestoreSteps();
        g_job.closeWaitMs = waitMs;
        GuidFromText(kGuid, &g_job.projectGuid);
        g_job.selection = fInstall;
        RunningProgram peer(TestProgramPath(L"peer_window.exe"), std::wstring(L"Kalvor ") + kGuid + L" " + mode);
        HWND window = WaitForWindow(L"Kalvor", 10000);
        ASSERT_NE(window, nullptr);
        ProgressWindow progress;
        HWND ours = CreateProgressWindow(progress, g_job, nullptr, false);
        ASSERT_NE(ours, nullptr);

        std::atomic<bool> done{false}, finished{false};
        std::atomic<int> answered{0}, late{0};
        std::thread prober([&] {
            while (!done) {
                DWORD_PTR result = 0;
                const DWORD start = GetTickCount();
                if (SendMessageTimeoutW(ours, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result) &&
                    GetTickCount() - start < 1000)
                    ++answered;
                else ++late;
                Sleep(200);
            }
            finished = true;
        });
        RecordingUi boxes;
        const DWORD start = GetTickCount();
        const bool closed = CheckMainAppClosed(g_job, boxes);
        const DWORD elapsed = GetTickCount() - start;
        done = true;
        // The prober's last message is answered too before it ends.
        while (!finished) {
            PumpPendingMessages(10);
            Sleep(10);
        }
        prober.join();
        EXPECT_FALSE(closed);
        EXPECT_GE(elapsed, waitMs);
        EXPECT_LT(elapsed, waitMs + 4000);
        EXPECT_TRUE(IsWindow(window));
        // A probe every 200 ms: at least every other one answered in time, none late.
        EXPECT_GE(answered.load(), (int)(waitMs / 400));
        EXPECT_EQ(late.load(), 0);
        progress.Destroy();
    }
    ResetUnpacker();
}

// The whole restore with a main application that refuses to close: nothing is written.
TEST_F(PostRestore, RestoreWritesNothingWhileTheMainApplicationRuns)
{
    Open(OneProjectFile(), kProjectOnly);
    RunningProgram peer(TestProgramPath(L"peer_window.exe"), std::wstring(L"Kalvor ") + kGuid + L" refuse");
    ASSERT_NE(WaitForWindow(L"Kalvor", 10000), nullptr);
    ui.answer = IDCANCEL;
    EXPECT_EQ(Restore(), -1);
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(FileExists(project / L"a.txt"));
    EXPECT_TRUE(HasLine(L"*** Die Installation kann nicht ausgeführt werden, weil Kalvor läuft. ***"));
    EXPECT_NE(LogText(ReadBytes(install / L"Unpack.log")).find(L"res:error"), std::wstring::npos);
}

// ---- registry -----------------------------------------------------------------------------------

std::string Utf16File(const std::wstring& text)
{
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    return bytes;
}

std::wstring Escaped(const std::wstring& text)
{
    wchar_t buffer[4096];
    EscapeRegString(buffer, text.c_str(), 4096);
    return buffer;
}

DWORD ReadDword(const std::wstring& key, const wchar_t* name)
{
    DWORD value = 0xFFFFFFFF, size = 4;
    RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
}

TEST_F(PostRestore, RegistryStringsUnderOriginDirectoriesAreMoved)
{
    const std::wstring key = kMain + L"\\Project" + kGuid;
    // Its line fits the import's line buffer; moved to the longer target it would not.
    const std::wstring longValue = L"C:\\Anlagen\\Alt\\" + std::wstring(2015, L'x');
    ASSERT_GT(project.path().size(), 31u);
    const std::wstring reg = L"REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + key +
                             L"]\r\n"
                             L"\"Datei\"=\"" +
                             Escaped(L"C:\\Anlagen\\Alt\\Daten\\x.ini") +
                             L"\"\r\n"
                             L"\"Geschwister\"=\"" +
                             Escaped(L"c:\\anlagen\\alt2\\y") +
                             L"\"\r\n"
                             L"\"Server\"=\"" +
                             Escaped(L"C:\\QDX\\Alt\\sys1.qdx\\a") +
                             L"\"\r\n"
                             L"\"Fremd\"=\"" +
                             Escaped(L"E:\\Anderes\\z") +
                             L"\"\r\n"
                             L"\"Text\"=\"" +
                             Escaped(L"C:\\Anlagen\\Alt") +
                             L"\"\r\n"
                             L"\"Lang\"=\"" +
                             Escaped(longValue) +
                             L"\"\r\n"
                             L"\"Zahl\"=dword:0000002a\r\n"
                             L"\"Bytes\"=hex:43,3a,5c,41\r\n\r\n";
    Open({{"RegistryBackup.reg", "$ROOT", Utf16File(reg)}}, "[Dirs]\r\nfProject=1\r\nfSysdir=1\r\n",
         "Type=0\r\nfRegSave=1\r\n", "ProjectDir=C:\\Anlagen\\Alt\r\nSysdir=C:\\QDX\\Alt\\sys1.qdx\r\n");
    wcscpy(g_job.sysDir, (sys / L"sys1.qdx").c_str());
    g_job.restore |= fRegRestore;
    ASSERT_EQ(Restore(), 0);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, L"Datei"), project / L"Daten\\x.ini");
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, L"Geschwister"),
              project.path() + L"2\\y");   // text, not path elements
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, L"Server"), sys / L"sys1.qdx\\a");
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, L"Fremd"), L"E:\\Anderes\\z");
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, L"Text"), project.path());
    // Moved, it would not fit the import's buffer: it stays as it was.
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, L"Lang"), longValue);
    EXPECT_EQ(ReadDword(key, L"Zahl"), 42u);
    BYTE bytes[8];
    DWORD size = sizeof(bytes);
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Bytes", RRF_RT_REG_BINARY, nullptr, bytes, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string((char*)bytes, size), "C:\\A");
    // The server learns where the project's server directory is (the folder of sys1.qdx).
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\QDXServ-Lab\\Base Directories",
                            std::wstring(L"Project") + kGuid),
              sys.path() + L"\\");
    EXPECT_TRUE(HasLine(L"Importiert Windows-Registrierungsdaten für \"RegistryBackup.reg\"...\tOk"));
    EXPECT_TRUE(HasLine(L"    8 Windows-Registrierungswerte für \"\" importiert."));
}

TEST_F(PostRestore, AFailedImportEndsTheRestoreBeforeTheLaterSteps)
{
    Open({{"RegistryBackup.reg", "$ROOT", Utf16File(L"REGEDIT 4\r\n")}, {"Anlage1\\a.txt", "$PROJECT", "a"}},
         kProjectOnly, "Type=2\r\nfRegSave=1\r\n");
    g_job.restore |= fRegRestore;
    EXPECT_EQ(Restore(), -1);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(HasLine(L"Importiert Windows-Registrierungsdaten für \"RegistryBackup.reg\"...\tFehler"));
    EXPECT_TRUE(ui.shown.empty());   // not a denied access
    EXPECT_EQ(ReadDword(kMain + L"\\Project" + kGuid, L"AdjustProcess"), 0xFFFFFFFFu);
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kMain, L"InstallDir"), L"");
}

// ---- values for the main application and the server's autostart --------------------------

TEST_F(PostRestore, AdjustProcessInstallDirAndTheServersRunValue)
{
    struct Case {
        const char* what;
        const char* type;
        const char* dirs;
        bool autostart;
        std::vector<TestMember> members;
        DWORD adjust;
        bool installDir;
        bool run;
    };
    const TestMember server{"Kalvor\\QDXSrvRT.exe", "$INSTALL", "MZ"};
    const Case cases[] = {
        // "InstallDir" only where the installation was restored into that folder.
        {"update with the project", "Type=2\r\n", "fProject=1\r\n", false, OneProjectFile(), 3, false, false},
        {"backup with the project", "Type=0\r\n", "fProject=1\r\n", false, OneProjectFile(), 0, false, false},
        {"backup with installation and project",
         "Type=0\r\n",
         "fProject=1\r\nfInstall=1\r\n",
         false,
         {OneProjectFile()[0], server},
         0,
         true,
         false},
        {"transfer with the project", "Type=3\r\n", "fProject=1\r\n", false, OneProjectFile(), 2, false, false},
        {"update without the project", "Type=2\r\n", "fInstall=1\r\n", false, {server}, 0, false, false},
        {"installation with the server", "Type=1\r\n", "fInstall=1\r\n", true, {server}, 0, false, true},
        {"installation, server not in the package",
         "Type=1\r\n",
         "fInstall=1\r\n",
         true,
         {{"Kalvor\\other.exe", "$INSTALL", "MZ"}},
         0,
         false,
         false},
        {"update with the server", "Type=2\r\n", "fInstall=1\r\n", true, {server}, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetUnpacker();
        ui = RecordingUi{};
        steps = RealPostRestoreSteps();
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\HV-Tarnik");
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kRun.c_str(), (std::wstring(L"QDXServ_") + kGuid).c_str());
        std::string backup = std::string(c.type) + (c.autostart ? "fQDXAutoStart=1\r\n" : "");
        Open(c.members, std::string("[Dirs]\r\n") + c.dirs + "[Restore]\r\nfOverwrite=3\r\n", backup);
        // The server program lies in the installation target already when it is there.
        DeleteFileW((install / L"QDXSrvRT.exe").c_str());
        ASSERT_EQ(Restore(), 0);
        EXPECT_EQ(errors, 0);
        EXPECT_EQ(ReadDword(kMain + L"\\Project" + kGuid, L"AdjustProcess"), c.adjust);
        EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kMain, L"InstallDir"), c.installDir ? install.path() : L"");
        const std::wstring run = RegReadString(HKEY_CURRENT_USER, kRun, std::wstring(L"QDXServ_") + kGuid);
        EXPECT_EQ(run, c.run ? L"\"" + install / L"QDXSrvRT.exe" + L"\" /ID" + kGuid : L"");
        EXPECT_EQ(HasLine(L"Aktiviert QDXServ-Autostart Modus...\tOk"), c.run);
        EXPECT_TRUE(HasLine(L"Aktiviert Prozessdatenjustierumg beim nächsten Öffnen des Projektes...\tOk"));
    }
}

// ---- shortcuts ---------------------------------------------------------------------------------

struct LinkState {
    std::wstring path, arguments, iconFile, workDir;
    int iconIndex = -1;
};
LinkState ReadLink(const std::wstring& file)
{
    LinkState s;
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> persist;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.outVoid())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, persist.outVoid())) ||
        FAILED(persist->Load(file.c_str(), STGM_READ)))
        return s;
    wchar_t text[MAX_PATH + 1] = L"";
    link->GetPath(text, MAX_PATH + 1, nullptr, SLGP_RAWPATH);
    s.path = text;
    text[0] = 0;
    link->GetArguments(text, MAX_PATH + 1);
    s.arguments = text;
    text[0] = 0;
    link->GetIconLocation(text, MAX_PATH + 1, &s.iconIndex);
    s.iconFile = text;
    text[0] = 0;
    link->GetWorkingDirectory(text, MAX_PATH + 1);
    s.workDir = text;
    return s;
}

std::string LinkBytes(const std::wstring& target, const std::wstring& arguments, const std::wstring& icon, int index,
                      const std::wstring& workDir = L"")
{
    TempDir temp;
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> persist;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.outVoid())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, persist.outVoid())))
        return "";
    link->SetPath(target.c_str());
    link->SetArguments(arguments.c_str());
    if (!icon.empty()) link->SetIconLocation(icon.c_str(), index);
    if (!workDir.empty()) link->SetWorkingDirectory(workDir.c_str());
    if (FAILED(persist->Save((temp / L"x.lnk").c_str(), TRUE))) return "";
    return ReadBytes(temp / L"x.lnk");
}

TEST_F(PostRestore, ShortcutsAreRestoredIntoThisUsersFoldersAndRetargeted)
{
    ComScope com;
    const std::wstring desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
    ASSERT_TRUE(WriteBytes(install / L"prog.exe", "MZ"));
    const std::string origin = "InstallDir=D:\\Alt\\Kalvor\r\nProjectDir=D:\\Alt\\Projekte\\Anlage1\r\n";
    // Restored: the target moved to the installation, the arguments' project path moved, the
    // icon taken from the target. On the origin computer's administrative share: made local
    // first. Missing: its target is not on this computer, so it is removed again.
    const std::string moved = LinkBytes(L"D:\\Alt\\Kalvor\\prog.exe", L"/p D:\\Alt\\Projekte\\Anlage1\\x.ini /q",
                                        L"D:\\Alt\\Kalvor\\alt.ico", 2, L"D:\\Alt\\Kalvor\\Daten");
    const std::string share = LinkBytes(L"\\\\ANYWHERE\\D$\\Alt\\Kalvor\\prog.exe", L"", L"", 0);
    const std::string missing = LinkBytes(L"D:\\Alt\\Kalvor\\weg.exe", L"", L"", 0);
    ASSERT_FALSE(moved.empty());
    Open({{"$DESKTOP\\Anlage1.lnk", "", moved},
          {"$DESKTOP\\Unter\\Netz.lnk", "", share},
          {"$DESKTOP\\Weg.lnk", "", missing}},
         "[Dirs]\r\nfProject=1\r\n[Links]\r\nLink1=$DESKTOP\\Anlage1.lnk\r\nLink2=$DESKTOP\\Unter\\Netz.lnk\r\n"
         "Link3=$DESKTOP\\Weg.lnk\r\n",
         "", origin);
    ASSERT_EQ(Restore(), 0);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(warnings, 1);

    LinkState a = ReadLink(desktop + L"\\Anlage1.lnk");
    EXPECT_EQ(a.path, install / L"prog.exe");
    EXPECT_EQ(a.arguments, L"/p " + project / L"x.ini /q");
    EXPECT_EQ(a.iconFile, L"");
    EXPECT_EQ(a.iconIndex, 2);
    EXPECT_EQ(a.workDir, install / L"Daten");   // moved like the target
    EXPECT_EQ(ReadLink(desktop + L"\\Unter\\Netz.lnk").path, install / L"prog.exe");
    EXPECT_FALSE(FileExists(desktop + L"\\Weg.lnk"));
    EXPECT_TRUE(HasLine(L"Stellt Verküpfung \"$DESKTOP\\Anlage1.lnk\" wieder her...\tOk"));
    EXPECT_TRUE(HasLine(L"*** Die Verknüpfung \"" + desktop +
                        L"\\Weg.lnk\" wurde entfernt, weil das Ziel nicht gefunden wurde. ***"));
    // Recorded for a rollback.
    EXPECT_TRUE(std::any_of(g_job.journal.Entries().begin(), g_job.journal.Entries().end(), [&](const JournalEntry& e) {
        return e.kind == JournalEntry::CreatedFile && e.path == desktop + L"\\Anlage1.lnk";
    }));
    DeleteFileW((desktop + L"\\Anlage1.lnk").c_str());
    RemoveTree(desktop + L"\\Unter");
}

TEST_F(PostRestore, AUsersShortcutIsKeptAndComesBackWhenTheNewOnesTargetIsMissing)
{
    ComScope com;
    const std::wstring desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
    const std::string mine = LinkBytes(L"C:\\windows\\notepad.exe", L"", L"", 0);
    const std::string missing = LinkBytes(L"D:\\Alt\\Kalvor\\weg.exe", L"", L"", 0);
    for (bool saveExist : {false, true}) {
        SCOPED_TRACE(saveExist);
        ResetUnpacker();
        ui = RecordingUi{};
        steps = RealPostRestoreSteps();
        RemoveTree(desktop + L"\\Backup_.upk");
        ASSERT_TRUE(WriteBytes(desktop + L"\\Weg.lnk", mine));
        Open({{"$DESKTOP\\Weg.lnk", "", missing}},
             std::string("[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=3\r\n") +
                 (saveExist ? "fSaveExist=1\r\n" : "") + "[Links]\r\nLink1=$DESKTOP\\Weg.lnk\r\n",
             "", "InstallDir=D:\\Alt\\Kalvor\r\n");
        ASSERT_EQ(Restore(), 0);
        EXPECT_EQ(ReadBytes(desktop + L"\\Weg.lnk"), mine);
        EXPECT_TRUE(HasLine(
            L"*** Das Ziel der Verknüpfung \"" + desktop +
            L"\\Weg.lnk\" gibt es auf diesem Computer nicht; die vorherige Verknüpfung wurde wiederhergestellt. ***"));
        EXPECT_FALSE(FileExists(desktop + L"\\Backup_.upk\\Weg.lnk"));
    }
    DeleteFileW((desktop + L"\\Weg.lnk").c_str());
    RemoveTree(desktop + L"\\Backup_.upk");
}

TEST_F(PostRestore, AShortcutMissingFromThePackageIsAnError)
{
    ComScope com;
    Open(OneProjectFile(),
         "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=3\r\n[Links]\r\nLink1=$DESKTOP\\Fehlt.lnk\r\n"
         "Link2=C:\\Ohne\\Platzhalter.lnk\r\n");
    EXPECT_EQ(Restore(), -1);
    EXPECT_EQ(errors, 2);
    EXPECT_TRUE(HasLine(L"Stellt Verküpfung \"$DESKTOP\\Fehlt.lnk\" wieder her...\tFehler"));
    EXPECT_TRUE(HasLine(L"Stellt Verküpfung \"C:\\Ohne\\Platzhalter.lnk\" wieder her...\tFehler"));
    // The later steps still run; only the installation directory is not registered.
    EXPECT_EQ(ReadDword(kMain + L"\\Project" + kGuid, L"AdjustProcess"), 0u);
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kMain, L"InstallDir"), L"");
}

// ---- how a restore ends ----------------------------------------------------------------------

TEST_F(PostRestore, FailedFilesAndALateCancelAreToldAsTheyAre)
{
    // A file held open by another program: the restore runs to its end, but its entry is
    // one of a restore with errors.
    ASSERT_TRUE(WriteBytes(project / L"a.txt", "alt"));
    {
        UniqueHandle held(
            CreateFileW((project / L"a.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held.valid());
        Open({{"Anlage1\\a.txt", "$PROJECT", "neu a"}, {"Anlage1\\b.txt", "$PROJECT", "neu b"}}, kProjectOnly);
        EXPECT_EQ(Restore(), 0);
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(files, 1);
        ASSERT_EQ(ui.shown.size(), 1u);
    }
    EXPECT_EQ(ReadBytes(project / L"a.txt"), "alt");
    std::wstring log = LogText(ReadBytes(install / L"Unpack.log"));
    EXPECT_NE(log.find(L"res:error"), std::wstring::npos) << Utf8(log);
    EXPECT_EQ(log.find(L"res:ok"), std::wstring::npos);

    // "Abbrechen" pressed while the last step runs: nothing is left to stop; the restore
    // stands, and the log says the cancel came too late.
    ResetUnpacker();
    ui = RecordingUi{};
    steps = RealPostRestoreSteps();
    DeleteFileW((install / L"Unpack.log").c_str());
    Open(OneProjectFile(), kProjectOnly, "Type=1\r\n");
    steps.registerInstallDir = [this](UnpackJob& job, int* warnings) {
        RegisterInstallDir(job, warnings);
        ui.cancelled = true;
    };
    EXPECT_EQ(Restore(), 0);
    EXPECT_EQ(ReadBytes(project / L"a.txt"), "neu a");
    EXPECT_TRUE(HasLine(L"Abbrechen kam zu spät: Die Wiederherstellung war bereits vollständig ausgeführt."));
    log = LogText(ReadBytes(install / L"Unpack.log"));
    EXPECT_NE(log.find(L"res:ok"), std::wstring::npos) << Utf8(log);
}

// ---- the rollback of an installation ---------------------------------------------------------

// Every file and folder below the roots with its content and whether it is read-only, and
// every value of the product's keys and the Run key: what a rollback must give back.
std::map<std::wstring, std::string> TreeState(const std::vector<std::wstring>& roots)
{
    std::map<std::wstring, std::string> state;
    std::vector<std::wstring> pending = roots;
    while (!pending.empty()) {
        std::wstring dir = pending.back();
        pending.pop_back();
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = dir + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                state[path] = "<dir>";
                pending.push_back(path);
            } else {
                state[path] = ReadBytes(path) + ((data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? " [R]" : "");
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    return state;
}

std::map<std::wstring, std::string> RegistryState()
{
    std::map<std::wstring, std::string> state;
    std::vector<std::wstring> pending = {L"Software\\HV-Tarnik", kRun};
    while (!pending.empty()) {
        std::wstring path = pending.back();
        pending.pop_back();
        RegKey key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) continue;
        state[path] = "<key>";
        wchar_t name[256];
        BYTE data[4096];
        for (DWORD i = 0;; ++i) {
            DWORD nameLength = 256, size = sizeof(data), type = 0;
            if (RegEnumValueW(key.get(), i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
            state[path + L"|" + name] = std::to_string(type) + ":" + std::string((char*)data, size);
        }
        for (DWORD i = 0;; ++i) {
            DWORD nameLength = 256;
            if (RegEnumKeyExW(key.get(), i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            pending.push_back(path + L"\\" + name);
        }
    }
    return state;
}

std::string Differences(const std::map<std::wstring, std::string>& before,
                        const std::map<std::wstring, std::string>& after)
{
    std::string out;
    for (const auto& b : before) {
        auto a = after.find(b.first);
        if (a == after.end()) out += "missing: " + Utf8(b.first) + "\n";
        else if (a->second != b.second) out += "changed: " + Utf8(b.first) + " = " + a->second + "\n";
    }
    for (const auto& a : after)
        if (!before.count(a.first)) out += "new: " + Utf8(a.first) + "\n";
    return out;
}

TEST_F(PostRestore, AFailedOrCancelledInstallationLeavesFilesAndRegistryAsTheyWere)
{
    enum Road { CancelInACategory, CancelDuringTheImport, ImportFails, ShortcutFails };
    const struct {
        const char* what;
        Road road;
    } roads[] = {{"cancel in the third category", CancelInACategory},
                 {"cancel pressed during the registry import", CancelDuringTheImport},
                 {"the registry import fails half-way", ImportFails},
                 {"a shortcut fails after the autostart was written", ShortcutFails}};
    const std::wstring regGood = L"[HKEY_CURRENT_USER\\" + kMain +
                                 L"]\r\n\"Sprache\"=\"de\"\r\n\r\n"
                                 L"[HKEY_CURRENT_USER\\" +
                                 kMain + L"\\Neu\\Tief]\r\n\"Wert\"=\"x\"\r\n\r\n";
    for (bool saveExist : {false, true}) {
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(road.what) + (saveExist ? ", with backups" : ", without backups"));
            ResetUnpacker();
            ui = RecordingUi{};
            steps = RealPostRestoreSteps();
            for (const TempDir* dir : {&project, &install, &sys})
                RemoveTree(dir->path()), CreateDirectoryW(dir->path().c_str(), nullptr);
            RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\HV-Tarnik");
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kRun.c_str(), (std::wstring(L"QDXServ_") + kGuid).c_str());
            // What the user has: files to be replaced (one read-only), a stale file with an
            // older one already moved aside, a backup of an earlier restore, and settings.
            ASSERT_TRUE(WriteBytes(install / L"Kalvor.ini", "alt ini"));
            SetFileAttributesW((install / L"Kalvor.ini").c_str(), FILE_ATTRIBUTE_READONLY);
            ASSERT_TRUE(WriteBytes(project / L"p1.txt", "alt p1"));
            ASSERT_TRUE(WriteBytes(project / L"page5.blk", "veraltet"));
            CreateDirectoryW((project / L"Moved_.upk").c_str(), nullptr);
            ASSERT_TRUE(WriteBytes(project / L"Moved_.upk\\page5.blk", "früher verschoben"));
            CreateDirectoryW((project / L"Backup_.upk").c_str(), nullptr);
            ASSERT_TRUE(WriteBytes(project / L"Backup_.upk\\p1.txt", "frühere Sicherung"));
            ASSERT_TRUE(WriteBytes(sys / L"q1.qdx", "alt q1"));
            ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kMain, L"Sprache", L"en"));
            ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kMain, L"InstallDir", L"C:\\Alt"));
            ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kRun, L"Andere", L"andere.exe"));
            const auto filesBefore = TreeState({project.path(), install.path(), sys.path()});
            const auto registryBefore = RegistryState();

            std::wstring reg = L"REGEDIT4\r\n\r\n" + regGood;
            if (road.road == ImportFails) reg += L"[HKEY_NIRGENDWO\\x]\r\n\"a\"=\"b\"\r\n";
            std::string restore = "[Dirs]\r\nfProject=1\r\nfInstall=1\r\nfSysdir=1\r\n[Restore]\r\nfOverwrite=0\r\n";
            if (saveExist) restore += "fSaveExist=1\r\n";
            if (road.road == ShortcutFails) restore += "[Links]\r\nLink1=$DESKTOP\\Fehlt.lnk\r\n";
            restore += "[DeleteProjectFiles]\r\n1=page%d.blk;4;9\r\n";
            Open({{"Kalvor\\i1.txt", "$INSTALL", "i1"},
                  {"Kalvor\\neu\\tief\\i2.txt", "$INSTALL", "i2"},
                  {"Kalvor\\QDXSrvRT.exe", "$INSTALL", "MZ"},
                  {"Kalvor\\Kalvor.ini", "$INSTALL", "neu ini"},
                  {"Anlage1\\p1.txt", "$PROJECT", "p1"},
                  {"Anlage1\\p2.txt", "$PROJECT", "p2"},
                  {"sys1.qdx\\q1.qdx", "$SYSDIR", "q1"},
                  {"sys1.qdx\\q2.qdx", "$SYSDIR", "q2"},
                  {"RegistryBackup.reg", "$ROOT", Utf16File(reg)}},
                 restore, "Type=1\r\nfRegSave=1\r\nfQDXAutoStart=1\r\n");
            g_job.restore |= fRegRestore;
            if (road.road == CancelInACategory)
                ui.answerOverwrite = [](RecordingUi& asked, const wchar_t* path) {
                    if (StrHasSuffix(path, L"q1.qdx")) asked.cancelled = true;
                    return (int)IDYES;
                };
            ui.overwriteAnswer = IDYES;
            if (road.road == CancelDuringTheImport)
                steps.restoreRegistry = [](UnpackJob& job, RestoreUi& asked, int* errors, int* warnings) {
                    bool ok = RestoreRegistry(job, asked, errors, warnings);
                    static_cast<RecordingUi&>(asked).cancelled = true;
                    return ok;
                };
            const int result = Restore();
            EXPECT_EQ(result, road.road == CancelInACategory || road.road == CancelDuringTheImport ? -2 : -1);
            if (road.road == ShortcutFails) {
                // The steps after the shortcuts ran before the rollback took them back.
                EXPECT_TRUE(HasLine(L"Aktiviert QDXServ-Autostart Modus...\tOk"));
            }
            if (road.road != CancelInACategory) {
                EXPECT_TRUE(
                    HasLine(std::wstring(L"Importiert Windows-Registrierungsdaten für \"RegistryBackup.reg\"...\t") +
                            (road.road == ImportFails ? L"Fehler" : L"Ok")));
            }

            auto filesAfter = TreeState({project.path(), install.path(), sys.path()});
            filesAfter.erase(install / L"Unpack.log");
            EXPECT_EQ(Differences(filesBefore, filesAfter), "");
            EXPECT_EQ(Differences(registryBefore, RegistryState()), "");
            const std::wstring log = LogText(ReadBytes(install / L"Unpack.log"));
            EXPECT_NE(log.find(L"Die Installation wurde rückgängig gemacht: "), std::wstring::npos);
            EXPECT_NE(log.find(L"res:error"), std::wstring::npos);
            TearDown();
        }
    }
}

}   // namespace
