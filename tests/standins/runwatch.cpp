// Runs a program, prints every message box it shows (and answers it with OK), then its exit code.
// Used by the demo to show what a user would see.
#include "tests/support/test_support.h"

#include <cstdio>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: runwatch program [arguments...]\n");
        return 2;
    }
    std::wstring args;
    for (int i = 2; i < argc; ++i) args += (i > 2 ? L" " : L"") + std::wstring(argv[i]);
    ProcessResult r = RunProgram(argv[1], args, 600000);
    if (!r.started) {
        fprintf(stderr, "runwatch: cannot start %s\n", ToUtf8(argv[1]).c_str());
        return 2;
    }
    for (const ShownBox& b : r.boxes)
        printf("  [Meldung \"%s\"] %s\n", ToUtf8(b.caption).c_str(), ToUtf8(b.text).c_str());
    printf("  Exit-Code: %d\n", r.exitCode);
    fflush(stdout);
    return 0;
}
