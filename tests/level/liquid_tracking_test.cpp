// The liquid tracker, its follow marker and the emitter controllers: which emitters pour, when a
// secondary one is switched on, what height is published and where the marker sits.
#include "engine/fluid_scene/fluid_emitter.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "level_fixture.h"

namespace game::testing {
namespace {

class LiquidTracking : public LevelTest {
  protected:
    // Level / Fluid (no gravity) / Main emitter at y 0 and a secondary one at secondaryY; the
    // tracker and the marker beside them. Built inactive and switched on at once, as a level
    // template is instantiated.
    void Build(float secondaryY, bool secondaryIsMain = false) {
        level = scene.CreateNode("Level");
        level->SetActive(false);
        jd::Node* fluidNode = scene.CreateNode("Fluid", level);
        solver = fluidNode->AddComponent<jd::FluidSolver>();
        solver->gravity = {0, 0};
        main = AddEmitter(fluidNode, "Main", 0, true);
        secondary = AddEmitter(fluidNode, "Secondary", secondaryY, secondaryIsMain);
        tracker = scene.CreateNode("Tracker", level)->AddComponent<FindMinimumYOfParticles>();
        tracker->solver = jd::Ref<jd::FluidSolver>(solver);
        tracker->_emitter = jd::Ref<jd::FluidEmitter>(main);
        marker = scene.CreateNode("Marker", level)->AddComponent<FollowLowestLiquid>();
        level->SetActive(true);
    }
    jd::FluidEmitter* AddEmitter(jd::Node* parent, const char* name, float y, bool isMain) {
        jd::Node* n = scene.CreateNode(name, parent);
        n->SetPosition({0, y, 0});
        auto* e = n->AddComponent<jd::FluidEmitter>();
        e->emissionSpeed = 0;
        n->AddComponent<EmitterController>()->mainEmitter = isMain;
        return e;
    }
    void Spawn(jd::FluidEmitter* e, float y) { solver->GetSolver().SpawnParticle(e->EmitterIndex(), {0, y}); }

    jd::Node* level = nullptr;
    jd::FluidSolver* solver = nullptr;
    jd::FluidEmitter* main = nullptr;
    jd::FluidEmitter* secondary = nullptr;
    FindMinimumYOfParticles* tracker = nullptr;
    FollowLowestLiquid* marker = nullptr;
};

TEST_F(LiquidTracking, SecondaryEmitterSwitchesOnWhenTheFrontIsLessThanTenUnitsAboveIt) {
    struct Case {
        float below;  // how far below the lowest particle the secondary emitter sits
        bool on;
    } cases[] = {{10.f, false}, {9.9f, true}, {-1.f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.below);
        Build(5.f - c.below);
        EXPECT_TRUE(main->Enabled());
        EXPECT_FALSE(secondary->Enabled()) << "held back from the start";
        Run(1);
        EXPECT_FALSE(secondary->Enabled()) << "no particle of the tracked emitter yet";
        Spawn(main, 5.f);
        Run(1);
        EXPECT_EQ(secondary->Enabled(), c.on);
        jd::Destroy(level);
        Run(1);
    }
}

TEST_F(LiquidTracking, TwoMainEmittersBothPourAndNothingIsSwitchedOff) {
    Build(-30.f, true);
    Spawn(main, 5.f);
    Run(3);
    EXPECT_TRUE(main->Enabled());
    EXPECT_TRUE(secondary->Enabled());
}

TEST_F(LiquidTracking, PublishedHeightAndMarkerPlacement) {
    Build(-100.f);
    Run(1);
    EXPECT_EQ(marker->y, 13.f) << "no particle: the largest float, clamped";
    EXPECT_EQ(marker->GetNode()->Position().y, 11.f);

    Spawn(secondary, -50.f);  // another emitter's particle never lowers the height
    Spawn(main, 13.5f);
    Run(1);
    EXPECT_EQ(marker->y, 13.f);
    EXPECT_EQ(marker->GetNode()->Position().y, 11.f);

    jd::Node* ball = scene.CreateNode("Ball", level);
    ball->SetPosition({0, 20, 0});
    tracker->juicyBallLists.emplace_back(ball);
    Run(1);
    EXPECT_EQ(marker->y, 13.f) << "20 - 7, not clamped";
    EXPECT_EQ(marker->GetNode()->Position().y, 11.f);

    jd::Node* low = scene.CreateNode("Low Ball", level);
    low->SetPosition({0, 4, 0});
    tracker->juicyBallLists.emplace_back(low);
    Run(1);
    EXPECT_EQ(marker->y, -3.f);
    EXPECT_EQ(marker->GetNode()->Position().y, -5.f);

    // A collected ball no longer holds the view.
    jd::Destroy(low);
    Run(2);
    EXPECT_EQ(marker->y, 13.f);
}

TEST_F(LiquidTracking, ParticleColourFollowsItsUserDataInTheSameFrame) {
    Build(-100.f);
    Run(1);
    Spawn(main, 1.f);
    const int32_t p = solver->GetSolver().EmitterParticle(main->EmitterIndex(), 0);
    solver->GetSolver().UserDataMutable()[static_cast<size_t>(p)] = {1, 0, 0, 0.5f};
    Run(1);
    const jd::fluid::Vec4 c = solver->GetSolver().Colors()[static_cast<size_t>(p)];
    EXPECT_EQ(c.x, 1.f);
    EXPECT_EQ(c.y, 0.f);
    EXPECT_EQ(c.z, 0.f);
    EXPECT_EQ(c.w, 0.5f);
}

}  // namespace
}  // namespace game::testing
