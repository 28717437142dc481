#include "viewtool/object_rows.h"

#include <ole2.h>

#include "resources/viewtool/lumora_res.h"
#include "supportlibs/dlgkit.h"
#include "base/raii.h"
#include "supportlibs/strutil.h"
#include "viewtool/lumora_text.h"

const IID kProductInterfaces[kProductInterfaceCount] = {
    {0xFB46DC01, 0x0346, 0x11D1, {0xAE, 0xFA, 0x00, 0x40, 0x05, 0x13, 0x27, 0xA8}},
    {0xFB46DC03, 0x0346, 0x11D1, {0xAE, 0xFA, 0x00, 0x40, 0x05, 0x13, 0x27, 0xA8}},
    {0xFB46DC17, 0x0346, 0x11D1, {0xAE, 0xFA, 0x00, 0x40, 0x05, 0x13, 0x27, 0xA8}},
    {0xF4B183B9, 0x9278, 0x4E8B, {0xA6, 0x27, 0x09, 0xCD, 0x17, 0x86, 0x57, 0x5A}},
    {0xA68E1220, 0x58A2, 0x4551, {0x9F, 0xB5, 0xD7, 0xAF, 0x78, 0x66, 0x47, 0xC9}},
    {0xE64FADA3, 0xBE16, 0x491E, {0xA4, 0x17, 0xA0, 0x77, 0xED, 0xB7, 0x65, 0x86}},
    {0xBDBB69A4, 0x32E1, 0x11D3, {0xBE, 0x1B, 0x00, 0x00, 0xB4, 0x36, 0xB7, 0xE9}},
};

namespace {

// Frees a text that COM allocated.
class CoText {
public:
    CoText() = default;
    ~CoText() { CoTaskMemFree(p_); }
    CoText(const CoText&) = delete;
    CoText& operator=(const CoText&) = delete;
    LPOLESTR* out() { return &p_; }
    const wchar_t* get() const { return p_; }
private:
    LPOLESTR p_ = nullptr;
};

}   // namespace

int FindProductInterface(IUnknown* object)
{
    if (!object) return -1;
    for (int i = 0; i < kProductInterfaceCount; ++i) {
        IUnknown* answered = nullptr;
        if (SUCCEEDED(object->QueryInterface(kProductInterfaces[i], reinterpret_cast<void**>(&answered))) && answered) {
            answered->Release();
            return i;
        }
    }
    return -1;
}

void BuildObjectRow(const wchar_t* displayName, LPARAM number, int interfaceIndex, bool running, ListRow& row)
{
    row = ListRow{};
    (void)StrCopy(row.name, displayName);   // only shown: a long display name is cut in the list
    row.param = number;
    row.image = running ? kImageObjectRunning : kImageObjectStopped;
    if (interfaceIndex >= 0 && interfaceIndex < kProductInterfaceCount)
        GuidToText(kProductInterfaces[interfaceIndex], row.handleText, 64);
    (void)StrCopy(row.visibleText, LoadText(running ? IDS_YES : IDS_NO));   // only shown
}

int AddObjectRows(ObjectSink& sink, int start)
{
    ComPtr<IBindCtx> bindCtx;
    if (FAILED(CreateBindCtx(0, bindCtx.out())) || !bindCtx) return -1;
    ComPtr<IRunningObjectTable> table;
    if (FAILED(GetRunningObjectTable(0, table.out())) || !table) return -1;
    ComPtr<IEnumMoniker> monikers;
    if (FAILED(table->EnumRunning(monikers.out())) || !monikers) return -1;
    monikers->Reset();
    if (start > 0 && monikers->Skip(start) != S_OK) return start;

    int number = start;
    ListRow row;
    for (;; ++number) {
        ComPtr<IMoniker> moniker;
        ULONG fetched = 0;
        if (monikers->Next(1, moniker.out(), &fetched) != S_OK || fetched != 1 || !moniker) break;
        if (!sink.Asking(number)) break;

        CoText name;
        bool named = SUCCEEDED(moniker->GetDisplayName(bindCtx.get(), nullptr, name.out())) && name.get();
        if (named && !sink.Wanted(name.get())) {
            sink.Passed(number, nullptr);
            continue;
        }
        int answered = -1;
        {
            ComPtr<IUnknown> object;
            if (table->GetObject(moniker.get(), object.out()) == S_OK && object)
                answered = FindProductInterface(object.get());
        }
        bool listed = answered >= 0 && named;
        if (listed) BuildObjectRow(name.get(), number, answered, table->IsRunning(moniker.get()) == S_OK, row);
        sink.Passed(number, listed ? &row : nullptr);
    }
    return number;
}
