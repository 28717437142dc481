#pragma once
#include <windows.h>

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
