// The journal of one restore and undoing it. Every old version is kept by renaming it on
// its own volume, and put back by renaming it again: a kill or a full disk during the
// rollback can never leave a user's file cut short.
#include "unpacker/restore_journal.h"
#include "unpacker/folder_listing.h"
#include "unpacker/unfinished_file.h"

#include "base/raii.h"
#include "base/str.h"
#include "shared/package_contract.h"
#include "shared/registry.h"
#include "shared/run_support.h"

#include <cwchar>
#include <cwctype>
#include <unordered_set>

namespace {

std::wstring Folded(const wchar_t* path)
{
    std::wstring s = path;
    for (wchar_t& c : s) c = (wchar_t)towlower(c);
    return s;
}

// True when both files can be read and hold the same bytes.
bool SameContent(const wchar_t* a, const wchar_t* b)
{
    UniqueHandle fa(
        CreateFileW(a, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    UniqueHandle fb(
        CreateFileW(b, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER sa, sb;
    if (!fa.valid() || !fb.valid() || !GetFileSizeEx(fa.get(), &sa) || !GetFileSizeEx(fb.get(), &sb) ||
        sa.QuadPart != sb.QuadPart)
        return false;
    std::vector<char> bufferA(65536), bufferB(65536);
    char* ba = bufferA.data();
    char* bb = bufferB.data();
    for (;;) {
        DWORD na = 0, nb = 0;
        if (!ReadFile(fa.get(), ba, (DWORD)bufferA.size(), &na, nullptr) ||
            !ReadFile(fb.get(), bb, (DWORD)bufferB.size(), &nb, nullptr) || na != nb)
            return false;
        if (na == 0) return true;
        if (memcmp(ba, bb, na) != 0) return false;
    }
}

bool KeyExists(HKEY root, const std::wstring& path)
{
    RegKey key;
    return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | RegistryView(root), key.out()) == ERROR_SUCCESS;
}

bool KeyIsEmpty(HKEY root, const std::wstring& path)
{
    RegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | RegistryView(root), key.out()) != ERROR_SUCCESS) return false;
    DWORD subkeys = 0, values = 0;
    return RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS &&
           subkeys == 0 && values == 0;
}

bool ResetRegistryValue(const JournalEntry& e)
{
    const REGSAM view = RegistryView(e.root);
    bool ok = true;
    {
        RegKey key;
        if (RegOpenKeyExW(e.root, e.path.c_str(), 0, KEY_SET_VALUE | KEY_QUERY_VALUE | view, key.out()) ==
            ERROR_SUCCESS) {
            if (e.valueExisted) {
                ok = RegSetValueExW(key.get(), e.valueName.c_str(), 0, e.type, e.data.empty() ? nullptr : e.data.data(),
                                    (DWORD)e.data.size()) == ERROR_SUCCESS;
            } else {
                LSTATUS s = RegDeleteValueW(key.get(), e.valueName.c_str());
                ok = s == ERROR_SUCCESS || s == ERROR_FILE_NOT_FOUND;
            }
        } else {
            ok = !e.valueExisted;   // the key is gone: a value it did not have is not there either
        }
    }
    // Keys this restore created go again, from the deepest up, as long as nothing else is in them.
    if (!e.firstCreatedKey.empty()) {
        std::wstring path = e.path;
        for (;;) {
            if (KeyIsEmpty(e.root, path)) RegDeleteKeyExW(e.root, path.c_str(), view, 0);
            if (path.size() <= e.firstCreatedKey.size()) break;
            size_t slash = path.rfind(L'\\');
            if (slash == std::wstring::npos) break;
            path.resize(slash);
        }
    }
    return ok;
}

}   // namespace

void RestoreJournal::Begin()
{
    entries_.clear();
    written_.clear();
    visited_.clear();
    active_ = true;
}

bool RestoreJournal::Active() const
{
    return active_;
}

const std::vector<JournalEntry>& RestoreJournal::Entries() const
{
    return entries_;
}

void RestoreJournal::RecordCreated(JournalEntry::Kind kind, const wchar_t* path)
{
    if (!active_) return;
    JournalEntry e{};
    e.kind = kind;
    e.path = path;
    entries_.push_back(e);
}

void RestoreJournal::CreatedFile(const wchar_t* path)
{
    RecordCreated(JournalEntry::CreatedFile, path);
}

void RestoreJournal::CreatedFolder(const wchar_t* path)
{
    RecordCreated(JournalEntry::CreatedFolder, path);
}

void RestoreJournal::SecondName(const wchar_t* path)
{
    RecordCreated(JournalEntry::SecondName, path);
}

void RestoreJournal::MovedFile(const wchar_t* from, const wchar_t* to, bool dropOnCommit)
{
    if (!active_) return;
    JournalEntry e{};
    e.kind = JournalEntry::MovedFile;
    e.path = from;
    e.movedTo = to;
    e.dropOnCommit = dropOnCommit;
    entries_.push_back(e);
}

void RestoreJournal::RegistryValue(HKEY root, const wchar_t* keyPath, const wchar_t* valueName)
{
    if (!active_) return;
    JournalEntry e{};
    e.kind = JournalEntry::RegistryValue;
    e.root = root;
    e.path = keyPath;
    e.valueName = valueName ? valueName : L"";
    RegKey key;
    if (RegOpenKeyExW(root, keyPath, 0, KEY_QUERY_VALUE | RegistryView(root), key.out()) == ERROR_SUCCESS) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key.get(), e.valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            e.data.resize(size);
            if (RegQueryValueExW(key.get(), e.valueName.c_str(), nullptr, &type,
                                 e.data.empty() ? nullptr : e.data.data(), &size) == ERROR_SUCCESS) {
                e.data.resize(size);
                e.valueExisted = true;
                e.type = type;
            }
        }
    } else {
        // The shallowest key of the path that is missing now is the first one the write creates.
        std::wstring path = keyPath;
        e.firstCreatedKey = path;
        for (size_t slash = path.rfind(L'\\'); slash != std::wstring::npos; slash = path.rfind(L'\\')) {
            path.resize(slash);
            if (KeyExists(root, path)) break;
            e.firstCreatedKey = path;
        }
    }
    entries_.push_back(e);
}

