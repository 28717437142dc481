#include "viewtool/object_walk.h"

#include <memory>
#include <new>
#include <string>

#include "base/raii.h"
#include "viewtool/object_rows.h"

namespace {

// Display names of objects whose call still blocks a thread that was left behind.
// Later walks skip them without asking, instead of leaving one more thread behind
// each time; a name goes when its call returns. Never freed: threads left behind may
// still use it while the process ends.
struct StuckCalls {
    CRITICAL_SECTION lock;
    std::vector<std::wstring> names;
};

StuckCalls& Stuck()
{
    static StuckCalls* stuck = [] {
        StuckCalls* s = new StuckCalls();
        InitializeCriticalSection(&s->lock);
        return s;
    }();
    return *stuck;
}

bool IsStuck(const std::wstring& name)
{
    StuckCalls& stuck = Stuck();
    EnterCriticalSection(&stuck.lock);
    bool found = false;
    for (const std::wstring& n : stuck.names) found = found || n == name;
    LeaveCriticalSection(&stuck.lock);
    return found;
}

void SetStuck(const std::wstring& name, bool stuckNow)
{
    StuckCalls& stuck = Stuck();
    EnterCriticalSection(&stuck.lock);
    if (stuckNow) {
        stuck.names.push_back(name);
    } else {
        for (size_t i = 0; i < stuck.names.size(); ++i)
            if (stuck.names[i] == name) {
                stuck.names.erase(stuck.names.begin() + i);
                break;
            }
    }
    LeaveCriticalSection(&stuck.lock);
}

// What one walking thread and the thread waiting for it share. Counted: whoever lets
// go last frees it, so a thread left behind in a call never touches freed memory.
struct WalkSegment {
    LONG refs = 2;
    CRITICAL_SECTION lock;
    HANDLE progress = nullptr;   // set after each moniker and at the end
    int start = 0;               // first moniker of this segment
    int asking = -1;             // moniker being asked; -1 before the first
    int next = 0;                // first moniker not yet dealt with
    bool finished = false;
    bool tableReached = false;
    bool abandoned = false;      // the waiting thread has given up on this one
    std::wstring askingName;     // display name of the moniker being asked
    bool leftStuck = false;      // askingName is among the stuck calls for this thread
    int skippedStuck = 0;        // monikers skipped because their call is still stuck
    std::vector<ListRow> rows;   // rows not yet taken by the waiting thread
};

WalkSegment* NewSegment(int start)
{
    WalkSegment* s = new (std::nothrow) WalkSegment();
    if (!s) return nullptr;
    s->progress = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!s->progress) {
        delete s;
        return nullptr;
    }
    InitializeCriticalSection(&s->lock);
    s->start = start;
    s->next = start;
    return s;
}

void ReleaseSegment(WalkSegment* s)
{
    if (InterlockedDecrement(&s->refs) != 0) return;
    DeleteCriticalSection(&s->lock);
    CloseHandle(s->progress);
    delete s;
}

class SegmentLock {
public:
    explicit SegmentLock(WalkSegment& s) : s_(s) { EnterCriticalSection(&s_.lock); }
    ~SegmentLock() { LeaveCriticalSection(&s_.lock); }
    SegmentLock(const SegmentLock&) = delete;
    SegmentLock& operator=(const SegmentLock&) = delete;
private:
    WalkSegment& s_;
};

class SegmentSink : public ObjectSink {
public:
    explicit SegmentSink(WalkSegment& s) : s_(s) {}
    bool Asking(int number) override
    {
        SegmentLock lock(s_);
        s_.asking = number;
        s_.askingName.clear();
        return !s_.abandoned;
    }
    bool Wanted(const wchar_t* displayName) override
    {
        SegmentLock lock(s_);
        s_.askingName = displayName;
        if (!IsStuck(s_.askingName)) return true;
        ++s_.skippedStuck;
        return false;
    }
    void Passed(int number, const ListRow* row) override
    {
        {
            SegmentLock lock(s_);
            if (s_.abandoned) {
                // The call that was given up on has returned after all.
                if (s_.leftStuck) SetStuck(s_.askingName, false);
                s_.leftStuck = false;
                return;
            }
            if (row) s_.rows.push_back(*row);
            s_.next = number + 1;
        }
        SetEvent(s_.progress);
    }
private:
    WalkSegment& s_;
};

DWORD WINAPI SegmentProc(void* param)
{
    WalkSegment* s = static_cast<WalkSegment*>(param);
    {
        // Its own apartment: nothing of it is handed to another thread.
        ComScope com(COINIT_MULTITHREADED);
        SegmentSink sink(*s);
        int enumerated = com.ok() ? AddObjectRows(sink, s->start) : -1;
        {
            SegmentLock lock(*s);
            s->finished = true;
            s->tableReached = enumerated >= 0;
        }
        SetEvent(s->progress);
    }
    ReleaseSegment(s);
    return 0;
}

// Waits for one segment. Returns the moniker to go on with, or -1 when the walk is over.
int WaitForSegment(WalkSegment& s, DWORD timeoutMs, ObjectWalkResult& result)
{
    for (;;) {
        bool timedOut = WaitForSingleObject(s.progress, timeoutMs) == WAIT_TIMEOUT;
        SegmentLock lock(s);
        for (const ListRow& row : s.rows) result.rows.push_back(row);
        s.rows.clear();
        result.skipped += s.skippedStuck;
        s.skippedStuck = 0;
        if (s.finished) {
            result.tableReached = result.tableReached || s.tableReached;
            return -1;
        }
        if (!timedOut) continue;
        s.abandoned = true;
        // Blocked in a call into one object: skip it and go on after it. Blocked
        // anywhere else (the table itself does not answer): the walk ends here.
        if (s.asking >= 0 && s.asking == s.next) {
            if (!s.askingName.empty()) {
                SetStuck(s.askingName, true);
                s.leftStuck = true;
            }
            result.tableReached = true;
            ++result.skipped;
            return s.asking + 1;
        }
        return -1;
    }
}

struct WalkRequest {
    HWND window;
    UINT message;
    WPARAM id;
};

DWORD WINAPI WalkProc(void* param)
{
    std::unique_ptr<WalkRequest> request(static_cast<WalkRequest*>(param));
    std::unique_ptr<ObjectWalkResult> result(new (std::nothrow) ObjectWalkResult());
    if (!result) return 0;
    RunObjectWalk(kObjectAnswerTimeoutMs, *result);
    if (PostMessageW(request->window, request->message, request->id, reinterpret_cast<LPARAM>(result.get())))
        result.release();
    return 0;
}

}   // namespace

void RunObjectWalk(DWORD timeoutMs, ObjectWalkResult& result)
{
    result = ObjectWalkResult{};
    int start = 0;
    while (start >= 0) {
        WalkSegment* s = NewSegment(start);
        if (!s) return;
        HANDLE thread = CreateThread(nullptr, 0, SegmentProc, s, 0, nullptr);
        if (!thread) {
            ReleaseSegment(s);
            ReleaseSegment(s);
            return;
        }
        CloseHandle(thread);
        start = WaitForSegment(*s, timeoutMs, result);
        ReleaseSegment(s);
    }
}

bool StartObjectWalk(HWND window, UINT message, WPARAM id)
{
    WalkRequest* request = new (std::nothrow) WalkRequest{window, message, id};
    if (!request) return false;
    HANDLE thread = CreateThread(nullptr, 0, WalkProc, request, 0, nullptr);
    if (!thread) {
        delete request;
        return false;
    }
    CloseHandle(thread);
    return true;
}
