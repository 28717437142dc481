// The form of one package member besides its data: the name in UTF-8 (general purpose
// bit 11 set), the archive root as the member comment in the ANSI code page, the file's
// last write time as the packaging computer's local MS-DOS date and time, and four
// attribute bits. The packager writes a member's header through WriteMemberForm and
// OpenFormedMember; kvunpack reads it back through ReadMemberForm.
#pragma once
#include <windows.h>
#include <cstdint>

#include "shared/package_contract.h"
#include "shared/zone_time.h"
#include "unzip.h"

// The only attribute bits a member carries: read-only, hidden, system and archive.
constexpr DWORD kMemberAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE;
// General purpose bit 11: the name is UTF-8. minizip does not set it by itself.
constexpr unsigned long kUtf8NameFlag = 0x800;
// "Version made by" 0: MS-DOS attributes.
constexpr unsigned long kVersionMadeBy = 0;

// A member's header fields as minizip takes them.
struct MemberHeader {
    char name[kMemberNameLimit + 1];         // UTF-8
    char comment[kMemberCommentLimit + 1];   // the archive root, ANSI code page ("" for none)
    uint32_t dosTime;                        // MS-DOS date (high word) and time (low word)
    unsigned long externalAttributes;        // kMemberAttributes only
    unsigned long internalAttributes;        // 1 when the deflater classed the data as text
};

// Failures of WriteMemberForm, in the order they are checked.
enum : int {
    kFormOk = 0,
    kFormBadTime = -1,   // the local year is before 1980 or after 2099: the form cannot hold it
    kFormBadName = -2,   // the name is empty, is not valid UTF-16 or is longer than 260 bytes in UTF-8
    kFormBadRoot = -3,   // the root does not fit the comment (79 bytes) or the ANSI code page
};
// A last write time (UTC) as this computer's local MS-DOS date and time, with the
// daylight-saving rule of its own date (the package description names this computer's zone).
// False outside 1980..2099, which the form cannot hold.
bool MemberDosTime(const FILETIME& writeTime, uint32_t* dosTime);
// Fills header from a member's name, root (null or "" for none), last write time (UTC) and
// attributes (the time through MemberDosTime). internalAttributes is left 0 for the caller.
int WriteMemberForm(const wchar_t* name, const wchar_t* root, const FILETIME& writeTime, DWORD attributes,
                    MemberHeader* header);
// Starts the member in a zip opened by minizip's zipOpen: deflated at level, or, with raw,
// taking bytes that the caller deflated already (raw deflate, window bits 15). minizip's result.
int OpenFormedMember(void* zip, const MemberHeader& header, int level, bool raw);

// What kvunpack reads back from a member's header.
struct MemberForm {
    wchar_t name[kPathCapacity];             // "" when longer than the form allows or not UTF-8
    wchar_t root[kMemberCommentLimit + 1];   // "" when none, too long or not text
    int dirClass;                            // the class of root, -1 for none
    uint32_t dosTime;
    DWORD attributes;   // kMemberAttributes only
};
// Reads the header of unzip's current member (an archive opened by minizip's unzOpen); info
// (optional) gets minizip's whole record. minizip's result: UNZ_OK, or its failure.
int ReadMemberForm(void* unzip, MemberForm* form, unz_file_info64* info = nullptr);
// A member's time in UTC, read with the zone of the computer that made the package (its
// description names it). False for a date that does not exist.
bool MemberTimeToUtc(uint32_t dosTime, const ZoneRule& origin, FILETIME* utc);
