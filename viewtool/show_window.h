// Brings a hidden, disabled, minimised or off-screen window back into view.
#pragma once
#include <windows.h>

// How long a window's program may take to answer before it counts as not answering.
constexpr DWORD kWindowAnswerTimeoutMs = 1000;

// The rectangle cut to the screen's size and moved inside it: width and height at
// most the screen's, the right and bottom edges pulled back onto the screen, and
// negative left and top edges set to 0.
RECT ClampToScreen(const RECT& rect, int screenWidth, int screenHeight);

// True when the window's thread takes a message within the time. A window of the
// calling thread always answers.
bool WindowAnswers(HWND window, DWORD timeoutMs);

// Results of ShowWindowAgain.
enum ShowResult {
    kShown = 0,               // shown, placed and brought to the foreground
    kShowNoWindow = -1,       // the handle is not an existing window
    kShowNotAnswering = -2,   // its program did not answer in time: the window is
                              // enabled, shown and placed once it answers again
    kShowFailed = -3,         // no thread could be started for it
};

// Enables the window, restores it when minimised, places it inside the primary
// screen at the top of the z-order, shows it and brings it to the foreground.
// These calls wait on the window's program, so they run on a thread of their own,
// which the caller waits for at most kWindowAnswerTimeoutMs (taking messages sent
// to it meanwhile); a thread that has not finished by then is left to finish.
int ShowWindowAgain(HWND window);
