// After the categories: the package's shortcut files are written into their shell folders,
// and every restored shortcut is pointed at the target directories.
#include "unpacker/archive_reader.h"
#include "unpacker/extract.h"
#include "unpacker/member_names.h"
#include "unpacker/overwrite.h"
#include "unpacker/progress.h"
#include "unpacker/registry_restore.h"
#include "unpacker/shortcuts.h"
#include "unpacker/targets.h"
#include "unpacker/unpack_job.h"
#include "unpacker/restore_journal.h"

#include "base/raii.h"
#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"

#include <shlobj.h>
#include <cstring>
#include <cwchar>

namespace {

bool HasLinkExtension(const wchar_t* name)
{
    size_t n = wcslen(name);
    return n > 4 && StrEqual(name + n - 4, L".lnk");
}

const wchar_t* FileNamePart(const wchar_t* path)
{
    const wchar_t* slash = wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

// A target on the origin computer's administrative share ("\\PC7\D$\Kalvor\x.exe") is the
// local path "D:\Kalvor\x.exe" there. Other shares name folders that only the origin
// computer can map to a path; they stay as they are.
bool LocalPathOfOriginShare(const UnpackJob& job, const wchar_t* path, wchar_t* out, size_t capacity)
{
    const size_t machineLength = wcslen(job.originMachine);
    if (path[0] != L'\\' || path[1] != L'\\' || machineLength == 0) return false;
    const wchar_t* machine = path + 2;
    if (wcslen(machine) <= machineLength ||
        CompareStringOrdinal(machine, (int)machineLength, job.originMachine, (int)machineLength, TRUE) != CSTR_EQUAL ||
        machine[machineLength] != L'\\')
        return false;
    const wchar_t* share = machine + machineLength + 1;
    const wchar_t letter = share[0];
    if (!((letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z')) || share[1] != L'$' ||
        (share[2] != L'\\' && share[2] != 0))
        return false;
    return StrFormat(out, capacity, L"%lc:\\%ls", letter, share[2] ? share + 3 : L"");
}

// Moves every origin directory in the arguments to its target; false when nothing was
// replaced or the result would not fit (the arguments then stay as they are).
bool RelocateArguments(const UnpackJob& job, const wchar_t* arguments, wchar_t* out, size_t capacity)
{
    size_t used = 0;
    bool replaced = false;
    for (const wchar_t* p = arguments; *p;) {
        const wchar_t* target = nullptr;
        size_t originLength = OriginPrefixOf(job, p, false, &target);
        const wchar_t* piece = p;
        size_t pieceLength = 1;
        if (originLength && target[0]) {
            piece = target;
            pieceLength = wcslen(target);
            p += originLength;
            replaced = true;
        } else {
            ++p;
        }
        if (used + pieceLength + 1 > capacity) return false;
        wmemcpy(out + used, piece, pieceLength);
        used += pieceLength;
    }
    out[used] = 0;
    return replaced;
}

// After Resolve: whether the shortcut's target is there. (Resolve reports a missing target
// on Windows; the target's own attributes tell the same wherever Resolve does not.)
bool TargetExists(IShellLinkW* link)
{
    wchar_t target[MAX_PATH + 1] = L"";
    if (link->GetPath(target, MAX_PATH + 1, nullptr, 0) != S_OK || !target[0]) return true;   // no file target
    return GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES;
}

// The placeholder words of the folders that the packager stores shortcuts from; the
// Autostart folders are not among them: a shortcut there would start a program at the
// next logon without anyone asking.
bool IsShortcutFolderWord(const wchar_t* word, size_t length)
{
    auto is = [&](const wchar_t* w) {
        return wcslen(w) == length && CompareStringOrdinal(word, (int)length, w, (int)length, TRUE) == CSTR_EQUAL;
    };
    if (is(kPlaceholderInstall) || is(kPlaceholderProject)) return true;
    for (const ShellFolderWord& folder : kShellFolderWords)
        if (folder.csidl != CSIDL_STARTUP && folder.csidl != CSIDL_COMMON_STARTUP && is(folder.word)) return true;
    return false;
}

// True when path lies in an Autostart folder of the user or of all users, however its
// placeholder reached it (the Start menu and the Programs folders hold them too).
bool IsInAutostartFolder(const wchar_t* path)
{
    for (int csidl : {CSIDL_STARTUP, CSIDL_COMMON_STARTUP, CSIDL_ALTSTARTUP, CSIDL_COMMON_ALTSTARTUP}) {
        wchar_t folder[MAX_PATH];
        if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK || !folder[0]) continue;
        size_t length = wcslen(folder);
        if (length && folder[length - 1] == L'\\') folder[--length] = 0;
        if (length && wcslen(path) > length &&
            CompareStringOrdinal(path, (int)length, folder, (int)length, TRUE) == CSTR_EQUAL && path[length] == L'\\')
            return true;
    }
    return false;
}

// Why a shortcut of the package is not written, before its data is looked at: the text id
// of the refusal line, or 0.
int ShortcutRefusal(const wchar_t* form, const wchar_t* path)
{
    if (!HasLinkExtension(form)) return kLineShortcutNotLink;
    const wchar_t* slash = wcschr(form, L'\\');
    if (form[0] != L'$' || !slash || !IsShortcutFolderWord(form, (size_t)(slash - form)) ||
        !IsSafeMemberName(slash + 1) || !path[0] || IsInAutostartFolder(path))
        return kLineShortcutFolderRefused;
    return 0;
}

// True when the member begins with the header of a shell link: its size 0x4C and the class id
// 00021401-0000-0000-C000-000000000046.
bool MemberIsShellLink(ArchiveReader& archive, const ArchiveEntry& member)
{
    static const BYTE kHeader[20] = {0x4C, 0, 0, 0, 0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    if (member.uncompressedSize < 0x4C) return false;
    MemberReader data(archive, member);
    BYTE start[sizeof(kHeader)];
    return data.OpenResult() == UNZ_OK && data.Read(start, sizeof(start)) == (int)sizeof(start) &&
           memcmp(start, kHeader, sizeof(kHeader)) == 0;
}

// A path of the origin computer made a path of this one: a path on the origin's own network
// share made local, then an origin directory at its start replaced by its target. A path that
// would grow past its room stays as it is, never cut. True when the path changed.
bool MoveToTargets(const UnpackJob& job, wchar_t* text)
{
    wchar_t moved[kPathCapacity];
    bool changed = false;
    if (LocalPathOfOriginShare(job, text, moved, kPathCapacity)) {
        (void)StrCopy(text, moved, kPathCapacity);   // text has kPathCapacity, as moved
        changed = true;
    }
    const wchar_t* target = nullptr;
    size_t originLength = OriginPrefixOf(job, text, false, &target);
    if (originLength && target[0] && StrFormat(moved, kPathCapacity, L"%ls%ls", target, text + originLength)) {
        (void)StrCopy(text, moved, kPathCapacity);   // text has kPathCapacity, as moved
        changed = true;
    }
    return changed;
}

}   // namespace

bool AdjustShortcut(const UnpackJob& job, const wchar_t* dir, const wchar_t* name, int* warnings)
{
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    wchar_t path[kPathCapacity] = L"";
    bool loaded = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.outVoid())) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.outVoid()))) {
        bool fits = dir ? StrFormat(path, kPathCapacity, L"%ls\\%ls", dir, name) : StrCopy(path, name);
        loaded = fits && SUCCEEDED(file->Load(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE));
        const wchar_t* rest = wcschr(name, L'\\');
        if (!loaded && dir && rest) {
            // The engine names a member with its category folder first: the file lies below it.
            loaded = StrFormat(path, kPathCapacity, L"%ls%ls", dir, rest) &&
                     SUCCEEDED(file->Load(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE));
        }
    }

    bool adjusted = false;
    bool targetMissing = false;
    if (loaded) {
        bool changed = false;
        wchar_t text[kPathCapacity], moved[kPathCapacity];
        if (link->GetPath(text, kPathCapacity, nullptr, SLGP_RAWPATH) == S_OK && text[0]) {
            size_t length = wcslen(text);
            if (length >= 2 && text[0] == L'"' && text[length - 1] == L'"') {
                wmemmove(text, text + 1, length - 2);
                text[length - 2] = 0;
            }
            if (MoveToTargets(job, text) && SUCCEEDED(link->SetPath(text))) changed = true;
        }
        int iconIndex = 0;
        if (SUCCEEDED(link->GetIconLocation(text, kPathCapacity, &iconIndex)) &&
            SUCCEEDED(link->SetIconLocation(L"", iconIndex)))
            changed = true;
        // The working folder moves exactly as the target does.
        if (link->GetWorkingDirectory(text, kPathCapacity) == S_OK && text[0] && MoveToTargets(job, text) &&
            SUCCEEDED(link->SetWorkingDirectory(text)))
            changed = true;
        if (SUCCEEDED(link->GetArguments(text, kPathCapacity)) && RelocateArguments(job, text, moved, kPathCapacity) &&
            SUCCEEDED(link->SetArguments(moved)))
            changed = true;
        adjusted = !changed || SUCCEEDED(file->Save(path, TRUE));

        if (link->Resolve(nullptr, SLR_NO_UI) == S_OK && TargetExists(link.get())) file->Save(path, TRUE);
        else targetMissing = true;
    }
    file.reset();
    link.reset();

    if (!adjusted) {
        ++*warnings;
        AddLine(job, -kLineShortcutNotAdjusted, FileNamePart(name));
    }
    if (targetMissing) {
        // The user's own shortcut that this one replaced comes back; only one that this
        // restore brought is removed.
        if (job.journal.PutBackKeptVersion(path)) {
            AddLine(job, -kLineShortcutPutBack, name);
        } else {
            SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path);
            AddLine(job, -kLineShortcutRemoved, name);
        }
        ++*warnings;
    }
    return adjusted;
}

