#include "shared/log_writer.h"

#include "shared/text_file.h"

#include <climits>
#include <cwchar>

namespace {

constexpr int kPieceLimit = 1024;

// The next entry number: one more than the greatest number after "[#" at the start of a
// piece of the file (at least 0). Reads from the current position to the end. endsOpen
// tells whether the last line has no line feed (an entry cut short by an older program).
int NextEntryNumber(TextFile& file, bool* endsOpen)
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
    *endsOpen = piece[0] != 0;
    if (greatest >= INT_MAX) greatest = INT_MAX - 1;
    return (int)greatest + 1;
}

}   // namespace

int AppendLogEntry(const wchar_t* path, const wchar_t* word, const wchar_t* name, const wchar_t* when,
                   const ProgressLog& log, bool ok, bool* createdNew)
{
    if (createdNew) *createdNew = false;
    TextFile file(Utf16Le);
    bool isNew = false;
    bool opened = file.Open(path, TextRead | TextWrite | TextNoCreate, _SH_DENYRW);
    if (!opened) {
        // Only a log that does not exist yet is created: an existing one that could not be
        // opened (held by another program, no access) is left as it is.
        opened = file.Open(path, TextWrite | TextNoReplace, _SH_DENYRW);
        isNew = opened;
    }
    if (!opened) return kLogNotOpened;
    if (createdNew) *createdNew = isNew;

    int number = 1;
    bool endsOpen = false;
    if (!isNew) {
        number = NextEntryNumber(file, &endsOpen);
        file.SeekToEnd();
        file.ClearState();
    }
    // A full disk must not leave half an entry: what this entry wrote is taken back, so the
    // log ends as before and the next entry starts cleanly with the next number.
    const long long before = file.Size();
    if (endsOpen) file.EndLine();   // the header always starts a line of its own

    file.Write(L"[#");
    file.Write(number);
    file.Write(L": ");
    file.Write(when);
    file.Write(L", Kalvor ");
    file.Write(word);
    file.Write(L", ");
    file.Write(name);
    file.Write(L" ]");
    file.EndLine();
    // The run's lines go out in whole buffers rather than one write per line (a package run
    // has a line for every file); a write that fails still shows at the close.
    for (size_t i = 0; i < log.Count(); ++i) {
        const std::wstring& line = log.At(i).text;
        if (line.empty()) continue;   // empty lines are left out
        file.Write(line.c_str());
        file.Write(L"\r\n");
    }
    file.Write(ok ? L"res:ok" : L"res:error");
    file.EndLine();
    file.EndLine();
    bool written = file.Flush() && !file.Failed();
    if (!written && before >= 0) {
        file.ClearState();
        file.TruncateTo(before);
    }
    return file.Close() && written ? kLogWritten : kLogWriteFailed;
}
