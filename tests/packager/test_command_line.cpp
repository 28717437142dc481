// The packager's command line, parsed in place, with the message seam recording what was shown.
#include "packager/entry.h"
#include "packager/messages.h"
#include "packager/start_options.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Shown {
    UINT id;
    std::wstring text;
    std::wstring caption;
};
std::vector<Shown> g_shown;
std::vector<std::wstring> g_helpFiles;

int RecordBox(HWND, const wchar_t* text, const wchar_t* caption, UINT, UINT id)
{
    g_shown.push_back({id, text, caption});
    return IDOK;
}

BOOL RecordHelp(HWND, const wchar_t* file, UINT command, ULONG_PTR data)
{
    if (command == HELP_CONTEXT && data == 10545) g_helpFiles.push_back(file);
    return TRUE;
}

const wchar_t kRegistered[] = L"{6B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";
const wchar_t kArchived[] = L"{11111111-2222-3333-4444-555555555555}";
const wchar_t kUnregistered[] = L"{ABCDEF01-2345-6789-ABCD-EF0123456789}";

class CommandLine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_instance = GetModuleHandleW(nullptr);
        g_ui.messageBox = RecordBox;
        g_ui.winHelp = RecordHelp;
        RegWriteString(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\Kalvor-Lab\\Projects",
                       std::wstring(L"Project") + kRegistered, L"C:\\Kalvor\\Projekte\\Anlage Süd");
        RegWriteString(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\Kalvor-Lab\\ArchivedProjects",
                       std::wstring(L"Project") + kArchived, L"D:\\Archiv\\Alt");
    }
    void SetUp() override
    {
        g_options.Reset();
        g_shown.clear();
        g_helpFiles.clear();
    }
    bool Parse(const std::wstring& line)
    {
        buffer_.assign(line.begin(), line.end());
        buffer_.push_back(0);
        return ParseCommandLine(buffer_.data());
    }
    std::vector<wchar_t> buffer_;
};

struct Case {
    std::wstring line;
    bool accepted;
    const wchar_t* refusedOption;   // shown in message 1001, or null
    const wchar_t* projectPath;     // expected projectPath, or null for "don't care"
};

TEST_F(CommandLine, OptionTable)
{
    const std::wstring longIni = std::wstring(60, L'x') + L".ini";   // 64 characters
    const std::wstring okIni = std::wstring(59, L'x') + L".ini";     // 63 characters
    const Case cases[] = {
        {L"", true, nullptr, L""},
        {L"ohne Schrägstrich", true, nullptr, L""},
        {L"x /run", true, nullptr, L""},
        {L"/run   ", true, nullptr, nullptr},
        {L"/project:C:\\Daten\\Projekt A\\", true, nullptr, L"C:\\Daten\\Projekt A"},
        {L"/project:C:\\Daten\\Projekt A\\   /run", true, nullptr, L"C:\\Daten\\Projekt A"},
        {L"/project:C:/Daten", false, L"Daten", L"C:"},
        {L"/run/", false, L"", nullptr},
        {L"/run / ", false, L" ", nullptr},
        {L"/inifile:Pack.txt", false, L"inifile:Pack.txt", nullptr},
        {L"/inifile:" + longIni, false, nullptr, nullptr},
        {L"/id:" + std::wstring(kRegistered), true, nullptr, L"C:\\Kalvor\\Projekte\\Anlage Süd"},
        {L"/id:" + std::wstring(kUnregistered), false, nullptr, L""},
        {L"/id:{00000000-0000-0000-0000-000000000000}", false, L"id:{00000000-0000-0000-0000-000000000000}", nullptr},
        {L"/id:keine-guid", false, L"id:keine-guid", nullptr},
        {L"/a /id:" + std::wstring(kArchived), true, nullptr, L"D:\\Archiv\\Alt"},
        {L"/id:" + std::wstring(kArchived), false, nullptr, L""},
        {L"/runx", false, L"runx", nullptr},
        {L"/bogus /?", false, L"bogus", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << ToUtf8(c.line));
        SetUp();
        EXPECT_EQ(Parse(c.line), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(g_shown.empty());
        } else {
            ASSERT_EQ(g_shown.size(), 1u);
            EXPECT_EQ(g_shown[0].id, 1001u);
            if (c.refusedOption) {
                std::wstring quoted = L"Ungültiger Befehlszeilenparameter '" + std::wstring(c.refusedOption) + L"'.";
                EXPECT_EQ(g_shown[0].text.find(quoted), 0u) << ToUtf8(g_shown[0].text);
            }
            EXPECT_NE(g_shown[0].text.find(L"in der Kalvor Online-Dokumentation"), std::wstring::npos);
            EXPECT_EQ(g_shown[0].caption, L"Kalvor Paketerstellung");
        }
        if (c.projectPath) {
            EXPECT_EQ(std::wstring(g_options.projectPath), c.projectPath);
        }
        EXPECT_TRUE(g_helpFiles.empty());
    }
    SetUp();
    EXPECT_TRUE(Parse(L"/inifile:" + okIni));
    EXPECT_EQ(std::wstring(g_options.iniFileName), okIni);
}

