// "Pack.log" and "Unpack.log": one numbered entry per run with the run's lines and its
// outcome, only ever appended. An existing log is never emptied or replaced: when it
// cannot be opened, nothing is written to it.
#pragma once
#include <windows.h>

#include "shared/progress_log.h"

// Outcome of AppendLogEntry.
enum LogWriteResult : int {
    kLogWritten = 0,
    kLogNotOpened = -1,     // held by another program, no rights, no such folder
    kLogWriteFailed = -2,   // opened, but a write or the close failed
};

// Appends "[#n: <when>, Kalvor <word>, <name> ]", every non-empty line of the log, "res:ok"
// (ok) or "res:error", and an empty line. A new file is UTF-16 with FF FE; an existing one is
// continued in its own encoding. The file is held without sharing while it is written.
// createdNew tells whether the file did not exist before (may be null).
int AppendLogEntry(const wchar_t* path, const wchar_t* word, const wchar_t* name, const wchar_t* when,
                   const ProgressLog& log, bool ok, bool* createdNew);
