#include "shared/progress_window.h"

#include "base/dialog_layout.h"
#include "base/str.h"
#include "shared/messages.h"
#include "shared/window_ops.h"

#include <commctrl.h>

namespace {

constexpr DWORD kRepaintInterval = 250;
constexpr DWORD kPumpInterval = 25;
constexpr UINT_PTR kRepaintTimer = 1;
constexpr int kPumpBatch = 100;

// The list takes the window's growth; bar and button keep their distance to the bottom
// edge, the bar growing in width and the button staying in the middle.
void MakeAnchors(const ProgressWindowStyle& s, LayoutAnchor* anchors)
{
    anchors[0] = {s.barId, 0x1001};
    anchors[1] = {s.buttonId, 0x1200};
    anchors[2] = {s.listId, 0x0011};
    anchors[3] = {0, 0};
}

INT_PTR CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        return TRUE;
    }
    auto* self = reinterpret_cast<ProgressWindow*>(GetWindowLongPtrW(window, DWLP_USER));
    if (!self) return FALSE;
    switch (message) {
    case WM_SIZE:
    case WM_GETMINMAXINFO:
    case WM_SYSCOMMAND: return self->OnLayout(message, wParam, lParam) ? TRUE : FALSE;
    case WM_CLOSE: return TRUE;   // the title bar cannot close the window; the run or the entry does
    case WM_COMMAND:
        // Only a click of the window's own button: Enter and Esc send commands without a
        // control (lParam 0), which must not end a run.
        if (HIWORD(wParam) == BN_CLICKED && lParam && GetDlgItem(window, LOWORD(wParam)) == (HWND)lParam) {
            self->OnCancel();
            return TRUE;
        }
        return FALSE;
    case WM_TIMER:
        if (wParam == kRepaintTimer) {
            self->OnTimer();
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        self->OnDestroyed();
        SetWindowLongPtrW(window, DWLP_USER, 0);
        return FALSE;
    default: return FALSE;
    }
}

}   // namespace

int PumpPendingMessages(int maxCount)
{
    if (InSendMessage()) return 0;
    int count = 0;
    MSG msg;
    while (count < maxCount && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage((int)msg.wParam);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        ++count;
    }
    return count;
}

HWND ProgressWindow::Create(const ProgressWindowStyle& style, HWND parent, bool hidden, bool topmost, ProgressLog* log,
                            unsigned* cancelFlag, const wchar_t* captionArg1, const wchar_t* captionArg2)
{
    Destroy();
    style_ = style;
    cancelFlag_ = cancelFlag;
    if (cancelFlag_) *cancelFlag_ = 0;
    HWND window = CreateDialogParamW(g_instance, MAKEINTRESOURCEW(style.dialogId), parent, ProgressProc,
                                     reinterpret_cast<LPARAM>(this));
    if (!window) return nullptr;
    window_ = window;
    list_ = GetDlgItem(window, style.listId);

    if (style.resizable) {
        LayoutAnchor anchors[4];
        MakeAnchors(style, anchors);
        DialogLayout(window, WM_INITDIALOG, 0, 0, anchors);
    }
    if (topmost) MakeTopmost(window);

    // The title is a format for the two arguments; the result may be longer than the
    // template, so that the longest package name still fits.
    wchar_t format[128];
    GetWindowTextW(window, format, 128);
    wchar_t caption[128 + 2 * 261];
    // Only shown.
    (void)StrFormat(caption, sizeof(caption) / sizeof(caption[0]), format, captionArg1 ? captionArg1 : L"",
                    captionArg2 ? captionArg2 : L"");
    SetWindowTextW(window, caption);

    int tabStop = style.tabStop;
    SendMessageW(list_, LB_SETTABSTOPS, 1, (LPARAM)&tabStop);
    SendMessageW(list_, LB_SETHORIZONTALEXTENT, 800, 0);
    SendDlgItemMessageW(window, style.barId, PBM_SETRANGE32, 0, 1000);

    held_ = false;
    lastShown_ = GetTickCount() - kRepaintInterval;   // the first line shows at once
    lastPump_ = GetTickCount() - kPumpInterval;
    position_ = -1;
    SetTimer(window, kRepaintTimer, kRepaintInterval, nullptr);

    log_ = log;
    if (log_) {
        for (size_t i = 0; i < log_->Count(); ++i) LineAdded(i);
        log_->Attach(this);
    }
    ShowWindow(window, hidden ? SW_HIDE : SW_SHOW);
    return window;
}

