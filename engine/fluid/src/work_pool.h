#pragma once
// The solver's own worker threads. Run(count, f) calls f(task, worker) for every task in
// [0, count) spread over the threads, the calling thread included, and returns when all are done.
// Which thread runs a task is left to chance, so a task's result must depend only on the task:
// the stages split their work into tasks fixed by the data, never by the thread count.
#include <atomic>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <vector>

namespace jd::fluid::detail {

class WorkPool {
  public:
    static constexpr int kMaxThreads = 4;
    static constexpr int32_t kMaxTasks = 0xFFFF;  // tasks in one batch at most

    WorkPool() = default;
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // 1 to kMaxThreads threads in all (the caller counts as one). Not while Run is running.
    void SetThreads(int threads);
    int Threads() const { return static_cast<int>(workers_.size()) + 1; }

    // `blocks`, when given, is where each thread's share of the tasks begins (Threads() + 1 entries,
    // from 0 to count): the stages give each thread the tasks of the particles it worked on before.
    template <class F>
    void Run(int32_t count, F&& f, const int32_t* blocks = nullptr) {
        if (count <= 0) return;
        if (workers_.empty() || count == 1) {
            for (int32_t t = 0; t < count; ++t) f(t, 0);
            return;
        }
        auto call = [](void* ctx, int32_t task, int worker) {
            (*static_cast<std::remove_reference_t<F>*>(ctx))(task, worker);
        };
        if (count <= kMaxTasks) {
            Dispatch(0, count, blocks, call, &f);
            return;
        }
        // A block holds at most kMaxTasks tasks: a longer batch is run as several.
        for (int32_t first = 0; first < count; first += kMaxTasks)
            Dispatch(first, count - first < kMaxTasks ? count - first : kMaxTasks, nullptr, call, &f);
    }

  private:
    using Call = void (*)(void*, int32_t, int);
    void Dispatch(int32_t first, int32_t count, const int32_t* blocks, Call call, void* ctx);
    void Work(int worker, uint32_t seen);
    void Drain(int worker, uint32_t generation);
    bool Take(int block, uint32_t generation, bool fromFront, int32_t& task);
    bool Untouched(int block, uint32_t generation) const;  // its owner has not started it
    bool Stalled(int block, uint32_t generation) const;    // tasks left, none taken for a while
    void Stop();

    std::vector<std::thread> workers_;
    // The batch being run. Its tasks are cut into one block per thread, in order (the stages lay
    // out their data so that task ranges and particle ranges agree): a thread runs its own block
    // from the front, so the same thread keeps working on the same particles from batch to batch
    // and their data stays in its cache, then takes what is left of the others' blocks from their
    // backs. Each block's state holds the batch's generation, so a thread that wakes late, after its
    // batch is done, takes nothing: the caller waits for the batch's tasks, never for the threads.
    struct alignas(64) Block {
        std::atomic<uint64_t> state{0};  // generation << 32 | next task << 16 | end
        std::atomic<int32_t> begin{0};   // the block's first task
    };
    Block blocks_[kMaxThreads];
    alignas(64) std::atomic<Call> call_{nullptr};
    std::atomic<void*> ctx_{nullptr};
    std::atomic<int32_t> first_{0};  // the task number of the batch's task 0
    std::atomic<int32_t> count_{0};
    std::atomic<uint32_t> generation_{0};  // what the threads wait on
    uint32_t batches_ = 0;                 // the caller's count of batches
    std::atomic<bool> stop_{false};
    alignas(64) std::atomic<int32_t> done_{0};  // tasks of the batch finished
};

}  // namespace jd::fluid::detail
