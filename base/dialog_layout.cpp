#include "base/dialog_layout.h"

namespace {

const wchar_t kLayoutProp[] = L"KvDialogLayout";

struct LayoutItem {
    int id;
    unsigned code;
    RECT place;   // in client coordinates when the dialog was created
};

struct LayoutState {
    SIZE client;   // client size when the dialog was created
    SIZE window;   // window size then: the smallest size allowed
    int count;
    LayoutItem items[1];
};

LayoutState* LayoutOf(HWND dialog)
{
    return static_cast<LayoutState*>(GetPropW(dialog, kLayoutProp));
}

void ForgetLayout(HWND dialog)
{
    LayoutState* state = static_cast<LayoutState*>(RemovePropW(dialog, kLayoutProp));
    if (state) HeapFree(GetProcessHeap(), 0, state);
}

void RecordLayout(HWND dialog, const LayoutAnchor* anchors)
{
    ForgetLayout(dialog);
    int count = 0;
    while (anchors && anchors[count].id != 0) ++count;
    size_t bytes = sizeof(LayoutState) + sizeof(LayoutItem) * (count > 0 ? count - 1 : 0);
    auto* state = static_cast<LayoutState*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes));
    if (!state) return;
    RECT client, window;
    GetClientRect(dialog, &client);
    GetWindowRect(dialog, &window);
    state->client = {client.right, client.bottom};
    state->window = {window.right - window.left, window.bottom - window.top};
    for (int i = 0; i < count; ++i) {
        HWND control = GetDlgItem(dialog, anchors[i].id);
        if (!control) continue;
        LayoutItem& item = state->items[state->count++];
        item.id = anchors[i].id;
        item.code = anchors[i].code;
        GetWindowRect(control, &item.place);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&item.place), 2);
    }
    if (!SetPropW(dialog, kLayoutProp, state)) HeapFree(GetProcessHeap(), 0, state);
}

// Offset of the near edge and of the far edge for a growth of delta.
void EdgeOffsets(unsigned stretch, unsigned move, int delta, int* nearEdge, int* farEdge)
{
    *nearEdge = move == 1 ? delta : move == 2 ? delta / 2 : 0;
    *farEdge = stretch == 1 ? delta : *nearEdge;
}

void ApplyLayout(HWND dialog, const LayoutState& state, int width, int height)
{
    int dx = width - state.client.cx, dy = height - state.client.cy;
    HDWP defer = BeginDeferWindowPos(state.count);
    for (int i = 0; i < state.count; ++i) {
        const LayoutItem& item = state.items[i];
        HWND control = GetDlgItem(dialog, item.id);
        if (!control) continue;
        int left, right, top, bottom;
        EdgeOffsets(item.code & 0xF, (item.code >> 8) & 0xF, dx, &left, &right);
        EdgeOffsets((item.code >> 4) & 0xF, (item.code >> 12) & 0xF, dy, &top, &bottom);
        RECT r = {item.place.left + left, item.place.top + top, item.place.right + right, item.place.bottom + bottom};
        if (r.right < r.left) r.right = r.left;
        if (r.bottom < r.top) r.bottom = r.top;
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
        if (defer)
            defer = DeferWindowPos(defer, control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
        else SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
    }
    if (defer) EndDeferWindowPos(defer);
    InvalidateRect(dialog, nullptr, TRUE);
}

}   // namespace

int DialogLayout(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const LayoutAnchor* anchors)
{
    switch (message) {
    case WM_INITDIALOG:
        RecordLayout(dialog, anchors);
        return 0;   // the dialog procedure goes on with its own initialisation
    case WM_SIZE: {
        const LayoutState* state = LayoutOf(dialog);
        if (!state || wParam == SIZE_MINIMIZED) return 0;
        ApplyLayout(dialog, *state, LOWORD(lParam), HIWORD(lParam));
        return 1;
    }
    case WM_GETMINMAXINFO: {
        const LayoutState* state = LayoutOf(dialog);
        if (!state) return 0;
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = state->window.cx;
        info->ptMinTrackSize.y = state->window.cy;
        return 1;
    }
    case WM_DESTROY: ForgetLayout(dialog); return 0;
    default:
        // System commands (minimise, maximise, restore) arrive at WM_SIZE; nothing to do here.
        return 0;
    }
}
