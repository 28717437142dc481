// Helpers of the package run tests: the progress list, the pack log and the stand-in
// main application.
#pragma once
#include <windows.h>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

struct ListLine {
    std::wstring text;
    bool selected;
};
// Every line of the list box, top to bottom.
std::vector<ListLine> ListLines(HWND list);
// Text of a file: UTF-16 LE after its mark FF FE, otherwise each byte as one character.
std::wstring FileText(const std::wstring& path);
// Splits at CR LF.
std::vector<std::wstring> SplitLines(const std::wstring& text);

// The stand-in main application (kalvor_main.exe) holding the project with this GUID open;
// record is the file it writes its "query" and "align" lines to. Waits until it is ready.
class MainApplication {
public:
    MainApplication(const std::wstring& guidText, const std::wstring& record);
    bool ready() const { return ready_; }
    // Lines the stand-in recorded, without the "ready" line.
    std::vector<std::wstring> Record() const;
private:
    std::wstring record_;
    std::unique_ptr<RunningProgram> program_;
    bool ready_ = false;
};
