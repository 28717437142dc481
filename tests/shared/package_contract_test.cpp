// What the packager writes into a package, kvunpack reads back the same: the categories, a
// member's name, root, time and attributes, the archive resource of a package EXE and the
// main application's window query. The expected values are written out here, so a change
// on one side of the contract alone fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/guid_text.h"
#include "shared/member_form.h"
#include "shared/package_contract.h"
#include "shared/run_support.h"
#include "shared/zip_file_io.h"
#include "tests/support/test_support.h"

#include "zip.h"

namespace {

// ---- categories ---------------------------------------------------------------------------

struct CategoryCase {
    unsigned flag;
    const wchar_t* root;
    const wchar_t* member;   // as the packager names a file of the category
    const wchar_t* target;   // where kvunpack writes it
};

const CategoryCase kCategoryCases[] = {
    {fInstall, L"$INSTALL", L"Kalvor\\Help\\a.chm", L"D:\\Neu\\Kalvor\\Help\\a.chm"},
    {fProject, L"$PROJECT", L"Anlage1\\p.ini", L"D:\\Projekte\\Anlage1\\p.ini"},
    {fSysdir, L"$SYSDIR", L"sys1.qdx\\s.bin", L"D:\\QDX\\sys1.qdx\\s.bin"},
    {fExtDir1, L"$EXDIR1", L"Extra1\\e.txt", L"E:\\Extra1\\e.txt"},
    {fExtDir2, L"$EXDIR2", L"Extra2\\e.csv", L"E:\\Extra2\\e.csv"},
    {fBitmap, L"$BITMAP", L"Bitmap\\b.bmp", L"D:\\Neu\\Kalvor\\Bitmap\\b.bmp"},
    {fPlugin, L"$PLUGIN", L"Plugin\\p.dll", L"D:\\Neu\\Kalvor\\Plugin\\p.dll"},
    {fDll, L"$DLL", L"Dll\\d.dll", L"D:\\Neu\\Kalvor\\Dll\\d.dll"},
    {fDriver, L"$DRIVER", L"Driver\\d.sys", L"D:\\Neu\\Kalvor\\Driver\\d.sys"},
    {fWebfiles, L"$WEBFILES", L"Webfiles\\i.htm", L"D:\\Neu\\Kalvor\\Webfiles\\i.htm"},
    {fTemplate, L"$TEMPLATE", L"Template\\t.tpl", L"D:\\Neu\\Kalvor\\Template\\t.tpl"},
    {fMacro, L"$MACRO", L"Macro\\m.mac", L"D:\\Neu\\Kalvor\\Macro\\m.mac"},
};

// The packaging computer's directories; the restore's targets differ.
PackageSettings Origin()
{
    PackageSettings s{};
    wcscpy(s.installDir, L"C:\\Programme\\Kalvor");
    wcscpy(s.projectDir, L"C:\\Projekte\\Anlage1\\");
    wcscpy(s.sysDir, L"C:\\QDX\\sys1.qdx");
    wcscpy(s.extDir1, L"C:\\Daten\\Extra1");
    wcscpy(s.extDir2, L"C:\\Daten\\Extra2");
    return s;
}

PackageSettings Targets()
{
    PackageSettings s{};
    wcscpy(s.installDir, L"D:\\Neu\\Kalvor\\");
    wcscpy(s.projectDir, L"D:\\Projekte\\Anlage1");
    wcscpy(s.sysDir, L"D:\\QDX\\sys1.qdx");
    wcscpy(s.extDir1, L"E:\\Extra1");
    wcscpy(s.extDir2, L"E:\\Extra2");
    return s;
}

// The member name after its first element (the category folder's own name), as kvunpack
// writes it below the category's folder.
std::wstring BelowFirstElement(const std::wstring& name)
{
    size_t slash = name.find(L'\\');
    return slash == std::wstring::npos ? name : name.substr(slash + 1);
}

// A package written through the packager's side of the form, read back through kvunpack's.
struct WrittenMember {
    std::wstring name;
    std::wstring root;
    FILETIME time;
    DWORD attributes;
    std::string data;
};

std::wstring WriteArchive(const TempDir& dir, const std::vector<WrittenMember>& members)
{
    const std::wstring path = dir / L"Paket.zip";
    ArchiveFileState state;
    zlib_filefunc64_def io;
    FillArchiveFileFunctions(&io, &state);
    zipFile zip = zipOpen2_64(ToUtf8(path).c_str(), APPEND_STATUS_CREATE, nullptr, &io);
    EXPECT_NE(zip, nullptr);
    for (const WrittenMember& m : members) {
        MemberHeader header;
        EXPECT_EQ(WriteMemberForm(m.name.c_str(), m.root.c_str(), m.time, m.attributes, &header), kFormOk);
        EXPECT_EQ(OpenFormedMember(zip, header, 6, false), ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(zip, m.data.data(), (unsigned)m.data.size()), ZIP_OK);
        EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
    return path;
}

struct ReadBack {
    MemberForm form;
    unz_file_info64 info;
};

std::vector<ReadBack> ReadArchive(const std::wstring& path)
{
    std::vector<ReadBack> out;
    ArchiveFileState state;
    zlib_filefunc64_def io;
    FillArchiveFileFunctions(&io, &state);
    unzFile zip = unzOpen2_64(ToUtf8(path).c_str(), &io);
    EXPECT_NE(zip, nullptr);
    if (!zip) return out;
    for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
        ReadBack b;
        EXPECT_EQ(ReadMemberForm(zip, &b.form, &b.info), UNZ_OK);
        out.push_back(b);
    }
    unzClose(zip);
    return out;
}

FILETIME UtcTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME st{year, month, 0, day, hour, minute, second, 0};
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
    return ft;
}

