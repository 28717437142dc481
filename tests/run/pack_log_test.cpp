// "Pack.log": new and continued logs, entry numbers, encodings, and logs that cannot be opened.
#include "packager/package_job.h"
#include "packager/progress.h"
#include "packager/start_options.h"
#include "supportlibs/strutil.h"
#include "tests/run/run_helpers.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

std::string Le(const std::wstring& text)
{
    std::string out;
    for (wchar_t ch : text) {
        out += (char)(ch & 0xFF);
        out += (char)(ch >> 8);
    }
    return out;
}
const std::string kMark("\xFF\xFE", 2);

class PackLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_instance = GetModuleHandleW(nullptr);
        g_options.Reset();
        job.Reset();
        EXPECT_TRUE(StrCopy(job.projectDir, project.path().c_str()));
        EXPECT_TRUE(StrCopy(job.packageName, L"Tagespaket Ä"));
        ASSERT_NE(CreateProgressWindow(&job, nullptr, true), nullptr);
        AddLine(&job, 100);
        MarkLastLine(&job, true);
        AddLine(&job, -112);
        SendMessageW(job.progressList, LB_INSERTSTRING, (WPARAM)-1, (LPARAM)L"");   // empty lines are left out
        AddLine(&job, 105, L"Größe.txt");
        MarkLastLine(&job, true);
        AddLine(&job, -118, 0, 1);
        log = project / L"Pack.log";
    }
    void TearDown() override { job.CloseProgressWindow(); }

    // The lines of one entry as the list above gives them.
    std::vector<std::wstring> EntryBody(const wchar_t* outcome) const
    {
        return {L"Initialisierung...\tOk",
                L"    *** Der Prozessdatenabgleich konnte nicht ausgeführt werden, da das Projekt zurzeit nicht "
                L"geöffnet ist. ***",
                L"    Paketiert Datei \"Größe.txt\"...\tOk",
                L"0 Fehler, 1 Warnung(en).",
                outcome,
                L""};
    }
    static void ExpectHeader(const std::wstring& line, int number)
    {
        std::wregex header(L"\\[#" + std::to_wstring(number) +
                           L": \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, Kalvor Backup, Tagespaket Ä \\]");
        EXPECT_TRUE(std::regex_match(line, header)) << ToUtf8(line);
    }
    std::wstring LastListLine() const
    {
        std::vector<ListLine> lines = ListLines(job.progressList);
        return lines.empty() ? L"" : lines.back().text;
    }

    TempDir project;
    PackageJob job;
    std::wstring log;
};

TEST_F(PackLogTest, NewLogIsUtf16AndStartsAtOne)
{
    ASSERT_TRUE(job.AppendPackLog(0));
    std::string bytes = ReadBytes(log);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), kMark);
    std::wstring text = FileText(log);
    EXPECT_EQ(text.substr(text.size() - 4), L"\r\n\r\n");
    std::vector<std::wstring> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 7u);
    ExpectHeader(lines[0], 1);
    EXPECT_EQ(std::vector<std::wstring>(lines.begin() + 1, lines.end()), EntryBody(L"res:ok"));

    // A second run continues the same file with the next number.
    ASSERT_TRUE(job.AppendPackLog(-8));
    lines = SplitLines(FileText(log));
    ASSERT_EQ(lines.size(), 14u);
    ExpectHeader(lines[7], 2);
    EXPECT_EQ(lines[12], L"res:error");   // even though the list ends with a line marked Ok
}

struct NumberCase {
    const char* name;
    std::string before;   // the existing file
    int number;           // the number of the new entry
    bool eightBit;        // the entry is written as 8-bit text
};

