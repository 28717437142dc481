// The package's shortcuts, written as shell links below the folders the packager names.
#pragma once

struct OverwriteRule;
struct UnpackJob;

// Each shortcut member under the restore's overwrite rule.
bool RestoreShortcuts(const UnpackJob& job, OverwriteRule& overwrite, int* errors, int* warnings);
bool AdjustShortcut(const UnpackJob& job, const wchar_t* dir, const wchar_t* name, int* warnings);
