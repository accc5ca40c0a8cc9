// The bottle: absorption below the fill line, the ceiling of the balls' growth, the burst, the
// stage countdown and the vertical explosion push.
#include <cmath>

#include "engine/fluid_scene/fluid_emitter.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "engine/physics2d/physics2d.h"
#include "engine/physics2d/rigidbody2d.h"
#include "level_fixture.h"

namespace game::testing {
namespace {

// A level with a fluid solver, a bottle holding one ball, and a plinko board beside it. Tests call
// Build, run one frame, put particles below the line and watch the bottle react.
class Bottle : public LevelTest {
protected:
    void Build() {
        StartGame();
        level = scene.CreateNode("Level");
        // Everything is wired while the level is inactive and switched on at the end, so no
        // component becomes active with a reference still unset.
        level->SetActive(false);
        jd::Node* fluidNode = scene.CreateNode("Fluid", level);
        solver = fluidNode->AddComponent<jd::FluidSolver>();
        // Without gravity, particles stay near where a test puts them instead of falling across
        // the fill line.
        solver->gravity = {0, 0};
        jd::Node* en = scene.CreateNode("Emitter", fluidNode);
        en->SetPosition({0, 5, 0});
        emitter = en->AddComponent<jd::FluidEmitter>();
        emitter->emissionSpeed = 2;
        emitter->capacity = 400;

        jd::Node* bn = scene.CreateNode("Bottle", level);
        bottle = bn->AddComponent<BottleController>();
        jd::Node* line = scene.CreateNode("Line", bn);
        // The fill line is at height 1; the tests place their particles at -1 or lower.
        line->SetPosition({0, 1, 0});
        bottle->line = jd::Ref<jd::Node>(line);
        bottle->solver = jd::Ref<jd::FluidSolver>(solver);
        ball = scene.CreateNode("Ball", bn);
        ball->SetTag(kBallTag);
        ball->SetLocalScale(jd::Vector3(0.2f));
        // The ball must not fall, so that only its scale changes during a test.
        ball->AddComponent<jd::Rigidbody2D>()->gravityScale = 0;
        ball->AddComponent<jd::CircleCollider2D>();
        ball->AddComponent<jd::MeshRenderer>();
        bottle->_materials.resize(1);
        bottle->_materials[0].name = "Default";
        bottle->_materials[0].asset = jd::Assets<jd::Material>::Find("Default");
        jd::Node* close = scene.CreateNode("Close-up", bn);
        bottle->vCam = jd::Ref<jd::VirtualCamera>(close->AddComponent<jd::VirtualCamera>());
        // Both cameras start at the low priority 1, so the 100 and 110 seen later must come from
        // the bottle.
        bottle->vCam.Get()->priority = 1;
        jd::Node* fractured = scene.CreateNode("Fractured", bn);
        scene.CreateNode("Shard", fractured)->AddComponent<jd::DebrisBody>();
        // The shards stay hidden until the burst switches this node on.
        fractured->SetActive(false);
        bottle->fracturedBottle = jd::Ref<jd::Node>(fractured);

        jd::Node* pn = scene.CreateNode("Plinko", level);
        board = pn->AddComponent<PlinkoController>();
        jd::Node* canvas = scene.CreateNode("Canvas", pn);
        canvas->SetActive(false);
        board->canvas = jd::Ref<jd::Node>(canvas);
        bottle->plinkoController = jd::Ref<PlinkoController>(board);
        bottle->plincoCam = jd::Ref<jd::VirtualCamera>(scene.CreateNode("Plinko Camera", pn)->AddComponent<jd::VirtualCamera>());
        bottle->plincoCam.Get()->priority = 1;
        blocker = scene.CreateNode("Blocker", pn);
        bottle->blocker = jd::Ref<jd::Node>(blocker);
        level->SetActive(true);
    }
    // n particles of the emitter below the fill line, spaced so that they do not push apart.
    void SpawnBelowLine(int n) {
        // Rows of 60, 0.1 apart: number 100 falls in column 40 of the second row, at (1.0, -1.1).
        for (int i = 0; i < n; ++i)
            solver->GetSolver().SpawnParticle(emitter->EmitterIndex(), {-3.f + 0.1f * static_cast<float>(i % 60), -1.f - 0.1f * static_cast<float>(i / 60)});
    }

