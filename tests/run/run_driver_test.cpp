// The package run driver in this process: the steps of other units are replaced through the
// run's step table by recorders, message boxes are answered through the message seam, and
// everything else (temporary directory, progress window, destination, profile values,
// the main application's messages, the pack log) is real.
#include "packager/archive.h"
#include "packager/messages.h"
#include "packager/package_job.h"
#include "packager/progress.h"
#include "packager/run.h"
#include "packager/start_options.h"
#include "supportlibs/dlgkit.h"
#include "supportlibs/kvtools.h"
#include "supportlibs/strutil.h"
#include "tests/run/run_helpers.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>

namespace {

const wchar_t kGuid[] = L"{0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}";
const wchar_t kOtherGuid[] = L"{11111111-2222-4333-8444-555555555555}";
const wchar_t kProfileKey[] = L"Software\\HV-Tarnik\\Packager-Lab\\Defaults";

struct Box {
    UINT id;
    std::wstring text;
    UINT flags;
    HWND owner;
};

// What the replaced steps answer, and what they saw.
struct Script {
    bool description = true;
    bool deleteList = true;
    bool archive = true;
    int pack = 0;
    int shortcuts = 0;
    int readme = 0;
    int addFile = 0;
    int close = 0;
    bool packageFile = true;
    bool removable = false;
    bool medium = true;
    std::function<int(const Box&)> answer = [](const Box&) { return IDOK; };
    std::function<void(PackageJob&)> duringPack;

