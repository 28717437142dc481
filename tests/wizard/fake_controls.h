// PageControls without a window: each control is a record of text, check state, enabling,
// visibility and items, so the page logic runs in table tests.
#pragma once
#include "shared/wizard_page.h"

#include <map>
#include <string>
#include <vector>

class FakeControls : public PageControls {
public:
    struct Control {
        std::wstring text;
        bool checked = false;
        bool enabled = true;
        bool shown = true;
        bool sorted = false;
        int limit = 0;   // 0: none
        std::vector<std::pair<std::wstring, LPARAM>> items;
        int selection = -1;
    };
    std::map<int, Control> controls;
    int beeps = 0;

    Control& operator[](int id) { return controls[id]; }
    std::vector<std::wstring> Items(int id) const;

    HWND Window() const override { return nullptr; }
    bool GetText(int id, wchar_t* buffer, int capacity) const override;
    void SetText(int id, const wchar_t* text) override;
    void LimitText(int id, int characters) override { controls[id].limit = characters; }
    bool IsChecked(int id) const override { return Get(id).checked; }
    void SetChecked(int id, bool on) override { controls[id].checked = on; }
    void Enable(int id, bool on) override { controls[id].enabled = on; }
    bool IsEnabled(int id) const override { return Get(id).enabled; }
    void Show(int id, bool on) override { controls[id].shown = on; }
    bool IsShown(int id) const override { return Get(id).shown; }
    void CheckRadio(int first, int last, int id) override;
    int CheckedRadio(int first, int last) const override;
    int ItemCount(int id) const override { return (int)Get(id).items.size(); }
    bool ItemText(int id, int index, wchar_t* buffer, int capacity) const override;
    LPARAM ItemData(int id, int index) const override;
    int AddItem(int id, const wchar_t* text, LPARAM data) override;
    int AppendItem(int id, const wchar_t* text) override;
    void DeleteItem(int id, int index) override;
    void ClearItems(int id) override;
    int Selection(int id) const override { return Get(id).selection; }
    void Select(int id, int index) override { controls[id].selection = index; }
    void Beep() override { ++beeps; }

private:
    const Control& Get(int id) const;
};
