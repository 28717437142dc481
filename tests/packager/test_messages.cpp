// Message boxes and texts of the packager's string table: captions, silence, cutting, and
// the texts whose quotes, backslashes, tabs and blanks the resource compiler must keep.
#include "packager/messages.h"
#include "packager/start_options.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Shown {
    HWND owner;
    UINT id;
    std::wstring text;
    std::wstring caption;
    UINT flags;
};
std::vector<Shown> g_shown;

int RecordBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags, UINT id)
{
    g_shown.push_back({owner, id, text, caption, flags});
    return IDCANCEL;
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_instance = GetModuleHandleW(nullptr);
        g_options.Reset();
        g_shown.clear();
        saved = g_ui;
        g_ui.messageBox = RecordBox;
    }
    void TearDown() override
    {
        g_ui = saved;
        g_options.Reset();
        for (HWND w : windows) DestroyWindow(w);
    }
    HWND Window(const wchar_t* title, HWND parent = nullptr, const wchar_t* cls = L"STATIC", int id = 0)
    {
        HWND w = CreateWindowExW(0, cls, title, parent ? WS_CHILD : WS_OVERLAPPED, 0, 0, 200, 50, parent,
                                 (HMENU)(INT_PTR)id, GetModuleHandleW(nullptr), nullptr);
        if (!parent) windows.push_back(w);
        return w;
    }
    UiSeam saved;
    std::vector<HWND> windows;
};

TEST_F(Messages, TextsKeepQuotesBackslashesTabsAndBlanks)
{
    const struct { UINT id; const wchar_t* text; } rows[] = {
        {1, L"%s Paketerstellung"},
        {4, L"Schließen"},
        {100, L"Initialisierung...\t"},
        {103, L"Speichert Paket unter \"%s\"...\t"},
        {106, L"    *** Die Datei kann nicht geöffnet werden. ***"},
        {114, L"    Sichert Schlüssel \"HKLM\\%s\"...\t"},
        {116, L"Paketiert Verknüpfung \"%s\"...\t    "},
        {200, L" "},
        {201, L"Das tempöräre Verzeichnis kann nicht erstellt werden."},
        {1006, L"Bitte legen Sie ein Medium für das Paket bzw. die Sicherungsdatei in das Laufwerk\n%c: ein."},
        {1010, L"Sie können jetzt die Textdatei für die Windows-Registrierungsdaten manuell bearbeiten.\nDiese "
               L"heißet\n\n\t'%s'\n\nund liegt in dem Verzeichnis '%s'.\n\nWählen Sie Ok, um fortzufahren."},
    };
    for (const auto& r : rows) {
        wchar_t buffer[512] = L"";
        LoadStringW(g_instance, r.id, buffer, 512);
        EXPECT_EQ(std::wstring(buffer), r.text) << r.id;
    }
    EXPECT_EQ(std::wstring(LoadText(4)), L"Schließen");
    EXPECT_EQ(std::wstring(LoadText(5)), L"");
    // Every call overwrites the shared buffer.
    const wchar_t* first = LoadText(3);
    EXPECT_EQ(first, LoadText(2));
    EXPECT_EQ(std::wstring(first), L"Fehler");
}

TEST_F(Messages, CaptionComesFromTheOwnerOrText1)
{
    HWND titled = Window(L"X");
    HWND untitled = Window(L"");
    const struct { HWND owner; const wchar_t* caption; } rows[] = {
        {nullptr, L"Kalvor Paketerstellung"},
        {untitled, L"Kalvor Paketerstellung"},
        {titled, L"X"},
        {(HWND)(INT_PTR)0x7FFF0001, L"Kalvor Paketerstellung"},   // no such window
    };
    for (const auto& r : rows) {
        g_shown.clear();
        EXPECT_EQ(MessageBoxText(r.owner, 1005, MB_ICONHAND, L"C:\\Projekt"), IDCANCEL);
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].caption, r.caption);
        EXPECT_EQ(g_shown[0].owner, r.owner);
        EXPECT_EQ(g_shown[0].text, L"Fehler beim Speichern der Paketeinstellungen für das Projekt 'C:\\Projekt'.");
        EXPECT_EQ(g_shown[0].flags, (UINT)(MB_ICONHAND | MB_SETFOREGROUND));
    }
    // A long title is cut to 79 characters.
    std::wstring longTitle(120, L'T');
    g_shown.clear();
    MessageBoxText(Window(longTitle.c_str()), 1013, MB_ICONHAND);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].caption, longTitle.substr(0, 79));
}

TEST_F(Messages, SilentWhenQuietSuppressedOrWithoutText)
{
    g_options.quiet = true;
    EXPECT_EQ(MessageBoxText(nullptr, 1013, MB_ICONHAND), 0);
    g_options.Reset();
    g_options.suppressMessages = true;
    EXPECT_EQ(MessageBoxText(nullptr, 1011, MB_OKCANCEL | MB_ICONASTERISK, L"DATA.ZIP", L"C:\\Temp"), 0);
    g_options.Reset();
    EXPECT_EQ(MessageBoxText(nullptr, 5, MB_ICONHAND), 0);
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(Messages, LongMessagesAreCutAt799Characters)
{
    std::wstring dir(1000, L'd');
    MessageBoxText(nullptr, 1005, MB_ICONHAND, dir.c_str());
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text.size(), 799u);
    EXPECT_EQ(g_shown[0].text.rfind(L"Fehler beim Speichern der Paketeinstellungen für das Projekt 'ddd", 0), 0u);
}

TEST_F(Messages, ProductNameInDialogTexts)
{
    HWND page = Window(L"%s - %s - %s");
    HWND check = Window(L"%s &Projektverzeichnis einbinden.", page, L"BUTTON", 1042);
    HWND plain = Window(L"Ohne Platzhalter 100 Prozent", page, L"STATIC", 1043);
    SubstituteProductName(page, 1042);
    SubstituteProductName(page, 1043);
    SubstituteProductName(page, 0);
    EXPECT_EQ(WindowText(check), L"Kalvor &Projektverzeichnis einbinden.");
    EXPECT_EQ(WindowText(plain), L"Ohne Platzhalter 100 Prozent");
    EXPECT_EQ(WindowText(page), L"Kalvor - Kalvor - Kalvor");
}

} // namespace
