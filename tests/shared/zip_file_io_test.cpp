// Reading an archive through the file functions: every read, wherever minizip seeks, gives
// the file's own bytes, also across the two blocks kept and past the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "shared/zip_file_io.h"
#include "tests/support/test_support.h"

namespace {

TEST(ArchiveFileFunctions, ReadsGiveTheFilesBytesWhereverTheySeek)
{
    TempDir dir;
    const std::wstring path = dir / L"DATA.ZIP";
    std::string content(200000, 0);
    for (size_t i = 0; i < content.size(); ++i) content[i] = (char)((i * 7919) >> 3);
    ASSERT_TRUE(WriteBytes(path, content));

    ArchiveFileState state;
    zlib_filefunc64_def io;
    FillArchiveFileFunctions(&io, &state);
    const std::string utf8 = ToUtf8(path);
    voidpf stream = io.zopen64_file(io.opaque, utf8.c_str(), ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING);
    ASSERT_NE(stream, nullptr);

    struct Step {
        int origin;
        long long offset;
        unsigned size;
    };
    const Step steps[] = {
        {ZLIB_FILEFUNC_SEEK_END, 0, 10},          // the size, as minizip asks for it first ...
        {ZLIB_FILEFUNC_SEEK_SET, 199978, 22},     // ... then the end record
        {ZLIB_FILEFUNC_SEEK_SET, 150000, 46},     // a central header
        {ZLIB_FILEFUNC_SEEK_SET, 0, 30},          // a local header ...
        {ZLIB_FILEFUNC_SEEK_CUR, 0, 16384},       // ... and its data, read on
        {ZLIB_FILEFUNC_SEEK_SET, 150046, 46},     // the next central header, from the other block
        {ZLIB_FILEFUNC_SEEK_SET, 16414, 60000},   // across the end of the first block
        {ZLIB_FILEFUNC_SEEK_SET, 65530, 12},      // a small read across a block's end
        {ZLIB_FILEFUNC_SEEK_SET, 1000, 150000},   // larger than a block: straight from the file
        {ZLIB_FILEFUNC_SEEK_SET, 199990, 100},    // past the end: only what is there
        {ZLIB_FILEFUNC_SEEK_SET, 200000, 10},     // at the end: nothing
        {ZLIB_FILEFUNC_SEEK_SET, 150000, 46},     // back to a place read before
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.origin) + ":" + std::to_string(s.offset) + "+" + std::to_string(s.size));
        const long long before = (long long)io.ztell64_file(io.opaque, stream);
        const long long at = s.origin == ZLIB_FILEFUNC_SEEK_END   ? (long long)content.size() + s.offset
                             : s.origin == ZLIB_FILEFUNC_SEEK_CUR ? before + s.offset
                                                                  : s.offset;
        ASSERT_EQ(io.zseek64_file(io.opaque, stream, (ZPOS64_T)s.offset, s.origin), 0);
        ASSERT_EQ((long long)io.ztell64_file(io.opaque, stream), at);
        std::string got(s.size, '#');
        uLong n = io.zread_file(io.opaque, stream, &got[0], s.size);
        const size_t expected = at >= (long long)content.size() ? 0
                                                                : std::min<size_t>(s.size, content.size() - (size_t)at);
        ASSERT_EQ(n, expected);
        EXPECT_EQ(got.substr(0, n), content.substr((size_t)at, n));
        EXPECT_EQ((long long)io.ztell64_file(io.opaque, stream), at + (long long)n);
    }
    EXPECT_EQ(io.zerror_file(io.opaque, stream), 0);
    EXPECT_EQ(io.zclose_file(io.opaque, stream), 0);
    EXPECT_EQ(state.lastError, 0);
}

}   // namespace
