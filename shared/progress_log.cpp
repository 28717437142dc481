#include "shared/progress_log.h"

#include "base/str.h"
#include "shared/messages.h"

void ProgressLog::Clear()
{
    lines_.clear();
    shown_ = view_ != nullptr;
}

void ProgressLog::Add(const wchar_t* text, bool error)
{
    std::wstring line(text ? text : L"");
    if (line.size() > kProgressLineCapacity - 1) line.resize(kProgressLineCapacity - 1);
    lines_.push_back(Line{line, error});
    if (view_) view_->LineAdded(lines_.size() - 1);
}

void ProgressLog::AddText(int textId, ...)
{
    va_list args;
    va_start(args, textId);
    AddTextV(textId, args);
    va_end(args);
}

void ProgressLog::AddTextV(int textId, va_list args)
{
    wchar_t format[260];
    UINT id = (UINT)(textId < 0 ? -textId : textId);
    if (LoadStringW(g_instance, id, format, 260) <= 0) return;
    wchar_t line[kProgressLineCapacity];
    (void)StrFormatV(line, kProgressLineCapacity, format, args);   // only shown: longer lines are cut at 511 characters
    Add(line, textId < 0);
}

void ProgressLog::MarkLast(bool ok)
{
    if (lines_.empty()) return;
    std::wstring& text = lines_.back().text;
    text += LoadText(ok ? okText_ : failText_);
    if (text.size() > kProgressLineCapacity - 1) text.resize(kProgressLineCapacity - 1);
    if (view_) view_->LastLineChanged(lines_.size() - 1);
}

void ProgressLog::Attach(ProgressView* view)
{
    view_ = view;
    if (view) shown_ = true;
}
