// The restore targets on this computer: the folders the package's categories go to,
// computed from the origin's folders, the registered project and the installation.
#pragma once

// Length of a path's root ("C:\" 3; "\\server\share\" its length; 0 when it has none).
int PathRootLength(const wchar_t* path);
// True when the path has a root whose drive exists (drive type at least 2).
bool RootDriveExists(const wchar_t* path);
bool ComputeTargets(const wchar_t* newInstallDir, const wchar_t* newProjectDir);
void ResolvePlaceholderPath(wchar_t* out, const wchar_t* form);
bool FindInstalledDir(wchar_t* out);
bool FindRegisteredProjectDir();
bool FindServerProjectDir();
bool IsOriginMachine();
// True when the drives of the installation target and of every chosen target exist.
bool TargetDrivesExist();