TEST_F(CommandLine, FlagsAndNumbers)
{
    EXPECT_TRUE(Parse(L"/run /quiet"));
    EXPECT_TRUE(g_options.runMode && g_options.quiet && g_options.suppressMessages);
    EXPECT_FALSE(g_options.archiveMode || g_options.topmost || g_options.setupMode || g_options.debugMode);

    SetUp();
    EXPECT_TRUE(Parse(L"/R /A /T /S /debug /Q /inifile:Anlage.INI"));
    EXPECT_TRUE(g_options.runMode && g_options.archiveMode && g_options.topmost && g_options.setupMode &&
                g_options.debugMode && g_options.quiet);
    EXPECT_EQ(std::wstring(g_options.iniFileName), L"Anlage.INI");

    SetUp();
    EXPECT_TRUE(Parse(L"/prjver:  -12abc /prjtime:1700000000"));
    EXPECT_EQ(g_options.projectVersion, (unsigned long)-12L);
    EXPECT_EQ(g_options.projectTime, 1700000000L);
    SetUp();
    EXPECT_TRUE(Parse(L"/prjver:abc"));
    EXPECT_EQ(g_options.projectVersion, 0u);
    EXPECT_EQ(g_options.projectTime, -1L);

    const struct {
        const wchar_t* line;
        DWORD priority;
    } priorities[] = {
        {L"", BELOW_NORMAL_PRIORITY_CLASS},         {L"/prior:-1", BELOW_NORMAL_PRIORITY_CLASS},
        {L"/prior:0", NORMAL_PRIORITY_CLASS},       {L"/prior:abc", NORMAL_PRIORITY_CLASS},
        {L"/prior:1", ABOVE_NORMAL_PRIORITY_CLASS}, {L"/prior:2", HIGH_PRIORITY_CLASS},
        {L"/prior:7", IDLE_PRIORITY_CLASS},         {L"/prior:-2", IDLE_PRIORITY_CLASS},
    };
    for (const auto& p : priorities) {
        SetUp();
        EXPECT_TRUE(Parse(p.line));
        EXPECT_EQ(g_options.priorityClass, p.priority) << ToUtf8(p.line);
    }
}

TEST_F(CommandLine, HelpEndsParsingWithSuccess)
{
    EXPECT_TRUE(Parse(L"/? /bogus /run"));
    EXPECT_TRUE(g_shown.empty());
    EXPECT_FALSE(g_options.runMode);
    ASSERT_EQ(g_helpFiles.size(), 1u);
    EXPECT_TRUE(g_helpFiles[0].size() > 9 && g_helpFiles[0].compare(g_helpFiles[0].size() - 9, 9, L"\\main.chm") == 0);

    SetUp();
    EXPECT_TRUE(Parse(L"/run /help"));
    EXPECT_TRUE(g_options.runMode);
    EXPECT_EQ(g_helpFiles.size(), 1u);
}

TEST_F(CommandLine, OptionsBeforeARefusedOneStillCount)
{
    EXPECT_FALSE(Parse(L"/run /quiet /bogus /archive"));
    EXPECT_TRUE(g_options.runMode);
    EXPECT_FALSE(g_options.archiveMode);
    // quiet silences the refusal itself
    EXPECT_TRUE(g_shown.empty());
}

}   // namespace
