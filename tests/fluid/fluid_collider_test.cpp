// Colliders: contacts, switching a collider off, and the leak test (no particle ever gets through a
// zero-thickness outline).
#include <engine/fluid/fluid_scenes.h>
#include <engine/fluid/fluid_solver.h>
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace jd::fluid {
namespace {

constexpr float kDt = 1.0f / 60.0f;

TEST(FluidCollider, RestingParticleIsReportedWithTheRightCollider) {
    Solver s;
    const Vec2 far[] = {{50.0f, 50.0f}, {51.0f, 50.0f}};
    const Vec2 floor[] = {{-2.0f, 0.0f}, {2.0f, 0.0f}};
    const int32_t farId = s.AddCollider(far, 7);
    const int32_t floorId = s.AddCollider(floor, 8);
    const int32_t e = s.CreateEmitter({.speed = 0.0f, .capacity = 4});
    const int32_t p = s.SpawnParticle(e, {0.3f, 0.5f});
    for (int i = 0; i < 90; ++i) s.Step(kDt);
    ASSERT_EQ(s.Contacts().size(), 1u);
    const Contact c = s.Contacts()[0];
    EXPECT_EQ(c.particle, p);
    EXPECT_EQ(c.collider, floorId);
    EXPECT_NE(c.collider, farId);
    EXPECT_LT(c.distance, 0.001f);
    EXPECT_GE(c.distance, 0.0f);
    EXPECT_EQ(s.ColliderUser(c.collider), 8u);
    EXPECT_EQ(s.Simplices()[c.particle], p);
    EXPECT_NEAR(s.Positions()[p].y, s.Params().particleRadius, 1e-3f);
}

TEST(FluidCollider, SwitchingAColliderOffLetsFluidThroughOnTheNextStep) {
    Solver s;
    const Vec2 shelf[] = {{-1.0f, 1.0f}, {1.0f, 1.0f}};
    const int32_t shelfId = s.AddCollider(shelf, 1);
    scenes::AddBox(s, -3.0f, 0.0f, 3.0f, 3.0f);
    const int32_t e = s.CreateEmitter({.speed = 0.0f, .capacity = 20});
    for (int i = 0; i < 10; ++i) s.SpawnParticle(e, {-0.45f + 0.1f * static_cast<float>(i), 1.06f});
    for (int i = 0; i < 60; ++i) s.Step(kDt);
    for (const int32_t p : s.ActiveParticles()) ASSERT_GT(s.Positions()[p].y, 1.0f);
    bool touching = false;
    for (const Contact& c : s.Contacts()) touching |= c.collider == shelfId && c.distance < 0.001f;
    EXPECT_TRUE(touching);

    s.SetColliderEnabled(shelfId, false);
    s.Step(kDt);
    for (const Contact& c : s.Contacts()) EXPECT_NE(c.collider, shelfId);
    for (const int32_t p : s.ActiveParticles()) EXPECT_LT(s.Positions()[p].y, 1.05f) << "falling already";
    for (int i = 0; i < 60; ++i) s.Step(kDt);
    for (const int32_t p : s.ActiveParticles()) EXPECT_LT(s.Positions()[p].y, 1.0f);

    // New points apply from the next step: the shelf comes back lower, under the fluid that fell.
    const Vec2 lower[] = {{-3.0f, 0.5f}, {3.0f, 0.5f}};
    s.SetColliderPoints(shelfId, lower);
    s.SetColliderEnabled(shelfId, true);
    for (int i = 0; i < 30; ++i) s.Step(kDt);
    for (const int32_t p : s.ActiveParticles()) EXPECT_LT(s.Positions()[p].y, 0.5f) << "stays below";
}

// A grid kept up to date collider by collider holds what a fresh build holds: the fluid moves the
// same bits in a solver whose colliders changed many times as in one given the final colliders at
// once. Removed slots are taken again, so the slots stay as many as the colliders alive.
TEST(FluidCollider, ChangedCollidersActAsAFreshSetAndTheirSlotsAreReused) {
    auto piece = [](int i, float lift) {
        const float x = -2.0f + 0.5f * static_cast<float>(i);
        return std::vector<Vec2>{{x, 0.1f * static_cast<float>(i % 3) + lift},
                                 {x + 0.25f, -0.1f + lift},
                                 {x + 0.5f, 0.1f * static_cast<float>((i + 1) % 3) + lift}};
    };
    // The level's box: the grid covers it from the start, so no change needs a new build.
    SolverParams params;
    params.boundsMin = {-5.0f, -5.0f};
    params.boundsMax = {5.0f, 10.0f};
    Solver churned(params);
    std::vector<int32_t> ids;
    for (int i = 0; i < 8; ++i) ids.push_back(churned.AddCollider(piece(i, 3.0f), 100 + i));
    churned.Step(kDt);
    for (int round = 0; round < 500; ++round) {
        const int k = (round * 5) % 8;
        if (round % 3 == 0) {
            churned.RemoveCollider(ids[k]);
            churned.Step(kDt);
            ids[k] = churned.AddCollider(piece(k, 1.0f + 0.01f * static_cast<float>(round)), 100 + k);
        } else {
            churned.SetColliderPoints(ids[k], piece(k, 0.5f * static_cast<float>(round % 7)));
            churned.SetColliderEnabled(ids[k], round % 2 == 0);
        }
        churned.Step(kDt);
    }
    EXPECT_LE(churned.ColliderCount(), 9) << "slots reused";
    EXPECT_EQ(churned.SegmentGridRebuilds(), 1) << "updated in place";
    // The final shape for everyone: a floor of eight pieces.
    for (int i = 0; i < 8; ++i) {
        churned.SetColliderPoints(ids[i], piece(i, 0.0f));
        churned.SetColliderEnabled(ids[i], true);
    }
    Solver fresh(params);
    std::vector<int32_t> order(8);
    for (int i = 0; i < 8; ++i) order[static_cast<size_t>(ids[i])] = i;  // the same slot for each piece
    for (int slot = 0; slot < 8; ++slot) fresh.AddCollider(piece(order[static_cast<size_t>(slot)], 0.0f));
    for (Solver* s : {&churned, &fresh}) {
        const int32_t e = s->CreateEmitter({.speed = 0.0f, .capacity = 400});
        for (int i = 0; i < 400; ++i)
            s->SpawnParticle(
                e, {-1.9f + 0.1f * static_cast<float>(i % 38), 0.5f + 0.1f * static_cast<float>(i / 38)});
        for (int i = 0; i < 60; ++i) s->Step(kDt);
    }
    ASSERT_EQ(churned.ActiveParticleCount(), fresh.ActiveParticleCount());
    for (int32_t k = 0; k < churned.ActiveParticleCount(); ++k) {
        const Vec4 a = churned.Positions()[churned.ActiveParticles()[k]];
        const Vec4 b = fresh.Positions()[fresh.ActiveParticles()[k]];
        ASSERT_EQ(a.x, b.x) << k;
        ASSERT_EQ(a.y, b.y) << k;
    }
    EXPECT_EQ(churned.Contacts().size(), fresh.Contacts().size());
}

TEST(FluidCollider, FastParticlesDoNotTunnelThroughAThinWall) {
    // Speeds far above the cap, straight at a wall and at the vertex where two chains meet.
    Solver s(SolverParams{.gravity = {0.0f, 0.0f}});
    const Vec2 a[] = {{1.0f, -5.0f}, {1.0f, 0.0f}};
    const Vec2 b[] = {{1.0f, 0.0f}, {1.0f, 5.0f}};
    s.AddCollider(a);
    s.AddCollider(b);
    const int32_t e = s.CreateEmitter({.speed = 0.0f, .capacity = 64});
    for (int i = 0; i < 41; ++i) {
        const float y = -2.0f + 0.1f * static_cast<float>(i);
        s.SpawnParticle(e, {0.0f, y}, {1000.0f, 37.0f * (y == 0.0f ? 0.0f : y)});
    }
    s.SpawnParticle(e, {0.5f, 0.0f}, {1e6f, 0.0f});
    for (int i = 0; i < 120; ++i) s.Step(kDt);
    for (const int32_t p : s.ActiveParticles()) EXPECT_LT(s.Positions()[p].x, 1.0f) << p;
}

// Strictly crosses: the two segments' end points lie strictly on opposite sides of each other.
bool Crosses(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    auto orient = [](Vec2 p, Vec2 q, Vec2 r) {
        return (static_cast<double>(q.x) - p.x) * (static_cast<double>(r.y) - p.y) -
               (static_cast<double>(q.y) - p.y) * (static_cast<double>(r.x) - p.x);
    };
    const double o1 = orient(c, d, a), o2 = orient(c, d, b), o3 = orient(a, b, c), o4 = orient(a, b, d);
    return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

TEST(FluidCollider, NoParticleMotionEverCrossesASegment) {
    // Random zigzag chains through a closed box, particles flung at random speeds far above the cap,
    // checked after every step against every segment.
    uint32_t rng = 2024;
    auto unit = [&] { return static_cast<float>((rng = rng * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
    Solver s(SolverParams{.gravity = {0.0f, -20.0f}});
    std::vector<std::pair<Vec2, Vec2>> segments;
    auto add = [&](std::vector<Vec2> chain) {
        s.AddCollider(chain);
        for (size_t i = 1; i < chain.size(); ++i) segments.push_back({chain[i - 1], chain[i]});
    };
    add({{0, 6}, {0, 0}, {6, 0}, {6, 6}, {0, 6}});
    for (int c = 0; c < 6; ++c) {
        std::vector<Vec2> chain;
        const float y = 0.8f + 0.8f * static_cast<float>(c);
        for (int i = 0; i <= 30; ++i)
            chain.push_back(
                {0.3f + 0.18f * static_cast<float>(i), y + (i % 2 ? 0.4f * unit() : -0.4f * unit())});
        add(chain);
    }
    const int32_t e = s.CreateEmitter({.speed = 0.0f, .capacity = 400});
    for (int i = 0; i < 400; ++i) {
        const float a = 6.2831853f * unit(), v = 5.0f + 400.0f * unit();
        s.SpawnParticle(e, {0.2f + 5.6f * unit(), 5.75f + 0.2f * unit()}, {v * std::cos(a), v * std::sin(a)});
    }
    std::vector<Vec4> before(s.Positions().begin(), s.Positions().end());
    int crossings = 0;
    for (int step = 0; step < 240; ++step) {
        s.Step(1.0f / 60.0f);
        for (const int32_t p : s.ActiveParticles()) {
            const Vec2 a{before[p].x, before[p].y}, b{s.Positions()[p].x, s.Positions()[p].y};
            for (const auto& [c, d] : segments) crossings += Crosses(a, b, c, d);
        }
        before.assign(s.Positions().begin(), s.Positions().end());
    }
    EXPECT_EQ(crossings, 0);
    EXPECT_EQ(s.ActiveParticleCount(), 400);
}

// 30 s of pouring into a container of zero-thickness open chains (spiky outline, funnel, channel a
// finger wide). Under the sanitizers the test pours 1,500 particles; bench_fluid runs the same scene
// with 10,000 (leak/...) and reports the count outside.
TEST(FluidCollider, LeakTestNothingGetsOut) {
    struct Case {
        const char* name;
        float dt;     // one solver step per frame of 1/60 s at this time scale
        float speed;  // emission speed
    } cases[] = {{"time scale 1", 1.0f / 60.0f, 10.0f},
                 {"time scale 0.2", 0.2f / 60.0f, 50.0f},
                 {"high emission speed", 1.0f / 60.0f, 60.0f}};
    for (const Case& c : cases) {
        Solver s;
        const scenes::LeakScene scene = scenes::BuildLeakScene(s, 1500, c.speed);
        for (int i = 0; i < 1800; ++i) s.Step(c.dt);
        EXPECT_EQ(s.ActiveParticleCount(), 1500) << c.name;
        EXPECT_EQ(scenes::CountOutside(s, scene.outline), 0) << c.name;
    }
}

}  // namespace
}  // namespace jd::fluid
