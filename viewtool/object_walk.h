// The objects tab's walk over the running object table, done away from the dialog's
// thread. A call into an object waits for as long as the object's program does not
// answer, so every moniker gets a bounded time: a walking thread that does not come
// back in time is left behind, that moniker is skipped, and a fresh thread goes on
// after it. Until that call returns, later walks skip an object of the same display
// name at once.
#pragma once
#include <windows.h>

#include <vector>

#include "viewtool/list_row.h"

// How long one object's program may take to answer before its moniker is skipped.
constexpr DWORD kObjectAnswerTimeoutMs = 3000;

struct ObjectWalkResult {
    std::vector<ListRow> rows;   // the listed objects, in table order
    int skipped = 0;             // monikers whose program did not answer in time, or
                                 // whose earlier call still has not returned
    bool tableReached = false;   // false: no bind context, table or enumeration
};

// Walks the whole table on threads of its own, each in its own multithreaded
// apartment, and waits at most timeoutMs for each moniker. Only rows (texts and
// numbers) come back; no interface pointer leaves a walking thread. A thread still
// blocked in a call is not waited for: it ends by itself when the call returns, or
// with the process.
void RunObjectWalk(DWORD timeoutMs, ObjectWalkResult& result);

// Runs RunObjectWalk with kObjectAnswerTimeoutMs on a thread of its own, then posts
// `message` to the window with wParam id and lParam a new ObjectWalkResult*, which
// the window deletes. When the window is gone the result is deleted here. False
// when the thread could not be started.
bool StartObjectWalk(HWND window, UINT message, WPARAM id);
