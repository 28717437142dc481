// Brings a hidden, disabled, minimised or off-screen window back into view.
#pragma once
#include <windows.h>

// The rectangle cut to the screen's size and moved inside it: width and height at
// most the screen's, the right and bottom edges pulled back onto the screen, and
// negative left and top edges set to 0.
RECT ClampToScreen(const RECT& rect, int screenWidth, int screenHeight);

// Enables the window, restores it when minimised, places it inside the primary
// screen at the top of the z-order, shows it and brings it to the foreground.
// False when the handle is not an existing window.
bool ShowWindowAgain(HWND window);