bool RestoreShortcuts(const UnpackJob& job, OverwriteRule& overwrite, int* errors, int* warnings)
{
    const wchar_t* const links[3] = {job.link1, job.link2, job.link3};
    bool all = true;
    for (const wchar_t* form : links) {
        if (!form[0]) continue;
        AddLine(job, kLineRestoresShortcut, form);
        wchar_t path[kPathCapacity], folder[kPathCapacity] = L"";
        ResolvePlaceholderPath(job, path, form);
        const wchar_t* slash = wcschr(form, L'\\');
        // The shell folder is the resolved path without what follows the placeholder word.
        if (form[0] == L'$' && slash && path[0]) {
            const size_t below = wcslen(form) - (size_t)(slash - form);
            const size_t length = wcslen(path);
            if (length > below) {
                wmemcpy(folder, path, length - below);
                folder[length - below] = 0;
            }
        }
        // A package is data from outside: its shortcut members are written only as shell
        // links, only below a folder that the packager names for shortcuts, never into an
        // Autostart folder, and only under the overwrite rule.
        int refusal = ShortcutRefusal(form, path);
        bool written = false, skipped = false;
        wchar_t writtenPath[kPathCapacity] = L"";
        const ArchiveEntry* member = refusal == 0 && folder[0] && job.archive ? job.archive->Find(form) : nullptr;
        if (member) {
            if (!MemberIsShellLink(*job.archive, *member)) {
                refusal = kLineShortcutNotLink;
            } else {
                // The member is named by the whole placeholder form; without its first element
                // it is the path below the shell folder.
                // A user's own shortcut that is replaced is kept like any other file.
                int r = ExtractMember(job, *job.archive, *member, folder, &overwrite,
                                      ExtractDropRoot | ExtractCreateDirs |
                                          (overwrite.saveExisting ? ExtractKeepBackup : 0),
                                      writtenPath);
                written = r == 0 && writtenPath[0];
                skipped = r == 1;
            }
        }
        MarkLastLine(job, written || skipped);
        if (refusal) AddLine(job, -refusal, form);
        if (!written) {
            if (!skipped) {
                ++*errors;
                all = false;
            }
            continue;
        }
        AdjustShortcut(job, nullptr, writtenPath, warnings);
    }
    return all;
}