    std::vector<std::string> calls;
    std::vector<Box> boxes;
    std::vector<std::wstring> shellOpened;
    std::vector<HWND> shellOwners;
    int level = -1;
    std::wstring lastMember;   // file, base and root of the member stored by the run itself
    bool buttonEnabledBeforeArchive = true;
    bool buttonEnabledDuringPack = false;
    bool windowVisible = false;
    bool tempDirExisted = false;
};
Script* g_script = nullptr;
int g_archive = 0;

int RecordBox(HWND owner, const wchar_t* text, const wchar_t*, UINT flags, UINT textId)
{
    Box box{textId, text, flags, owner};
    g_script->boxes.push_back(box);
    return g_script->answer(box);
}

bool ButtonEnabled(const PackageJob& job)
{
    return IsWindowEnabled(GetDlgItem(job.progressWindow, kProgressButton)) != FALSE;
}

RunSteps Recorders()
{
    RunSteps s = kRealRunSteps;
    s.makePlaceholderPath = [](PackageJob&, wchar_t* out, const wchar_t* path, bool skip) {
        g_script->calls.push_back(skip ? "placeholder-" : "placeholder+");
        EXPECT_TRUE(StrCopy(out, skip ? L"" : path, kPathCapacity));
    };
    s.checkServerAutostart = [](PackageJob&) { g_script->calls.push_back("autostart"); };
    s.createDescription = [](PackageJob& job) {
        g_script->calls.push_back("description");
        g_script->buttonEnabledBeforeArchive = ButtonEnabled(job);
        g_script->windowVisible = IsWindowVisible(job.progressWindow) != FALSE;
        g_script->tempDirExisted = (GetFileAttributesW(job.tempDir) & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                   GetFileAttributesW(job.tempDir) != INVALID_FILE_ATTRIBUTES;
        EXPECT_TRUE(StrFormat(job.unpackIniPath, kPathCapacity, L"%ls\\Unpack.ini", job.tempDir));
        WriteUtf16File(job.unpackIniPath, L"[Backup]\r\n");
        return g_script->description;
    };
    s.writePackageInfo = [](PackageJob&) {
        g_script->calls.push_back("info");
        return true;
    };
    s.writeDeleteList = [](PackageJob&) {
        g_script->calls.push_back("deletelist");
        return g_script->deleteList;
    };
    s.openArchive = [](const wchar_t* path) -> void* {
        g_script->calls.push_back("open");
        if (!g_script->archive) return nullptr;
        WriteBytes(path, "PK");
        return &g_archive;
    };
    s.packCategories = [](PackageJob& job, void* zip, int* files, int* errors, int* warnings) {
        g_script->calls.push_back("pack");
        EXPECT_EQ(zip, &g_archive);
        g_script->buttonEnabledDuringPack = ButtonEnabled(job);
        *files += 5;
        *errors += 1;
        *warnings += 1;
        AddLine(&job, 105, L"Messwert.dat");
        MarkLastLine(&job, true);
        if (g_script->duringPack) g_script->duringPack(job);
        return g_script->pack;
    };
    s.backupRegistry = [](PackageJob&, int* warnings) {
        g_script->calls.push_back("registry");
        ++*warnings;
    };
    s.storeShortcuts = [](PackageJob& job, int*, int*) {
        g_script->calls.push_back("shortcuts");
        // A failing shortcut marks its own line, as the real step does.
        if (g_script->shortcuts != 0) {
            AddLine(&job, 116, L"Anlage.lnk");
            MarkLastLine(&job, false);
        }
        return g_script->shortcuts;
    };
    s.storeReadme = [](PackageJob&, int*, int*) {
        g_script->calls.push_back("readme");
        return g_script->readme;
    };
    s.addFileToZip = [](void*, const wchar_t* file, const wchar_t* base, const wchar_t* root, int level) {
        g_script->calls.push_back("member");
        g_script->level = level;
        g_script->lastMember = std::wstring(file) + L"|" + base + L"|" + root;
        return g_script->addFile;
    };
    s.closeArchive = [](void* zip) {
        g_script->calls.push_back("close");
        EXPECT_EQ(zip, &g_archive);
        return g_script->close;
    };
    s.writePackageFile = [](PackageJob& job, wchar_t* path) {
        g_script->calls.push_back("output");
        EXPECT_TRUE(StrFormat(path, kPathCapacity, L"%ls\\Paket.zip", job.destDir));
        AddLine(&job, 103, path);
        if (g_script->packageFile) WriteBytes(path, "PK");
        return g_script->packageFile;
    };
    s.isRemovableMedium = [](const wchar_t*) { return g_script->removable; };
    s.hasMedium = [](const wchar_t*) { return g_script->medium; };
    s.shellOpen = [](HWND owner, const wchar_t* path) {
        g_script->shellOpened.push_back(path);
        g_script->shellOwners.push_back(owner);
    };
    return s;
}

class RunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_instance = GetModuleHandleW(nullptr);
        g_options.Reset();
        g_script = &script;
        g_runSteps = Recorders();
        savedUi = g_ui;
        g_ui.messageBox = RecordBox;
        RegDeleteKeyW(HKEY_CURRENT_USER, kProfileKey);

        job.Reset();
        GuidFromText(kGuid, &job.projectGuid);
        EXPECT_TRUE(StrCopy(job.packageName, L"Testpaket"));
        EXPECT_TRUE(StrCopy(job.projectDir, project.path().c_str()));
        EXPECT_TRUE(StrCopy(job.destDir, (dest / L"Pakete").c_str()));
        job.dirs = fProject;
        job.backup = fZipFile;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        tempPath = temp;
    }
    void TearDown() override
    {
        job.CloseProgressWindow();
        g_runSteps = kRealRunSteps;
        g_ui = savedUi;
        g_script = nullptr;
        g_options.Reset();
    }

    int Run()
    {
        script.calls.clear();
        script.boxes.clear();
        int code = job.Run(nullptr, &files, &errors, &warnings);
        lines = job.progressList ? ListLines(job.progressList) : std::vector<ListLine>{};
        return code;
    }
    std::vector<std::wstring> LineTexts() const
    {
        std::vector<std::wstring> texts;
        for (const ListLine& l : lines) texts.push_back(l.text);
        return texts;
    }
    std::vector<std::wstring> PackLogLines() const { return SplitLines(FileText(project / L"Pack.log")); }
    bool TempDirGone() const { return GetFileAttributesW(job.tempDir) == INVALID_FILE_ATTRIBUTES; }

    Script script;
    UiSeam savedUi;
    TempDir project, dest;
    PackageJob job;
    std::wstring tempPath;
    int files = -1, errors = -1, warnings = -1;
    std::vector<ListLine> lines;
};

