// The restore as a person at the screen sees it.
#include "unpacker/interactive_ui.h"

#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"
#include "shared/progress_window.h"
#include "unpacker/member_failure.h"
#include "unpacker/overwrite.h"
#include "unpacker/progress.h"

int InteractiveUi::AskOverwrite(const wchar_t* path, TimeValue existingTime, TimeValue memberTime)
{
    return ShowOverwriteDialog(path, existingTime, memberTime, topmost_, job_.timeConventions);
}

bool InteractiveUi::MemberFailed(const MemberFailure& failure, const wchar_t* member, const wchar_t* target)
{
    if (!flood_.TakeBox()) return true;
    return ShowFailureMessage(owner_, failure, member, target) != IDCANCEL;
}

void InteractiveUi::MembersDone()
{
    if (flood_.Held() > 0)
        MessageBoxText(owner_, kMsgMoreFailures, MB_OK | MB_ICONEXCLAMATION, flood_.Held(), kUnpackLogName);
}

void InteractiveUi::MessageV(UINT textId, UINT style, va_list args)
{
    MessageBoxTextV(owner_, textId, style, args);
}

bool InteractiveUi::ConfirmCloseProgram(UINT messageId)
{
    // Asked over the progress window, which is open by then.
    const int answer = messageId == kMsgMainAppRuns
                           ? MessageBoxText(job_.progressWindow, messageId, MB_OKCANCEL | MB_ICONEXCLAMATION,
                                            kProductName, kProductName, kProductName, kProductName)
                           : MessageBoxText(job_.progressWindow, messageId, MB_OKCANCEL | MB_ICONEXCLAMATION);
    // Only "OK" closes the other program: a box that could not be shown leaves it running.
    return answer == IDOK;
}

void InteractiveUi::BeginProgress()
{
    CreateProgressWindow(window_, job_, owner_, topmost_);
}

void InteractiveUi::Progress(int permille)
{
    SetProgressBar(window_, job_, permille);
}

bool InteractiveUi::IsCancelled()
{
    // Asked between files: the progress window's "Abbrechen" is served here too.
    PumpPendingMessages(2);
    return job_.cancelRequested != 0;
}

bool InteractiveUi::KeepsLog()
{
    return job_.progressList && IsWindow(job_.progressList);
}

bool WizardFilesUi::MemberFailed(const MemberFailure& failure, const wchar_t* member, const wchar_t* target)
{
    return ShowFailureMessage(owner_, failure, member, target) != IDCANCEL;
}

bool WizardFilesUi::IsCancelled()
{
    PumpPendingMessages(100);
    return job_.cancelRequested != 0;
}
