#include "shared/member_form.h"

#include "base/str.h"

#include <cstring>

#include "zip.h"

bool MemberDosTime(const FILETIME& writeTime, uint32_t* dosTime)
{
    ZoneRule thisComputer{};
    thisComputer.kind = ZoneRule::kThisComputer;
    return UtcToDosTime(writeTime, thisComputer, dosTime);
}

int WriteMemberForm(const wchar_t* name, const wchar_t* root, const FILETIME& writeTime, DWORD attributes,
                    MemberHeader* header)
{
    memset(header, 0, sizeof *header);
    if (!MemberDosTime(writeTime, &header->dosTime)) return kFormBadTime;
    header->externalAttributes = attributes & kMemberAttributes;
    // Both texts are bounded here, so minizip never sees lengths near its 16-bit fields.
    if (!name || !name[0] ||
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, -1, header->name, sizeof header->name, nullptr,
                            nullptr) == 0)
        return kFormBadName;
    BOOL lossy = FALSE;
    if (root && root[0] &&
        (WideCharToMultiByte(CP_ACP, 0, root, -1, header->comment, sizeof header->comment, nullptr, &lossy) == 0 ||
         lossy))
        return kFormBadRoot;
    return kFormOk;
}

int OpenFormedMember(void* zip, const MemberHeader& header, int level, bool raw)
{
    zip_fileinfo info;
    memset(&info, 0, sizeof info);
    info.dosDate = header.dosTime;
    info.internal_fa = header.internalAttributes;
    info.external_fa = header.externalAttributes;
    return zipOpenNewFileInZip4_64(zip, header.name, &info, nullptr, 0, nullptr, 0, header.comment, Z_DEFLATED, level,
                                   raw ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                   kVersionMadeBy, kUtf8NameFlag, 0);
}

int ReadMemberForm(void* unzip, MemberForm* form, unz_file_info64* info)
{
    memset(form, 0, sizeof *form);
    form->dirClass = -1;
    unz_file_info64 own;
    if (!info) info = &own;
    char name[kUtf8PathCapacity];
    char comment[kMemberCommentLimit + 1];
    int r = unzGetCurrentFileInfo64(static_cast<unzFile>(unzip), info, name, sizeof name, nullptr, 0, comment,
                                    kMemberCommentLimit);
    if (r != UNZ_OK) return r;
    form->dosTime = (uint32_t)info->dosDate;
    form->attributes = (DWORD)info->external_fa & kMemberAttributes;
    // A name or comment longer than its buffer was handed out cut: it is not used.
    if (info->size_filename >= sizeof name ||
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, form->name, kPathCapacity) <= 0)
        form->name[0] = 0;
    if (info->size_file_comment <= kMemberCommentLimit) {
        comment[info->size_file_comment] = 0;
        if (MultiByteToWideChar(CP_ACP, 0, comment, -1, form->root, kMemberCommentLimit + 1) <= 0) form->root[0] = 0;
        form->dirClass = form->root[0] ? DirClassOfRoot(form->root) : -1;
    }
    return UNZ_OK;
}

bool MemberTimeToUtc(uint32_t dosTime, const ZoneRule& origin, FILETIME* utc)
{
    return DosTimeToUtc(dosTime, origin, utc);
}
