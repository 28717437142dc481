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
void BuildObjectRow(const wchar_t* displayName, LPARAM number, int interfaceIndex, bool running, ListRow& row);

// Receives the walk over the running object table, one moniker at a time.
class ObjectSink {
public:
    virtual ~ObjectSink() = default;
    // The moniker with this number is about to be asked; false ends the walk.
    virtual bool Asking(int number) = 0;
    // Its display name, before its object is asked for; false skips the moniker
    // without asking (it is passed on as not listed).
    virtual bool Wanted(const wchar_t* displayName) = 0;
    // The moniker has been dealt with; row is its row, or null when it is not listed.
    virtual void Passed(int number, const ListRow* row) = 0;
};

// Walks the running object table from the moniker with the number start and passes
// every moniker to the sink. Monikers are numbered from 0 in the table's enumeration,
// also those that are not listed. The calling thread must have COM initialised; a
// call may wait as long as the object's program does. Returns the number of monikers
// enumerated (start included), or -1 when the bind context, the table or its
// enumeration could not be had (nothing is passed then).
int AddObjectRows(ObjectSink& sink, int start);
