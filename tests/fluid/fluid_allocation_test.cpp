// The step allocates nothing: scratch is sized when emitters are created, the segment grid only when a
// collider changes. Counted by replacing the global allocation functions in this test program.
#include <engine/fluid/fluid_scenes.h>
#include <engine/fluid/fluid_solver.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The replaced pair is malloc/free underneath, which the compiler cannot see through once inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace jd::fluid {
namespace {

TEST(FluidAllocation, StepsAllocateNothing) {
    Solver s;
    const scenes::LeakScene scene = scenes::BuildLeakScene(s, 800, 20.0f);
    s.SetEmitterLifespan(scene.emitter, 1.5f);  // particles keep dying and being replaced
    s.Step(1.0f / 60.0f);                       // the first step builds the segment grid
    const long before = g_allocations.load();
    ASSERT_GT(before, 0) << "the counter sees the scene being built";
    for (int i = 0; i < 240; ++i) {
        s.Step(1.0f / 60.0f);
        if (i % 10 == 0 && s.EmitterActiveCount(scene.emitter) > 0) s.KillEmitterParticle(scene.emitter, 0);
    }
    EXPECT_EQ(g_allocations.load() - before, 0);
    EXPECT_GT(s.ActiveParticleCount(), 0);
}

}  // namespace
}  // namespace jd::fluid
