// The package's notes: "readme.txt" extracted into the work directory and shown in a
// read-only box, in dark blue on the tooltip colour.
#include "unpacker/archive_reader.h"
#include "unpacker/extract.h"
#include "unpacker/unpack_job.h"
#include "unpacker/wizard/unpack_wizard.h"

#include "base/str.h"
#include "base/raii.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"

#include <string>
#include <vector>


namespace {

// Past this a readme is cut: the box stays quick however large the file is.
constexpr size_t kReadmeShownBytes = 64 * 1024;

// True when the bytes are well-formed UTF-8. A character cut off at the very end counts as
// well-formed when cutEnd is set.
bool IsUtf8(const unsigned char* b, size_t size, bool cutEnd)
{
    size_t i = 0;
    while (i < size) {
        unsigned char c = b[i];
        size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
        if (extra == 9 || c == 0xC0 || c == 0xC1 || c > 0xF4) return false;
        if (i + extra >= size && extra > 0) {
            // Only the cut end may hold an unfinished character.
            for (size_t k = i + 1; k < size; ++k)
                if ((b[k] & 0xC0) != 0x80) return false;
            return cutEnd;
        }
        for (size_t k = 1; k <= extra; ++k)
            if ((b[i + k] & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// The bytes as UTF-16 text: UTF-8 decoded by the system, UTF-16 copied, anything else
// taken byte by byte as ISO 8859-1. An unfinished character at the end is left out.
std::wstring Decode(const unsigned char* b, size_t size, int encoding)
{
    std::wstring text;
    if (encoding == 8) {
        while (size > 0 && (b[size - 1] & 0x80)) {
            // Drop the tail of a character that the cut split.
            size_t start = size - 1;
            while (start > 0 && (b[start] & 0xC0) == 0x80) --start;
            unsigned char lead = b[start];
            size_t need = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
            if (size - start >= need) break;
            size = start;
        }
        if (size == 0) return text;
        int n = MultiByteToWideChar(CP_UTF8, 0, (const char*)b, (int)size, nullptr, 0);
        text.resize((size_t)n);
        if (n > 0) MultiByteToWideChar(CP_UTF8, 0, (const char*)b, (int)size, &text[0], n);
    } else if (encoding == 16 || encoding == 17) {
        // 16: little-endian, 17: big-endian.
        for (size_t i = 0; i + 1 < size; i += 2)
            text.push_back(encoding == 16 ? (wchar_t)(b[i] | (b[i + 1] << 8)) : (wchar_t)((b[i] << 8) | b[i + 1]));
    } else {
        for (size_t i = 0; i < size; ++i) text.push_back((wchar_t)b[i]);
    }
    return text;
}

}   // namespace

bool ReadmeTextFromBytes(const void* data, size_t size, std::wstring* text)
{
    text->clear();
    const unsigned char* b = static_cast<const unsigned char*>(data);
    int encoding = 1;
    size_t skip = 0;
    if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) encoding = 8, skip = 3;
    else if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE) encoding = 16, skip = 2;
    else if (size >= 2 && b[0] == 0xFE && b[1] == 0xFF) encoding = 17, skip = 2;
    const bool cut = size > kReadmeShownBytes;
    const size_t shown = (cut ? kReadmeShownBytes : size) - skip;
    // Without a mark, text that is well-formed UTF-8 is read as such; 8-bit text of the
    // Latin alphabets practically never is.
    if (encoding == 1 && IsUtf8(b + skip, shown, cut)) encoding = 8;
    std::wstring decoded = Decode(b + skip, shown, encoding);

    // A cut readme ends after its last whole line, where it has one.
    if (cut) {
        size_t lastEnd = decoded.find_last_of(L"\r\n");
        if (lastEnd != std::wstring::npos) decoded.resize(lastEnd + 1);
    }
    // Lines end in CR LF, LF or CR alike; each is shown with CR LF, empty lines too.
    text->reserve(decoded.size() + decoded.size() / 16 + 64);
    for (size_t i = 0; i < decoded.size(); ++i) {
        wchar_t c = decoded[i];
        if (c == L'\r' || c == L'\n') {
            if (c == L'\r' && i + 1 < decoded.size() && decoded[i + 1] == L'\n') ++i;
            text->append(L"\r\n");
        } else if (c != 0) {
            text->push_back(c);
        }
    }
    if (!text->empty() && text->back() != L'\n') text->append(L"\r\n");
    if (text->empty()) return false;
    if (cut) {
        text->append(LoadText(kTextReadmeCut));
        text->append(L"\r\n");
    }
    return true;
}

bool ReadReadmeText(const wchar_t* path, std::wstring* text)
{
    text->clear();
    UniqueHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    // One byte more than is shown tells whether the readme has to be cut.
    std::vector<unsigned char> bytes(kReadmeShownBytes + 1);
    size_t filled = 0;
    while (filled < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes.data() + filled, (DWORD)(bytes.size() - filled), &got, nullptr)) return false;
        if (got == 0) break;
        filled += got;
    }
    return ReadmeTextFromBytes(bytes.data(), filled, text);
}

bool ShowReadme(UnpackJob& job, HWND edit)
{
    SetWindowTextW(edit, L"");
    const ArchiveEntry* readme = job.archive ? job.archive->Find(kReadmeMemberName) : nullptr;
    if (!readme || ExtractMember(job, *job.archive, *readme, job.workDir, nullptr, 0) != 0) return false;
    if (!StrFormat(job.readmeFile, kPathCapacity, L"%ls\\%ls", job.workDir, kReadmeMemberName)) {
        job.readmeFile[0] = 0;
        return false;
    }
    std::wstring text;
    if (!ReadReadmeText(job.readmeFile, &text)) return false;
    SetWindowTextW(edit, text.c_str());
    SendMessageW(edit, EM_SETSEL, (WPARAM)-1, 0);
    return true;
}

INT_PTR ReadmeColours(HDC dc)
{
    SetTextColor(dc, RGB(0, 0, 128));
    SetBkColor(dc, GetSysColor(COLOR_INFOBK));
    return (INT_PTR)GetSysColorBrush(COLOR_INFOBK);
}
