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
    batches_ =
        generation_.fetch_add(1, std::memory_order_acq_rel) + 1;  // the next batch is news to new threads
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

void WorkPool::Drain(int worker, uint32_t generation) {
    for (;;) {
        uint64_t s = state_.load(std::memory_order_acquire);
        if (static_cast<uint32_t>(s >> 32) != generation) return;  // a later batch: not ours
        const int32_t count = count_.load(std::memory_order_relaxed);
        const int32_t task = static_cast<int32_t>(s & 0xFFFFFFFFu);
        if (task >= count) return;
        // Taken only while the batch is still this one: it cannot end before this task is done.
        if (!state_.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        call_.load(std::memory_order_relaxed)(ctx_.load(std::memory_order_relaxed), task, worker);
        if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == count) done_.notify_one();
    }
}

void WorkPool::Dispatch(int32_t count, Call call, void* ctx) {
    // The last batch is done, every task of it counted: nobody touches these until the next state.
    call_.store(call, std::memory_order_relaxed);
    ctx_.store(ctx, std::memory_order_relaxed);
    count_.store(count, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    const uint32_t g = ++batches_;
    state_.store(static_cast<uint64_t>(g) << 32, std::memory_order_release);
    generation_.store(g, std::memory_order_release);
    generation_.notify_all();
    Drain(0, g);
    for (int spin = 0;; ++spin) {
        const int32_t done = done_.load(std::memory_order_acquire);
        if (done >= count) break;
        if (spin < kSpins) {
            Pause();
        } else {
            done_.wait(done, std::memory_order_acquire);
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
        Drain(worker, g);
    }
}

}  // namespace jd::fluid::detail
