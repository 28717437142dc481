// The project files a package lists as stale: moved aside before a restore writes.
#pragma once

class RestoreUi;
struct UnpackJob;

// True when a stale-file pattern holds exactly one %d or %i and no other conversion.
bool IsSafeStalePattern(const wchar_t* pattern);
// True when an entry of the stale-file list names the project files that the packager
// lists there: one of its patterns (case ignored) with numbers from 1 to that family's highest.
bool IsStaleProjectFileEntry(const wchar_t* pattern, long first, long last);
// Moves the project files that the package lists as stale from the job's project target into
// its "Moved_.upk": the number moved, or -1 when that folder cannot be made. An entry that
// names other files is passed over with a warning line; a cancel through ui ends the moves.
int MoveStaleProjectFiles(const UnpackJob& job, RestoreUi& ui, int* errors, int* warnings);
// How many files MoveStaleProjectFiles would move out of projectDir now; nothing is moved.
int CountStaleProjectFiles(const UnpackJob& job, const wchar_t* projectDir);
