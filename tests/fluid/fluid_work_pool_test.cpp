// The fluid's work pool: every task of a batch runs exactly once, whatever the thread count, the
// split of the tasks between the threads, and however late a thread is.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "work_pool.h"

namespace jd::fluid::detail {
namespace {

struct Case {
    int threads;
    int32_t count;
    std::vector<int32_t> blocks;  // empty: the even split
};

TEST(FluidWorkPool, EveryTaskRunsOnceForAnySplit) {
    const Case cases[] = {
        {1, 5, {}},
        {2, 1, {}},
        {3, 2, {}},   // fewer tasks than threads
        {4, 37, {}},  // uneven even split
        {4, 16, {0, 4, 8, 12, 16}},
        {4, 10, {0, 0, 9, 9, 10}},  // empty blocks and one that holds nearly all
        {3, 7, {0, 7, 7, 7}},       // all in the caller's block: the others take from its back
    };
    for (const Case& c : cases) {
        WorkPool pool;
        pool.SetThreads(c.threads);
        for (int batch = 0; batch < 200; ++batch) {
            std::vector<std::atomic<int>> runs(static_cast<size_t>(c.count));
            pool.Run(
                c.count,
                [&](int32_t task, int worker) {
                    EXPECT_GE(worker, 0);
                    EXPECT_LT(worker, c.threads);
                    runs[static_cast<size_t>(task)].fetch_add(1);
                },
                c.blocks.empty() ? nullptr : c.blocks.data());
            for (int32_t t = 0; t < c.count; ++t)
                ASSERT_EQ(runs[static_cast<size_t>(t)].load(), 1)
                    << c.threads << " threads, " << c.count << " tasks, batch " << batch << ", task " << t;
        }
    }
}

TEST(FluidWorkPool, ASlowTaskDoesNotHoldBackTheOthersOrTheNextBatch) {
    // Task 0 is slow in every batch: its block's other tasks are taken by the other threads, and a
    // thread still busy with a task of one batch never takes a task of the next.
    WorkPool pool;
    pool.SetThreads(4);
    std::atomic<int> total{0};
    for (int batch = 0; batch < 20; ++batch) {
        std::atomic<int> ran{0};
        pool.Run(12, [&](int32_t task, int) {
            if (task == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ran.fetch_add(1);
        });
        ASSERT_EQ(ran.load(), 12) << "batch " << batch;
        total += ran.load();
    }
    EXPECT_EQ(total.load(), 240);
}

}  // namespace
}  // namespace jd::fluid::detail
