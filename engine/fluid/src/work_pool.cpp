#include "work_pool.h"

#include <algorithm>
#include <chrono>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jd::fluid::detail {
namespace {

// A step hands out some forty batches of work: a short spin catches the next one without the cost
// of sleeping and waking; past it the thread sleeps until woken.
constexpr int kSpins = 4000;
// How long an owner may take no task before the others take its block's tasks from the back.
constexpr std::chrono::microseconds kPatience{30};

inline void Pause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

constexpr uint64_t Pack(uint32_t generation, int32_t next, int32_t end) {
    return static_cast<uint64_t>(generation) << 32 | static_cast<uint64_t>(next) << 16 |
           static_cast<uint64_t>(end);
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

// Takes the next task of a block of this batch, from its front or its back; false when the block is
// empty or belongs to another batch.
bool WorkPool::Take(int block, uint32_t generation, bool fromFront, int32_t& task) {
    std::atomic<uint64_t>& state = blocks_[block].state;
    uint64_t s = state.load(std::memory_order_acquire);
    for (;;) {
        if (static_cast<uint32_t>(s >> 32) != generation) return false;
        const int32_t next = static_cast<int32_t>((s >> 16) & 0xFFFFu),
                      end = static_cast<int32_t>(s & 0xFFFFu);
        if (next >= end) return false;
        // Taken only while the block is still this batch's: the batch cannot end before it is done.
        const uint64_t taken = fromFront ? Pack(generation, next + 1, end) : Pack(generation, next, end - 1);
        if (state.compare_exchange_weak(s, taken, std::memory_order_acq_rel, std::memory_order_acquire)) {
            task = fromFront ? next : end - 1;
            return true;
        }
    }
}

void WorkPool::Drain(int worker, uint32_t generation) {
    const int threads = Threads();
    auto run = [&](int32_t task) {
        const int32_t count = count_.load(std::memory_order_relaxed);
        call_.load(std::memory_order_relaxed)(ctx_.load(std::memory_order_relaxed),
                                              first_.load(std::memory_order_relaxed) + task, worker);
        if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == count) done_.notify_one();
    };
    int32_t task;
    while (Take(worker, generation, true, task)) run(task);
    // Then the others' blocks, from their backs, only where the owner is not working through its
    // own: a task taken from a working owner moves its particles' data to another core, and the
    // owner reads it back in the next stage. First the blocks whose owner has not started at all,
    // then those whose owner took no task for a while (the system put it to sleep).
    for (int k = 1; k < threads; ++k) {
        const int block = (worker + k) % threads;
        while (Untouched(block, generation) && Take(block, generation, false, task)) run(task);
    }
    for (int k = 1; k < threads; ++k) {
        const int block = (worker + k) % threads;
        while (Stalled(block, generation) && Take(block, generation, false, task)) run(task);
    }
}

bool WorkPool::Untouched(int block, uint32_t generation) const {
    const uint64_t s = blocks_[block].state.load(std::memory_order_acquire);
    return static_cast<uint32_t>(s >> 32) == generation &&
           static_cast<int32_t>((s >> 16) & 0xFFFFu) == blocks_[block].begin.load(std::memory_order_relaxed);
}

bool WorkPool::Stalled(int block, uint32_t generation) const {
    const std::atomic<uint64_t>& state = blocks_[block].state;
    uint64_t s = state.load(std::memory_order_acquire);
    const auto until = std::chrono::steady_clock::now() + kPatience;
    for (int spin = 0;; ++spin) {
        if (static_cast<uint32_t>(s >> 32) != generation) return false;
        if (((s >> 16) & 0xFFFFu) >= (s & 0xFFFFu)) return false;  // nothing left
        Pause();
        const uint64_t now = state.load(std::memory_order_acquire);
        if (now != s) {
            s = now;  // the owner (or another thread) took a task: it is awake; keep watching
            continue;
        }
        if ((spin & 63) == 63 && std::chrono::steady_clock::now() >= until) return true;
    }
}

void WorkPool::Dispatch(int32_t first, int32_t count, const int32_t* blocks, Call call, void* ctx) {
    // The last batch is done, every task of it counted: nobody touches these until the blocks name
    // the next batch.
    call_.store(call, std::memory_order_relaxed);
    ctx_.store(ctx, std::memory_order_relaxed);
    first_.store(first, std::memory_order_relaxed);
    count_.store(count, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    const uint32_t g = ++batches_;
    const int threads = Threads();
    for (int w = 0; w < threads; ++w) {
        const int32_t a = blocks ? blocks[w] : count * w / threads;
        const int32_t b = blocks ? blocks[w + 1] : count * (w + 1) / threads;
        blocks_[w].begin.store(a, std::memory_order_relaxed);
        blocks_[w].state.store(Pack(g, a, b), std::memory_order_release);
    }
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
