// The objects tab: the product's automation objects in the running object table.
#pragma once
#include <windows.h>
#include <objbase.h>

#include "viewtool/list_row.h"

// The product's interfaces, in the order an object is asked for them.
constexpr int kProductInterfaceCount = 7;
extern const IID kProductInterfaces[kProductInterfaceCount];

// Index of the first product interface the object answers, or -1 for none.
int FindProductInterface(IUnknown* object);

// Fills the row of one product object: its display name, its number in the
// enumeration, the answered interface and whether it runs.
void BuildObjectRow(const wchar_t* displayName, LPARAM number, int interfaceIndex,
                    bool running, ListRow& row);

// Lists the product objects of the running object table through the sink. Every
// moniker of the enumeration is numbered from 0, also those that are not listed.
// Returns the number of monikers enumerated, or -1 when OLE, the bind context or
// the table could not be had (nothing is listed then).
int AddObjectRows(RowSink& sink);
