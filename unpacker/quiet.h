// The unattended restore (/quiet) and its exit values.
#pragma once

struct UnpackJob;
struct UnpackerOptions;

// Exit values of a run with /quiet, the one list of them (README.md shows it as a table).
// A run without /quiet keeps its own values: 1 or 0 as the outcome, -1, -2, -3 early exits.
enum QuietExitCode : int {
    kQuietRestored = 0,          // restored without errors or warnings
    kQuietWarnings = 1,          // restored; warnings only
    kQuietFailed = 2,            // the restore failed (an Installation package is rolled back), or no rights
    kQuietUnusable = 3,          // no archive, a broken package, no usable "Unpack.ini", or only unsafe names
    kQuietNoTargets = 4,         // the targets cannot be computed on this computer; nothing written
    kQuietOtherInstance = 5,     // another kvunpack or the packager runs
    kQuietBadCommandLine = 6,    // an unknown option, /help, or /quiet together with /setup
    kQuietErrors = 7,            // restored to the end, but files or steps failed (errors counted)
    kQuietProgramsRunning = 8,   // the main application or the QDX server holds the targets; nothing written
};

// The whole quiet road after the command line checks: gets the archive, restores the way
// the automatic restore does without asking anyone, cleans up; returns a QuietExitCode.
int RunQuiet(UnpackJob& job, UnpackerOptions& options);
// The quiet restore of an archive into the job (workDir as for OpenPackage); the package
// stays open.
int QuietRestore(UnpackJob& job, const wchar_t* archivePath, const wchar_t* workDir);
// The exit value of a restore that ran (RestorePackage's result and counts).
int QuietExitCodeOf(int result, int errors, int warnings, bool programsRunning);
// True when the chosen categories list members and not one of them may be written.
bool OnlyUnsafeMemberNames(const UnpackJob& job);
