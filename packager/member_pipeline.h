// Members prepared ahead of the walk on the other processors.
//
// The counting pass plans every file it counts, in walk order; worker threads open, read,
// CRC and deflate the planned files a few dozen ahead of the storing pass. The run's own
// thread still walks, takes each prepared member at its turn, writes it into the archive and
// does every line, mark and progress step, so the archive, the lines and the counts are the
// same as when everything happens on the run's thread. Nothing else is shared with the
// workers: they never touch the archive, the window or the job.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/raii.h"
#include "packager/member_deflate.h"

// What one pipeline did, for tests and the benchmark.
struct PipelineStats {
    int workers = 0;   // threads started
    int taken = 0;     // members the walk took prepared
    int inPlace = 0;   // files of the walk that were not planned ahead: prepared on the run's thread
    int dropped = 0;   // planned files the walk passed by (gone since the counting pass)
};

// The processors the system has, at least 1.
int ProcessorCount();
// The figures of the last pipeline that was destroyed.
PipelineStats LastPipelineStats();

class MemberPipeline {
public:
    // Prepared members held at most: the window ahead of the walk. Each keeps up to
    // CompressedData::kMemoryPart in memory; a larger member spills as on the run's thread.
    static constexpr size_t kWindow = 32;
    // Files smaller than one read block are not planned: opening and reading them is all
    // their cost, and handing them to a worker and back costs more than that saves.
    static constexpr uint64_t kSmallestAhead = kSourceBlockSize;

    // workers threads deflate at level; spill files go to spillFolder. With no thread
    // started every member is prepared on the run's thread at its turn.
    MemberPipeline(const wchar_t* spillFolder, int level, int workers);
    // Stops and joins the workers.
    ~MemberPipeline();
    MemberPipeline(const MemberPipeline&) = delete;
    MemberPipeline& operator=(const MemberPipeline&) = delete;

    // The counting pass: the next file that the walk will store.
    void Plan(const wchar_t* path);

    enum : int {
        kTaken = 0,           // *member is path's prepared member; call Release when done with it
        kNotPlanned = 1,      // path was not planned (added since the counting pass): prepare it in place
        kTakeCancelled = 2,   // the wait hook asked to stop
    };
    // Called while the walk waits for a worker, after pending messages were dispatched;
    // false stops the wait (the user cancelled).
    using WaitHook = bool (*)(void* context);
    // The storing pass: the member prepared for path at level. Planned files that the walk
    // passed by are dropped. Waits for a worker with the thread's messages dispatched; a
    // member no worker started yet is prepared here.
    int Take(const wchar_t* path, int level, PreparedMember** member, WaitHook hook, void* context);
    // The walk is done with the member Take gave: its room goes to a member further ahead.
    void Release();
    // Workers stop after their current member (a large one stops within a megabyte), their
    // results are dropped, and the threads are joined. Called again it does nothing.
    void Stop();

    PipelineStats Stats() const { return stats_; }

private:
    struct Slot {
        explicit Slot(const wchar_t* folder) : member(folder) {}
        PreparedMember member;
        size_t item = SIZE_MAX;   // the planned file it holds or is preparing
        bool busy = false;        // a thread is preparing it
        bool done = false;        // member holds item's result
    };

    static unsigned __stdcall WorkerMain(void* self);
    static bool KeepGoing(void* self);   // the workers' deflate hook: false once stopped
    void Work();
    bool CanStart(size_t item) const;   // under lock_
    Slot& SlotOf(size_t item) { return *slots_[item % kWindow]; }

    const int level_;
    CRITICAL_SECTION lock_;
    CONDITION_VARIABLE work_;   // a file can be started, or stop
    UniqueHandle ready_;        // auto-reset: a worker finished a member
    std::atomic<bool> stop_{false};
    std::vector<std::wstring> paths_;                  // planned files, walk order
    std::unordered_map<std::wstring, size_t> index_;   // first plan of each path
    std::vector<std::unique_ptr<Slot>> slots_;
    size_t next_ = 0;            // first planned file no thread started
    size_t cursor_ = 0;          // first planned file the walk is not done with
    bool walkWaiting_ = false;   // the walk waits on ready_
    std::vector<UniqueHandle> threads_;
    MemberDeflater ownDeflater_;   // for members the run's thread prepares itself
    PipelineStats stats_;
};
