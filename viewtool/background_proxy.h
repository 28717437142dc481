// The QDX server's background proxy: it announces itself with a named event,
// and setting the event asks it to end.
#pragma once
#include <windows.h>

extern const wchar_t kProxyEventName[];   // "QDXProxyExitEvent"

// Sets the proxy's event. False when the event does not exist (no proxy runs).
bool RequestProxyExit();
