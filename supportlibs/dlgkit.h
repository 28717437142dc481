// Dialog and window operations, GUID texts and operating-system information.
#pragma once
#include <windows.h>
#include <cstddef>
#include <initializer_list>
#include <utility>

#include "base/guid_text.h"

// Dispatches the pending messages of this thread (modeless dialogs included) and returns.
void PumpMessages();

void EnableControl(HWND dialog, int id, bool enable);
void EnableControls(HWND dialog, bool enable, std::initializer_list<int> ids);
void ShowControl(HWND dialog, int id, bool show);
void LimitEditTexts(HWND dialog, std::initializer_list<std::pair<int, int>> idAndLimit);
// Id of the checked radio button in [first, last], or 0 when none is checked.
int SelectedRadioButton(HWND dialog, int first, int last);

// True while the key is held down.
bool IsKeyHeld(int virtualKey);

// Operating-system information: items 0 product name text, 1 version text
// ("major.minor.build"), 5 service pack text; 3 major and 4 minor version.
bool GetOsText(int item, wchar_t* buffer, size_t capacity);
DWORD GetOsNumber(int item);
// Nonzero when the running system is at least the level asked for (5: Vista, NT 6.0).
int IsOsSupported(int level);

#include "base/dialog_layout.h"
