// Members prepared ahead of the walk on the other processors.
#include "packager/member_pipeline.h"

#include "shared/package_contract.h"
#include "shared/progress_window.h"
#include "base/str.h"

#include <cstdint>
#include <process.h>

namespace {

PipelineStats g_lastStats;

// The walk looks at its window at least this often while it waits, so lines are shown
// and a Cancel is seen even when no message arrives.
constexpr DWORD kWaitSliceMs = 100;

// Locks for one scope.
class Locked {
public:
    explicit Locked(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
    ~Locked() { LeaveCriticalSection(cs_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CRITICAL_SECTION* cs_;
};

}   // namespace

int ProcessorCount()
{
    // The processors this process may run on, which a start with an affinity may limit.
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? (int)info.dwNumberOfProcessors : 1;
}

PipelineStats LastPipelineStats()
{
    return g_lastStats;
}

MemberPipeline::MemberPipeline(const wchar_t* spillFolder, int level, int workers) : level_(level)
{
    InitializeCriticalSection(&lock_);
    InitializeConditionVariable(&work_);
    ready_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    for (size_t i = 0; i < kWindow; ++i) slots_.push_back(std::make_unique<Slot>(spillFolder));
    // Without the event the walk could not wait: everything is then prepared in place.
    if (!ready_.valid()) workers = 0;
    for (int i = 0; i < workers; ++i) {
        // _beginthreadex, not CreateThread: the workers use the C runtime (file open, errno).
        uintptr_t h = _beginthreadex(nullptr, 0, WorkerMain, this, 0, nullptr);
        if (h == 0) break;
        threads_.emplace_back(reinterpret_cast<HANDLE>(h));
    }
    stats_.workers = (int)threads_.size();
}

MemberPipeline::~MemberPipeline()
{
    Stop();
    g_lastStats = stats_;
    DeleteCriticalSection(&lock_);
}

void MemberPipeline::Stop()
{
    {
        Locked hold(&lock_);
        stop_ = true;
        WakeAllConditionVariable(&work_);
    }
    for (UniqueHandle& t : threads_) WaitForSingleObject(t.get(), INFINITE);
    threads_.clear();
}

unsigned __stdcall MemberPipeline::WorkerMain(void* self)
{
    static_cast<MemberPipeline*>(self)->Work();
    return 0;
}

bool MemberPipeline::KeepGoing(void* self)
{
    return !static_cast<MemberPipeline*>(self)->stop_;
}

bool MemberPipeline::CanStart(size_t item) const
{
    return item < paths_.size() && item < cursor_ + kWindow && !slots_[item % kWindow]->busy;
}

void MemberPipeline::Work()
{
    MemberDeflater deflater;
    wchar_t path[kPathCapacity];
    EnterCriticalSection(&lock_);
    while (!stop_) {
        if (!CanStart(next_)) {
            SleepConditionVariableCS(&work_, &lock_, INFINITE);
            continue;
        }
        size_t item = next_++;
        Slot& slot = SlotOf(item);
        slot.item = item;
        slot.busy = true;
        slot.done = false;
        // Copied while locked: the list grows during the counting pass.
        bool fits = StrCopy(path, paths_[item].c_str());
        LeaveCriticalSection(&lock_);
        if (fits) {
            PrepareMember(path, level_, &deflater, &slot.member, KeepGoing, this);
        } else {
            // Not planned with a path this long; the walk never asks for it.
            slot.member.source = SourceFacts{};
            slot.member.source.missing = -1;
        }
        EnterCriticalSection(&lock_);
        slot.busy = false;
        slot.done = true;
        // The event costs a trip to the system; only a walk that waits needs it.
        if (walkWaiting_) SetEvent(ready_.get());
        // The slot freed may be the one another worker waits for.
        WakeAllConditionVariable(&work_);
    }
    LeaveCriticalSection(&lock_);
}

void MemberPipeline::Plan(const wchar_t* path)
{
    if (stats_.workers == 0) return;
    Locked hold(&lock_);
    size_t item = paths_.size();
    paths_.emplace_back(path);
    index_.emplace(paths_.back(), item);
    if (item < cursor_ + kWindow) WakeConditionVariable(&work_);
}

int MemberPipeline::Take(const wchar_t* path, int level, PreparedMember** member, WaitHook hook, void* context)
{
    *member = nullptr;
    if (level != level_) return kNotPlanned;
    EnterCriticalSection(&lock_);
    size_t item = cursor_;
    if (item >= paths_.size() || paths_[item] != path) {
        auto found = index_.find(path);
        if (found == index_.end() || found->second < cursor_) {
            LeaveCriticalSection(&lock_);
            ++stats_.inPlace;
            return kNotPlanned;
        }
        item = found->second;
    }
    // Planned files before this one are gone since the counting pass: their results (or
    // those still being made) are dropped, and none of them is started any more.
    if (item > cursor_) {
        stats_.dropped += (int)(item - cursor_);
        cursor_ = item;
        if (next_ < item) next_ = item;
        WakeAllConditionVariable(&work_);
    }
    Slot& slot = SlotOf(item);
    for (;;) {
        if (slot.item == item && slot.done && item < next_) break;
        if (item >= next_ && !slot.busy) {
            // No worker got to it yet: the run's thread prepares it rather than wait.
            next_ = item + 1;
            slot.item = item;
            slot.busy = true;
            slot.done = false;
            LeaveCriticalSection(&lock_);
            PrepareMember(path, level_, &ownDeflater_, &slot.member, hook, context);
            EnterCriticalSection(&lock_);
            slot.busy = false;
            slot.done = true;
            WakeAllConditionVariable(&work_);
            break;
        }
        walkWaiting_ = true;
        LeaveCriticalSection(&lock_);
        HANDLE ready = ready_.get();
        DWORD woke = MsgWaitForMultipleObjectsEx(1, &ready, kWaitSliceMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke != WAIT_OBJECT_0) {
            // A message or the time slice: the window answers, and a Cancel is seen.
            PumpPendingMessages(100);
            if (hook && !hook(context)) {
                Locked hold(&lock_);
                walkWaiting_ = false;
                return kTakeCancelled;
            }
        }
        EnterCriticalSection(&lock_);
        walkWaiting_ = false;
    }
    LeaveCriticalSection(&lock_);
    ++stats_.taken;
    *member = &slot.member;
    return kTaken;
}

void MemberPipeline::Release()
{
    Locked hold(&lock_);
    ++cursor_;
    WakeAllConditionVariable(&work_);
}