TEST_F(PackLogTest, ExistingLogsAreContinuedWithTheNextNumber)
{
    std::wstring longLine = std::wstring(100, L'a') + L"[#500" + std::wstring(918, L'b') + L"[#40" +
                            std::wstring(1973, L'c');   // 3,000 characters; "[#40" begins its second piece
    ASSERT_EQ(longLine.size(), 3000u);
    const NumberCase cases[] = {
        {"entries 3, 12, 7", kMark + Le(L"[#3: a]\r\nx\r\n\r\n[#12: b]\r\ny\r\n\r\n[#7: c]\r\nz\r\n\r\n"), 13, false},
        {"no entry header", kMark + Le(L"eine Zeile\r\n#[1] keine\r\n"), 1, false},
        {"blanks and signs", kMark + Le(L"[#  8: a]\r\n[#-20: b]\r\n[#+4]\r\n"), 9, false},
        {"only negative numbers", kMark + Le(L"[#-3: a]\r\n"), 1, false},
        {"3,000-character line", kMark + Le(L"[#3: a]\r\n" + longLine + L"\n[#2: b]\r\n"), 41, false},
        {"last line without line end", kMark + Le(L"[#3: a]\r\n[#21: b]"), 22, false},
        {"8-bit log", "[#5: 01.01.2020 10:00:00, Kalvor Backup, Alt ]\r\nalte Zeile \xE4\r\nres:ok\r\n\r\n", 6, true},
        {"empty file", "", 1, true},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteBytes(log, c.before));
        ASSERT_TRUE(job.AppendPackLog(0));
        std::string after = ReadBytes(log);
        ASSERT_GT(after.size(), c.before.size());
        EXPECT_EQ(after.substr(0, c.before.size()), c.before);   // old content untouched
        std::string added = after.substr(c.before.size());
        std::wstring entry;
        if (c.eightBit) {
            for (char ch : added) entry += (wchar_t)(unsigned char)ch;
            EXPECT_NE(added.find("Tagespaket \xC4 ]"), std::string::npos);   // ANSI code page 1252
        } else {
            ASSERT_EQ(added.size() % 2, 0u);
            for (size_t i = 0; i < added.size(); i += 2)
                entry += (wchar_t)((unsigned char)added[i] | ((unsigned char)added[i + 1] << 8));
        }
        // After a last line without line end the entry begins on a line of its own.
        const bool open = std::string(c.name) == "last line without line end";
        EXPECT_EQ(entry.compare(0, 2, L"\r\n") == 0, open);
        if (open) entry.erase(0, 2);
        std::vector<std::wstring> lines = SplitLines(entry);
        ASSERT_EQ(lines.size(), 7u);
        ExpectHeader(lines[0], c.number);
        EXPECT_EQ(std::vector<std::wstring>(lines.begin() + 1, lines.end()), EntryBody(L"res:ok"));
        DeleteFileW(log.c_str());
    }
}

TEST_F(PackLogTest, LogHeldOpenWithoutSharingStaysUnchanged)
{
    // Neither the open of the existing log nor the fallback (which only ever creates a
    // missing log) may touch it.
    const std::string before = kMark + Le(L"[#4: a]\r\nres:ok\r\n\r\n");
    ASSERT_TRUE(WriteBytes(log, before));
    HANDLE holder = CreateFileW(log.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(job.AppendPackLog(0));
    CloseHandle(holder);
    EXPECT_EQ(ReadBytes(log), before);
    EXPECT_EQ(LastListLine(), L"Fehler beim Speichern der Logdatei '" + log + L"'.");
}

TEST_F(PackLogTest, NothingIsWrittenWithoutProgressList)
{
    job.CloseProgressWindow();
    EXPECT_FALSE(job.AppendPackLog(0));
    EXPECT_FALSE(FileExists(log));
}

TEST_F(PackLogTest, MissingProjectDirectoryGivesLine120)
{
    EXPECT_TRUE(StrCopy(job.projectDir, (project / L"fehlt").c_str()));
    EXPECT_FALSE(job.AppendPackLog(0));
    EXPECT_EQ(LastListLine(), L"Fehler beim Speichern der Logdatei '" + project / L"fehlt\\Pack.log" + L"'.");
}

TEST_F(PackLogTest, NoProjectDirectoryWritesNoLogAtTheDriveRoot)
{
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    std::wstring rootLog = std::wstring(current, 2) + L"\\Pack.log";
    DeleteFileW(rootLog.c_str());
    job.projectDir[0] = 0;
    EXPECT_FALSE(job.AppendPackLog(0));
    EXPECT_FALSE(FileExists(rootLog));
    EXPECT_EQ(LastListLine(), L"Fehler beim Speichern der Logdatei 'Pack.log'.");
}

}   // namespace