const wchar_t kLine100Ok[] = L"Initialisierung...\tOk";
const wchar_t kLine111[] = L"Prozessdatenabgleich ausführen.";
const wchar_t kLine112[] =
    L"    *** Der Prozessdatenabgleich konnte nicht ausgeführt werden, da das Projekt zurzeit nicht geöffnet ist. ***";

TEST_F(RunTest, FullRunCallsEveryStepInItsPlace)
{
    job.backup = fExeFile;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(script.calls, (std::vector<std::string>{"placeholder+", "placeholder-", "placeholder-", "placeholder-",
                                                      "autostart", "description", "info", "deletelist", "open", "pack",
                                                      "registry", "shortcuts", "readme", "member", "close", "output"}));
    EXPECT_EQ(files, 5);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(warnings, 3);   // collection, registry backup, and no main application
    EXPECT_TRUE(script.tempDirExisted);
    EXPECT_EQ(std::wstring(job.zipPath), std::wstring(job.tempDir) + L"\\DATA.ZIP");
    EXPECT_EQ(std::wstring(job.tempDir).find(tempPath), 0u);
    EXPECT_EQ(script.lastMember, std::wstring(job.tempDir) + L"\\Unpack.ini|" + job.tempDir + L"|$ROOT");
    EXPECT_TRUE(TempDirGone());
    EXPECT_FALSE(script.buttonEnabledBeforeArchive);
    EXPECT_TRUE(script.buttonEnabledDuringPack);
    EXPECT_TRUE(script.windowVisible);
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_TRUE(script.shellOpened.empty());

    std::wstring package = dest / L"Pakete\\Paket.zip";
    const std::vector<std::wstring> expected = {
        kLine100Ok,
        L"Erstellt Liste mit unbeabsichtigten Dateien...\tOk",
        kLine111,
        kLine112,
        L"Erstellt Paket...\tOk",
        L"    Paketiert Datei \"Messwert.dat\"...\tOk",
        L"Speichert Paket unter \"" + package + L"\"...\tOk",
        L"Entfernt temporäre Dateien...\tOk",
        L"1 Fehler, 3 Warnung(en).",
    };
    EXPECT_EQ(LineTexts(), expected);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].selected, i == 3 || i == 8) << i;

    // The pack log holds the whole list and the outcome.
    std::vector<std::wstring> log = PackLogLines();
    ASSERT_EQ(log.size(), expected.size() + 3);
    EXPECT_EQ(log[0].substr(0, 5), L"[#1: ");
    EXPECT_EQ(std::vector<std::wstring>(log.begin() + 1, log.end() - 2), expected);
    EXPECT_EQ(log[log.size() - 2], L"res:ok");
}