ZoneRule ThisComputer()
{
    ZoneRule z{};
    z.kind = ZoneRule::kThisComputer;
    return z;
}

TEST(PackageCategories, EveryFlagTravelsAsItsRootAndLandsInTheSameFolderOnTheOtherComputer)
{
    TempDir dir;
    const PackageSettings origin = Origin(), targets = Targets();
    std::vector<WrittenMember> written;
    for (const CategoryCase& c : kCategoryCases) {
        // Packager: the category of the selection bit, its root, and the folder it walks,
        // whose own name begins the member names.
        const int dirClass = CategoryOfFlag(c.flag);
        ASSERT_GE(dirClass, 1) << c.root;
        EXPECT_STREQ(kArchiveRoots[dirClass], c.root);
        wchar_t folder[kPathCapacity];
        ASSERT_EQ(CategoryFolder(origin, dirClass, folder, kPathCapacity), kFolderOk) << c.root;
        const wchar_t* own = wcsrchr(folder, L'\\') + 1;
        EXPECT_EQ(std::wstring(c.member).find(std::wstring(own) + L"\\"), 0u) << folder;
        written.push_back({c.member, kArchiveRoots[dirClass], UtcTime(2024, 3, 1, 8, 0, 0), 0, "x"});
    }
    const std::vector<ReadBack> read = ReadArchive(WriteArchive(dir, written));
    ASSERT_EQ(read.size(), std::size(kCategoryCases));
    for (size_t i = 0; i < read.size(); ++i) {
        // kvunpack: the class of the root, the bit the user chose it by, and its folder here.
        const CategoryCase& c = kCategoryCases[i];
        const MemberForm& f = read[i].form;
        EXPECT_EQ(f.dirClass, DirClassOfRoot(c.root));
        EXPECT_EQ(CategoryFlag(f.dirClass), c.flag) << c.root;
        wchar_t folder[kPathCapacity];
        ASSERT_EQ(CategoryFolder(targets, f.dirClass, folder, kPathCapacity), kFolderOk) << c.root;
        EXPECT_EQ(std::wstring(folder) + L"\\" + BelowFirstElement(f.name), c.target);
    }
}

