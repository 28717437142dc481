// kvunpack's one job record: the package's settings as "Unpack.ini" gives them, the
// targets computed or chosen, and the state of one restore. Its operations live in the
// units that use it (targets.h, engine.h, the wizard, ...).
#pragma once
#include <windows.h>
#include <memory>

#include "shared/package_contract.h"
#include "shared/progress_log.h"
#include "unpacker/archive_reader.h"
#include "unpacker/folder_listing.h"
#include "unpacker/unfinished_file.h"
#include "unpacker/restore_journal.h"
#include "shared/zone_time.h"
#include "unpacker/time_values.h"

// The time a main application or QDX server asked to close has to go (12 s).
constexpr DWORD kCloseWaitMs = 12000;

enum RestoreMode : int { RestoreAll = 0, RestoreCategories = 1, ExtractFiles = 2, SaveArchive = 3 };

// The restore's progress lines, marked with the unpacker's own "Ok" and "Fehler".
// What extracting a member leaves for the run: the system error of the step that failed (the
// cause shown is told from it), and the target folder last found to exist, so that its members
// need not look for it again (should it go meanwhile, a create fails for want of its path and
// the folder is looked for then), and the listings of the folders a pass over members writes into.
struct ExtractState {
    DWORD systemError = 0;
    wchar_t knownTarget[kPathCapacity] = {};
    FolderListing listing;           // the target folders' listings during a pass over the members
    UnfinishedFileMark unfinished;   // the mark of the new file being written during a restore's pass
};

class UnpackProgressLog : public ProgressLog {
public:
    UnpackProgressLog();
};

struct UnpackJob : PackageSettings {
    int adjustProcessMode;
    unsigned selection;
    wchar_t workDir[kPathCapacity];
    wchar_t archivePath[kPathCapacity];
    wchar_t defaultInstallDir[kPathCapacity];
    wchar_t defaultProjectDir[kPathCapacity];
    wchar_t defaultSysDir[kPathCapacity];
    wchar_t defaultExtDir1[kPathCapacity];
    wchar_t defaultExtDir2[kPathCapacity];
    wchar_t originInstallDir[kPathCapacity];
    wchar_t originProjectDir[kPathCapacity];
    wchar_t originSysDir[kPathCapacity];
    wchar_t originExtDir1[kPathCapacity];
    wchar_t originExtDir2[kPathCapacity];
    wchar_t unpackIniPath[kPathCapacity];
    wchar_t originMachine[kNameCapacity];
    std::unique_ptr<ArchiveReader> archive;   // the open package; null when none is open
    // What the run has done so far, line by line; lines are added while the job is only read.
    mutable UnpackProgressLog progressLog;
    // What the run changed on this computer, to undo it; written like the lines.
    mutable RestoreJournal journal;
    mutable ExtractState extract;
    unsigned cancelRequested;
    HWND progressWindow;
    HWND progressList;
    RestoreMode restoreMode;
    int originTimeOffset;
    // The user typed or chose the project directory on the directories page: from then on
    // the project registered on this computer no longer replaces it.
    bool projectDirChosen;
    ZoneRule originZone;   // the zone of the computer that made the package: its members' times are local there
    TimeConventions timeConventions;    // how times are shown to this computer's user
    DWORD closeWaitMs = kCloseWaitMs;   // a test shortens it on its own job
};
