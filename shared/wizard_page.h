// Pages of a wizard (a property sheet in wizard mode): one dispatcher turns the sheet's
// notifications into calls of a page's handler, so a page procedure only forwards its
// messages, and the page's logic works on PageControls, which tests can fake.
#pragma once
#include <windows.h>
#include <prsht.h>

// The controls of one page as the page logic sees them: texts, check states, enabling,
// visibility, radio ranges and the items of list and combo boxes.
class PageControls {
public:
    virtual ~PageControls() = default;
    // The page window (owner of messages); null where there is none (tests).
    virtual HWND Window() const = 0;
    // Copies the control's text; false when it did not fit (the buffer then holds nothing usable).
    virtual bool GetText(int id, wchar_t* buffer, int capacity) const = 0;
    virtual void SetText(int id, const wchar_t* text) = 0;
    virtual void LimitText(int id, int characters) = 0;
    virtual bool IsChecked(int id) const = 0;
    virtual void SetChecked(int id, bool on) = 0;
    virtual void Enable(int id, bool on) = 0;
    virtual bool IsEnabled(int id) const = 0;
    virtual void Show(int id, bool on) = 0;
    virtual bool IsShown(int id) const = 0;
    // Checks id and clears the other buttons of [first, last].
    virtual void CheckRadio(int first, int last, int id) = 0;
    // Id of the checked button of [first, last], or 0 when none is checked.
    virtual int CheckedRadio(int first, int last) const = 0;

    // Items of a list box or combo box.
    virtual int ItemCount(int id) const = 0;
    // False when the index is outside the list or the text did not fit.
    virtual bool ItemText(int id, int index, wchar_t* buffer, int capacity) const = 0;
    virtual LPARAM ItemData(int id, int index) const = 0;
    // Adds an item where the box's sort order puts it; returns its index, or -1.
    virtual int AddItem(int id, const wchar_t* text, LPARAM data) = 0;
    // Inserts an item at the end whatever the box's sort order; returns its index, or -1.
    virtual int AppendItem(int id, const wchar_t* text) = 0;
    virtual void DeleteItem(int id, int index) = 0;
    virtual void ClearItems(int id) = 0;
    // Index of the selected item, or -1.
    virtual int Selection(int id) const = 0;
    virtual void Select(int id, int index) = 0;

    // The short warning sound of a refused input.
    virtual void Beep() = 0;
};

// PageControls over the controls of a real dialog window.
class DialogControls : public PageControls {
public:
    explicit DialogControls(HWND dialog) : dialog_(dialog) {}
    HWND Window() const override { return dialog_; }
    bool GetText(int id, wchar_t* buffer, int capacity) const override;
    void SetText(int id, const wchar_t* text) override;
    void LimitText(int id, int characters) override;
    bool IsChecked(int id) const override;
    void SetChecked(int id, bool on) override;
    void Enable(int id, bool on) override;
    bool IsEnabled(int id) const override;
    void Show(int id, bool on) override;
    bool IsShown(int id) const override;
    void CheckRadio(int first, int last, int id) override;
    int CheckedRadio(int first, int last) const override;
    int ItemCount(int id) const override;
    bool ItemText(int id, int index, wchar_t* buffer, int capacity) const override;
    LPARAM ItemData(int id, int index) const override;
    int AddItem(int id, const wchar_t* text, LPARAM data) override;
    int AppendItem(int id, const wchar_t* text) override;
    void DeleteItem(int id, int index) override;
    void ClearItems(int id) override;
    int Selection(int id) const override;
    void Select(int id, int index) override;
    void Beep() override;

private:
    bool IsCombo(int id) const;
    HWND dialog_;
};

// How a page answers the sheet: go on, or keep the current page.
enum PageAnswer : int { kPageGoOn = 0, kPageStay = -1 };

// What a page does on each notification of the sheet. Every handler has a harmless
// default, so a page overrides only what it needs.
class WizardPageHandler {
public:
    virtual ~WizardPageHandler() = default;
    virtual void OnInit(HWND page) { (void)page; }
    // True when the page has nothing to show now: the sheet then moves on in the direction
    // of travel. Asked before OnSetActive; a skipped page gets no OnSetActive.
    virtual bool OnSkip(HWND page)
    {
        (void)page;
        return false;
    }
    // The sheet shows the page; returns the wizard buttons to show (PSWIZB_...).
    virtual DWORD OnSetActive(HWND page)
    {
        (void)page;
        return PSWIZB_BACK | PSWIZB_NEXT;
    }
    virtual PageAnswer OnWizNext(HWND page)
    {
        (void)page;
        return kPageGoOn;
    }
    virtual PageAnswer OnWizBack(HWND page)
    {
        (void)page;
        return kPageGoOn;
    }
    virtual PageAnswer OnKillActive(HWND page)
    {
        (void)page;
        return kPageGoOn;
    }
    virtual PageAnswer OnWizFinish(HWND page)
    {
        (void)page;
        return kPageGoOn;
    }
    // kPageStay keeps the sheet open when the user cancels.
    virtual PageAnswer OnQueryCancel(HWND page)
    {
        (void)page;
        return kPageGoOn;
    }
    virtual void OnHelp(HWND page) { (void)page; }
    virtual void OnCommand(HWND page, int id, int code)
    {
        (void)page;
        (void)id;
        (void)code;
    }
    virtual void OnLeftButtonUp(HWND page, LPARAM position)
    {
        (void)page;
        (void)position;
    }
};

// The body of every page procedure: translates the message into a handler call and sets
// the page's message result for the sheet. Returns what a dialog procedure returns.
INT_PTR DispatchWizardPage(WizardPageHandler& handler, HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// One page of a wizard sheet: its dialog template, its title (formatted by the program,
// alive until the sheet closes) and its procedure.
struct WizardSheetPage {
    int templateId;
    const wchar_t* title;
    DLGPROC procedure;
    LPARAM param;   // given to the page as its PROPSHEETPAGE's lParam (0: none)
};
// Shows the pages as a modal wizard sheet with the program's icon "ICO_APP", starting on
// the first page; pageFlags are added to each page (PSP_HASHELP). Returns what
// PropertySheetW returns.
INT_PTR ShowWizardSheet(HWND owner, const WizardSheetPage* pages, int count, DWORD pageFlags);