TEST(PackageCategories, TheRootAndUnknownClassesHaveNoFolderAndNoFlag)
{
    const PackageSettings s = Origin();
    wchar_t out[kPathCapacity] = L"x";
    for (int dirClass : {(int)kClassRoot, -1, kArchiveRootCount}) {
        EXPECT_EQ(CategoryFlag(dirClass), 0u);
        EXPECT_EQ(CategorySubfolder(dirClass), nullptr);
        EXPECT_EQ(CategoryFolder(s, dirClass, out, kPathCapacity), kFolderNone);
        EXPECT_STREQ(out, L"");
    }
    EXPECT_EQ(CategoryOfFlag(0), -1);
    EXPECT_EQ(CategoryOfFlag(fBitmap | fDll), -1);
}

TEST(PackageCategories, AFolderThatDoesNotFitOrHasNoDirectoryIsNeverGivenOut)
{
    PackageSettings s = Origin();
    // 256 characters: the directory itself fits, with "\Template" it does not.
    std::wstring longDir = L"C:\\" + std::wstring(253, L'a');
    wcscpy(s.installDir, longDir.c_str());
    wchar_t out[kPathCapacity];
    EXPECT_EQ(CategoryFolder(s, kClassInstall, out, kPathCapacity), kFolderOk);
    EXPECT_EQ(out, longDir);
    EXPECT_EQ(CategoryFolder(s, kClassTemplate, out, kPathCapacity), kFolderTooLong);
    EXPECT_STREQ(out, L"");
    s.sysDir[0] = 0;
    EXPECT_EQ(CategoryFolder(s, kClassSysDir, out, kPathCapacity), kFolderNone);
    EXPECT_STREQ(out, L"");
    // A drive's root keeps its folder form below it.
    wcscpy(s.installDir, L"C:\\");
    EXPECT_EQ(CategoryFolder(s, kClassDll, out, kPathCapacity), kFolderOk);
    EXPECT_STREQ(out, L"C:\\Dll");
}

// ---- the member form -------------------------------------------------------------------

TEST(MemberForm, NameRootTimeAndAttributesComeBackAsTheyWereWritten)
{
    TempDir dir;
    const FILETIME summer = UtcTime(2023, 7, 14, 10, 30, 44), winter = UtcTime(2024, 1, 2, 23, 59, 58);
    const std::vector<WrittenMember> written = {
        {L"Anlage1\\Prüfstand\\Maß €.txt", L"$PROJECT", summer, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, "a"},
        // Bits beyond the four the form keeps are dropped.
        {L"Kalvor\\k.exe", L"$INSTALL", winter,
         FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_TEMPORARY,
         "bb"},
        // A shortcut named by its placeholder form carries no root.
        {L"$DESKTOP\\Kalvor.lnk", L"", winter, FILE_ATTRIBUTE_ARCHIVE, "L"},
        {L"Unpack.ini", L"$ROOT", summer, 0, "[Backup]"},
    };
    const std::vector<ReadBack> read = ReadArchive(WriteArchive(dir, written));
    ASSERT_EQ(read.size(), written.size());
    const DWORD expectedAttributes[] = {0x03, 0x24, 0x20, 0x00};
    const int expectedClass[] = {kClassProject, kClassInstall, -1, kClassRoot};
    for (size_t i = 0; i < read.size(); ++i) {
        const MemberForm& f = read[i].form;
        EXPECT_EQ(f.name, written[i].name);
        EXPECT_EQ(f.root, written[i].root);
        EXPECT_EQ(f.dirClass, expectedClass[i]) << i;
        EXPECT_EQ(f.attributes, expectedAttributes[i]) << i;
        // The header as other ZIP readers see it: UTF-8 name flag, MS-DOS attributes.
        EXPECT_EQ(read[i].info.flag & 0x800, 0x800u);
        EXPECT_EQ(read[i].info.version >> 8, 0u);
        EXPECT_EQ(read[i].info.external_fa, expectedAttributes[i]);
        // Read in the zone it was written in, the time is the file's (MS-DOS keeps even seconds).
        FILETIME utc;
        ASSERT_TRUE(MemberTimeToUtc(f.dosTime, ThisComputer(), &utc));
        EXPECT_EQ(CompareFileTime(&utc, &written[i].time), 0) << i;
    }
}

