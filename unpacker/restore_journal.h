// What one restore changed on this computer, in the order it happened: files and folders it
// created, files it moved aside (the old version of a replaced file, a stale project file),
// and registry values it wrote with what they held before. A failed installation is undone
// from it step by step in reverse order, so the computer is left as it was; a restore that
// stands drops the old versions it kept only for that.
#pragma once
#include <windows.h>

#include <string>
#include <unordered_set>
#include <vector>

struct JournalEntry {
    // SecondName: a name of ours for a file that has its own name too (a hard link that could
    // not be removed at once); it goes at the end of the restore, whether it stands or not.
    enum Kind { CreatedFile, CreatedFolder, MovedFile, RegistryValue, SecondName } kind;
    std::wstring path;      // the file or folder; for a move its old place; for a value its key path
    std::wstring movedTo;   // a move: where the file is now
    bool dropOnCommit;      // a move: the file was kept only for a rollback
    // A registry value: root and name, whether it existed and what it held, and the
    // shallowest key of the path that this restore created (empty when the key existed).
    HKEY root;
    std::wstring valueName;
    bool valueExisted;
    DWORD type;
    std::vector<BYTE> data;
    std::wstring firstCreatedKey;
};

class FolderListing;

// A name a restore gives its own files beside the targets: "kvu<hex>.tmp" (a member being
// written), "kvk<hex>.tmp" (a user's version kept for a rollback) or "kvw<hex>.tmp" (the mark of
// a new file being written, unfinished_file.h), in any case. Only the whole name counts: a
// search for "kvu*.tmp" would also find a user's file by its short name.
bool IsLeftoverName(const wchar_t* name);

// Opens a new file of ours in folder, "<prefix><number>.tmp" (prefix "kvu", "kvk" or "kvw": the
// form IsLeftoverName knows), for writing and renaming with that sharing, one create per try:
// GetTempFileNameW creates and closes a file that must then be opened again. path
// (kPathCapacity) gets its name; invalid handle with the system's error when none can be made.
HANDLE CreateOwnFile(const wchar_t* folder, const wchar_t* prefix, DWORD share, wchar_t* path);

struct RollbackCounts {
    int filesDeleted = 0;
    int filesPutBack = 0;
    int foldersRemoved = 0;
    int valuesReset = 0;
    int failed = 0;
};

// One restore's journal; the run owns it and hands it to the units that write.
class RestoreJournal {
public:
    // Starts an empty journal; from now on the writes of the restore are recorded.
    void Begin();
    bool Active() const;
    const std::vector<JournalEntry>& Entries() const;

    void CreatedFile(const wchar_t* path);
    void CreatedFolder(const wchar_t* path);
    void MovedFile(const wchar_t* from, const wchar_t* to, bool dropOnCommit);
    void SecondName(const wchar_t* path);
    // Records the value's present state, to be called right before it is written.
    void RegistryValue(HKEY root, const wchar_t* keyPath, const wchar_t* valueName);

    // Moves a file by renaming it (same volume) and records the move. A file already at the new
    // place (a backup or a moved file of an earlier restore) is the user's too: it is renamed to
    // the first free numbered name ("x.dat.1", "x.dat.2", ...), unless it holds the same bytes, in
    // which case the file is only kept aside for a rollback. 0 or the system error code.
    DWORD MoveFileKeepingOld(const wchar_t* from, const wchar_t* to);

    // Files this restore wrote: a second write of the same file in one restore must not take a
    // backup of the first one's content over the user's version.
    void NoteWritten(const wchar_t* path);
    bool WasWritten(const wchar_t* path) const;
    // Called before a restore first writes into a folder: what a killed restore left there
    // (IsLeftoverName) and no process holds is removed. The names come from the folder's
    // listing when it has one, else from a search of the folder.
    void PrepareFolder(const wchar_t* folder, FolderListing* listing = nullptr);

    // Puts back the version of path that this restore replaced (renamed back over it). False
    // when this restore did not replace that file.
    bool PutBackKeptVersion(const wchar_t* path);

    // Undoes every recorded step in reverse order and ends the journal. keepFolder, when given,
    // is a folder that stays although this restore created it (the log is written there).
    RollbackCounts RollBack(const wchar_t* keepFolder);
    // Undoes the steps recorded after a mark (one file's steps that did not complete).
    size_t Mark() const;
    void RollBackTo(size_t mark);
    // Ends the journal of a restore that stands: what was kept only for a rollback is deleted.
    // Does nothing when no journal is active.
    void Commit();

private:
    void RecordCreated(JournalEntry::Kind kind, const wchar_t* path);
    void UndoEntries(size_t mark, const wchar_t* keepFolder, RollbackCounts& counts);

    bool active_ = false;
    std::vector<JournalEntry> entries_;
    std::unordered_set<std::wstring> written_;   // paths in lower case
    std::unordered_set<std::wstring> visited_;   // folders in lower case
};
