// "Unpack.log" in the installation target.
#pragma once

struct UnpackJob;

// Whether a restore's lines belong in the log is its RestoreUi's to say (KeepsLog).
// Appends this restore's entry to "Unpack.log" in the installation target (line 121 when it
// cannot be opened) and records the log for the rollback.
void WriteUnpackLog(const UnpackJob& job, int result);