TEST(MemberForm, WhatTheFormCannotHoldIsRefusedBeforeAnythingIsWritten)
{
    const FILETIME ok = UtcTime(2020, 5, 5, 12, 0, 0);
    const std::wstring fits(260, L'n'), tooLong(261, L'n');
    // 87 euro signs are 261 bytes in UTF-8 though only 87 characters.
    const std::wstring wideTooLong(87, L'\u20AC'), wideFits(86, L'\u20AC');
    const std::wstring loneSurrogate = L"a\xD800.txt";
    struct Case {
        const wchar_t* what;
        std::wstring name;
        std::wstring root;
        FILETIME time;
        int expected;
    } cases[] = {
        {L"260 bytes", fits, L"$PROJECT", ok, kFormOk},
        {L"86 euro signs", wideFits, L"$PROJECT", ok, kFormOk},
        {L"261 bytes", tooLong, L"$PROJECT", ok, kFormBadName},
        {L"87 euro signs", wideTooLong, L"$PROJECT", ok, kFormBadName},
        {L"lone surrogate", loneSurrogate, L"$PROJECT", ok, kFormBadName},
        {L"empty name", L"", L"$PROJECT", ok, kFormBadName},
        {L"root of 80 bytes", L"a.txt", std::wstring(80, L'R'), ok, kFormBadRoot},
        {L"root outside the code page", L"a.txt", L"$\u4E2D", ok, kFormBadRoot},
        {L"1979", L"a.txt", L"$PROJECT", UtcTime(1979, 6, 1, 12, 0, 0), kFormBadTime},
        {L"2100", L"a.txt", L"$PROJECT", UtcTime(2100, 6, 1, 12, 0, 0), kFormBadTime},
        // The time is checked first, as the packager reports it first.
        {L"1979 and a long name", tooLong, L"$PROJECT", UtcTime(1979, 6, 1, 12, 0, 0), kFormBadTime},
    };
    for (const Case& c : cases) {
        MemberHeader header;
        EXPECT_EQ(WriteMemberForm(c.name.c_str(), c.root.c_str(), c.time, 0, &header), c.expected) << c.what;
    }
}

