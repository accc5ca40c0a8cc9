// Digging for a long time does not grow the fluid's collider registry: every cut that removes a
// block's collider chains frees the old fluid colliders' slots, and new ones take them again.
#include <gtest/gtest.h>

#include <random>

#include "engine/fluid_scene/fluid_collider2d.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "game/terrain/carve_shapes.h"
#include "ground_fixture.h"

namespace game {
namespace {

TEST(FluidColliderSlots, TenThousandCutsKeepTheSlotsBoundedByTheCollidersAlive) {
    jd::Scene scene;
    auto* solver = scene.CreateNode("Fluid")->AddComponent<jd::FluidSolver>();
    DestructibleTerrain* terrain = ground::MakeTerrain(scene, 0.5f, 12, 12);
    auto node = std::make_unique<jd::Node>("Finger");
    auto* carver = node->AddComponent<RuntimeCircleClipper>();
    carver->terrain = terrain;
    scene.AddTree(std::move(node));
    std::mt19937 rng(7u);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    int32_t most = 0, peak = 0;
    for (int cut = 0; cut < 10000; ++cut) {
        // Small holes all over the ground, each a cut that adds or reshapes a block's chains; now and
        // then a wide cut that takes many of them away at once.
        carver->diameter = cut % 250 == 249 ? 1.5f + unit(rng) : 0.08f + unit(rng) * 0.06f;
        carver->Awake();
        carver->HandleTouch(CarvePhase::Began, {unit(rng) * 6.0f, unit(rng) * 6.0f});
        carver->HandleTouch(CarvePhase::Ended, {0.0f, 0.0f});
        // One cut a frame, as a finger makes them.
        scene.Frame(1.0f / 60.0f);
        most = std::max(most, solver->GetSolver().ColliderCount());
        if (cut % 20 == 0)
            peak =
                std::max(peak, static_cast<int32_t>(scene.FindObjectsOfType<jd::FluidCollider2D>().size()));
    }
    scene.Frame(1.0f / 60.0f);
    scene.Frame(1.0f / 60.0f);
    const auto alive = static_cast<int32_t>(scene.FindObjectsOfType<jd::FluidCollider2D>().size());
    const jd::fluid::Solver& s = solver->GetSolver();
    int32_t valid = 0;
    for (int32_t c = 0; c < s.ColliderCount(); ++c) valid += s.IsColliderValid(c);
    EXPECT_EQ(valid, alive);
    EXPECT_GT(peak, 200) << "many colliders at once";
    // The slots never outnumber the most colliders alive at once by more than one cut's changes:
    // they follow the colliders, not the cuts.
    EXPECT_LE(most, peak + 40);
    int32_t retaken = 0;
    for (int32_t c = 0; c < s.ColliderCount(); ++c) retaken += s.ColliderGeneration(c) > 1;
    EXPECT_GT(retaken, 0) << "freed slots were taken again";
}

}  // namespace
}  // namespace game
