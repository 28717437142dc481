// The package's notes: "readme.txt" extracted into the work directory and shown in a
// read-only box, in dark blue on the tooltip colour.
#include "unpacker/wizard/unpack_wizard.h"

#include "base/str.h"
#include "shared/text_file.h"

#include <string>
#include <vector>

#include "unzip.h"

namespace {

constexpr int kPieceCapacity = 16384;
// A line longer than this is shown as several lines.
constexpr int kPieceLimit = 16380;

} // namespace

bool ReadReadmeText(const wchar_t* path, std::wstring* text)
{
    text->clear();
    TextFile file(Ansi8);
    if (!file.Open(path, TextRead | TextNoCreate, _SH_DENYNO)) return false;
    std::vector<wchar_t> piece(kPieceCapacity);
    bool any = false;
    for (;;) {
        // The line feed is consumed and not counted; carriage returns are dropped but
        // counted, so an empty CR LF line is shown. The last line may end without a line
        // feed (0 returned with text in the buffer); a piece that read nothing ends the notes.
        int consumed = file.ReadPiece(piece.data(), kPieceLimit, L'\n');
        size_t kept = wcslen(piece.data());
        if (consumed > 0 || kept > 0) {
            text->append(piece.data(), kept);
            text->append(L"\r\n");
            any = true;
        }
        if (consumed == 0) break;
    }
    if (!any) text->clear();
    return any;
}

bool ShowReadme(HWND edit)
{
    SetWindowTextW(edit, L"");
    UnpackJob& job = g_wizardJob ? *g_wizardJob : g_job;
    unzFile zip = static_cast<unzFile>(job.zipHandle);
    char name[32];
    WideCharToMultiByte(CP_UTF8, 0, kReadmeMemberName, -1, name, sizeof(name), nullptr, nullptr);
    // 2: names compared without regard to case.
    if (!zip || unzLocateFile(zip, name, 2) != UNZ_OK) return false;
    if (ExtractMember(zip, job.workDir, nullptr, 0) != 0) return false;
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
