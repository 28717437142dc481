#include "shared/text_file.h"

#include <cstdio>
#include <cstring>

TextFile::TextFile(int encoding) : encoding_(encoding == Utf16Le ? Utf16Le : encoding == Utf16Be ? Utf16Be : Ansi8) {}

TextFile::~TextFile()
{
    Close();
}

static bool ShareFlags(int share, DWORD* flags)
{
    switch (share) {
    case _SH_DENYRW: *flags = 0; return true;
    case _SH_DENYWR: *flags = FILE_SHARE_READ; return true;
    case _SH_DENYRD: *flags = FILE_SHARE_WRITE; return true;
    case _SH_DENYNO: *flags = FILE_SHARE_READ | FILE_SHARE_WRITE; return true;
    default: return false;
    }
}

bool TextFile::Open(const wchar_t* path, unsigned mode, int share)
{
    Close();
    atEnd_ = false;
    failed_ = false;
    lastCount_ = 0;
    if (!path || !*path) return false;

    const bool read = (mode & TextRead) != 0;
    const bool write = (mode & TextWrite) != 0;
    const bool truncate = (mode & TextTruncate) != 0;
    const bool noCreate = (mode & TextNoCreate) != 0;
    const bool noReplace = (mode & TextNoReplace) != 0;
    DWORD shareFlags = 0;
    if (!ShareFlags(share, &shareFlags)) return false;
    if (!read && !write) return false;
    // Emptying or creating a file needs write access; "create only a new file"
    // and "open only an existing file" exclude each other.
    if ((truncate || noReplace) && !write) return false;
    if (noReplace && (noCreate || truncate)) return false;

    DWORD disposition;
    if (noReplace) disposition = CREATE_NEW;
    else if (truncate) disposition = noCreate ? TRUNCATE_EXISTING : CREATE_ALWAYS;
    else if (noCreate || !write) disposition = OPEN_EXISTING;
    else disposition = OPEN_ALWAYS;

    DWORD access = (read ? GENERIC_READ : 0) | (write ? GENERIC_WRITE : 0);
    HANDLE h = CreateFileW(path, access, shareFlags, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool existed = disposition == OPEN_ALWAYS && GetLastError() == ERROR_ALREADY_EXISTS;
    file_ = h;
    state_ = BufState::Idle;
    bufLen_ = bufPos_ = 0;

    const bool fresh = write && (truncate || noReplace || (disposition == OPEN_ALWAYS && !existed));
    if (fresh) {
        if (encoding_ != Ansi8) {
            WriteBom();
            Flush();
        }
    } else if (read) {
        DetectEncoding();
    }
    return true;
}

void TextFile::WriteBom()
{
    static const unsigned char le[2] = {0xFF, 0xFE};
    static const unsigned char be[2] = {0xFE, 0xFF};
    WriteBytes(encoding_ == Utf16Le ? le : be, 2);
}

void TextFile::DetectEncoding()
{
    unsigned char mark[2];
    if (ReadBytes(mark, 2) && mark[0] == 0xFF && mark[1] == 0xFE) {
        encoding_ = Utf16Le;
    } else if (!atEnd_ && mark[0] == 0xFE && mark[1] == 0xFF) {
        encoding_ = Utf16Be;
    } else {
        // No mark (or a file shorter than a mark): 8-bit text from the first byte.
        encoding_ = Ansi8;
        state_ = BufState::Idle;
        bufLen_ = bufPos_ = 0;
        LARGE_INTEGER zero = {};
        SetFilePointerEx(file_, zero, nullptr, FILE_BEGIN);
    }
    atEnd_ = false;
    failed_ = false;
}

bool TextFile::ReadBytes(unsigned char* out, int count)
{
    if (file_ == INVALID_HANDLE_VALUE) {
        atEnd_ = true;
        return false;
    }
    if (state_ == BufState::Writing && !Flush()) {
        atEnd_ = true;
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (state_ != BufState::Reading || bufPos_ >= bufLen_) {
            DWORD got = 0;
            // A handle without read access fails here; that reads as the end.
            if (!ReadFile(file_, buf_, kBufSize, &got, nullptr) || got == 0) {
                state_ = BufState::Idle;
                bufLen_ = bufPos_ = 0;
                atEnd_ = true;
                return false;
            }
            state_ = BufState::Reading;
            bufLen_ = got;
            bufPos_ = 0;
        }
        out[i] = buf_[bufPos_++];
    }
    return true;
}

bool TextFile::ReadChar(wchar_t* ch)
{
    const int need = encoding_ == Ansi8 ? 1 : 2;
    // The character straight from the buffer when it is there whole: a log of many
    // megabytes is read character by character for its entry number.
    if (state_ == BufState::Reading && bufPos_ + need <= bufLen_) {
        const unsigned char* p = buf_ + bufPos_;
        bufPos_ += need;
        if (encoding_ == Ansi8) *ch = static_cast<wchar_t>(p[0]);
        else if (encoding_ == Utf16Le) *ch = static_cast<wchar_t>(p[0] | (p[1] << 8));
        else *ch = static_cast<wchar_t>((p[0] << 8) | p[1]);
        return true;
    }
    unsigned char b[2];
    if (!ReadBytes(b, need)) {
        *ch = 0;
        return false;
    }
    if (encoding_ == Ansi8) *ch = static_cast<wchar_t>(b[0]);
    else if (encoding_ == Utf16Le) *ch = static_cast<wchar_t>(b[0] | (b[1] << 8));
    else *ch = static_cast<wchar_t>((b[0] << 8) | b[1]);
    return true;
}

int TextFile::ReadPiece(wchar_t* buffer, int limit, wchar_t delimiter)
{
    if (!buffer || limit < 1) {
        lastCount_ = 0;
        return 0;
    }
    int consumed = 0;
    int stored = 0;
    while (consumed < limit - 1) {
        wchar_t ch;
        if (!ReadChar(&ch)) {
            buffer[stored] = 0;
            lastCount_ = 0;
            return 0;
        }
        if (ch == delimiter) break;
        ++consumed;
        if (ch != L'\r') buffer[stored++] = ch;
    }
    buffer[stored] = 0;
    lastCount_ = consumed;
    return consumed;
}

void TextFile::DropReadAhead()
{
    if (state_ == BufState::Reading && bufPos_ < bufLen_) {
        LARGE_INTEGER back;
        back.QuadPart = -static_cast<LONGLONG>(bufLen_ - bufPos_);
        SetFilePointerEx(file_, back, nullptr, FILE_CURRENT);
    }
    if (state_ == BufState::Reading) {
        state_ = BufState::Idle;
        bufLen_ = bufPos_ = 0;
    }
}

void TextFile::WriteBytes(const unsigned char* data, size_t count)
{
    if (file_ == INVALID_HANDLE_VALUE) {
        failed_ = true;
        return;
    }
    DropReadAhead();
    while (count > 0) {
        if (state_ == BufState::Writing && bufLen_ == kBufSize && !Flush()) return;
        if (state_ != BufState::Writing) {
            state_ = BufState::Writing;
            bufLen_ = 0;
        }
        size_t n = kBufSize - bufLen_;
        if (n > count) n = count;
        memcpy(buf_ + bufLen_, data, n);
        bufLen_ += static_cast<DWORD>(n);
        data += n;
        count -= n;
    }
}

bool TextFile::Flush()
{
    if (file_ == INVALID_HANDLE_VALUE) return false;
    if (state_ != BufState::Writing) return !failed_;
    DWORD done = 0;
    bool ok = WriteFile(file_, buf_, bufLen_, &done, nullptr) && done == bufLen_;
    // What could not be written is dropped: the failed state reports it, and
    // keeping it would make every later flush fail the same way.
    state_ = BufState::Idle;
    bufLen_ = bufPos_ = 0;
    if (!ok) failed_ = true;
    return ok && !failed_;
}

void TextFile::Write(const wchar_t* text)
{
    if (!text) return;
    size_t len = wcslen(text);
    if (encoding_ != Ansi8) {
        unsigned char pair[512];
        while (len > 0) {
            size_t n = len > sizeof(pair) / 2 ? sizeof(pair) / 2 : len;
            for (size_t i = 0; i < n; ++i) {
                unsigned v = static_cast<unsigned>(text[i]);
                unsigned char lo = static_cast<unsigned char>(v & 0xFF);
                unsigned char hi = static_cast<unsigned char>(v >> 8);
                pair[2 * i] = encoding_ == Utf16Le ? lo : hi;
                pair[2 * i + 1] = encoding_ == Utf16Le ? hi : lo;
            }
            WriteBytes(pair, 2 * n);
            text += n;
            len -= n;
        }
        return;
    }
    // 8-bit: the ANSI code page without best-fit mapping, so a character the code
    // page lacks becomes its default character instead of a look-alike.
    // A system whose ANSI code page is UTF-8 refuses that flag, and there every character
    // has its form anyway.
    const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    char out[1024];
    while (len > 0) {
        size_t n = len > 256 ? 256 : len;
        if (n < len && IS_HIGH_SURROGATE(text[n - 1])) --n;   // keep pairs together
        int got = WideCharToMultiByte(CP_ACP, flags, text, static_cast<int>(n), out, sizeof(out), nullptr, nullptr);
        if (got <= 0) {
            failed_ = true;
            return;
        }
        WriteBytes(reinterpret_cast<unsigned char*>(out), static_cast<size_t>(got));
        text += n;
        len -= n;
    }
}

void TextFile::Write(const char* text)
{
    if (!text) return;
    size_t len = strlen(text);
    if (encoding_ == Ansi8) {
        WriteBytes(reinterpret_cast<const unsigned char*>(text), len);
        return;
    }
    wchar_t wide[513];
    while (len > 0) {
        // Cut only between characters of a double-byte code page.
        size_t n = 0;
        while (n < len && n < 256) n += IsDBCSLeadByte(static_cast<BYTE>(text[n])) && n + 1 < len ? 2 : 1;
        int got = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(n), wide, 512);
        if (got <= 0) {
            failed_ = true;
            return;
        }
        wide[got] = 0;
        Write(wide);
        text += n;
        len -= n;
    }
}

