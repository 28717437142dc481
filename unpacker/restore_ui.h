// What a person sees of a restore, as one interface: the engine asks and reports through it
// and never opens a window or a message box itself. The interactive program, the wizard and
// the unattended /quiet run each implement it; the tests record through it.
#pragma once
#include <windows.h>
#include <cstdarg>

#include "unpacker/time_values.h"

struct MemberFailure;

struct RestoreCounts {
    int total = 0;   // members of the chosen categories
    int files = 0;   // members written
    int errors = 0;
    int warnings = 0;
    // The main application or the QDX server still held the targets: nothing was written.
    bool programsRunning = false;
};

class RestoreUi {
public:
    virtual ~RestoreUi() = default;

    // Dialog 115 for a file that is there already: IDYES, IDNO, IDCANCEL, 9 ("Nein, niemals")
    // or kOverwriteAlwaysButton.
    virtual int AskOverwrite(const wchar_t* path, TimeValue existingTime, TimeValue memberTime) = 0;
    // A member that could not be written (its error line is in the log already): failure says
    // why, target is the file it was to become. False stops the restore after it.
    virtual bool MemberFailed(const MemberFailure& failure, const wchar_t* member, const wchar_t* target) = 0;
    // The categories are written (a closing word on the failures may follow).
    virtual void MembersDone() {}
    // A message about the whole restore (textId of the string table with its arguments).
    virtual void MessageV(UINT textId, UINT style, va_list args) = 0;
    void Message(UINT textId, UINT style, ...);
    // The main application (message 1020) or the QDX server (1021) holds the targets: true
    // when it may be closed.
    virtual bool ConfirmCloseProgram(UINT messageId) = 0;
    // The restore begins its lines (a window may show them), and its share done in permille.
    virtual void BeginProgress() {}
    virtual void Progress(int permille) = 0;
    // True when the person asked the restore to stop.
    virtual bool IsCancelled() = 0;
    // The restore's outcome is known; called before its entry goes to "Unpack.log".
    virtual void Finished(int result, const RestoreCounts& counts) { (void)result, (void)counts; }
    // True when this restore's lines belong in "Unpack.log" (a restore logs what it showed).
    virtual bool KeepsLog() = 0;
};
