// The package archive read through minizip: one walk of the central directory at the open,
// members reached again by their saved place.
#include "unpacker/archive_reader.h"

#include "base/str.h"
#include "shared/member_form.h"

#include <algorithm>
#include <cwchar>

namespace {

bool NameBefore(const wchar_t* a, const wchar_t* b)
{
    return StrCompareNoCase(a, -1, b, -1) < 0;
}

// The most records made room for before the walk: the count in the end record is the
// package's own word and is not trusted with memory.
constexpr ZPOS64_T kReservedRecords = 65536;

}   // namespace

ArchiveReader::~ArchiveReader()
{
    Close();
}

void ArchiveReader::Close()
{
    if (zip_) unzClose(zip_);
    zip_ = nullptr;
    complete_ = false;
    memberOpen_ = false;
    members_.clear();
    byName_.clear();
}

bool ArchiveReader::Open(const wchar_t* path)
{
    Close();
    char utf8[kUtf8PathCapacity];
    if (WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8, sizeof(utf8), nullptr, nullptr) <= 0) return false;
    zlib_filefunc64_def functions;
    FillArchiveFileFunctions(&functions, &state_);
    zip_ = unzOpen2_64(utf8, &functions);
    if (!zip_) return false;

    unz_global_info64 global;
    if (unzGetGlobalInfo64(zip_, &global) != UNZ_OK) return true;   // opened, nothing listed
    members_.reserve((size_t)std::min(global.number_entry, kReservedRecords));
    bool whole = global.number_entry == 0 || unzGoToFirstFile(zip_) == UNZ_OK;
    // By the entry count: with exactly 65,535 members the last step reports an error
    // instead of the end of the list.
    for (ZPOS64_T i = 0; whole && i < global.number_entry; ++i) {
        unz_file_info64 info;
        MemberForm form;
        unz64_file_pos position;
        if (ReadMemberForm(zip_, &form, &info) != UNZ_OK || unzGetFilePos64(zip_, &position) != UNZ_OK) {
            whole = false;
            break;
        }
        members_.emplace_back();
        ArchiveEntry& e = members_.back();   // value-initialised: every field 0
        e.ordinal = (int)i;
        e.time = kNoTime;
        e.size = (uint32_t)info.uncompressed_size;
        e.attributes = form.attributes;
        const struct {
            DWORD bit;
            const wchar_t* letter;
        } letters[] = {{FILE_ATTRIBUTE_ARCHIVE, L"A"},
                       {FILE_ATTRIBUTE_READONLY, L"R"},
                       {FILE_ATTRIBUTE_HIDDEN, L"H"},
                       {FILE_ATTRIBUTE_SYSTEM, L"S"}};
        for (const auto& l : letters)
            if (e.attributes & l.bit) (void)StrAppend(e.attributeLetters, l.letter);   // four letters fit eight
        wmemcpy(e.name, form.name, kPathCapacity);
        wmemcpy(e.root, form.root, kMemberCommentLimit + 1);
        e.dirClass = form.dirClass;
        e.dosTime = form.dosTime;
        e.crc = (uint32_t)info.crc;
        e.method = (int)info.compression_method;
        e.compressedSize = info.compressed_size;
        e.uncompressedSize = info.uncompressed_size;
        e.directoryOffset = position.pos_in_zip_directory;
        e.fileNumber = position.num_of_file;
        if (i + 1 < global.number_entry && unzGoToNextFile(zip_) != UNZ_OK) whole = false;
    }
    complete_ = whole;

    byName_.reserve(members_.size());
    for (const ArchiveEntry& e : members_)
        if (e.name[0]) byName_.push_back((uint32_t)e.ordinal);
    // Stable: of two names that differ only in case, the one listed first is found.
    std::stable_sort(byName_.begin(), byName_.end(),
                     [this](uint32_t a, uint32_t b) { return NameBefore(members_[a].name, members_[b].name); });
    return true;
}

const ArchiveEntry* ArchiveReader::Find(const wchar_t* name) const
{
    if (!name || !name[0]) return nullptr;
    auto at = std::lower_bound(byName_.begin(), byName_.end(), name,
                               [this](uint32_t i, const wchar_t* n) { return NameBefore(members_[i].name, n); });
    if (at == byName_.end() || StrCompareNoCase(members_[*at].name, -1, name, -1) != 0) return nullptr;
    return &members_[*at];
}

MemberReader::MemberReader(ArchiveReader& archive, const ArchiveEntry& entry, bool raw)
    : archive_(archive), openResult_(UNZ_PARAMERROR)
{
    if (!archive.zip_ || archive.memberOpen_) return;
    unz64_file_pos position{entry.directoryOffset, entry.fileNumber};
    openResult_ = unzGoToFilePos64(archive.zip_, &position);
    if (openResult_ != UNZ_OK) return;
    openResult_ = raw ? unzOpenCurrentFile2(archive.zip_, nullptr, nullptr, 1) : unzOpenCurrentFile(archive.zip_);
    open_ = archive.memberOpen_ = openResult_ == UNZ_OK;
}

MemberReader::~MemberReader()
{
    Close();
}

int MemberReader::Read(void* buffer, unsigned capacity)
{
    if (!open_) return UNZ_PARAMERROR;
    return unzReadCurrentFile(archive_.zip_, buffer, capacity);
}

uint64_t MemberReader::DataStart() const
{
    return open_ ? unzGetCurrentFileZStreamPos64(archive_.zip_) : 0;
}

int MemberReader::Close()
{
    if (!open_) return UNZ_OK;
    open_ = archive_.memberOpen_ = false;
    return unzCloseCurrentFile(archive_.zip_);
}