void TextFile::Write(int value)
{
    char digits[16];
    snprintf(digits, sizeof(digits), "%d", value);
    Write(digits);
}

void TextFile::EndLine()
{
    Write(L"\r\n");
    Flush();
}

bool TextFile::SeekToEnd()
{
    if (file_ == INVALID_HANDLE_VALUE) return false;
    if (state_ == BufState::Writing) Flush();
    state_ = BufState::Idle;
    bufLen_ = bufPos_ = 0;
    LARGE_INTEGER zero = {};
    return SetFilePointerEx(file_, zero, nullptr, FILE_END) != 0;
}

long long TextFile::Size()
{
    if (file_ == INVALID_HANDLE_VALUE) return -1;
    if (state_ == BufState::Writing) Flush();
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file_, &size)) return -1;
    return size.QuadPart;
}

bool TextFile::TruncateTo(long long size)
{
    if (file_ == INVALID_HANDLE_VALUE) return false;
    state_ = BufState::Idle;
    bufLen_ = bufPos_ = 0;
    LARGE_INTEGER at;
    at.QuadPart = size;
    return SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) && SetEndOfFile(file_);
}

bool TextFile::Close()
{
    if (file_ == INVALID_HANDLE_VALUE) return false;
    if (state_ == BufState::Writing) Flush();
    if (!CloseHandle(file_)) failed_ = true;
    file_ = INVALID_HANDLE_VALUE;
    state_ = BufState::Idle;
    bufLen_ = bufPos_ = 0;
    return !failed_;
}
