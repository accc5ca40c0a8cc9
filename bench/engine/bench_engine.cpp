// Engine core costs: a frame of many behaviours, and instantiating a template.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/component.h"
#include "engine/core/data_file.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace {
// Counts calls to the replaced operator new across the whole program; relaxed order is enough
// because only the total is read.
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(size_t n) {
    // Counts the request before it is met, so a failed allocation is included too.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like running out of memory, so a zero size asks
    // for one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both forms of delete must hand it to
// free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

// Does next to nothing per update, so the measured time is mostly the engine's cost of running a
// frame.
struct Idle : jd::Behaviour {
    int ticks = 0;
    void Update() override { ++ticks; }
};

struct Linked : jd::Behaviour {
    float value = 1;
    jd::Ref<jd::Node> sibling;
    void Visit(jd::FieldVisitor& v) override {
        Behaviour::Visit(v);
        v.Field("value", value);
        v.Field("sibling", sibling);
    }
};

void BM_FrameIdleBehaviours(benchmark::State& state) {
    jd::Scene scene;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) scene.CreateNode("n")->AddComponent<Idle>();
    for (int i = 0; i < 3; ++i) scene.Frame(1.f / 60.f);  // start phase done, lists settled
    // Read after the warm-up frames to keep the allocations of setup out of the per-frame figure.
    const long before = g_allocations.load();
    long frames = 0;
    for (auto _ : state) {
        scene.Frame(1.f / 60.f);
        ++frames;
    }
    // The rate is inverted into time per update: 10,000 behaviours over 100 frames in 0.5 s make
    // 1,000,000 updates, or 500 ns each.
    state.counters["ns_per_behaviour"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(frames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_FrameIdleBehaviours)->Name("frame_idle_behaviours")->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_InstantiateTemplate(benchmark::State& state) {
    jd::TypeRegistry::Get().Register<Linked>("Linked");
    // A 200-node template: a root with 199 children, each pointing at its neighbour.
    jd::Node templ("root");
    std::vector<jd::Node*> kids;
    for (int i = 0; i < 199; ++i) {
        auto child = std::make_unique<jd::Node>("c" + std::to_string(i));
        child->AddComponent<Linked>();
        kids.push_back(templ.AdoptChild(std::move(child)));
    }
    // A second pass, since a child's neighbour must exist before it can be referred to; the modulo
    // closes the ring, so child 198 points at child 0.
    for (size_t i = 0; i < kids.size(); ++i)
        kids[i]->GetComponent<Linked>()->sibling = jd::Ref<jd::Node>(kids[(i + 1) % kids.size()]);
    jd::Scene scene;
    for (auto _ : state) {
        jd::Node* copy = scene.Instantiate(templ);
        benchmark::DoNotOptimize(copy);
        // Destroying the copy and running a frame stay off the clock, which leaves Instantiate as
        // the work being timed.
        state.PauseTiming();
        scene.Destroy(copy);
        scene.Frame(1.f / 60.f);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InstantiateTemplate)->Name("instantiate_template/200_nodes")->Unit(benchmark::kMicrosecond);

}  // namespace