DWORD RestoreJournal::MoveFileKeepingOld(const wchar_t* from, const wchar_t* to)
{
    if (!active_) {
        SetFileAttributesW(to, FILE_ATTRIBUTE_NORMAL);
        return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : GetLastError();
    }
    const size_t mark = entries_.size();
    if (GetFileAttributesW(to) != INVALID_FILE_ATTRIBUTES) {
        wchar_t other[kPathCapacity];
        if (SameContent(from, to)) {
            // That version is kept already: this one only stays until the restore ends.
            wchar_t folder[kPathCapacity];
            if (!StrCopy(folder, from)) return ERROR_FILENAME_EXCED_RANGE;
            wchar_t* slash = wcsrchr(folder, L'\\');
            if (!slash) return ERROR_INVALID_NAME;
            *slash = 0;
            PrepareFolder(folder);
            if (!GetTempFileNameW(folder, L"kvk", 0, other)) return GetLastError();
            if (!MoveFileExW(from, other, MOVEFILE_REPLACE_EXISTING)) {
                DWORD error = GetLastError();
                DeleteFileW(other);
                return error;
            }
            MovedFile(from, other, true);
            return 0;
        }
        int n = 1;
        for (; n < 1000; ++n) {
            if (!StrFormat(other, kPathCapacity, L"%ls.%d", to, n)) return ERROR_FILENAME_EXCED_RANGE;
            if (GetFileAttributesW(other) == INVALID_FILE_ATTRIBUTES) break;
        }
        if (n == 1000) return ERROR_FILE_EXISTS;
        if (!MoveFileExW(to, other, 0)) return GetLastError();
        MovedFile(to, other, false);
    }
    if (!MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        RollBackTo(mark);   // the earlier file gets its name back
        return error;
    }
    MovedFile(from, to, false);
    return 0;
}

void RestoreJournal::NoteWritten(const wchar_t* path)
{
    if (active_) written_.insert(Folded(path));
}

