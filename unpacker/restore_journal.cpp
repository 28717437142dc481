// The journal of one restore and undoing it. Every old version is kept by renaming it on
// its own volume, and put back by renaming it again: a kill or a full disk during the
// rollback can never leave a user's file cut short.
#include "unpacker/restore_journal.h"

#include "base/raii.h"
#include "base/str.h"
#include "shared/package_contract.h"
#include "shared/registry.h"
#include "shared/run_support.h"

#include <cwchar>
#include <cwctype>
#include <unordered_set>

namespace {

bool g_active = false;
std::vector<JournalEntry> g_entries;
std::unordered_set<std::wstring> g_written;   // paths in lower case
std::unordered_set<std::wstring> g_visited;   // folders in lower case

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
    static char ba[65536], bb[65536];
    for (;;) {
        DWORD na = 0, nb = 0;
        if (!ReadFile(fa.get(), ba, sizeof(ba), &na, nullptr) || !ReadFile(fb.get(), bb, sizeof(bb), &nb, nullptr) ||
            na != nb)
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

void BeginRestoreJournal()
{
    g_entries.clear();
    g_written.clear();
    g_visited.clear();
    g_active = true;
}

bool JournalActive()
{
    return g_active;
}

const std::vector<JournalEntry>& JournalEntries()
{
    return g_entries;
}

namespace {

void RecordCreated(JournalEntry::Kind kind, const wchar_t* path)
{
    if (!g_active) return;
    JournalEntry e{};
    e.kind = kind;
    e.path = path;
    g_entries.push_back(e);
}

}   // namespace

void JournalCreatedFile(const wchar_t* path)
{
    RecordCreated(JournalEntry::CreatedFile, path);
}

void JournalCreatedFolder(const wchar_t* path)
{
    RecordCreated(JournalEntry::CreatedFolder, path);
}

void JournalSecondName(const wchar_t* path)
{
    RecordCreated(JournalEntry::SecondName, path);
}

void JournalMovedFile(const wchar_t* from, const wchar_t* to, bool dropOnCommit)
{
    if (!g_active) return;
    JournalEntry e{};
    e.kind = JournalEntry::MovedFile;
    e.path = from;
    e.movedTo = to;
    e.dropOnCommit = dropOnCommit;
    g_entries.push_back(e);
}

void JournalRegistryValue(HKEY root, const wchar_t* keyPath, const wchar_t* valueName)
{
    if (!g_active) return;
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
    g_entries.push_back(e);
}

DWORD MoveFileKeepingOld(const wchar_t* from, const wchar_t* to)
{
    if (!g_active) {
        SetFileAttributesW(to, FILE_ATTRIBUTE_NORMAL);
        return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : GetLastError();
    }
    const size_t mark = g_entries.size();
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
            JournalMovedFile(from, other, true);
            return 0;
        }
        int n = 1;
        for (; n < 1000; ++n) {
            if (!StrFormat(other, kPathCapacity, L"%ls.%d", to, n)) return ERROR_FILENAME_EXCED_RANGE;
            if (GetFileAttributesW(other) == INVALID_FILE_ATTRIBUTES) break;
        }
        if (n == 1000) return ERROR_FILE_EXISTS;
        if (!MoveFileExW(to, other, 0)) return GetLastError();
        JournalMovedFile(to, other, false);
    }
    if (!MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        RollBackJournalTo(mark);   // the earlier file gets its name back
        return error;
    }
    JournalMovedFile(from, to, false);
    return 0;
}

void JournalNoteWritten(const wchar_t* path)
{
    if (g_active) g_written.insert(Folded(path));
}

bool PutBackKeptVersion(const wchar_t* path)
{
    if (!g_active) return false;
    for (size_t i = g_entries.size(); i-- > 0;) {
        const JournalEntry& e = g_entries[i];
        if (e.kind != JournalEntry::MovedFile || !StrEqual(e.path.c_str(), path)) continue;
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
        if (!MoveFileExW(e.movedTo.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return false;
        g_entries.erase(g_entries.begin() + (std::ptrdiff_t)i);
        return true;
    }
    return false;
}

void PrepareFolder(const wchar_t* folder)
{
    if (!g_active || !g_visited.insert(Folded(folder)).second) return;
    RemoveLeftovers(folder, L"kvu*.tmp", false, nullptr);
    RemoveLeftovers(folder, L"kvk*.tmp", false, nullptr);
}

bool JournalWasWritten(const wchar_t* path)
{
    return g_active && g_written.count(Folded(path)) > 0;
}

namespace {

void UndoEntries(size_t mark, const wchar_t* keepFolder, RollbackCounts& counts)
{
    while (g_entries.size() > mark) {
        const JournalEntry e = g_entries.back();
        g_entries.pop_back();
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

}   // namespace

size_t JournalMark()
{
    return g_entries.size();
}

void RollBackJournalTo(size_t mark)
{
    RollbackCounts counts;
    UndoEntries(mark, nullptr, counts);
}

RollbackCounts RollBackJournal(const wchar_t* keepFolder)
{
    RollbackCounts counts;
    UndoEntries(0, keepFolder, counts);
    g_active = false;
    return counts;
}

void CommitJournal()
{
    if (!g_active) return;
    for (const JournalEntry& e : g_entries) {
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
    g_active = false;
}