void ProgressWindow::Destroy()
{
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    OnDestroyed();
}

void ProgressWindow::OnDestroyed()
{
    if (window_ && destroyed_) destroyed_(destroyedContext_);
    if (window_) {
        KillTimer(window_, kRepaintTimer);
        if (style_.resizable) {
            LayoutAnchor anchors[4];
            MakeAnchors(style_, anchors);
            DialogLayout(window_, WM_DESTROY, 0, 0, anchors);
        }
    }
    if (log_) log_->Attach(nullptr);
    log_ = nullptr;
    window_ = nullptr;
    list_ = nullptr;
    held_ = false;
}

int ProgressWindow::OnLayout(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!style_.resizable || !window_) return 0;
    LayoutAnchor anchors[4];
    MakeAnchors(style_, anchors);
    return DialogLayout(window_, message, wParam, lParam, anchors);
}

void ProgressWindow::OnCancel()
{
    if (cancelFlag_) *cancelFlag_ = 1;
    EnableWindow(GetDlgItem(window_, style_.buttonId), FALSE);
}

void ProgressWindow::OnTimer()
{
    Release(true);
}

void ProgressWindow::Hold()
{
    if (!held_) {
        SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
        held_ = true;
    }
}

void ProgressWindow::Release(bool now)
{
    if (!held_ || !list_) return;
    if (!now && GetTickCount() - lastShown_ < kRepaintInterval) return;
    LRESULT count = SendMessageW(list_, LB_GETCOUNT, 0, 0);
    if (count > 0) SendMessageW(list_, LB_SETTOPINDEX, (WPARAM)(count - 1), 0);
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list_, nullptr, TRUE);
    held_ = false;
    lastShown_ = GetTickCount();
}

void ProgressWindow::PumpWhenDue()
{
    if (GetTickCount() - lastPump_ < kPumpInterval) return;
    PumpPendingMessages(kPumpBatch);
    lastPump_ = GetTickCount();
}

void ProgressWindow::LineAdded(size_t index)
{
    if (!list_ || !log_) return;
    const ProgressLog::Line& line = log_->At(index);
    Hold();
    // Appended at the end, never sorted in.
    LRESULT at = SendMessageW(list_, LB_INSERTSTRING, (WPARAM)-1, (LPARAM)line.text.c_str());
    if (at >= 0 && line.error) SendMessageW(list_, LB_SETSEL, TRUE, at);
    Release(false);
    PumpWhenDue();
}

void ProgressWindow::LastLineChanged(size_t index)
{
    if (!list_ || !log_) return;
    LRESULT count = SendMessageW(list_, LB_GETCOUNT, 0, 0);
    if (count <= 0) return;
    const ProgressLog::Line& line = log_->At(index);
    Hold();
    // The marked line takes the old one's place; it is no longer selected.
    SendMessageW(list_, LB_DELETESTRING, (WPARAM)(count - 1), 0);
    SendMessageW(list_, LB_INSERTSTRING, (WPARAM)-1, (LPARAM)line.text.c_str());
    Release(false);
    PumpWhenDue();
}

void ProgressWindow::SetPosition(int permille)
{
    if (!window_) return;
    if (permille < 0) permille = 0;
    if (permille > 1000) permille = 1000;
    if (permille == position_) return;
    position_ = permille;
    SendDlgItemMessageW(window_, style_.barId, PBM_SETPOS, (WPARAM)permille, 0);
}

void ProgressWindow::ShowPending()
{
    if (!list_) return;
    Release(true);
    PumpPendingMessages(kPumpBatch);
}