bool RestoreJournal::PutBackKeptVersion(const wchar_t* path)
{
    if (!active_) return false;
    for (size_t i = entries_.size(); i-- > 0;) {
        const JournalEntry& e = entries_[i];
        if (e.kind != JournalEntry::MovedFile || !StrEqual(e.path.c_str(), path)) continue;
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
        if (!MoveFileExW(e.movedTo.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return false;
        entries_.erase(entries_.begin() + (std::ptrdiff_t)i);
        return true;
    }
    return false;
}

bool IsLeftoverName(const wchar_t* name)
{
    if (_wcsnicmp(name, L"kvu", 3) != 0 && _wcsnicmp(name, L"kvk", 3) != 0 && _wcsnicmp(name, L"kvw", 3) != 0)
        return false;
    const wchar_t* digits = name + 3;
    size_t n = 0;
    while (n < 9 && iswxdigit(digits[n])) ++n;
    return n >= 1 && n <= 8 && _wcsicmp(digits + n, L".tmp") == 0;
}

HANDLE CreateOwnFile(const wchar_t* folder, const wchar_t* prefix, DWORD share, wchar_t* path)
{
    static DWORD next = GetTickCount() ^ (GetCurrentProcessId() << 12);
    for (int tries = 0; tries < 1000; ++tries) {
        if (!StrFormat(path, kPathCapacity, L"%ls\\%ls%X.tmp", folder, prefix, (unsigned)(++next & 0xFFFFF))) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return INVALID_HANDLE_VALUE;
        }
        // DELETE: a finished temporary file is renamed into place on this handle.
        HANDLE file = CreateFileW(path, GENERIC_WRITE | DELETE, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

void RestoreJournal::PrepareFolder(const wchar_t* folder, FolderListing* listing)
{
    if (!active_ || !visited_.insert(Folded(folder)).second) return;
    std::vector<std::wstring> cleared;
    auto remove = [folder, &cleared](const wchar_t* name) {
        if (!IsLeftoverName(name)) return;
        // A mark names a new file a killed run did not finish: that file goes too.
        if (_wcsnicmp(name, L"kvw", 3) == 0) {
            std::wstring gone;
            if (ClearUnfinishedFile(folder, name, &gone) && !gone.empty()) cleared.push_back(gone);
            return;
        }
        wchar_t path[kPathCapacity];
        if (StrFormat(path, kPathCapacity, L"%ls\\%ls", folder, name)) DeleteFileW(path);
    };
    // The folder's listing spares two searches of it per folder, which cost a restore that
    // skips most of its files more than the files themselves.
    if (listing && listing->ForEachPlainFile(folder, remove)) {
        for (const std::wstring& name : cleared) listing->Forget(name);
        return;
    }
    wchar_t pattern[kPathCapacity];
    if (!StrFormat(pattern, kPathCapacity, L"%ls\\kv*.tmp", folder)) return;
    WIN32_FIND_DATAW entry;
    FindHandle find(FindFirstFileW(pattern, &entry));
    if (!find.valid()) return;
    do {
        if (!(entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            remove(entry.cFileName);
    } while (FindNextFileW(find.get(), &entry));
}

bool RestoreJournal::WasWritten(const wchar_t* path) const
{
    return active_ && written_.count(Folded(path)) > 0;
}

void RestoreJournal::UndoEntries(size_t mark, const wchar_t* keepFolder, RollbackCounts& counts)
{
    while (entries_.size() > mark) {
        const JournalEntry e = entries_.back();
        entries_.pop_back();
        const wchar_t* path = e.path.c_str();
        switch (e.kind) {
        case JournalEntry::CreatedFile:
            if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) break;   // already gone
            SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
            if (DeleteFileW(path)) ++counts.filesDeleted;
            else ++counts.failed;
            break;
        case JournalEntry::MovedFile:
            // A rename back on the same volume: the old version is whole at every moment.
            SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
            if (MoveFileExW(e.movedTo.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                ++counts.filesPutBack;
            else ++counts.failed;
            break;
        case JournalEntry::SecondName:
            // Only a name: the file keeps its own.
            SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path);
            break;
        case JournalEntry::CreatedFolder:
            if (keepFolder && StrEqual(path, keepFolder)) break;
            // Only when empty: whatever else came into it meanwhile is not ours to remove.
            if (RemoveDirectoryW(path)) ++counts.foldersRemoved;
            break;
        case JournalEntry::RegistryValue:
            if (ResetRegistryValue(e)) ++counts.valuesReset;
            else ++counts.failed;
            break;
        }
    }
}

size_t RestoreJournal::Mark() const
{
    return entries_.size();
}

void RestoreJournal::RollBackTo(size_t mark)
{
    RollbackCounts counts;
    UndoEntries(mark, nullptr, counts);
}

RollbackCounts RestoreJournal::RollBack(const wchar_t* keepFolder)
{
    RollbackCounts counts;
    UndoEntries(0, keepFolder, counts);
    active_ = false;
    return counts;
}

void RestoreJournal::Commit()
{
    if (!active_) return;
    for (const JournalEntry& e : entries_) {
        const bool kept = e.kind == JournalEntry::MovedFile && e.dropOnCommit;
        if (!kept && e.kind != JournalEntry::SecondName) continue;
        const wchar_t* path = kept ? e.movedTo.c_str() : e.path.c_str();
        // Only a read-only file refuses the delete: the others need no further open.
        DWORD attributes = GetFileAttributesW(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path);
    }
    // The entries stay readable until the next restore begins.
    active_ = false;
}
