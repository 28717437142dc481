// The overwrite rule of a restore (ask, never, only older, always) and dialog 115.
#pragma once

#include "unpacker/time_values.h"

class RestoreUi;

// The overwrite state of one restore or extraction: the mode changes with the answers to the
// question ("Ja, immer", "Nein, niemals"); a mode below 0 means the person cancelled.
struct OverwriteRule {
    int mode;            // kOverwriteAsk, kOverwriteNever, kOverwriteOlder, kOverwriteAlways, or -1
    bool saveExisting;   // a replaced file's old version is kept in "Backup_.upk"
    RestoreUi* ui;       // asked in the mode kOverwriteAsk
};

// 1 overwrite, 0 skip, -1 failure (a path that does not fit).
int DecideOverwrite(OverwriteRule& rule, const wchar_t* dir, const wchar_t* file, TimeValue memberTime,
                    TimeValue existingTime);

// Dialog 115 itself: returns the id of the button chosen.
int ShowOverwriteDialog(const wchar_t* path, TimeValue existingTime, TimeValue memberTime, bool topmost,
                        const TimeConventions& conventions);
