// The restore targets on this computer: the folders the package's categories go to,
// computed from the origin's folders, the registered project and the installation.
#pragma once

struct UnpackJob;

// Length of a path's root ("C:\" 3; "\\server\share\" its length; 0 when it has none).
int PathRootLength(const wchar_t* path);
// True when the path has a root whose drive exists (drive type at least 2).
bool RootDriveExists(const wchar_t* path);
// Sets the job's targets; a folder given (the user's choice) replaces the computed one.
bool ComputeTargets(UnpackJob& job, const wchar_t* newInstallDir, const wchar_t* newProjectDir);
void ResolvePlaceholderPath(const UnpackJob& job, wchar_t* out, const wchar_t* form);
bool FindInstalledDir(wchar_t* out);
bool FindRegisteredProjectDir(UnpackJob& job);
bool FindServerProjectDir(UnpackJob& job);
bool IsOriginMachine(const UnpackJob& job);
// True when the drives of the installation target and of every chosen target exist.
bool TargetDrivesExist(const UnpackJob& job);
