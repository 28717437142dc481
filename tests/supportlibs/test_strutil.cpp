#include "supportlibs/strutil.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(StrUtil, BoundedCopyAndAppend)
{
    wchar_t buf[5];
    EXPECT_TRUE(StrCopy(buf, L"abcd"));
    EXPECT_STREQ(buf, L"abcd");
    EXPECT_FALSE(StrCopy(buf, L"abcde"));   // cut, terminated, and reported
    EXPECT_STREQ(buf, L"abcd");
    EXPECT_TRUE(StrCopy(buf, nullptr));
    EXPECT_STREQ(buf, L"");

    EXPECT_TRUE(StrCopy(buf, L"ab"));
    EXPECT_TRUE(StrAppend(buf, L"cd"));
    EXPECT_STREQ(buf, L"abcd");
    EXPECT_FALSE(StrAppend(buf, L"e"));   // no room: left unchanged, not cut
    EXPECT_STREQ(buf, L"abcd");

    wchar_t f[8];
    EXPECT_TRUE(StrFormat(f, 8, L"%ls-%d", L"ab", 12));
    EXPECT_STREQ(f, L"ab-12");
    EXPECT_FALSE(StrFormat(f, 8, L"%ls", L"abcdefghij"));
    EXPECT_EQ(wcslen(f), 7u);

    // A joined path is the formatted one, cut or not, with the same answer.
    const struct {
        const wchar_t* folder;
        const wchar_t* name;
    } joins[] = {{L"C:\\a", L"b.txt"}, {L"C:\\ab", L"c"}, {L"C:\\abc", L"d"}, {L"C:\\Anlage", L"Messung.csv"},
                 {L"", L"x"},          {L"C:", L""}};
    for (const auto& j : joins) {
        wchar_t joined[8], formatted[8];
        const bool joinFits = StrJoinPath(joined, 8, j.folder, j.name);
        EXPECT_EQ(joinFits, StrFormat(formatted, 8, L"%ls\\%ls", j.folder, j.name)) << ToUtf8(j.folder);
        EXPECT_STREQ(joined, formatted);
    }
}

TEST(StrUtil, ComparisonsIgnoreCaseLikeTheFileSystem)
{
    EXPECT_TRUE(StrEqual(L"Pack.INI", L"pack.ini"));
    EXPECT_TRUE(StrEqual(L"ÄNDERUNG", L"änderung"));
    EXPECT_FALSE(StrEqual(L"Pack", L"Pack.ini"));
    EXPECT_TRUE(StrHasPrefix(L"Project:C:\\x", L"project:"));
    EXPECT_FALSE(StrHasPrefix(L"pro", L"project:"));
    EXPECT_TRUE(StrHasSuffix(L"Anlage.INI", L".ini"));
    EXPECT_FALSE(StrHasSuffix(L"ini", L".ini"));
}

// The order of names that sorted lists and their lookups use must be the system's own, pair
// by pair: the characters between the capitals and the small letters, letters with umlauts
// and their capitals, characters whose capital lies far away, prefixes and empty names.
TEST(StrUtil, OrderWithoutCaseIsTheSystemsOrdinalOrder)
{
    const wchar_t* names[] = {L"",          L"a",        L"A",       L"_",        L"[",         L"`",
                              L"{",         L"z",        L"Z",       L"ä",        L"Ä",         L"ß",
                              L"ÿ",         L"Ÿ",        L"µ",       L"Μ",        L"ı",         L"I",
                              L"p1.ini",    L"P1.INI",   L"p1_x",    L"p1ä",      L"p1.in",     L"Messung_2",
                              L"messung~1", L"MESSUNGa", L"Gruppe9", L"gruppe10", L"\u0131abc", L"\x7f"};
    for (const wchar_t* a : names) {
        for (const wchar_t* b : names) {
            const int system = CompareStringOrdinal(a, -1, b, -1, TRUE) - CSTR_EQUAL;
            const int ours = StrCompareNoCase(a, -1, b, -1);
            EXPECT_EQ((ours > 0) - (ours < 0), system) << ToUtf8(a) << " / " << ToUtf8(b);
        }
    }
    EXPECT_EQ(StrCompareNoCase(L"abcX", 3, L"ABCY", 3), 0);
    EXPECT_LT(StrCompareNoCase(L"abc", 2, L"ABC", 3), 0);
}

TEST(StrUtil, DropTrailingAndReplace)
{
    wchar_t p[32] = L"C:\\Daten\\\\";
    DropTrailingChar(p, L'\\');
    EXPECT_STREQ(p, L"C:\\Daten");

    wchar_t t[16] = L"a/b/c";
    EXPECT_TRUE(StrReplaceAll(t, 16, L"/", L"--"));
    EXPECT_STREQ(t, L"a--b--c");
    wchar_t small[8] = L"a:b:c";
    EXPECT_FALSE(StrReplaceAll(small, 7, L":", L"xx"));   // needs 7 characters and the terminator
    EXPECT_STREQ(small, L"a:b:c");
    EXPECT_TRUE(StrReplaceAll(small, 8, L":", L"xx"));
    EXPECT_STREQ(small, L"axxbxxc");
    EXPECT_TRUE(StrReplaceAll(small, 8, L"xx", L""));
    EXPECT_STREQ(small, L"abc");
}

TEST(StrUtil, FileNamePatterns)
{
    const struct {
        const wchar_t* name;
        const wchar_t* pattern;
        bool match;
    } cases[] = {
        {L"messung.dat", L"*.dat", true},
        {L"MESSUNG.DAT", L"*.dat", true},
        {L"messung.dat.bak", L"*.dat", false},
        {L"page10.blk", L"page?.blk", false},
        {L"page1.blk", L"page?.blk", true},
        {L"cntlist_user7.sts", L"cntlist_user*.sts", true},
        {L"x@PC01.cfg", L"*@*.*", true},
        {L"abc", L"*", true},
        {L"", L"*", true},
        {L"", L"?", false},
        {L"aXbXc", L"a*b*c", true},
        {L"ab", L"a*b*c", false},
        {L"Überlauf.csv", L"über*.CSV", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchFileName(c.name, c.pattern), c.match) << ToUtf8(c.name) << " ~ " << ToUtf8(c.pattern);
}

TEST(StrUtil, DirectorySearch)
{
    TempDir dir;
    WriteBytes(dir / L"a.txt", "1");
    CreateDirectoryW((dir / L"sub").c_str(), nullptr);
    DirEntry e;
    intptr_t h = DirFindFirst((dir / L"*").c_str(), &e);
    ASSERT_NE(h, -1);
    int files = 0, dirs = 0;
    do {
        if (e.attributes & 0x10) ++dirs;
        else ++files;
    } while (DirFindNext(h, &e) == 0);
    DirFindClose(h);
    EXPECT_EQ(files, 1);
    EXPECT_EQ(dirs, 3);   // ".", ".." and "sub"
    EXPECT_EQ(DirFindFirst((dir / L"*.none").c_str(), &e), -1);
}

}   // namespace
