// Emitters, particle slots and the views the game reads: emission, kills, life, the particle-to-emitter
// map and user data.
#include <engine/fluid/fluid_solver.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace jd::fluid {
namespace {

// Times in the tests come from this step: 60 steps are one second, 30 half a second.
constexpr float kDt = 1.0f / 60.0f;

// An emitter in empty space (no colliders), one particle per row.
EmitterDef Nozzle(float speed, int32_t capacity = 1000) {
    EmitterDef def;
    def.position = {0.0f, 0.0f};
    def.direction = {1.0f, 0.0f};
    // The expected counts below imply a spacing of 0.1 (speed 1 gives 10 rows in a second), so
    // this width holds one particle and the number of rows is the number of particles.
    def.width = 0.1f;
    def.speed = speed;
    def.capacity = capacity;
    return def;
}

// Every view agrees: each emitter's dense list maps back through the owner map, the active list is
// exactly the union of the emitters' lists, and free slots own nothing.
void ExpectConsistent(const Solver& s) {
    int32_t total = 0;
    for (int32_t e = 0; e < s.EmitterCount(); ++e) {
        for (int32_t k = 0; k < s.EmitterActiveCount(e); ++k) {
            const int32_t p = s.EmitterParticle(e, k);
            // Guards the indexing below. A failed ASSERT leaves only this helper, not the test
            // that called it.
            ASSERT_GE(p, 0);
            EXPECT_EQ(s.Owners()[p].emitter, e);
            EXPECT_EQ(s.Owners()[p].index, k);
        }
        total += s.EmitterActiveCount(e);
    }
    // Equal totals alone would not prove that the lists agree. Together with the loops below they
    // do: no slot is listed twice, and a slot that is not listed has owner -1, so an emitter's
    // particle can't be absent from the active list.
    EXPECT_EQ(total, s.ActiveParticleCount());
    std::vector<bool> live(static_cast<size_t>(s.ParticleSlotCount()), false);
    for (const int32_t p : s.ActiveParticles()) {
        ASSERT_FALSE(live[p]) << "listed twice: " << p;
        live[p] = true;
        EXPECT_GE(s.Owners()[p].emitter, 0);
    }
    for (int32_t p = 0; p < s.ParticleSlotCount(); ++p) {
        if (!live[p]) {
            EXPECT_EQ(s.Owners()[p].emitter, -1) << "free slot " << p;
        }
    }
}

TEST(FluidEmitter, EmissionRateFollowsSpeedAndStopsAtZero) {
    struct Case {
        float speed;
        int32_t expected;  // after one second: speed / spacing rows of one particle
    } cases[] = {{0.0f, 0}, {1.0f, 10}, {3.0f, 30}, {6.0f, 60}};
    for (const Case& c : cases) {
        // A new solver for each speed, so that the count starts at zero.
        Solver s(SolverParams{.gravity = {0.0f, 0.0f}});
        const int32_t e = s.CreateEmitter(Nozzle(c.speed));
        for (int i = 0; i < 60; ++i) s.Step(kDt);
        // One row of tolerance, as the last row falls right at the end of the second. At speed 6 a
        // step moves 0.1, one whole row; at speed 3 a row takes two steps.
        EXPECT_NEAR(s.EmitterActiveCount(e), c.expected, 1) << "speed " << c.speed;
        // Speed 0 stops emission at once.
        s.SetEmitterSpeed(e, 0.0f);
        const int32_t before = s.EmitterActiveCount(e);
        for (int i = 0; i < 30; ++i) s.Step(kDt);
        EXPECT_EQ(s.EmitterActiveCount(e), before);
    }
}

TEST(FluidEmitter, WidthSetsParticlesPerRowAndCapacityCaps) {
    Solver s(SolverParams{.gravity = {0.0f, 0.0f}});
    EmitterDef def = Nozzle(2.0f, 50);
    def.width = 0.4f;  // four across
    const int32_t e = s.CreateEmitter(def);
    // Half a second at speed 2 is 1.0 of travel: 10 rows of four, give or take one row.
    for (int i = 0; i < 30; ++i) s.Step(kDt);
    EXPECT_NEAR(s.EmitterActiveCount(e), 40, 4);
    EXPECT_FALSE(s.IsEmitterFull(e));
    // Two more seconds would bring 40 further rows, far beyond the capacity, so the cap decides
    // the count.
    for (int i = 0; i < 120; ++i) s.Step(kDt);
    // Whole rows only: 48 of 50, and that is full (waiting for 50 would wait for ever).
    EXPECT_EQ(s.EmitterActiveCount(e), 48);
    EXPECT_TRUE(s.IsEmitterFull(e));
    // Slots follow the capacity, not the number alive, so two of them stay unused here.
    EXPECT_EQ(s.ParticleSlotCount(), 50);
    // Index 0 stays valid for each kill because the dense list closes its gaps. No step runs in
    // between, so emission can't refill the list: 48 goes to 47, where 47 + 4 = 51 exceeds 50,
    // then to 45, where 45 + 4 = 49 fits.
    s.KillEmitterParticle(e, 0);
    EXPECT_TRUE(s.IsEmitterFull(e)) << "47: no room for a row of four";
    s.KillEmitterParticle(e, 0);
    s.KillEmitterParticle(e, 0);
    EXPECT_FALSE(s.IsEmitterFull(e)) << "45: a row fits";
}

TEST(FluidEmitter, DisabledEmitterEmitsNothingUntilEnabled) {
    Solver s;
    EmitterDef def = Nozzle(5.0f);
    def.enabled = false;
    const int32_t e = s.CreateEmitter(def);
    for (int i = 0; i < 60; ++i) s.Step(kDt);
    EXPECT_EQ(s.EmitterActiveCount(e), 0);
    EXPECT_FALSE(s.IsEmitterEnabled(e));
    s.SetEmitterEnabled(e, true);
    // One step at speed 5 moves about 0.083, less than the spacing of 0.1; two steps move about
    // 0.167, enough for a row.
    s.Step(kDt);
    s.Step(kDt);
    EXPECT_GT(s.EmitterActiveCount(e), 0);
}

TEST(FluidEmitter, KillByIndexSwapsTheLastIntoThePlace) {
    Solver s(SolverParams{.gravity = {0.0f, 0.0f}});
    // Speed 0 keeps emission out, so the list holds just the spawned particles, in spawn order.
    const int32_t e = s.CreateEmitter(Nozzle(0.0f, 10));
    for (int i = 0; i < 5; ++i) s.SpawnParticle(e, {static_cast<float>(i), 0.0f});
    // Both are read before the kill, since the kill changes which particle an index stands for.
    const int32_t killed = s.EmitterParticle(e, 1), last = s.EmitterParticle(e, 4);
    s.KillEmitterParticle(e, 1);
    EXPECT_EQ(s.EmitterActiveCount(e), 4);
    EXPECT_EQ(s.EmitterParticle(e, 1), last);
    EXPECT_EQ(s.Owners()[killed].emitter, -1);
    EXPECT_EQ(std::count(s.ActiveParticles().begin(), s.ActiveParticles().end(), killed), 0);
    // The survivor keeps its particle index and position.
    EXPECT_EQ(s.Positions()[last].x, 4.0f);
    ExpectConsistent(s);

    s.KillEmitterParticle(e, 4);  // out of range now: nothing happens
    s.KillEmitterParticle(e, -1);
    EXPECT_EQ(s.EmitterActiveCount(e), 4);

    s.KillAllEmitterParticles(e);
    EXPECT_EQ(s.EmitterActiveCount(e), 0);
    EXPECT_EQ(s.ActiveParticleCount(), 0);
    ExpectConsistent(s);
    // Freed slots are reused.
    EXPECT_GE(s.SpawnParticle(e, {0.0f, 0.0f}), 0);
    // Six spawns in all, yet still the 10 slots of the capacity.
    EXPECT_EQ(s.ParticleSlotCount(), 10);
}

TEST(FluidEmitter, LifeZeroRetiresAtTheNextStepAndLifespanRunsOut) {
    Solver s(SolverParams{.gravity = {0.0f, 0.0f}});
    const int32_t e = s.CreateEmitter(Nozzle(0.0f, 10));
    for (int i = 0; i < 3; ++i) s.SpawnParticle(e, {static_cast<float>(i), 0.0f});
    EXPECT_EQ(s.EmitterLife(e, 0), kForever);
    s.SetEmitterLife(e, 2, 0.0f);
    EXPECT_EQ(s.EmitterActiveCount(e), 3) << "still alive until the next step";
    s.Step(kDt);
    EXPECT_EQ(s.EmitterActiveCount(e), 2);
    ExpectConsistent(s);

    // The lifespan holds for particles emitted from now on; the two already alive keep kForever,
    // which is why the count must come back to exactly 2 below.
    s.SetEmitterLifespan(e, 0.5f);
    s.SetEmitterSpeed(e, 1.0f);
    for (int i = 0; i < 6; ++i) s.Step(kDt);
    s.SetEmitterSpeed(e, 0.0f);
    const int32_t withYoung = s.EmitterActiveCount(e);
    EXPECT_GT(withYoung, 2);
    // 36 steps are 0.6 s, longer than the lifespan of 0.5 s even for the youngest particle.
    for (int i = 0; i < 36; ++i) s.Step(kDt);
    EXPECT_EQ(s.EmitterActiveCount(e), 2) << "the emitted ones lived half a second";
}

TEST(FluidEmitter, ParticlesThatLeaveTheBoundsAreRetired) {
    SolverParams params;
    params.boundsMin = {-1.0f, -2.0f};
    params.boundsMax = {1.0f, 2.0f};
    Solver s(params);
    const int32_t e = s.CreateEmitter(Nozzle(0.0f, 10));
    s.SpawnParticle(e, {0.0f, 1.9f});                 // falls out through the bottom
    // The right edge is 0.5 away, which takes 0.0125 s at speed 40.
    s.SpawnParticle(e, {0.5f, 0.0f}, {40.0f, 0.0f});  // leaves beside
    const int32_t stays = s.SpawnParticle(e, {-0.8f, 1.9f});
    // The ledge spans x from -1.0 to -0.6, so it catches the particle at x = -0.8 but not the
    // first one at x = 0, which falls past it.
    const Vec2 ledge[] = {{-1.0f, 1.5f}, {-0.6f, 1.5f}};  // holds the third
    s.AddCollider(ledge);
    for (int i = 0; i < 60; ++i) s.Step(kDt);
    // ASSERT, because the next line reads element 0.
    ASSERT_EQ(s.ActiveParticleCount(), 1);
    EXPECT_EQ(s.ActiveParticles()[0], stays);
    ExpectConsistent(s);

    // No bounds: nothing is retired for where it is.
    Solver free;
    const int32_t f = free.CreateEmitter(Nozzle(0.0f, 1));
    free.SpawnParticle(f, {0.0f, 0.0f});
    for (int i = 0; i < 60; ++i) free.Step(kDt);
    EXPECT_EQ(free.ActiveParticleCount(), 1);
}

TEST(FluidEmitter, MapAndUserDataStayConsistentThroughKillsAndEmission) {
    Solver s(SolverParams{.gravity = {0.0f, 0.0f}});
    // Two seconds at speed 4 emit about 80 particles per emitter, so the capacity of 200 never
    // stops emission.
    EmitterDef red = Nozzle(4.0f, 200), blue = Nozzle(4.0f, 200);
    red.color = {1, 0, 0, 1};
    blue.color = {0, 0, 1, 0.5f};
    blue.position = {0.0f, 5.0f};
    const int32_t a = s.CreateEmitter(red), b = s.CreateEmitter(blue);
    uint32_t rng = 12345;
    // A fixed seed makes every run the same, and unsigned overflow wraps by definition. The low
    // bits of such a generator repeat after short cycles, so the shift drops eight of them before
    // the parity and remainder below use the result.
    auto next = [&] { return rng = rng * 1664525u + 1013904223u, rng >> 8; };
    for (int step = 0; step < 120; ++step) {
        s.Step(kDt);
        if (step == 60) s.SetEmitterColor(a, {0, 1, 0, 1});  // later particles only
        if (step % 3 == 0) {
            const int32_t e = (next() & 1) ? a : b;
            // The count must be above zero for the remainder as well: the index is taken modulo
            // it, which keeps it in range.
            if (s.EmitterActiveCount(e) > 0)
                s.KillEmitterParticle(e, static_cast<int32_t>(next() % 1000) % s.EmitterActiveCount(e));
        }
        ExpectConsistent(s);
    }
    int greens = 0;
    for (const int32_t p : s.ActiveParticles()) {
        const Vec4 u = s.UserData()[p], c = s.Colors()[p];
        // User data starts as the emitter's colour, so the two must still agree after slots were
        // freed and used again.
        EXPECT_TRUE(u.x == c.x && u.y == c.y && u.z == c.z && u.w == c.w);
        if (s.Owners()[p].emitter == b) {
            EXPECT_EQ(u.z, 1.0f);
            EXPECT_EQ(u.w, 0.5f);
        } else {
            // Red and green both have z = 0 and differ in y, so y = 1 counts those emitted after
            // the colour change.
            EXPECT_EQ(u.z, 0.0f);
            greens += u.y == 1.0f;
        }
    }
    // Some but not all of the first emitter's particles are green: the new colour reached later
    // ones and did not repaint earlier ones.
    EXPECT_GT(greens, 0);
    EXPECT_LT(greens, s.EmitterActiveCount(a));
}

TEST(FluidEmitter, MisuseIsRefusedSafely) {
    Solver s;
    // No emitter exists yet, so index 3 is invalid. The setter returns nothing to check; the call
    // just has to be harmless, while the queries below answer 0 or -1.
    s.SetEmitterSpeed(3, 1.0f);
    EXPECT_EQ(s.EmitterActiveCount(3), 0);
    EXPECT_EQ(s.EmitterParticle(3, 0), -1);
    EXPECT_EQ(s.SpawnParticle(3, {}), -1);
    const int32_t e = s.CreateEmitter(Nozzle(0.0f, 1));
    EXPECT_GE(s.SpawnParticle(e, {}), 0);
    EXPECT_EQ(s.SpawnParticle(e, {}), -1) << "full";
    s.DestroyEmitter(e);
    EXPECT_FALSE(s.IsEmitterValid(e));
    // Destroying the emitter removes its particle at once, without a step.
    EXPECT_EQ(s.ActiveParticleCount(), 0);
}

}  // namespace
}  // namespace jd::fluid
