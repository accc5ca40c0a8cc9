#include "work_pool.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jd::fluid::detail {
namespace {

// A step hands out some twenty batches of work: a short spin catches the next one without the cost
// of sleeping and waking; past it the thread sleeps until woken.
constexpr int kSpins = 4000;

inline void Pause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

}  // namespace

WorkPool::~WorkPool() {
    Stop();
}

void WorkPool::Stop() {
    if (workers_.empty()) return;
    stop_.store(true, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    generation_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    stop_.store(false, std::memory_order_relaxed);
}

void WorkPool::SetThreads(int threads) {
    threads = std::clamp(threads, 1, kMaxThreads);
    if (threads == Threads()) return;
    Stop();
    const uint32_t now = generation_.load(std::memory_order_acquire);
    for (int w = 1; w < threads; ++w) workers_.emplace_back([this, w, now] { Work(w, now); });
}

void WorkPool::Drain(int worker) {
    for (int32_t t = next_.fetch_add(1, std::memory_order_relaxed); t < count_;
         t = next_.fetch_add(1, std::memory_order_relaxed))
        call_(ctx_, t, worker);
}

void WorkPool::Dispatch(int32_t count, Call call, void* ctx) {
    call_ = call;
    ctx_ = ctx;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    finished_.store(0, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    Drain(0);
    const int32_t workers = static_cast<int32_t>(workers_.size());
    for (int spin = 0; finished_.load(std::memory_order_acquire) < workers; ++spin) {
        if (spin < kSpins) {
            Pause();
        } else {
            const int32_t seen = finished_.load(std::memory_order_acquire);
            if (seen < workers) finished_.wait(seen, std::memory_order_acquire);
        }
    }
}

void WorkPool::Work(int worker, uint32_t seen) {
    for (;;) {
        uint32_t g = generation_.load(std::memory_order_acquire);
        for (int spin = 0; g == seen; ++spin) {
            if (spin < kSpins) {
                Pause();
            } else {
                generation_.wait(seen, std::memory_order_acquire);
            }
            g = generation_.load(std::memory_order_acquire);
        }
        seen = g;
        if (stop_.load(std::memory_order_acquire)) return;
        Drain(worker);
        finished_.fetch_add(1, std::memory_order_acq_rel);
        finished_.notify_one();
    }
}

}  // namespace jd::fluid::detail
