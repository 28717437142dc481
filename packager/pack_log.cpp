// "Pack.log" in the project directory: one numbered entry per run with a copy of the
// progress list and the outcome. Entries are only ever appended.
#include "packager/package_job.h"
#include "packager/progress.h"
#include "shared/text_file.h"
#include "supportlibs/kvtools.h"
#include "supportlibs/strutil.h"

#include <climits>
#include <cwchar>
#include <string>

namespace {

const wchar_t kPackLogName[] = L"Pack.log";
constexpr int kPieceLimit = 1024;

// The next entry number: one more than the greatest number after "[#" at the start of a
// piece of the file (at least 0). Reads from the current position to the end.
int NextEntryNumber(TextFile& file)
{
    long greatest = 0;
    wchar_t piece[kPieceLimit];
    do {
        file.ReadPiece(piece, kPieceLimit, L'\n');
        // A last line without line feed comes back at the end of the file; it counts too.
        if (piece[0] == L'[' && piece[1] == L'#') {
            long number = wcstol(piece + 2, nullptr, 10);
            if (number > greatest) greatest = number;
        }
    } while (!file.AtEnd());
    if (greatest >= INT_MAX) greatest = INT_MAX - 1;
    return (int)greatest + 1;
}

} // namespace

bool PackageJob::AppendPackLog(int runResult)
{
    if (!progressList || !IsWindow(progressList)) return false;

    // Without a project directory there is no place for the log (never the drive's root).
    wchar_t path[kPathCapacity];
    StrCopy(path, kPackLogName);
    bool pathFits = projectDir[0] && StrFormat(path, kPathCapacity, L"%ls\\%ls", projectDir, kPackLogName);
    TextFile file(Utf16Le);
    bool isNew = false;
    bool opened = pathFits && file.Open(path, TextRead | TextWrite | TextNoCreate, _SH_DENYRW);
    if (!opened && pathFits) {
        // Only a log that does not exist yet is created: an existing one that could not be
        // opened (held by another program, no access) is left as it is.
        opened = file.Open(path, TextWrite | TextNoReplace, _SH_DENYRW);
        isNew = opened;
    }
    if (!opened) {
        AddLine(this, 120, path);
        return false;
    }

    int number = 1;
    if (!isNew) {
        number = NextEntryNumber(file);
        file.SeekToEnd();
        file.ClearState();
    }

    wchar_t now[64];
    FormatDateTime(now, 64, 0, 510);
    file.Write(L"[#");
    file.Write(number);
    file.Write(L": ");
    file.Write(now);
    file.Write(L", Kalvor Backup, ");
    file.Write(packageName);
    file.Write(L" ]");
    file.EndLine();

    LRESULT count = SendMessageW(progressList, LB_GETCOUNT, 0, 0);
    std::wstring line;
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT length = SendMessageW(progressList, LB_GETTEXTLEN, (WPARAM)i, 0);
        if (length <= 0) continue;   // empty lines are left out
        line.assign((size_t)length + 1, L'\0');
        if (SendMessageW(progressList, LB_GETTEXT, (WPARAM)i, (LPARAM)&line[0]) <= 0) continue;
        file.Write(line.c_str());
        file.EndLine();
    }

    file.Write(runResult == 0 ? L"res:ok" : L"res:error");
    file.EndLine();
    file.EndLine();
    bool written = !file.Failed();
    return file.Close() && written;
}
