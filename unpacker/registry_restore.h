// The registry steps after the categories: the import of the package's registry data with
// moved paths, "AdjustProcess", "InstallDir" and the server's Run value.
#pragma once
#include <windows.h>
#include <cstddef>

#include "shared/registry.h"

class RestoreUi;
struct UnpackJob;

// One import of the package's registry data: the job whose targets the paths move to, and the
// key (or the value) last reported as left out, so that a key gets one line however many
// values it holds.
struct RegistryImport {
    const UnpackJob& job;
    int* warnings;   // counts each refusal line; may be null
    HKEY refusedRoot = nullptr;
    wchar_t refusedKey[kRegKeyPathCap] = L"";
};

// The server's "Base Directories" value and the import of "RegistryBackup.reg"; every key
// or value of it that the import leaves out is a warning with its own line.
bool RestoreRegistry(const UnpackJob& job, RestoreUi& ui, int* errors, int* warnings);
// True when the import of a package's registry data may write this value: it lies at or
// below the main application's or the QDX server's key (HKEY_CURRENT_USER, or
// HKEY_LOCAL_MACHINE in its 32-bit view), or it is the project's server autostart value in
// the user's Run key whose command, moved to the targets, starts the server program of the
// installation target. Nothing else that a package carries reaches the registry.
bool IsRestorableRegistryValue(const UnpackJob& job, HKEY root, const wchar_t* keyPath, const wchar_t* valueName,
                               DWORD type, const BYTE* data);
// The import filter: values that IsRestorableRegistryValue refuses are skipped (0) with a
// warning line; string values under an origin directory are moved to its target.
int RelocateRegistryPath(RegistryImport& import, HKEY root, const wchar_t* keyPath, const wchar_t* valueName,
                         DWORD type, DWORD* size, BYTE* data);
// The origin directory that text begins with (case-insensitive, as plain text), taking the
// first one in order that matches: registryOrder is the import's order with its selection
// tests (server, extra 2, extra 1, project, installation), else the shortcuts' order without
// them (extra 2, extra 1, server, project, installation). Returns the origin's length and its
// target, or 0 when none matches; an empty origin never matches.
size_t OriginPrefixOf(const UnpackJob& job, const wchar_t* text, bool registryOrder, const wchar_t** target);
void EnableServerAutostart(const UnpackJob& job, int* warnings);
void WriteAdjustProcess(const UnpackJob& job, int* errors);
void RegisterInstallDir(const UnpackJob& job, int* warnings);
