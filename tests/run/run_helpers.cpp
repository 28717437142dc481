#include "tests/run/run_helpers.h"

std::vector<ListLine> ListLines(HWND list)
{
    std::vector<ListLine> lines;
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT length = SendMessageW(list, LB_GETTEXTLEN, (WPARAM)i, 0);
        std::wstring text((size_t)(length > 0 ? length : 0) + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, (WPARAM)i, (LPARAM)&text[0]);
        text.resize(wcslen(text.c_str()));
        lines.push_back({text, SendMessageW(list, LB_GETSEL, (WPARAM)i, 0) > 0});
    }
    return lines;
}

std::wstring FileText(const std::wstring& path)
{
    std::string bytes = ReadBytes(path);
    std::wstring text;
    if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE) {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += (wchar_t)((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8));
    } else {
        for (char c : bytes) text += (wchar_t)(unsigned char)c;
    }
    return text;
}

std::vector<std::wstring> SplitLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) {
            if (start < text.size()) lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
}

MainApplication::MainApplication(const std::wstring& guidText, const std::wstring& record) : record_(record)
{
    DeleteFileW(record.c_str());
    program_.reset(new RunningProgram(TestProgramPath(L"kalvor_main.exe"), guidText + L" \"" + record + L"\""));
    if (!program_->started()) return;
    for (int i = 0; i < 200 && !ready_; ++i) {
        ready_ = ReadBytes(record).find("ready") != std::string::npos;
        if (!ready_) Sleep(50);
    }
}

std::vector<std::wstring> MainApplication::Record() const
{
    std::vector<std::wstring> lines;
    for (const std::wstring& line : SplitLines(FileText(record_)))
        if (line != L"ready") lines.push_back(line);
    return lines;
}
