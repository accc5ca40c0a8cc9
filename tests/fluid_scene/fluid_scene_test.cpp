// The fluid on nodes: the solver's own fixed step, emitters, colliders bound to edge colliders, and
// the contact callback.
#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/fluid_scene/fluid_collider2d.h"
#include "engine/fluid_scene/fluid_emitter.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "engine/physics2d/collider2d.h"

namespace jd {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct FluidScene : ::testing::Test {
    Scene scene;
    FluidSolver* solver = nullptr;
    FluidEmitter* emitter = nullptr;
    EdgeCollider2D* edge = nullptr;
    FluidCollider2D* fluidCollider = nullptr;

    // A solver at the root, an emitter above a floor made of an edge collider with its fluid collider.
    void Build(float speed = 2.0f) {
        Node* root = scene.CreateNode("Fluid");
        solver = root->AddComponent<FluidSolver>();
        Node* nozzle = scene.CreateNode("Emitter", root);
        nozzle->SetPosition({0.0f, 1.0f, 0.0f});
        emitter = nozzle->AddComponent<FluidEmitter>();
        emitter->SetSpeed(speed);
        Node* ground = scene.CreateNode("Ground");
        ground->SetPosition({0.0f, -1.0f, 0.0f});  // the points are local: the floor lies at y = 0
        edge = ground->AddComponent<EdgeCollider2D>();
        edge->SetPoints({{-1.0f, 3.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 3.0f}});
        fluidCollider = ground->AddComponent<FluidCollider2D>();
        fluidCollider->SetSourceCollider(edge);
    }
    void Frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) scene.Frame(dt);
    }
    float LowestY() const {
        float lowest = 1e9f;
        for (const int32_t p : solver->GetSolver().ActiveParticles())
            lowest = std::min(lowest, solver->GetSolver().Positions()[p].y);
        return lowest;
    }
};

TEST_F(FluidScene, SolverStepsOnItsOwnFixedStepOfScaledTime) {
    Build();
    Frames(30, 1.0f / 30.0f);
    EXPECT_EQ(solver->GetSolver().StepCount(), 60);
    scene.GetTime().timeScale = 0.5f;
    Frames(30, 1.0f / 30.0f);
    EXPECT_EQ(solver->GetSolver().StepCount(), 90);
    EXPECT_GT(emitter->ActiveCount(), 0);
}

TEST_F(FluidScene, FluidRestsOnTheGroundAndContactsNameItsCollider) {
    Build();
    int batches = 0;
    bool touching = false;
    solver->AddContactListener(nullptr, [&](std::span<const fluid::Contact> batch) {
        ++batches;
        for (const fluid::Contact& c : batch)
            if (c.distance < 0.001f && solver->ColliderComponent(c.collider) == fluidCollider)
                touching = true;
    });
    Frames(60);
    emitter->SetSpeed(0.0f);
    Frames(60);
    EXPECT_EQ(batches, 120) << "one batch per solver step";
    EXPECT_TRUE(touching);
    EXPECT_GT(LowestY(), 0.0f);
    const fluid::ParticleOwner owner = solver->GetSolver().Owners()[solver->GetSolver().ActiveParticles()[0]];
    EXPECT_EQ(solver->EmitterComponent(owner.emitter), emitter);
}

TEST_F(FluidScene, SwitchingTheEdgeColliderOffLetsTheFluidThrough) {
    Build();
    Frames(60);
    emitter->SetSpeed(0.0f);
    Frames(30);
    ASSERT_GT(LowestY(), 0.0f);
    edge->SetEnabled(false);
    Frames(1);
    bool any = false;
    for (const fluid::Contact& c : solver->GetSolver().Contacts())
        any |= solver->ColliderComponent(c.collider) == fluidCollider;
    EXPECT_FALSE(any) << "no longer holding on the next step";
    Frames(30);
    EXPECT_LT(LowestY(), 0.0f);
}

TEST_F(FluidScene, NewPointsApplyWhenTheSourceIsAssignedAgain) {
    Build();
    Frames(60);
    emitter->SetSpeed(0.0f);
    // Moving the edge collider's points alone changes nothing for the fluid...
    edge->SetPoints({{-1.0f, 3.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 3.0f}});
    Frames(30);
    EXPECT_GT(LowestY(), 0.0f);
    // ...until the collider is assigned again: the floor drops to y = -1.
    fluidCollider->SetSourceCollider(edge);
    Frames(60);
    EXPECT_LT(LowestY(), -0.5f);
    EXPECT_GT(LowestY(), -1.0f);
}

TEST_F(FluidScene, DisabledEmitterPoursNothingAndDestroyingItRemovesItsFluid) {
    Build();
    emitter->SetEnabled(false);
    Frames(30);
    EXPECT_EQ(emitter->ActiveCount(), 0);
    emitter->SetEnabled(true);
    Frames(30);
    EXPECT_GT(emitter->ActiveCount(), 0);
    Destroy(emitter->GetNode());
    Frames(1);
    EXPECT_EQ(solver->GetSolver().ActiveParticleCount(), 0);
}

// The way a drain uses the views: a touching particle is looked up through the simplex list and the
// particle-to-emitter map, its emitter stops, and life 0 retires it at the next solver step.
TEST_F(FluidScene, ContactHandlerCanStopTheEmitterAndRetireTheParticle) {
    Build(3.0f);
    FluidSolver* s = solver;
    int retired = 0;
    s->AddContactListener(nullptr, [&](std::span<const fluid::Contact> batch) {
        const fluid::Solver& fs = s->GetSolver();
        for (const fluid::Contact& c : batch) {
            if (c.distance >= 0.001f || s->ColliderComponent(c.collider) != fluidCollider) continue;
            const int32_t p = fs.Simplices()[c.particle];
            const fluid::ParticleOwner o = fs.Owners()[p];
            FluidEmitter* e = s->EmitterComponent(o.emitter);
            ASSERT_NE(e, nullptr);
            e->SetSpeed(0.0f);
            e->SetLife(o.index % e->ActiveCount(), 0.0f);
            ++retired;
        }
    });
    Frames(90);
    EXPECT_GT(retired, 0);
    EXPECT_EQ(emitter->GetSpeed(), 0.0f);
    Frames(60);
    EXPECT_EQ(emitter->ActiveCount(), 0) << "everything that reached the floor was retired";
}

}  // namespace
}  // namespace jd
