// Dialog and window operations, GUID texts and operating-system information.
#pragma once
#include <windows.h>
#include <cstddef>
#include <initializer_list>
#include <utility>

// Registry form with braces, 38 characters plus terminator.
constexpr size_t kGuidTextLength = 39;
// Reads a GUID in registry form; the GUID is all zeros when the text does not convert.
bool GuidFromText(const wchar_t* text, GUID* guid);
void GuidToText(const GUID& guid, wchar_t* buffer, size_t capacity);
bool IsNullGuid(const GUID& guid);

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

// Layout of a resizable dialog. The dialog procedure passes WM_INITDIALOG, WM_SIZE,
// WM_GETMINMAXINFO, WM_SYSCOMMAND and WM_DESTROY here with the dialog's anchor table
// (ended by an entry with id 0) and treats a nonzero result as "handled".
// WM_INITDIALOG records the controls' places and the dialog's size, which becomes the
// smallest size the user can drag it to; WM_SIZE moves and sizes the controls by the
// growth of the client area; WM_DESTROY forgets the records. Returns nonzero when the
// message was handled (WM_SIZE and WM_GETMINMAXINFO of a dialog it knows).
//
// Anchor code, one hexadecimal digit per direction (0 in every digit: the control stays):
//   0x000F  width:  1 = the right edge keeps its distance to the dialog's right edge
//   0x00F0  height: 1 = the bottom edge keeps its distance to the dialog's bottom edge
//   0x0F00  moving sideways:  1 = with the right edge, 2 = keeps its place in the middle
//   0xF000  moving down:      1 = with the bottom edge, 2 = keeps its place in the middle
// A moved control keeps its size unless its width or height digit is set too; then its
// far edge keeps its distance to the dialog's edge. Examples: 0x0011 takes all growth,
// 0x1001 stays at the bottom and grows in width, 0x1200 stays at the bottom in the middle.
struct LayoutAnchor {
    int id;
    unsigned code;
};
int DialogLayout(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const LayoutAnchor* anchors);