TEST_F(RunTest, FailingStepsGiveTheirResults)
{
    struct Case {
        const char* name;
        std::function<void(Script&)> setup;
        int result;
        std::vector<std::string> calls;   // from the archive on
        std::wstring markedLine;          // the line that got the final mark (a step's own line keeps its one mark)
    };
    const std::wstring fail = L"Fehler";
    const std::wstring packed = L"    Paketiert Datei \"Messwert.dat\"...\tOk";
    const Case cases[] = {
        {"description", [](Script& s) { s.description = false; }, -9, {}, L"Initialisierung...\t" + fail},
        {"archive", [](Script& s) { s.archive = false; }, -5, {"open"}, L"Erstellt Paket...\t" + fail},
        {"cancel", [](Script& s) { s.pack = -8; }, -8, {"open", "pack", "member", "close"}, packed},
        {"shortcuts",
         [](Script& s) { s.shortcuts = -7; },
         -7,
         {"open", "pack", "registry", "shortcuts", "member", "close"},
         L"Paketiert Verknüpfung \"Anlage.lnk\"...\t    " + fail},
        {"readme",
         [](Script& s) { s.readme = -7; },
         -7,
         {"open", "pack", "registry", "shortcuts", "readme", "member", "close"},
         packed},
        {"description member",
         [](Script& s) { s.addFile = -1; },
         -7,
         {"open", "pack", "registry", "shortcuts", "readme", "member", "close"},
         packed},
        {"close",
         [](Script& s) { s.close = -102; },
         -5,
         {"open", "pack", "registry", "shortcuts", "readme", "member", "close"},
         packed},
        {"package file",
         [](Script& s) { s.packageFile = false; },
         -6,
         {"open", "pack", "registry", "shortcuts", "readme", "member", "close", "output"},
         L"Speichert Paket unter \"" + dest / L"Pakete\\Paket.zip" + L"\"...\t" + fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = Script{};
        c.setup(script);
        job.CloseProgressWindow();
        ASSERT_EQ(Run(), c.result);
        auto open = std::find(script.calls.begin(), script.calls.end(), std::string("open"));
        EXPECT_EQ(std::vector<std::string>(open, script.calls.end()), c.calls);
        std::vector<std::wstring> texts = LineTexts();
        ASSERT_GE(texts.size(), 3u);
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.markedLine), texts.end());
        // Every line carries at most one mark ("FehlerFehler", "OkFehler" never).
        for (const std::wstring& t : texts)
            for (const wchar_t* twice : {L"FehlerFehler", L"OkFehler", L"FehlerOk", L"OkOk"})
                EXPECT_EQ(t.find(twice), std::wstring::npos) << ToUtf8(t);
        EXPECT_EQ(texts[texts.size() - 2], L"Entfernt temporäre Dateien...\tOk");
        EXPECT_TRUE(lines.back().selected);
        EXPECT_TRUE(TempDirGone());
        EXPECT_FALSE(FileExists(dest / L"Pakete\\Paket.zip"));
        std::vector<std::wstring> log = PackLogLines();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], L"res:error");
        DeleteFileW((project / L"Pack.log").c_str());
    }
}

TEST_F(RunTest, CompressionLevelFromTheProfile)
{
    ASSERT_EQ(Run(), 0);   // no value yet
    EXPECT_EQ(script.level, 2);
    EXPECT_EQ(g_compressionLevel, 2);
    EXPECT_EQ(ProfileGetInt(L"Packager-Lab", L"Defaults", L"CompressionLevel", -1), 9);
    job.CloseProgressWindow();
    ASSERT_EQ(Run(), 0);   // the repaired value is used by the next run
    EXPECT_EQ(script.level, 9);

    const struct {
        int stored, used, after;
    } rows[] = {{12, 2, 9}, {-1, 2, 9}, {0, 0, 0}, {5, 5, 5}, {10, 2, 9}};
    for (const auto& r : rows) {
        ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, kProfileKey, L"CompressionLevel", (DWORD)r.stored));
        job.CloseProgressWindow();
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(script.level, r.used) << r.stored;
        EXPECT_EQ(ProfileGetInt(L"Packager-Lab", L"Defaults", L"CompressionLevel", -1), r.after) << r.stored;
    }
}

