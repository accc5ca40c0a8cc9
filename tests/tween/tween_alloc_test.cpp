// Running tweens must not allocate: counts every allocation made while the pool is warm.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "engine/core/scene.h"
#include "engine/tween/tween.h"

namespace {
// Counts heap requests by replacing the global allocation operators for the whole test program,
// then checks that frames with running tweens add none. The counter only grows, so the test
// compares two readings of it.
std::atomic<long> g_allocations{0};
}

// A request for zero bytes asks malloc for one, because malloc may return null for zero and null
// is taken here as failure.
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the counting form and adds nothing itself, so an array is counted once.
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
// The replaced operators new take their memory from malloc, so every form of delete has to give it
// back through free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace jd {
namespace {

TEST(TweenAllocations, UpdatingRunningTweensAllocatesNothing) {
    Scene scene;
    Node* node = scene.CreateNode("N");
    std::vector<float> values(200, 0.f);
    for (size_t i = 0; i < values.size(); ++i)
        tween::To([&values, i] { return values[i]; }, [&values, i](float v) { values[i] = v; }, 1.f, 10.f)
            .SetLoops(-1, LoopType::Yoyo);
    tween::LocalScale(node, 2.f, 10.f).SetEase(Ease::OutBack);
    tween::ShakeRotation(node, 10.f, Vector3(1), 20, 10).SetRealTime();
    scene.Frame(0.016f);  // starts them
    const long before = g_allocations.load();
    // The tweens last 10 s and these frames cover 1.6 s, so none ends or turns back while
    // counting.
    for (int i = 0; i < 100; ++i) scene.Frame(0.016f);
    EXPECT_EQ(g_allocations.load() - before, 0);
    EXPECT_GT(values[0], 0.f);
}

}  // namespace
}  // namespace jd