    // Valid until the level is destroyed; a test that builds again gets new objects in the same
    // fields.
    jd::Node* level = nullptr;
    jd::FluidSolver* solver = nullptr;
    jd::FluidEmitter* emitter = nullptr;
    BottleController* bottle = nullptr;
    PlinkoController* board = nullptr;
    jd::Node* ball = nullptr;
    jd::Node* blocker = nullptr;
};

// The ceiling rises by about 0.0037 a particle, so a hundred should make 0.37. Float rounding
// leaves them a hair below it at 0.36999977, and one more particle goes past.
TEST_F(Bottle, AHundredParticlesDoNotBurstItAndTheHundredAndFirstDoes) {
    struct Case {
        int particles;
        float ceiling;
        bool bursts;
    } cases[] = {{100, 0.36999977f, false}, {101, 0.37369975f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.particles);
        Build();
        jd::LogCapture log;
        Run(1);
        EXPECT_FALSE(blocker->ActiveSelf()) << "switched off on the first frame";
        SpawnBelowLine(c.particles);
        Run(1);
        EXPECT_EQ(bottle->AbsorbedCount(), c.particles) << "all in one frame, wherever they lie";
        // Compared exactly on purpose: the outcome at a hundred particles hangs on the last digits
        // of this value.
        EXPECT_EQ(bottle->maxScale, c.ceiling);
        EXPECT_EQ(emitter->GetSpeed(), 0.f) << "the emitter pours no more";
        EXPECT_EQ(emitter->ActiveCount(), 0);
        // One frame adds 1/60, so the ball grows by one unit of scale a second and needs about ten
        // frames to get from 0.2 to 0.37.
        EXPECT_FLOAT_EQ(ball->LocalScale().x, 0.2f + kFrame) << "grows at scaleSpeed under the high ceiling";
        EXPECT_EQ(bottle->vCam.Get()->priority, 100);
        Run(30);  // half a second: long enough to grow from 0.04 past 0.37
        EXPECT_EQ(bottle->isBreaked, c.bursts);
        EXPECT_EQ(log.Contains("BOOOOM"), c.bursts);
        if (c.bursts) {
            EXPECT_FALSE(bottle->GetNode()->ActiveSelf());
            // The bottle's node is switched off by the burst, and a ball still below it would have
            // gone with it.
            EXPECT_EQ(ball->Parent(), bottle->GetNode()->Parent()) << "the ball left the bottle";
            EXPECT_TRUE(bottle->fracturedBottle.Get()->ActiveSelf());
            // Above the 100 given to the close-up camera, so the plinko camera outranks it.
            EXPECT_EQ(bottle->plincoCam.Get()->priority, 110);
            EXPECT_LT(scene.GetTime().timeScale, 1.f) << "slow motion";
        } else {
            // Exactly the ceiling: the last step of growth is cut off there and does not
            // overshoot.
            EXPECT_EQ(ball->LocalScale().x, c.ceiling);
        }
        // The level has to be gone before the next case builds its own; the frame that follows
        // lets the destruction take place.
        jd::Destroy(level);
        Run(1);
        // The scene outlives the level, so the slow motion of a burst would otherwise stay and
        // shorten the frames of whatever runs next.
        scene.GetTime().timeScale = 1;
    }
}

// The burst needs the first ball past 0.37: a ceiling of exactly 0.37 holds it there unburst.
TEST_F(Bottle, BallHeldExactlyAtTheBurstScaleDoesNotBurstIt) {
    Build();
    Run(1);
    SpawnBelowLine(100);
    Run(1);
    // Replaces the 0.36999977 that the hundred particles gave with the limit itself, to test the
    // comparison at equality.
    bottle->maxScale = BottleController::kBurstScale;
    Run(30);
    EXPECT_EQ(ball->LocalScale().x, BottleController::kBurstScale);
    EXPECT_FALSE(bottle->isBreaked);
    // The smallest float above the limit is enough, so the test for bursting is strictly greater.
    bottle->maxScale = std::nextafter(BottleController::kBurstScale, 1.f);
    Run(1);
    EXPECT_TRUE(bottle->isBreaked);
}

TEST_F(Bottle, StageCountdownWithAnEmptyBoardAndNoBurstLosesTheLevel) {
    Build();
    int failures = 0;
    GameController::Instance()->onFail.AddListener([&] { ++failures; });
    Run(1);
    SpawnBelowLine(1);
    Run(1);
    // One particle allows a ceiling of only about 0.0037, less than the seed size of 0.04, so the
    // ball shrinks from 0.2 to 0.04 and no further.
    EXPECT_EQ(ball->LocalScale().x, 0.04f) << "one particle: down to the seed size";
    Run(230);  // 3.85 s after the first water
    EXPECT_EQ(failures, 0);
    // The countdown is four seconds, 240 frames, which lies between the two checks.
    Run(15);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(completions, 0) << "a failed level is not reported as won";
    EXPECT_TRUE(bottle->startTimer) << "stays set: the call repeats and does nothing";
    Run(10);
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(bottle->isBreaked);
}

TEST_F(Bottle, StageCountdownWithBallsOnTheBoardHandsOverToThePlinkoCamera) {
    Build();
    Run(1);
    // Set by hand in place of real balls on the board. A count above zero is what turns the end of
    // the countdown from a loss into a handover.
    board->count = 1;
    SpawnBelowLine(10);
    // One frame to take in the water, then one more than the 240 frames of the countdown.
    Run(1 + 241);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(bottle->startTimer);
    EXPECT_EQ(bottle->plincoCam.Get()->priority, 110);
    EXPECT_FALSE(blocker->ActiveSelf());
    // One frame over a second.
    Run(61);
    EXPECT_TRUE(blocker->ActiveSelf()) << "a second later";
}

TEST_F(Bottle, JuicePouredPastItsSideIsNotTakenInWhenItsExtentIsOn) {
    struct Case {
        bool extent;
        int32_t taken;
    } cases[] = {{true, 0}, {false, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extent);
        Build();
        // 2.2 is the full width, 1.1 to either side of the bottle at x = 0. The ten particles run
        // from 1.2 to 2.1 and lie outside; the one at -1.05 further down lies inside.
        bottle->extent = {c.extent, 2.2f};
        Run(1);
        for (int i = 0; i < 10; ++i)  // beside the bottle, below its line
            solver->GetSolver().SpawnParticle(emitter->EmitterIndex(), {1.2f + 0.1f * static_cast<float>(i), -1.f});
        Run(1);
        EXPECT_EQ(bottle->AbsorbedCount(), c.taken);
        EXPECT_EQ(bottle->isFirstTime, c.taken == 0) << "no water, no close-up";
        solver->GetSolver().SpawnParticle(emitter->EmitterIndex(), {-1.05f, -1.f});  // over the body's edge
        Run(1);
        EXPECT_EQ(bottle->AbsorbedCount(), c.taken + 1);
        jd::Destroy(level);
        Run(1);
        // Build starts the game and makes the level afresh, so the next case begins with an empty
        // scene.
        scene.Clear();
    }
}

// The push is the force times the height above the centre: 3 * 2 = 6 upwards, 3 * -1 = -3
// downwards. The sideways offsets of 1.5 and -0.5 add nothing, and both bodies lie well within the
// radius of 5.
TEST_F(Bottle, ExplosionPushesBallsVerticallyByTheirHeightAboveTheCentre) {
    Build();
    bottle->explosionRadius = 5;
    bottle->explosionForce = 3;
    struct Case {
        jd::Vector2 at;
        float vy;
    } cases[] = {{{1.5f, 2.f}, 6.f}, {{-0.5f, -1.f}, -3.f}};
    std::vector<jd::Rigidbody2D*> bodies;
    for (const Case& c : cases) {
        jd::Node* n = scene.CreateNode("Body");
        n->SetPosition({c.at.x, c.at.y, 0});
        auto* rb = n->AddComponent<jd::Rigidbody2D>();
        rb->gravityScale = 0;
        n->AddComponent<jd::CircleCollider2D>()->radius = 0.2f;
        bodies.push_back(rb);
    }
    // The bottle's own ball sits at the centre of the explosion and is taken out, leaving just the
    // two bodies.
    ball->SetActive(false);
    bottle->Explode({0, 0, 0});
    // No frame has run since the call, so these are the velocities it set, before any physics
    // step.
    for (size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_NEAR(bodies[i]->Velocity().x, 0.f, 1e-6f);
        EXPECT_NEAR(bodies[i]->Velocity().y, cases[i].vy, 1e-4f);
    }
}

}  // namespace
}  // namespace game::testing
