// The modeless progress window of a run: a view of a ProgressLog, with a progress bar
// and one button ("Abbrechen", later "Schließen").
//
// Lines may come once per file, so the list is not repainted per line: painting is held
// while lines arrive, and the newest line is scrolled into view and painted at most about
// four times a second (by the next line, by the window's timer when the run pauses, and
// at once by ShowPending). Each line also dispatches the thread's pending messages, at
// most every 25 ms, so the window stays painted and its button answers.
#pragma once
#include <windows.h>

#include "shared/progress_log.h"

// What differs between the programs' progress windows.
struct ProgressWindowStyle {
    int dialogId;
    int buttonId;
    int listId;
    int barId;
    bool resizable;   // the list takes the window's growth; bar and button keep to the bottom
    int tabStop;      // dialog units of the list's one tab stop (where the marks line up)
};

class ProgressWindow : public ProgressView {
public:
    ProgressWindow() = default;
    ~ProgressWindow() { Destroy(); }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // Creates the window from the program's dialog, owned by parent. Its title is used as a
    // format with the two caption arguments. The button sets *cancelFlag. The window shows
    // the lines the log already has and every later one. Null on failure.
    HWND Create(const ProgressWindowStyle& style, HWND parent, bool hidden, bool topmost, ProgressLog* log,
                unsigned* cancelFlag, const wchar_t* captionArg1, const wchar_t* captionArg2);
    // Called when the window goes, whoever destroys it (the owner clears its handles).
    void OnDestroyedCall(void (*callback)(void* context), void* context)
    {
        destroyed_ = callback;
        destroyedContext_ = context;
    }
    // Destroys the window and detaches it from its log.
    void Destroy();

    HWND Window() const { return window_; }
    HWND List() const { return list_; }
    // Sets the bar (0..1000); only a changed position reaches the window.
    void SetPosition(int permille);
    // Shows the lines added since the last repaint now and dispatches pending messages.
    void ShowPending();

    // Called by the window procedure.
    int OnLayout(UINT message, WPARAM wParam, LPARAM lParam);
    void OnTimer();
    void OnCancel();
    void OnDestroyed();

private:
    void LineAdded(size_t index) override;
    void LastLineChanged(size_t index) override;
    void Hold();
    void Release(bool now);
    void PumpWhenDue();

    ProgressWindowStyle style_{};
    HWND window_ = nullptr;
    HWND list_ = nullptr;
    ProgressLog* log_ = nullptr;
    unsigned* cancelFlag_ = nullptr;
    bool held_ = false;
    DWORD lastShown_ = 0;
    DWORD lastPump_ = 0;
    int position_ = -1;
    void (*destroyed_)(void*) = nullptr;
    void* destroyedContext_ = nullptr;
};

// Dispatches up to maxCount pending messages of this thread's windows; nothing while the
// thread is inside a sent message. A WM_QUIT that is met is posted again and ends it.
// Returns the number dispatched.
int PumpPendingMessages(int maxCount);
