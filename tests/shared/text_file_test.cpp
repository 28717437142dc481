// The text file stream: marks, encodings, pieces, open modes and sharing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "shared/text_file.h"
#include "tests/support/test_support.h"

namespace {

std::string Le(const std::wstring& text)
{
    std::string out;
    for (wchar_t ch : text) {
        out += static_cast<char>(ch & 0xFF);
        out += static_cast<char>((ch >> 8) & 0xFF);
    }
    return out;
}

std::string Be(const std::wstring& text)
{
    std::string out;
    for (wchar_t ch : text) {
        out += static_cast<char>((ch >> 8) & 0xFF);
        out += static_cast<char>(ch & 0xFF);
    }
    return out;
}

const std::string kMarkLe("\xFF\xFE", 2);
const std::string kMarkBe("\xFE\xFF", 2);

// Reads pieces until the end and records them as "count:text|...".
std::string Pieces(TextFile& file, int limit)
{
    std::string log;
    std::wstring buffer(static_cast<size_t>(limit), L'#');
    for (int guard = 0; guard < 100 && !file.AtEnd(); ++guard) {
        int count = file.ReadPiece(&buffer[0], limit, L'\n');
        EXPECT_EQ(count, file.LastCount());
        log += std::to_string(count) + ":" + ToUtf8(buffer.c_str()) + "|";
    }
    return log;
}

struct TextCase {
    const char* name;
    bool exists;   // the file exists before the open, holding `before`
    std::string before;
    int encoding;   // construction value
    unsigned mode;
    int share;
    unsigned holderMode;   // 0, or another stream holds the file open like this
    int holderShare;
    bool opens;
    std::function<std::string(TextFile&)> act;   // what to do after a successful open; returns a log
    std::string log;
    TextEncoding encodingAfter;
    bool existsAfter;
    std::string after;   // the bytes when everything is closed
};

std::string Nothing(TextFile&)
{
    return "";
}

TEST(TextFile, Cases)
{
    // The harness runs with the German locale; the 8-bit rows depend on its code page.
    ASSERT_EQ(GetACP(), 1252u);
    const std::string longLine(3000, 'x');
    const TextCase cases[] = {
        {"new file: mark, then ten characters of REGEDIT4 and CR LF", false, "", Utf16Le, TextWrite | TextTruncate,
         _SH_DENYNO, 0, 0, true,
         [](TextFile& f) {
             f.Write(L"REGEDIT4");
             f.EndLine();
             return std::to_string(f.Size());
         },
         "22", Utf16Le, true, kMarkLe + Le(L"REGEDIT4\r\n")},
        {"truncate empties an existing file and writes the mark", true, "old text", Utf16Le,
         TextWrite | TextTruncate, _SH_DENYRW, 0, 0, true,
         [](TextFile& f) {
             f.Write(L"n\u00e4");
             return "";
         },
         "", Utf16Le, true, kMarkLe + Le(L"n\u00e4")},
        {"FE FF file is read and continued big-endian", true, kMarkBe + Be(L"ab\r\n\u20ac"), Utf16Le,
         TextRead | TextWrite | TextNoCreate, _SH_DENYRW, 0, 0, true,
         [](TextFile& f) {
             std::string log = Pieces(f, 100);
             f.SeekToEnd();
             f.ClearState();
             f.Write(L"c");
             f.EndLine();
             return log;
         },
         "3:ab|0:\u20ac|", Utf16Be, true, kMarkBe + Be(L"ab\r\n\u20acc\r\n")},
        {"FF FE file is read and continued little-endian", true, kMarkLe + Le(L"[#7]\r\n"), Ansi8,
         TextRead | TextWrite | TextNoCreate, _SH_DENYRW, 0, 0, true,
         [](TextFile& f) {
             std::string log = Pieces(f, 100);
             f.SeekToEnd();
             f.ClearState();
             f.Write(L"[#8]");
             f.EndLine();
             return log;
         },
         "5:[#7]|0:|", Utf16Le, true, kMarkLe + Le(L"[#7]\r\n[#8]\r\n")},
        {"no mark: 8-bit from the first byte, 0xE4 is U+00E4, continued 8-bit", true, "x\xE4y\r\n", Utf16Le,
         TextRead | TextWrite, _SH_DENYNO, 0, 0, true,
         [](TextFile& f) {
             std::string log = Pieces(f, 100);
             f.SeekToEnd();
             f.Write(L"\u00e4\u4e2d");  // the code page lacks the second: its default character
             f.Write(" n=");
             f.Write(-42);
             f.EndLine();
             log += f.Failed() ? "failed" : "ok";
             return log;
         },
         "4:x\u00e4y|0:|ok", Ansi8, true, "x\xE4y\r\n\xE4? n=-42\r\n"},
        {"a write after a read goes on right behind what was read", true, "ab\ncd\n", Utf16Le,
         TextRead | TextWrite | TextNoCreate, _SH_DENYRW, 0, 0, true,
         [](TextFile& f) {
             wchar_t piece[16];
             int count = f.ReadPiece(piece, 16, L'\n');
             std::string log = std::to_string(count) + ":" + ToUtf8(piece);
             f.Write(L"X");
             return log;
         },
         "2:ab", Ansi8, true, "ab\nXd\n"},
        {"one-byte file is 8-bit and yields its byte", true, "Q", Utf16Le, TextRead, _SH_DENYWR, 0, 0, true,
         [](TextFile& f) { return Pieces(f, 100); }, "0:Q|", Ansi8, true, "Q"},
        {"empty line with CR LF counts 1, with LF alone 0; text at the end counts 0", true,
         kMarkLe + Le(L"\r\n\nab"), Utf16Le, TextRead, _SH_DENYWR, 0, 0, true,
         [](TextFile& f) { return Pieces(f, 100); }, "1:|0:|0:ab|", Utf16Le, true, kMarkLe + Le(L"\r\n\nab")},
        {"odd trailing byte of a UTF-16 file is the end", true, kMarkLe + Le(L"a") + "b", Utf16Le, TextRead,
         _SH_DENYWR, 0, 0, true, [](TextFile& f) { return Pieces(f, 100); }, "0:a|", Utf16Le, true,
         kMarkLe + Le(L"a") + "b"},
        {"3,000 characters in pieces of 1,023, 1,023 and 954 with limit 1,024", true,
         kMarkLe + Le(std::wstring(3000, L'x') + L"\nz"), Utf16Le, TextRead, _SH_DENYWR, 0, 0, true,
         [](TextFile& f) { return Pieces(f, 1024); },
         "1023:" + longLine.substr(0, 1023) + "|1023:" + longLine.substr(0, 1023) + "|954:" +
             longLine.substr(0, 954) + "|0:z|",
         Utf16Le, true, kMarkLe + Le(std::wstring(3000, L'x') + L"\nz")},
        {"create-only open never empties an existing log", true, "keep", Utf16Le, TextWrite | TextNoReplace,
         _SH_DENYRW, 0, 0, false, Nothing, "", Utf16Le, true, "keep"},
        {"create-only open makes a missing file with the mark", false, "", Utf16Le, TextWrite | TextNoReplace,
         _SH_DENYRW, 0, 0, true,
         [](TextFile& f) {
             f.Write(L"x");
             f.EndLine();
             return "";
         },
         "", Utf16Le, true, kMarkLe + Le(L"x\r\n")},
        {"write without truncation creates a missing file with the mark", false, "", Utf16Be, TextWrite,
         _SH_DENYNO, 0, 0, true,
         [](TextFile& f) {
             f.Write(L"x");
             return "";
         },
         "", Utf16Be, true, kMarkBe + Be(L"x")},
        {"write without truncation keeps an existing file and writes from its start", true, "abc", Utf16Le,
         TextWrite, _SH_DENYNO, 0, 0, true,
         [](TextFile& f) {
             f.Write("Z");
             return "";
         },
         "", Utf16Le, true, std::string("Z\0c", 3)},
        {"no-create open of a missing file fails and creates nothing", false, "", Utf16Le,
         TextRead | TextWrite | TextNoCreate, _SH_DENYNO, 0, 0, false, Nothing, "", Utf16Le, false, ""},
        {"read-only open of a missing file fails", false, "", Utf16Le, TextRead, _SH_DENYNO, 0, 0, false, Nothing,
         "", Utf16Le, false, ""},
        {"8-bit stream writes no mark; unknown encoding values are 8-bit", false, "", 7, TextWrite | TextTruncate,
         _SH_DENYNO, 0, 0, true,
         [](TextFile& f) {
             f.Write(L"\u00e4");
             f.EndLine();
             return "";
         },
         "", Ansi8, true, "\xE4\r\n"},
        {"a write to a stream opened for reading fails and changes nothing", true, "abc", Utf16Le, TextRead,
         _SH_DENYNO, 0, 0, true,
         [](TextFile& f) {
             f.Write(L"z");
             f.EndLine();
             return std::string(f.Failed() ? "failed" : "ok") + (f.Close() ? "/closed ok" : "/close failed");
         },
         "failed/close failed", Ansi8, true, "abc"},
        {"deny read and write: a second open for reading fails", true, "abc", Utf16Le, TextRead, _SH_DENYNO,
         TextRead | TextWrite, _SH_DENYRW, false, Nothing, "", Utf16Le, true, "abc"},
        {"deny write: a second reader is let in", true, "abc", Utf16Le, TextRead | TextNoCreate, _SH_DENYNO,
         TextRead | TextNoCreate, _SH_DENYWR, true, [](TextFile& f) { return Pieces(f, 10); }, "0:abc|", Ansi8,
         true, "abc"},
        {"deny write: a second writer is kept out", true, "abc", Utf16Le, TextRead | TextWrite | TextNoCreate,
         _SH_DENYNO, TextRead | TextNoCreate, _SH_DENYWR, false, Nothing, "", Utf16Le, true, "abc"},
        {"deny none: two writers share the file", true, "abc", Utf16Le, TextRead | TextWrite | TextNoCreate,
         _SH_DENYNO, TextRead | TextWrite | TextNoCreate, _SH_DENYNO, true,
         [](TextFile& f) {
             f.SeekToEnd();
             f.Write(L"d");
             return "";
         },
         "", Ansi8, true, "abcd"},
        {"an unknown share flag is refused", true, "abc", Utf16Le, TextRead, 0x77, 0, 0, false, Nothing, "",
         Utf16Le, true, "abc"},
    };

    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::wstring path = dir / L"file.txt";
        if (c.exists) {
            ASSERT_TRUE(WriteBytes(path, c.before));
        }
        {
            TextFile holder(Utf16Le);
            if (c.holderMode) {
                ASSERT_TRUE(holder.Open(path.c_str(), c.holderMode, c.holderShare));
            }
            TextFile file(c.encoding);
            ASSERT_EQ(c.opens, file.Open(path.c_str(), c.mode, c.share));
            if (c.opens) {
                EXPECT_EQ(c.log, c.act(file));
                EXPECT_EQ(c.encodingAfter, file.Encoding());
            }
        }
        EXPECT_EQ(c.existsAfter, FileExists(path));
        if (c.existsAfter) {
            EXPECT_EQ(c.after, ReadBytes(path));
        }
    }
}

}   // namespace
