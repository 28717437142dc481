// TextFile: the one text file stream of the packager and kvunpack (registry
// files, Pack.log, Unpack.log, the readme). A file of bytes whose text is 8-bit
// or UTF-16, told apart by a byte-order mark at its start. Files it creates are
// written in the encoding it was constructed with (everyone uses Utf16Le);
// existing files are read and continued in the encoding their mark shows.
#pragma once
#include <windows.h>
#include <share.h>

enum TextEncoding : int {
    Ansi8 = 0,     // one byte per character: ANSI code page on write, byte = code on read
    Utf16Le = 1,   // mark FF FE
    Utf16Be = 2,   // mark FE FF
};

// Open modes, combined with "|".
enum TextOpenMode : unsigned {
    TextRead = 0x01,
    TextWrite = 0x02,
    TextTruncate = 0x04,    // create the file, or empty an existing one
    TextNoCreate = 0x08,    // open only a file that exists
    TextNoReplace = 0x10,   // create only a file that does not exist yet; an existing file is never touched
};

class TextFile {
public:
    // Any encoding value other than 0, 1 or 2 gives Ansi8.
    explicit TextFile(int encoding);
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Opens in binary mode. share is a C runtime share flag: _SH_DENYRW,
    // _SH_DENYWR, _SH_DENYRD or _SH_DENYNO. After the open:
    //  - a file that this open created or emptied (write with TextTruncate or
    //    TextNoReplace, or plain write creating a missing file) gets the byte-order
    //    mark of the encoding unless that is Ansi8;
    //  - otherwise, with TextRead, the first two bytes decide the encoding (FF FE,
    //    FE FF, anything else Ansi8 from the first byte).
    // Write without TextRead, TextTruncate, TextNoCreate or TextNoReplace opens an
    // existing file unchanged or creates a missing one.
    bool Open(const wchar_t* path, unsigned mode, int share);
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

    void Write(const wchar_t* text);   // each character in the file's encoding
    void Write(const char* text);      // ANSI code page text
    void Write(int value);             // decimal digits
    void EndLine();                    // CR LF, then flush

    // Reads at most limit-1 characters up to the delimiter, which is consumed but
    // neither stored nor counted; carriage returns are counted but not stored.
    // The buffer (limit characters) is always terminated. Returns the last count:
    // the characters consumed, or 0 when the read met the end of the file.
    int ReadPiece(wchar_t* buffer, int limit, wchar_t delimiter);
    int LastCount() const { return lastCount_; }

    bool AtEnd() const { return atEnd_; }     // a read met the end of the file
    bool Failed() const { return failed_; }   // a write (or its flush) failed
    bool SeekToEnd();
    void ClearState()
    {
        atEnd_ = false;
        failed_ = false;
    }
    bool Flush();
    // Size of the file in bytes including pending writes, or -1.
    long long Size();
    // Drops pending writes and cuts the file to size bytes (a failed append is taken back).
    bool TruncateTo(long long size);
    // Flushes and closes; false when a write failed at any time since the open.
    bool Close();

    TextEncoding Encoding() const { return encoding_; }

private:
    enum class BufState { Idle, Reading, Writing };
    static const DWORD kBufSize = 8192;

    bool ReadChar(wchar_t* ch);
    bool ReadBytes(unsigned char* out, int count);
    void WriteBytes(const unsigned char* data, size_t count);
    void DropReadAhead();
    void WriteBom();
    void DetectEncoding();

    HANDLE file_ = INVALID_HANDLE_VALUE;
    TextEncoding encoding_;
    int lastCount_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
    BufState state_ = BufState::Idle;
    DWORD bufLen_ = 0;   // bytes in the buffer (read ahead, or waiting to be written)
    DWORD bufPos_ = 0;   // next unread byte while reading
    unsigned char buf_[kBufSize];
};
