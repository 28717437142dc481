// What a person at the screen sees of a restore: the progress window, dialog 115, message
// boxes and the question whether another program may be closed.
#pragma once
#include <windows.h>

#include "shared/progress_window.h"
#include "unpacker/message_flood.h"
#include "unpacker/restore_ui.h"
#include "unpacker/unpack_job.h"

// The automatic restore and the restore the wizard chose: lines in the progress window,
// whose "Abbrechen" cancels, and a message box for each member that fails.
class InteractiveUi : public RestoreUi {
public:
    InteractiveUi(UnpackJob& job, HWND owner, bool topmost) : job_(job), owner_(owner), topmost_(topmost) {}

    int AskOverwrite(const wchar_t* path, TimeValue existingTime, TimeValue memberTime) override;
    // The first few failed members get a box each; MembersDone counts the rest in one message.
    bool MemberFailed(const MemberFailure& failure, const wchar_t* member, const wchar_t* target) override;
    void MembersDone() override;
    void MessageV(UINT textId, UINT style, va_list args) override;
    bool ConfirmCloseProgram(UINT messageId) override;
    void BeginProgress() override;
    void Progress(int permille) override;
    bool IsCancelled() override;
    // A restore logs what its window showed: only while the window is open.
    bool KeepsLog() override;

    // After the restore: the lines not yet painted are shown; the window is closed (it also
    // closes with this object).
    void ShowPendingLines() { window_.ShowPending(); }
    void CloseProgress() { window_.Destroy(); }

protected:
    UnpackJob& job_;
    HWND owner_;
    bool topmost_;
    MessageFlood flood_;
    ProgressWindow window_;   // the restore's lines while it runs
};

// The single files of the wizard's files page: no progress window of their own; the wizard
// keeps answering between members, and its "Abbrechen" ends the extraction after the one in hand.
class WizardFilesUi : public InteractiveUi {
public:
    WizardFilesUi(UnpackJob& job, HWND page, bool topmost) : InteractiveUi(job, page, topmost) {}
    void BeginProgress() override {}
    bool IsCancelled() override;
    // Every failed single file gets its box: the person chose each one.
    bool MemberFailed(const MemberFailure& failure, const wchar_t* member, const wchar_t* target) override;
};
