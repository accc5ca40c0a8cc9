// Cost of the tween phase: updating 1,000 running tweens, and starting and finishing them.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/scene.h"
#include "engine/tween/tween.h"

namespace {

void BM_Update1000Tweens(benchmark::State& state) {
    jd::Scene scene;
    auto& sys = scene.Sys<jd::TweenSystem>();
    std::vector<jd::Node*> nodes;
    std::vector<float> values(500, 0.f);
    for (int i = 0; i < 500; ++i) nodes.push_back(scene.CreateNode("N"));
    // Half floats through lambdas, half node scales with a target check, all looping.
    for (int i = 0; i < 500; ++i) {
        sys.To([&values, i] { return values[i]; }, [&values, i](float v) { values[i] = v; }, 1.f,
               1.f + i * 0.001f)
            .SetLoops(-1, jd::LoopType::Yoyo);
        jd::tween::LocalScale(nodes[i], 0.8f, 0.2f)
            .SetLoops(-1, jd::LoopType::Yoyo)
            .SetEase(jd::Ease::OutBack);
    }
    sys.Update(0.016f, 0.016f);
    for (auto _ : state) {
        sys.Update(0.016f, 0.016f);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Update1000Tweens);

// Start and finish tweens the way the bars do: short tweens that chain a return tween.
void BM_ChurnBounceTweens(benchmark::State& state) {
    jd::Scene scene;
    auto& sys = scene.Sys<jd::TweenSystem>();
    std::vector<jd::Node*> nodes;
    for (int i = 0; i < 100; ++i) nodes.push_back(scene.CreateNode("Bar"));
    int frame = 0;
    for (auto _ : state) {
        jd::Node* n = nodes[static_cast<size_t>(frame++ % 100)];
        jd::tween::LocalScale(n, 0.8f, 0.05f).OnComplete([n] { jd::tween::LocalScale(n, 1.f, 0.05f); });
        sys.Update(0.016f, 0.016f);
    }
    benchmark::DoNotOptimize(sys.ActiveCount());
}
BENCHMARK(BM_ChurnBounceTweens);

}  // namespace
