// Drives a wizard sheet from another thread or process the way a user would: buttons of
// the sheet (PSM_PRESSBUTTON), clicks on page controls (BM_CLICK), typed texts.
#pragma once
#include <windows.h>
#include <string>

// Sheet button ids of the property sheet control (Back, Next, Finish).
enum SheetButtonId { kSheetBack = 0x3023, kSheetNext = 0x3024, kSheetFinish = 0x3025 };

// The visible property sheet shown by the process, or null after the timeout.
HWND WaitForSheet(DWORD processId, DWORD timeoutMs);
HWND CurrentPage(HWND sheet);
// Template id of the page shown (103 ... 109), or 0.
int CurrentPageId(HWND sheet);
// Presses a sheet button (PSBTN_...) and waits until the page with the expected template id
// is shown; expectedId 0 waits until the sheet is gone. False on timeout.
bool PressAndWait(HWND sheet, int button, int expectedId, DWORD timeoutMs = 10000);
// Whether a button of the sheet is visible and enabled.
bool SheetButtonUsable(HWND sheet, int buttonId);
// Clicks a button, radio button or check box of the current page.
void ClickControl(HWND page, int id);
void TypeText(HWND page, int id, const std::wstring& text);
std::wstring ControlText(HWND page, int id);
bool IsControlChecked(HWND page, int id);
// Chooses the combo box item with this text and tells the page (CBN_SELCHANGE).
bool ChooseComboText(HWND page, int id, const std::wstring& text);
