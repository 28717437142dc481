#include "viewtool/object_walk.h"

#include <memory>
#include <new>

#include "supportlibs/raii.h"
#include "viewtool/object_rows.h"

namespace {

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
        return !s_.abandoned;
    }
    void Passed(int number, const ListRow* row) override
    {
        {
            SegmentLock lock(s_);
            if (s_.abandoned) return;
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
        if (s.finished) {
            result.tableReached = result.tableReached || s.tableReached;
            return -1;
        }
        if (!timedOut) continue;
        s.abandoned = true;
        // Blocked in a call into one object: skip it and go on after it. Blocked
        // anywhere else (the table itself does not answer): the walk ends here.
        if (s.asking >= 0 && s.asking == s.next) {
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

}  // namespace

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