TEST_F(RunTest, MissingMediumIsAskedForUntilCancelled)
{
    script.removable = true;
    script.medium = false;
    EXPECT_TRUE(StrCopy(job.destDir, (dest / L"wechsel\\Pakete").c_str()));
    job.destDir[0] = (wchar_t)towlower(job.destDir[0]);
    int asked = 0;
    script.answer = [&](const Box& box) { return box.id == 1006 && ++asked == 1 ? IDOK : IDCANCEL; };
    ASSERT_EQ(Run(), -2);
    ASSERT_EQ(script.boxes.size(), 2u);   // OK asked again, Cancel ended the run
    for (const Box& box : script.boxes) {
        EXPECT_EQ(box.id, 1006u);
        wchar_t letter[2] = {(wchar_t)towupper(dest.path()[0]), 0};
        EXPECT_EQ(box.text, L"Bitte legen Sie ein Medium für das Paket bzw. die Sicherungsdatei in das Laufwerk\n" +
                                std::wstring(letter) + L": ein.");
        EXPECT_EQ(box.owner, job.progressWindow);
        EXPECT_EQ(box.flags & MB_OKCANCEL, (UINT)MB_OKCANCEL);
    }
    EXPECT_EQ(LineTexts(), (std::vector<std::wstring>{L"Initialisierung...\t", L"Entfernt temporäre Dateien...\tOk",
                                                      L"0 Fehler, 0 Warnung(en)."}));
    EXPECT_TRUE(script.calls.empty());
    EXPECT_TRUE(TempDirGone());
    EXPECT_EQ(PackLogLines()[4], L"res:error");

    // Inserting the medium (here: the folder appears) lets the run go on.
    job.CloseProgressWindow();
    script.answer = [&](const Box&) {
        CreateDirectoryW((dest / L"wechsel").c_str(), nullptr);
        CreateDirectoryW((dest / L"wechsel\\Pakete").c_str(), nullptr);
        return IDOK;
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(script.boxes.size(), 1u);

    // Unattended: nobody is asked, the run ends at once.
    job.CloseProgressWindow();
    RemoveTree(dest / L"wechsel");
    g_options.suppressMessages = true;
    EXPECT_EQ(Run(), -2);
    EXPECT_TRUE(script.boxes.empty());
}

// What a killed run left behind goes with the next run, unless another program holds it.
TEST_F(RunTest, PartialFilesOfAKilledRunAreRemoved)
{
    const std::wstring pakete = dest / L"Pakete";
    ASSERT_TRUE(CreateDirectoryW(pakete.c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(pakete + L"\\kvp1A2B.tmp", "halbes Paket"));
    ASSERT_TRUE(WriteBytes(pakete + L"\\kvp3C4D.tmp", "gehalten"));
    ASSERT_TRUE(WriteBytes(pakete + L"\\Anlage.zip", "PK alt"));
    ASSERT_TRUE(WriteBytes(pakete + L"\\fremd.tmp", "fremd"));
    const std::wstring left = tempPath + L"kvtE5F6.tmp", held = tempPath + L"kvt7A8B.tmp",
                       foreign = tempPath + L"kvt9C0D.tmp";
    for (const std::wstring& d : {left, held, foreign}) ASSERT_TRUE(CreateDirectoryW(d.c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(left + L"\\DATA.ZIP", "PK halb"));
    ASSERT_TRUE(WriteBytes(left + L"\\Unpack.ini", "[Backup]"));
    ASSERT_TRUE(WriteBytes(held + L"\\DATA.ZIP", "PK offen"));
    ASSERT_TRUE(WriteBytes(foreign + L"\\Notiz.txt", "kein Archiv"));
    // Held open by another program (without leave to delete).
    HANDLE heldPackage = CreateFileW((pakete + L"\\kvp3C4D.tmp").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    HANDLE heldArchive = CreateFileW((held + L"\\DATA.ZIP").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(heldPackage, INVALID_HANDLE_VALUE);
    ASSERT_NE(heldArchive, INVALID_HANDLE_VALUE);

    EXPECT_EQ(Run(), 0);
    CloseHandle(heldPackage);
    CloseHandle(heldArchive);
    EXPECT_FALSE(FileExists(pakete + L"\\kvp1A2B.tmp"));
    EXPECT_TRUE(FileExists(pakete + L"\\kvp3C4D.tmp"));
    EXPECT_TRUE(FileExists(pakete + L"\\Anlage.zip"));
    EXPECT_TRUE(FileExists(pakete + L"\\fremd.tmp"));
    EXPECT_EQ(GetFileAttributesW(left.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(FileExists(held + L"\\DATA.ZIP"));
    EXPECT_TRUE(FileExists(foreign + L"\\Notiz.txt"));
    RemoveTree(held);
    RemoveTree(foreign);
}

TEST_F(RunTest, NewFolderOnARemovableDriveWithAMediumIsCreated)
{
    script.removable = true;
    script.medium = true;
    EXPECT_TRUE(StrCopy(job.destDir, (dest / L"stick\\Pakete").c_str()));
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_TRUE(FileExists(dest / L"stick\\Pakete\\Paket.zip"));

    // The real check looks at the drive's root, which is there although the folder is not.
    EXPECT_TRUE(kRealRunSteps.hasMedium((dest / L"gibt es nicht\\Pakete").c_str()));
}

TEST_F(RunTest, DestinationOnAFixedDiskIsCreatedWithoutAsking)
{
    EXPECT_TRUE(StrCopy(job.destDir, (dest / L"neu\\tief\\Pakete").c_str()));
    script.removable = false;
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_TRUE(FileExists(dest / L"neu\\tief\\Pakete\\Paket.zip"));

    // A destination that cannot be created.
    job.CloseProgressWindow();
    ASSERT_TRUE(WriteBytes(dest / L"datei", "x"));
    EXPECT_TRUE(StrCopy(job.destDir, (dest / L"datei\\Pakete").c_str()));
    ASSERT_EQ(Run(), -3);
    EXPECT_EQ(LineTexts().front(), L"Initialisierung...\tFehler");
    EXPECT_TRUE(script.calls.empty());
    EXPECT_TRUE(TempDirGone());
}

TEST_F(RunTest, InstallDirIsTheProgramsOwnDirectory)
{
    EXPECT_TRUE(StrCopy(job.installDir, L"C:\\Anderswo"));
    ASSERT_EQ(Run(), 0);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self);
    EXPECT_EQ(std::wstring(job.installDir), dir.substr(0, dir.rfind(L'\\')));
}

// The QDX server's profile: base directory per project and the project's name at the server.
class SysDirTest : public RunTest {
protected:
    void Register(const std::wstring& base, const std::wstring& name)
    {
        std::wstring key = std::wstring(L"Project") + kGuid;
        if (!base.empty())
            RegWriteString(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\QDXServ-Lab\\Base Directories", key, base);
        if (!name.empty())
            RegWriteString(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\QDXServ-Lab\\" + key, L"Name", name);
    }
    void SetUp() override
    {
        RunTest::SetUp();
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\QDXServ-Lab");
        job.dirs |= fSysdir;
        EXPECT_TRUE(StrCopy(job.installDir, install.path().c_str()));
    }
    TempDir base, install;
};

TEST_F(SysDirTest, LocateSysDirCases)
{
    Register(base.path() + L"\\", L"Anlage");

    // Base directory with the project's ".qdx" directory.
    ASSERT_TRUE(CreateDirectoryW((base / L"Anlage.qdx").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((install / L"Anlage.qdx").c_str(), nullptr));
    EXPECT_TRUE(job.LocateSysDir());
    EXPECT_EQ(std::wstring(job.sysDir), base / L"Anlage.qdx");

    // Base directory without it: the one in the installation directory.
    RemoveDirectoryW((base / L"Anlage.qdx").c_str());
    EXPECT_TRUE(job.LocateSysDir());
    EXPECT_EQ(std::wstring(job.sysDir), install / L"Anlage.qdx");

    // Neither.
    RemoveDirectoryW((install / L"Anlage.qdx").c_str());
    EXPECT_FALSE(job.LocateSysDir());
    EXPECT_STREQ(job.sysDir, L"");

    // No base directory configured: only the installation directory counts.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\QDXServ-Lab\\Base Directories");
    ASSERT_TRUE(CreateDirectoryW((install / L"Anlage.qdx").c_str(), nullptr));
    EXPECT_TRUE(job.LocateSysDir());
    EXPECT_EQ(std::wstring(job.sysDir), install / L"Anlage.qdx");

    // Not wanted: empty and fine.
    job.dirs &= ~fSysdir;
    EXPECT_TRUE(job.LocateSysDir());
    EXPECT_STREQ(job.sysDir, L"");
}

TEST_F(SysDirTest, NotRegisteredEndsTheRunWithMinus4)
{
    ASSERT_EQ(Run(), -4);
    EXPECT_STREQ(job.sysDir, L"");
    EXPECT_EQ(LineTexts(),
              (std::vector<std::wstring>{L"Initialisierung...\tFehler", L"Entfernt temporäre Dateien...\tOk",
                                         L"0 Fehler, 0 Warnung(en)."}));
    EXPECT_TRUE(script.calls.empty());
    EXPECT_TRUE(TempDirGone());
    EXPECT_EQ(std::wstring(LoadText(200 - (-4))),
              L"Das Sys<x>.qdx-Verzeichnis (QDXServ-Projektverzeichnis) kann nicht ermittelt werden.");
}

TEST_F(RunTest, AlignmentReachesOnlyTheProjectsMainWindow)
{
    MainApplication other(kOtherGuid, project / L"other.txt");
    MainApplication mine(kGuid, project / L"mine.txt");
    ASSERT_TRUE(other.ready());
    ASSERT_TRUE(mine.ready());

    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(warnings, 2);   // collection and registry backup only
    std::vector<std::wstring> texts = LineTexts();
    auto align = std::find(texts.begin(), texts.end(), std::wstring(kLine111));
    ASSERT_NE(align, texts.end());
    EXPECT_EQ(*(align + 1), L"Erstellt Paket...\tOk");
    EXPECT_EQ(std::find(texts.begin(), texts.end(), std::wstring(kLine112)), texts.end());

    std::vector<std::wstring> record = mine.Record();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back(), L"align 19 65536");
    EXPECT_EQ(record[record.size() - 2], std::wstring(L"query ") + kGuid + L" 1");
    for (const std::wstring& line : other.Record()) EXPECT_EQ(line.find(L"align"), std::wstring::npos);
    // The atom was only lent for the question.
    EXPECT_EQ(GlobalFindAtomW(kGuid), 0);

    // Archive mode and packages without the project ask nobody.
    for (int round = 0; round < 2; ++round) {
        job.CloseProgressWindow();
        g_options.archiveMode = round == 0;
        job.dirs = round == 0 ? (unsigned)fProject : 0u;
        size_t before = mine.Record().size() + other.Record().size();
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(mine.Record().size() + other.Record().size(), before);
        EXPECT_EQ(warnings, 2);
    }
}

TEST_F(RunTest, WithoutMainApplicationOneWarningAndTheSelectedLine)
{
    job.dirs = fProject;
    ASSERT_EQ(Run(), 0);
    std::vector<std::wstring> texts = LineTexts();
    auto align = std::find(texts.begin(), texts.end(), std::wstring(kLine111));
    ASSERT_NE(align, texts.end());
    size_t at = (size_t)(align - texts.begin());
    EXPECT_FALSE(lines[at].selected);
    EXPECT_EQ(lines[at + 1].text, kLine112);
    EXPECT_TRUE(lines[at + 1].selected);
    EXPECT_EQ(warnings, 3);   // one of them from the alignment
}

TEST_F(RunTest, UnattendedAndQuietRunsShowNoBoxAndStillLog)
{
    job.backup = fExeFile;
    job.allowEdit = 1;
    for (int quiet = 0; quiet < 2; ++quiet) {
        SCOPED_TRACE(quiet ? "quiet" : "unattended");
        job.CloseProgressWindow();
        DeleteFileW((project / L"Pack.log").c_str());
        g_options.suppressMessages = true;
        g_options.quiet = quiet == 1;
        // The temporary directory is held open: the question before the retry is not shown either.
        HANDLE held = INVALID_HANDLE_VALUE;
        script.duringPack = [&](PackageJob& j) {
            held = CreateFileW((std::wstring(j.tempDir) + L"\\offen.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, 0, nullptr);
        };
        ASSERT_EQ(Run(), 0);
        CloseHandle(held);
        EXPECT_TRUE(script.boxes.empty());
        EXPECT_TRUE(script.shellOpened.empty());
        EXPECT_EQ(script.windowVisible, quiet == 0);
        std::vector<std::wstring> log = PackLogLines();
        std::vector<std::wstring> texts = LineTexts();
        ASSERT_EQ(log.size(), texts.size() + 3);
        EXPECT_EQ(std::vector<std::wstring>(log.begin() + 1, log.end() - 2), texts);
        EXPECT_EQ(texts[texts.size() - 2], L"Entfernt temporäre Dateien...\tFehler");
        RemoveTree(job.tempDir);
    }
}

TEST_F(RunTest, EditingOfferForExePackagesAndOpeningZipPackages)
{
    job.allowEdit = 1;
    job.backup = fExeFile;
    script.answer = [](const Box&) { return IDOK; };
    ASSERT_EQ(Run(), 0);
    ASSERT_EQ(script.boxes.size(), 2u);
    EXPECT_EQ(script.boxes[0].id, 1011u);
    EXPECT_EQ(script.boxes[0].flags & 0xFF, 65u);
    EXPECT_NE(
        script.boxes[0].text.find(L"\t'DATA.ZIP'\n\nund liegt in dem Verzeichnis '" + std::wstring(job.tempDir) + L"'"),
        std::wstring::npos);
    EXPECT_EQ(script.boxes[1].id, 1014u);
    ASSERT_EQ(script.shellOpened.size(), 1u);
    EXPECT_EQ(script.shellOpened[0], std::wstring(job.zipPath));
    EXPECT_EQ(script.shellOwners[0], job.progressWindow);
    // The archive is edited before the package is written from it.
    auto output = std::find(script.calls.begin(), script.calls.end(), std::string("output"));
    EXPECT_EQ(output, script.calls.end() - 1);

    // Cancel: nothing is opened.
    job.CloseProgressWindow();
    script.shellOpened.clear();
    script.shellOwners.clear();
    script.answer = [](const Box&) { return IDCANCEL; };
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(script.boxes.size(), 1u);
    EXPECT_TRUE(script.shellOpened.empty());

    // A ZIP package: no offer, the finished package is opened, owned by the run's parent.
    job.CloseProgressWindow();
    job.backup = fZipFile;
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(script.boxes.empty());
    ASSERT_EQ(script.shellOpened.size(), 1u);
    EXPECT_EQ(script.shellOpened[0], dest / L"Pakete\\Paket.zip");
    EXPECT_EQ(script.shellOwners[0], nullptr);

    // Without the option nothing is offered or opened.
    job.CloseProgressWindow();
    script.shellOpened.clear();
    script.shellOwners.clear();
    job.allowEdit = 0;
    job.backup = fExeFile;
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_TRUE(script.shellOpened.empty());
}

TEST_F(RunTest, TemporaryDirectoryHeldOpenIsRetriedOnce)
{
    job.allowEdit = 1;
    job.backup = fExeFile;
    HANDLE held = INVALID_HANDLE_VALUE;
    script.duringPack = [&](PackageJob& j) {
        held = CreateFileW((std::wstring(j.tempDir) + L"\\offen.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           0, nullptr);
    };
    // The user closes the other program when asked.
    script.answer = [&](const Box& box) {
        if (box.id == 1012) {
            CloseHandle(held);
            held = INVALID_HANDLE_VALUE;
        }
        return box.id == 1011 ? IDCANCEL : IDOK;
    };
    ASSERT_EQ(Run(), 0);
    ASSERT_EQ(script.boxes.size(), 2u);
    EXPECT_EQ(script.boxes[1].id, 1012u);
    EXPECT_EQ(script.boxes[1].flags & 0xF0, (UINT)MB_ICONEXCLAMATION);
    EXPECT_NE(script.boxes[1].text.find(L"\t'" + std::wstring(job.tempDir) + L"'"), std::wstring::npos);
    EXPECT_EQ(LineTexts()[LineTexts().size() - 2], L"Entfernt temporäre Dateien...\tOk");
    EXPECT_TRUE(TempDirGone());

    // Still held after the question: one retry only, the line says Fehler, the result stays.
    job.CloseProgressWindow();
    script.answer = [](const Box& box) { return box.id == 1011 ? IDCANCEL : IDOK; };
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(script.boxes.size(), 2u);
    EXPECT_EQ(LineTexts()[LineTexts().size() - 2], L"Entfernt temporäre Dateien...\tFehler");
    CloseHandle(held);
    RemoveTree(job.tempDir);

    // A ZIP package does not ask.
    job.CloseProgressWindow();
    job.backup = fZipFile;
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(LineTexts()[LineTexts().size() - 2], L"Entfernt temporäre Dateien...\tFehler");
    CloseHandle(held);
    RemoveTree(job.tempDir);
}

}   // namespace
