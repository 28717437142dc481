// The lines of a run (package run or restore) as data: each line with its error flag and
// its mark. A progress window shows the log while it exists; "Pack.log" and "Unpack.log"
// are written from the log itself. Steps report here whether or not a window exists, so
// the logic of a step can be tested without any window.
#pragma once
#include <windows.h>
#include <cstdarg>
#include <string>
#include <vector>

// What a window does with the lines (implemented by ProgressWindow).
class ProgressView {
public:
    virtual void LineAdded(size_t index) = 0;
    virtual void LastLineChanged(size_t index) = 0;
protected:
    ~ProgressView() = default;
};

constexpr int kProgressLineCapacity = 512;   // a line holds at most 511 characters

class ProgressLog {
public:
    struct Line {
        std::wstring text;
        bool error;
    };

    // okTextId and failTextId: the program's string-table texts of the two marks.
    ProgressLog(UINT okTextId, UINT failTextId) : okText_(okTextId), failText_(failTextId) {}

    void Clear();
    // Appends a line (cut at 511 characters).
    void Add(const wchar_t* text, bool error);
    // Appends string id formatted with the arguments; a negative id marks an error line.
    void AddText(int textId, ...);
    void AddTextV(int textId, va_list args);
    // Appends the mark "Ok" or "Fehler" (the program's texts) to the last line.
    void MarkLast(bool ok);

    size_t Count() const { return lines_.size(); }
    const Line& At(size_t index) const { return lines_[index]; }

    // The window that shows the lines from now on (null: none). A log that was ever
    // shown remembers it: the log files are written only for runs that had a window.
    void Attach(ProgressView* view);
    bool WasShown() const { return shown_; }

private:
    std::vector<Line> lines_;
    ProgressView* view_ = nullptr;
    bool shown_ = false;
    UINT okText_;
    UINT failText_;
};
