// Message boxes and texts of the packager's string table: captions, silence, cutting, and
// the texts whose quotes, backslashes, tabs and blanks the resource compiler must keep.
#include "packager/messages.h"
#include "packager/start_options.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <map>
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

// The whole string table, text by text: quotes, backslashes, tabs and blanks kept, no text
// missing and none besides these.
TEST_F(Messages, TheWholeStringTable)
{
    const std::map<UINT, std::wstring> expected = {
        {1, L"%s Paketerstellung"},
        {2, L"Fehler"},
        {3, L"Ok"},
        {4, L"Schließen"},
        {10, L"%s Paketerstellung und Projektsicherung"},
        {11, L"Zielordner und Pakettyp wählen"},
        {12, L"Kategorien auswählen"},
        {13, L"Paketausschlüsse"},
        {14, L"Besondere Paketeinschlüsse"},
        {15, L"Wiederherstellungsoptionen für %s-Paket"},
        {100, L"Initialisierung...\t"},
        {101, L"Entfernt temporäre Dateien...\t"},
        {102, L"Erstellt Paket...\t"},
        {103, L"Speichert Paket unter \"%s\"...\t"},
        {104, L"Verarbeitet Verzeichnis \"%s\"."},
        {105, L"    Paketiert Datei \"%s\"...\t"},
        {106, L"    *** Die Datei kann nicht geöffnet werden. ***"},
        {107, L"    *** Datenträger voll oder zu wenig freier Speicher ***"},
        {108, L"    *** Die Datei oder das Verzeichnis existiert nicht. ***"},
        {109, L"    *** Nicht genug Arbeitsspeicher. ***"},
        {110, L"    *** Paketierung fehlgeschlagen. ***"},
        {111, L"Prozessdatenabgleich ausführen."},
        {112,
         L"    *** Der Prozessdatenabgleich konnte nicht ausgeführt werden, da das Projekt zurzeit nicht geöffnet ist. ***"},
        {113, L"Sichert Windows-Registrierungsdaten"},
        {114, L"    Sichert Schlüssel \"HKLM\\%s\"...\t"},
        {115, L"    Sichert Schlüssel \"HKCU\\%s\"...\t"},
        {116, L"Paketiert Verknüpfung \"%s\"...\t    "},
        {117, L"Paketiert Readme-Datei \"%s\"...\t    "},
        {118, L"%i Fehler, %i Warnung(en)."},
        {119, L"Erstellt Liste mit unbeabsichtigten Dateien...\t"},
        {120, L"Fehler beim Speichern der Logdatei '%s'."},
        {130, L"    *** Das Paket überschreitet die Grenzen des ZIP-Formats (65.535 Dateien, 4 GB). ***"},
        {131, L"    *** Das Archiv ist nach einem Lese- oder Schreibfehler unvollständig. ***"},
        {132, L"    *** Pfad oder Name der Datei ist zu lang. ***"},
        {133, L"    *** Verzeichnis \"%s\" übergangen: Der Pfad ist zu lang. ***"},
        {134, L"    *** Verzeichnis \"%s\" übergangen: Es ist eine Verknüpfung auf ein anderes Verzeichnis. ***"},
        {135, L"    *** Verzeichnis \"%s\" kann nicht durchsucht werden. ***"},
        {136, L"    *** Die Datei ist für das ZIP-Format zu groß (4 GB oder mehr). ***"},
        {137, L"    *** Das geschriebene Paket ist fehlerhaft (Prüfsumme). Ein älteres Paket bleibt erhalten. ***"},
        {140, L"    *** Wert \"%s\" in \"%s\" nicht gesichert: Der Name ist zu lang oder nicht darstellbar. ***"},
        {141, L"    *** Wert \"%s\" in \"%s\" nicht gesichert: Die Daten sind zu groß. ***"},
        {142, L"    *** Wert \"%s\" in \"%s\" nicht gesichert: Der Werttyp %u wird nicht unterstützt. ***"},
        {143, L"    *** Schlüssel \"%s\" nicht gesichert: Der Pfad ist zu lang. ***"},
        {200, L" "},
        {201, L"Das tempöräre Verzeichnis kann nicht erstellt werden."},
        {202, L"Es wurde kein Medium in das Laufwerk eingelegt oder das Medium ist nicht formatiert."},
        {203, L"Das Zielverzeichnis kann nicht erstellt werden (keine Schreibrechte oder kein Medium eingelegt?)."},
        {204, L"Das Sys<x>.qdx-Verzeichnis (QDXServ-Projektverzeichnis) kann nicht ermittelt werden."},
        {205, L"Die Paketdatei kann nicht im temporären Verzeichnis erstellt werden (Zu wenig Speicher?)."},
        {206, L"Die Zieldatei für das Paket kann nicht erstellt werden (Zuwenig Speicher oder keine Schreibrechte?)."},
        {207, L"Eine oder mehrere Dateien konnten nicht paketiert werden."},
        {208, L"Vorgang durch Benutzer abgebrochen."},
        {209, L"Die Paketinformationsdatei kann nicht erstellt werden."},
        {1000,
         L"Die %s-Paketerstellung läuft nur unter Windows Vista und Nachfolgern.\n\nUnter Windows XP oder älter kann das Programm nicht verwendet werden."},
        {1001,
         L"Ungültiger Befehlszeilenparameter '%s'.\n\nDer angegebene Parameter auf der Befehlszeile wurde nicht erkannt. Befehlszeilenparameter werden durch einen Schrägstrich (/) angegeben. Weitere Informationen finden Sie in der %s Online-Dokumentation."},
        {1002, L"Bitte wählen Sie ein Projekt aus, für das das Paket erstellt werden soll."},
        {1003,
         L"Die Dateimaske darf nicht leer sein.\n\nGeben Sie z. B. '*.*' für alle Dateien ein oder '*.txt; *.csv' für alle Text- und CSV-Dateien."},
        {1004, L"Eine angegebene Verknüpfung existiert nicht."},
        {1005, L"Fehler beim Speichern der Paketeinstellungen für das Projekt '%s'."},
        {1006, L"Bitte legen Sie ein Medium für das Paket bzw. die Sicherungsdatei in das Laufwerk\n%c: ein."},
        {1007,
         L"Das Paket wurde erfolgreich erstellt.\n\nDabei wurden %i Dateien in %02i:%02i Minuten und Sekunden gesichert."},
        {1008, L"Fehler #%i beim Erstellen des Paketes:\n\n*** %s ***"},
        {1009,
         L"Das Paket wurde erstellt. %i Dateien wurden gesichert.\n\nAllerdings sind %i Fehler und %i Warnung(en) aufgetreten.\nDie Fehler- und Warnmeldungen sind in der Liste markiert."},
        {1010,
         L"Sie können jetzt die Textdatei für die Windows-Registrierungsdaten manuell bearbeiten.\nDiese heißet\n\n\t'%s'\n\nund liegt in dem Verzeichnis '%s'.\n\nWählen Sie Ok, um fortzufahren."},
        {1011,
         L"Sie können jetzt das Zip-Archiv manuell bearbeiten.\nDieses heißt\n\n\t'%s'\n\nund liegt in dem Verzeichnis '%s'.\n\nWählen Sie Ok, um das Zip-Archiv zu öffnen oder Abbrechen, um fortzufahren."},
        {1012,
         L"Bitte schließen Sie alle Programm, wie z. B. den Windows-Explorer, die auf das Verzeichnis\n\n\t'%s'\n\noder Dateien in dem Verzeichnis zugreifen, damit temporäre Dateien entfernt werden können."},
        {1013, L"Das Paketeinstellungen sind entweder nicht vorhanden oder fehlerhaft."},
        {1014, L"Bitte wählen Sie OK, wenn Sie das Bearbeiten des Archives beendet haben."},
    };
    std::map<UINT, std::wstring> found;
    EnumResourceNamesW(
        g_instance, RT_STRING,
        [](HMODULE module, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
            auto* texts = reinterpret_cast<std::map<UINT, std::wstring>*>(param);
            if (!IS_INTRESOURCE(name)) return TRUE;
            // A block holds the 16 strings from (block - 1) * 16 on.
            UINT first = ((UINT)(ULONG_PTR)name - 1) * 16;
            for (UINT id = first; id < first + 16; ++id) {
                const wchar_t* text = nullptr;
                int n = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
                if (n > 0) (*texts)[id] = std::wstring(text, (size_t)n);
            }
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&found));
    EXPECT_EQ(found.size(), expected.size());
    for (const auto& e : expected) {
        auto it = found.find(e.first);
        if (it == found.end()) {
            ADD_FAILURE() << "text " << e.first << " is missing";
            continue;
        }
        EXPECT_EQ(it->second, e.second) << e.first;
    }
    for (const auto& f : found)
        if (!expected.count(f.first)) ADD_FAILURE() << "text " << f.first << " is not in the table";
}

TEST_F(Messages, CaptionComesFromTheOwnerOrText1)
{
    HWND titled = Window(L"X");
    HWND untitled = Window(L"");
    const struct {
        HWND owner;
        const wchar_t* caption;
    } rows[] = {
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

}   // namespace
