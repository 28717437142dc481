// One row of Lumora's list, as plain data, and the sink that receives the rows.
#pragma once
#include <windows.h>

// Row parameter of the background proxy's row.
constexpr LPARAM kProxyRowParam = -1;

// Row images (bitmap 129).
enum RowImage {
    kImageHiddenWindow = 0,
    kImageVisibleWindow = 1,
    kImageObjectStopped = 2,
    kImageObjectRunning = 3,
    kImageProxy = 4,
};

struct ListRow {
    wchar_t name[261];         // column "Fenster / Objekt"
    wchar_t handleText[64];    // column "Zugriffsnummer / GUID"
    wchar_t visibleText[16];   // column "Sichtbar / Running"
    wchar_t stateText[16];     // column "Status"
    wchar_t coordText[64];     // column "Koordinaten"
    int image;
    LPARAM param;   // window handle, object number, or kProxyRowParam
};

// Receives the rows of one fill in list order.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void Add(const ListRow& row) = 0;
};
