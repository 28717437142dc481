#include "viewtool/window_rows.h"

#include <memory>

#include "resources/viewtool/lumora_res.h"
#include "supportlibs/kvapp.h"
#include "base/raii.h"
#include "supportlibs/strutil.h"
#include "viewtool/background_proxy.h"
#include "viewtool/lumora_text.h"

namespace {

void ClearRow(ListRow& row)
{
    row = ListRow{};
}

}   // namespace

bool IsProductWindowClass(const wchar_t* className)
{
    if (!className || !*className) return false;
    const wchar_t* const classes[] = {L"RPMODLESS", L"PDVCHILD", L"REGYKVWND", KvProductName()};
    for (const wchar_t* c : classes)
        if (CompareStringOrdinal(className, -1, c, -1, TRUE) == CSTR_EQUAL) return true;
    return false;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM collection)
{
    WindowCollection& c = *reinterpret_cast<WindowCollection*>(collection);
    wchar_t className[64];
    if (GetClassNameW(window, className, 64) == 0) return TRUE;
    bool take;
    if (c.showAll) {
        wchar_t title[250];
        take = GetWindowTextW(window, title, 250) > 0;
    } else {
        take = IsProductWindowClass(className);
    }
    if (take && c.count < kMaxCollectedWindows) c.windows[c.count++] = window;
    return TRUE;
}

void CollectWindows(WindowCollection& collection)
{
    collection.count = 0;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&collection));
}

bool BuildWindowRow(HWND window, ListRow& row)
{
    ClearRow(row);
    if (GetWindowTextW(window, row.name, 261) <= 0) row.name[0] = 0;
    bool visible = IsWindowVisible(window) != FALSE;
    row.image = visible ? kImageVisibleWindow : kImageHiddenWindow;
    row.param = reinterpret_cast<LPARAM>(window);
    // Window handles carry 32 significant bits, also in 64-bit processes.
    // The row's texts are only shown; each fits its column's field.
    (void)StrFormat(row.handleText, 64, kHandleFormat, (unsigned)(UINT_PTR)window);
    (void)StrCopy(row.visibleText, LoadText(visible ? IDS_YES : IDS_NO));
    if (IsIconic(window)) (void)StrCopy(row.stateText, kStateMinimised);
    else if (IsZoomed(window)) (void)StrCopy(row.stateText, kStateMaximised);
    else (void)StrCopy(row.stateText, kStateNormal);
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof(wp);
    if (GetWindowPlacement(window, &wp)) {
        const RECT& r = wp.rcNormalPosition;
        (void)StrFormat(row.coordText, 64, kCoordFormat, (int)r.left, (int)r.top, (int)r.right, (int)r.bottom);
    } else {
        (void)StrCopy(row.coordText, kUndefinedPlacement);
    }
    // Asked last: whatever was read before belongs to a window that still exists.
    return IsWindow(window) != FALSE;
}

bool BuildProxyRow(ListRow& row)
{
    ClearRow(row);
    UniqueHandle event(OpenEventW(SYNCHRONIZE, FALSE, kProxyEventName));
    if (!event.valid()) return false;
    // Only shown; each fits its column's field.
    (void)StrCopy(row.name, kProxyRowName);
    row.image = kImageProxy;
    row.param = kProxyRowParam;
    (void)StrFormat(row.handleText, 64, kHandleFormat, (unsigned)(UINT_PTR)event.get());
    (void)StrCopy(row.visibleText, LoadText(IDS_NO));
    return true;
}

void AddWindowRows(bool showAll, RowSink& sink)
{
    // 2,000 handles are 16 KB: kept off the dialog thread's stack.
    std::unique_ptr<WindowCollection> collection(new WindowCollection());
    collection->showAll = showAll;
    CollectWindows(*collection);
    ListRow row;
    for (int i = 0; i < collection->count; ++i) {
        if (BuildWindowRow(collection->windows[i], row)) sink.Add(row);
    }
    if (BuildProxyRow(row)) sink.Add(row);
}
