#include "tests/wizard/fake_controls.h"

#include <cwchar>

const FakeControls::Control& FakeControls::Get(int id) const
{
    static const Control none;
    auto found = controls.find(id);
    return found == controls.end() ? none : found->second;
}

std::vector<std::wstring> FakeControls::Items(int id) const
{
    std::vector<std::wstring> texts;
    for (const auto& item : Get(id).items) texts.push_back(item.first);
    return texts;
}

bool FakeControls::GetText(int id, wchar_t* buffer, int capacity) const
{
    const std::wstring& text = Get(id).text;
    buffer[0] = 0;
    if ((int)text.size() >= capacity) return false;
    wcscpy(buffer, text.c_str());
    return true;
}

void FakeControls::SetText(int id, const wchar_t* text)
{
    // Like an edit control: a limit stops typing, not a text set by the program.
    controls[id].text = text ? text : L"";
}

void FakeControls::CheckRadio(int first, int last, int id)
{
    for (int i = first; i <= last; ++i) controls[i].checked = false;
    controls[id].checked = true;
}

int FakeControls::CheckedRadio(int first, int last) const
{
    for (int i = first; i <= last; ++i)
        if (Get(i).checked) return i;
    return 0;
}

bool FakeControls::ItemText(int id, int index, wchar_t* buffer, int capacity) const
{
    const Control& c = Get(id);
    buffer[0] = 0;
    if (index < 0 || index >= (int)c.items.size() || (int)c.items[index].first.size() >= capacity) return false;
    wcscpy(buffer, c.items[index].first.c_str());
    return true;
}

LPARAM FakeControls::ItemData(int id, int index) const
{
    const Control& c = Get(id);
    return index < 0 || index >= (int)c.items.size() ? -1 : c.items[index].second;
}

int FakeControls::AddItem(int id, const wchar_t* text, LPARAM data)
{
    Control& c = controls[id];
    size_t at = c.items.size();
    if (c.sorted) {
        at = 0;
        while (at < c.items.size() && _wcsicmp(c.items[at].first.c_str(), text) <= 0) ++at;
    }
    c.items.insert(c.items.begin() + at, {text, data});
    return (int)at;
}

int FakeControls::AppendItem(int id, const wchar_t* text)
{
    Control& c = controls[id];
    c.items.push_back({text, 0});
    return (int)c.items.size() - 1;
}

void FakeControls::DeleteItem(int id, int index)
{
    Control& c = controls[id];
    if (index < 0 || index >= (int)c.items.size()) return;
    c.items.erase(c.items.begin() + index);
    c.selection = -1;
}

void FakeControls::ClearItems(int id)
{
    controls[id].items.clear();
    controls[id].selection = -1;
}
