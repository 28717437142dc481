// The windows that the stand-in "lumora_windows" opens: windows of the product's
// classes in every state Lumora must show, and windows of a foreign class.
#pragma once
#include <windows.h>

enum StandInShow {
    kShowNormal,      // visible, normal
    kShowHidden,      // never shown
    kShowMinimised,   // visible, minimised
    kShowMaximised,   // visible, maximised
    kShowLost,        // minimised, then hidden and disabled
};

struct StandInWindow {
    const wchar_t* key;   // name on the stand-in's command line and in its output
    const wchar_t* className;
    const wchar_t* title;
    int x, y, width, height;   // normal position
    StandInShow show;
    bool productClass;   // one of the product's window classes
};

// Class names deliberately vary in case: the product's classes are compared without it.
inline const StandInWindow kStandInWindows[] = {
    {L"visible", L"RPMODLESS", L"QDX Server Fenster", 40, 50, 400, 300, kShowNormal, true},
    {L"hidden", L"pdvchild", L"PDV verborgen", 60, 70, 300, 200, kShowHidden, true},
    {L"minimised", L"RegyKvWnd", L"Registry minimiert", 80, 90, 320, 240, kShowMinimised, true},
    {L"maximised", L"Kalvor", L"Kalvor Hauptfenster", 100, 110, 500, 400, kShowMaximised, true},
    {L"offscreen", L"RPMODLESS", L"Außerhalb des Bildschirms", -2500, -1800, 300, 200, kShowNormal, true},
    {L"wide", L"Kalvor", L"Breites Fenster", 50, 300, 3000, 250, kShowNormal, true},
    {L"untitled", L"pdvchild", L"", 200, 210, 200, 150, kShowNormal, true},
    {L"foreign", L"KvFremdeKlasse", L"Fremdes Fenster", 300, 310, 250, 150, kShowNormal, false},
    {L"foreign_untitled", L"KvFremdeKlasse", L"", 320, 330, 200, 100, kShowNormal, false},
    {L"lost", L"pdvchild", L"Verlorenes Fenster", -500, -300, 3000, 400, kShowLost, true},
};
