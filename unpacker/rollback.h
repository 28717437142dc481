// The end of a restore: a failed installation undone, any other restore let stand.
#pragma once

struct UnpackJob;

// The end of a restore's journal (restore_journal.h): a failed or cancelled installation is
// undone and a line says what was undone (true); any other restore stands and drops what it
// kept only for a rollback (false).
bool FinishRestoreJournal(const UnpackJob& job, int result);