// A package made elsewhere: names and comments that the packager never writes.
TEST(MemberForm, ANameOrRootOutsideTheFormIsReadAsNone)
{
    TempDir dir;
    const std::wstring path = dir / L"fremd.zip";
    zipFile zip = zipOpen64(ToUtf8(path).c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    zip_fileinfo info{};
    info.dosDate = 0x58210000;
    const std::string longComment = std::string("$PROJECT") + std::string(72, ' ');   // 80 bytes
    const std::string longName(300, 'x');
    struct Raw {
        std::string name;
        std::string comment;
    } raws[] = {{"bad\xFF\xFEname", "$PROJECT"}, {"a.txt", longComment}, {longName, "$INSTALL"}, {"b.txt", "$project"}};
    for (const Raw& r : raws) {
        ASSERT_EQ(
            zipOpenNewFileInZip(zip, r.name.c_str(), &info, nullptr, 0, nullptr, 0, r.comment.c_str(), Z_DEFLATED, 6),
            ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    const std::vector<ReadBack> read = ReadArchive(path);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_STREQ(read[0].form.name, L"");
    EXPECT_EQ(read[0].form.dirClass, kClassProject);
    EXPECT_STREQ(read[1].form.name, L"a.txt");
    EXPECT_STREQ(read[1].form.root, L"");
    EXPECT_EQ(read[1].form.dirClass, -1);
    EXPECT_STREQ(read[2].form.name, L"");
    EXPECT_EQ(read[2].form.dirClass, kClassInstall);
    // Roots are compared without regard to case, as every reader before did.
    EXPECT_EQ(read[3].form.dirClass, kClassProject);
}

// ---- the archive inside a package EXE ----------------------------------------------------

TEST(PackageArchiveResource, TheArchiveAddedToAnExeIsFoundByTypeNameAndLanguage)
{
    TempDir dir;
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::wstring exe = dir / L"Paket.exe", plain = dir / L"ohne.exe";
    ASSERT_TRUE(CopyFileW(self, exe.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(self, plain.c_str(), FALSE));
    std::string archive = "PK\x05\x06";
    archive.append(18, '\0');
    archive += std::string(5000, 'z');

    HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    ASSERT_TRUE(AddPackageArchiveResource(update, &archive[0], (DWORD)archive.size()));
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE));

    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    DWORD size = 0;
    const void* bytes = FindPackageArchiveResource(module, &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(bytes), size), archive);
    // The form as a package EXE has always carried it.
    HRSRC exact = FindResourceExW(module, L"ARCHIVE", L"DATA.ZIP", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    EXPECT_NE(exact, nullptr);
    if (exact) {
        EXPECT_EQ(SizeofResource(module, exact), (DWORD)archive.size());
    }
    FreeLibrary(module);

    module = LoadLibraryExW(plain.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    size = 1;
    EXPECT_EQ(FindPackageArchiveResource(module, &size), nullptr);
    EXPECT_EQ(size, 0u);
    FreeLibrary(module);
}

// ---- the main application's window query -------------------------------------------------

// A window as the main application has one: class "Kalvor", answering the project query
// (0x0479, a global atom of the GUID text) for its own project only.
const wchar_t kProjectText[] = L"{5B1E2C3D-0A1B-4C2D-8E3F-1234567890AB}";

LRESULT CALLBACK MainAppProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == 0x0479) {
        wchar_t text[64] = L"";
        GlobalGetAtomNameW((ATOM)lParam, text, 64);
        return wcscmp(text, kProjectText) == 0 ? 1 : 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateMainAppWindow()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = MainAppProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Kalvor";
    RegisterClassW(&wc);
    return CreateWindowExW(0, L"Kalvor", L"Kalvor", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                           nullptr);
}

TEST(MainApplicationQuery, FindsTheWindowThatHoldsTheProjectAndNoOther)
{
    GUID project{}, other{};
    ASSERT_TRUE(GuidFromText(kProjectText, &project));
    ASSERT_TRUE(GuidFromText(L"{00000000-1111-2222-3333-444444444444}", &other));
    EXPECT_EQ(FindProjectWindow(project, 2000), nullptr);

    HWND window = CreateMainAppWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FindProjectWindow(project, 2000), window);
    EXPECT_EQ(FindClassWindow(kMainWindowClass, &project, 2000), window);
    EXPECT_EQ(FindProjectWindow(other, 2000), nullptr);
    // Without a project: any window of the class, whatever it answers.
    EXPECT_EQ(FindClassWindow(kMainWindowClass, nullptr, 2000), window);
    EXPECT_EQ(FindClassWindow(L"KALVOR", nullptr, 2000), window);
    DestroyWindow(window);
    EXPECT_EQ(FindClassWindow(kMainWindowClass, nullptr, 2000), nullptr);
}

TEST(MainApplicationQuery, AWindowThatDoesNotAnswerIsPassedAfterTheTimeLimit)
{
    GUID project{};
    ASSERT_TRUE(GuidFromText(kProjectText, &project));
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr), release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND hung = nullptr;
    std::thread owner([&] {
        hung = CreateMainAppWindow();
        SetEvent(created);
        // Takes no messages until the query has given up.
        WaitForSingleObject(release, 30000);
        DestroyWindow(hung);
    });
    ASSERT_EQ(WaitForSingleObject(created, 10000), WAIT_OBJECT_0);
    ASSERT_NE(hung, nullptr);
    EXPECT_EQ(FindProjectWindow(project, 300), nullptr);
    SetEvent(release);
    owner.join();
    CloseHandle(created);
    CloseHandle(release);
}

}   // namespace
