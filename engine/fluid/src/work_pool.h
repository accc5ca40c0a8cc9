#pragma once
// The solver's own worker threads. Run(count, f) calls f(task, worker) for every task in
// [0, count) spread over the threads, the calling thread included, and returns when all are done.
// Which thread runs a task is left to chance, so a task's result must depend only on the task:
// the stages split their work into tasks fixed by the data, never by the thread count.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace jd::fluid::detail {

class WorkPool {
  public:
    static constexpr int kMaxThreads = 4;

    WorkPool() = default;
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // 1 to kMaxThreads threads in all (the caller counts as one). Not while Run is running.
    void SetThreads(int threads);
    int Threads() const { return static_cast<int>(workers_.size()) + 1; }

    template <class F>
    void Run(int32_t count, F&& f) {
        if (count <= 0) return;
        if (workers_.empty() || count == 1) {
            for (int32_t t = 0; t < count; ++t) f(t, 0);
            return;
        }
        auto call = [](void* ctx, int32_t task, int worker) { (*static_cast<F*>(ctx))(task, worker); };
        Dispatch(count, call, &f);
    }

  private:
    using Call = void (*)(void*, int32_t, int);
    void Dispatch(int32_t count, Call call, void* ctx);
    void Work(int worker, uint32_t seen);
    void Drain(int worker, uint32_t generation);
    void Stop();

    std::vector<std::thread> workers_;
    // The batch being run. A thread takes a task by moving `state_` (the batch's generation in the
    // high half, the next task in the low half) one on, so a thread that wakes late, after its batch
    // is done, takes nothing: the caller waits for the batch's tasks, never for the threads.
    std::atomic<Call> call_{nullptr};
    std::atomic<void*> ctx_{nullptr};
    std::atomic<int32_t> count_{0};
    std::atomic<uint64_t> state_{0};
    std::atomic<int32_t> done_{0};         // tasks of the batch finished
    std::atomic<uint32_t> generation_{0};  // what the threads wait on
    uint32_t batches_ = 0;                 // the caller's count of batches
    std::atomic<bool> stop_{false};
};

}  // namespace jd::fluid::detail
