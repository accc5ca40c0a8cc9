// Cost of one 2D physics step with a plinko board: 200 balls bouncing through 500 bars.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/scene.h"
#include "engine/physics2d/physics2d.h"

namespace {

// Sits on each bar of the plinko board, so a step that starts contacts also has a script callback
// to deliver.
struct Hits : jd::Behaviour {
    int count = 0;
    void OnCollisionEnter2D(const jd::Collision2D&) override { ++count; }
};

void BM_PlinkoStep(benchmark::State& state) {
    jd::Scene scene;
    auto& physics = scene.Sys<jd::Physics2DSystem>();
    jd::Node* board = scene.CreateNode("Board");
    // 25 rows of 20 bars, every other row shifted by half a gap.
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 20; ++col) {
            jd::Node* bar = scene.CreateNode("Bar", board);
            // Bars span x 0 to 19.5 and y 0 down to -24; the walls and the recycling height below
            // depend on these bounds.
            bar->SetLocalPosition({col * 1.0f + (row % 2) * 0.5f, -row * 1.0f, 0});
            // The tilt cycles through -20, 0 and 20 degrees along a row: row 1, col 1 gives 2 % 3
            // - 1 = 1, so 20.
            bar->SetLocalEulerAngles({0, 0, 20.f * ((col + row) % 3 - 1)});
            auto* box = bar->AddComponent<jd::BoxCollider2D>();
            box->size = {0.5f, 0.12f};
            box->material.bounciness = 0.5f;
            bar->AddComponent<Hits>();
        }
    jd::Node* walls = scene.CreateNode("Walls");
    // An open-topped box: the floor at -26 lies two units under the last row, and the top stays
    // free for balls to drop in.
    walls->AddComponent<jd::EdgeCollider2D>()->SetPoints({{-1, 5}, {-1, -26}, {21, -26}, {21, 5}});
    std::vector<jd::Node*> balls;
    for (int i = 0; i < 200; ++i) {
        jd::Node* ball = scene.CreateNode("Ball");
        ball->SetTag("Jelly");
        // Integer division stacks the balls in ten layers of 20: ball 45 starts at x 4.8, y 1.7.
        ball->SetPosition({0.1f * (i % 190) + 0.3f, 1.f + 0.35f * (i / 20), 0});
        ball->AddComponent<jd::Rigidbody2D>();
        ball->AddComponent<jd::CircleCollider2D>()->radius = 0.15f;
        balls.push_back(ball);
    }
    // Counts across iterations: every tenth step, 0.2 s of simulated time, balls below -25 are
    // lifted to y 3 above their starting column. That check is part of the timed loop.
    int step = 0;
    for (auto _ : state) {
        physics.Step(0.02f);
        // Balls that reach the bottom go back to the top, so the board stays busy.
        if (++step % 10 == 0)
            for (size_t i = 0; i < balls.size(); ++i)
                if (balls[i]->Position().y < -25.f) balls[i]->SetPosition({0.1f * (i % 190) + 0.3f, 3.f, 0});
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlinkoStep)->Unit(benchmark::kMicrosecond);

void BM_OverlapCircle(benchmark::State& state) {
    jd::Scene scene;
    auto& physics = scene.Sys<jd::Physics2DSystem>();
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 20; ++col) {
            jd::Node* bar = scene.CreateNode("Bar");
            bar->SetPosition({col * 1.0f, -row * 1.0f, 0});
            bar->AddComponent<jd::BoxCollider2D>()->size = {0.5f, 0.12f};
        }
    std::vector<jd::Collider2D*> hits;
    for (auto _ : state) {
        hits.clear();
        // Centred on the bar at row 12, col 10, far enough inside the grid that its edges don't
        // cut the circle.
        physics.OverlapCircle({10, -12}, 3.f, hits);
        benchmark::DoNotOptimize(hits.data());
    }
}
BENCHMARK(BM_OverlapCircle);

}  // namespace
