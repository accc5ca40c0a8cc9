// The thirsty creature: growth per particle, the burst and its ball grid, the shake, the cut to
// the plinko camera, and the horizontal extent of what it drinks.
#include "engine/core/data_file.h"
#include "engine/fluid_scene/fluid_emitter.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_effect.h"
#include "level_fixture.h"

namespace game::testing {
namespace {

// Pours particles below a creature frame by frame and checks how it grows, bursts, lays its ball
// grid and hands the view to the plinko camera. Build wires a whole level around it, with solver,
// emitter, tracker, cameras, broken mesh and ball template; the tests then change fields or pour.
// The creature scans for juice in Update, so a poured particle counts only after a frame has run.
// Tests that loop over cases destroy the level and clear the scene before they call Build again.
class Creature : public LevelTest {
protected:
    // The template goes into the asset table under a fixed name, which Build looks up. It carries
    // the ball tag, so its copies are recognised as balls.
    void SetUp() override {
        LevelTest::SetUp();
        auto ball = std::make_shared<jd::Template>();
        ball->name = "test_ball";
        ball->root = std::make_unique<jd::Node>("Ball");
        ball->root->SetTag(kBallTag);
        jd::Assets<jd::Template>::Add("test_ball", ball);
    }

    // The first number is the particle count that bursts the creature, the second the scale it
    // grows towards. With columns and rows left at 0 the grid is empty, so a burst makes no balls.
    void Build(int32_t water, float maxScale, int32_t columns = 0, int32_t rows = 0) {
        StartGame();
        jd::Node* dn = scene.CreateNode("CameraController");
        dn->SetActive(false);
        director = dn->AddComponent<CameraController>();
        jd::Node* levelCam = scene.CreateNode("Level Camera");
        director->virtualCameras.push_back({CameraStatus::Camera1, jd::Ref<jd::VirtualCamera>(levelCam->AddComponent<jd::VirtualCamera>())});
        dn->SetActive(true);

        level = scene.CreateNode("Level");
        level->SetActive(false);
        jd::Node* fluidNode = scene.CreateNode("Fluid", level);
        solver = fluidNode->AddComponent<jd::FluidSolver>();
        // Poured juice has to stay below the creature until the next scan, so it must not fall.
        solver->gravity = {0, 0};
        jd::Node* en = scene.CreateNode("Emitter", fluidNode);
        en->SetPosition({0, 5, 0});
        emitter = en->AddComponent<jd::FluidEmitter>();
        emitter->emissionSpeed = 2;
        emitter->capacity = 400;
        tracker = scene.CreateNode("Tracker", level)->AddComponent<FindMinimumYOfParticles>();

        jd::Node* cn = scene.CreateNode("Creature", level);
        creature = cn->AddComponent<AnimalWithWater>();
        creature->waterForExplosion = water;
        creature->maxScale = maxScale;
        creature->columns = columns;
        creature->rows = rows;
        creature->solver = jd::Ref<jd::FluidSolver>(solver);
        creature->minimumParticles = jd::Ref<FindMinimumYOfParticles>(tracker);
        creature->explosionForce = 4;
        jd::Node* body = scene.CreateNode("Body", cn);
        creature->renderer = jd::Ref<jd::MeshRenderer>(body->AddComponent<jd::MeshRenderer>());
        auto cam = [&](const char* name) {
            auto* c = scene.CreateNode(name, cn)->AddComponent<jd::VirtualCamera>();
            // Priority 1 is the resting value; the camera that has the view is raised to 100,
            // which the tests read.
            c->priority = 1;
            return jd::Ref<jd::VirtualCamera>(c);
        };
        creature->vCam = cam("Close-up");
        creature->plinkoCam = cam("Plinko Camera");
        jd::Node* broken = scene.CreateNode("Broken", cn);
        // One piece on each side of the centre, so that an outward fling gives velocities of
        // opposite sign.
        for (float x : {-0.3f, 0.3f}) {
            jd::Node* piece = scene.CreateNode("Piece", broken);
            piece->SetLocalPosition({x, 0, 0});
            auto* b = piece->AddComponent<jd::DebrisBody>();
            // Without gravity any vertical speed would have to come from the burst itself.
            b->useGravity = false;
        }
        broken->SetActive(false);
        creature->destroyeableMesh = jd::Ref<jd::Node>(broken);
        creature->explosionParticle = jd::Ref<jd::ParticleEffect>(scene.CreateNode("Splash", cn)->AddComponent<jd::ParticleEffect>());
        jd::AssetRef<jd::Template> t;
        t.name = "test_ball";
        t.asset = jd::Assets<jd::Template>::Find("test_ball");
        creature->juicyBall.push_back(t);
        level->SetActive(true);
    }
    // n particles of the emitter below the creature, spaced so that they do not push apart.
    void Pour(int n, float x0 = -0.5f) {
        // Rows of ten, 0.1 apart: i = 13 is column 3 of row 1, so it lands at x0 + 0.3 and y =
        // -1.1.
        for (int i = 0; i < n; ++i)
            solver->GetSolver().SpawnParticle(emitter->EmitterIndex(), {x0 + 0.1f * static_cast<float>(i % 10), -1.f - 0.1f * static_cast<float>(i / 10)});
    }
    // One particle, one frame: the creature's scan runs in Update.
    void Drink(int n) {
        // One particle a frame lets the test stop just before the burst; a single larger Pour
        // could be absorbed within one scan.
        for (int i = 0; i < n; ++i) {
            Pour(1);
            Run(1);
        }
    }

    CameraController* director = nullptr;
    jd::Node* level = nullptr;
    jd::FluidSolver* solver = nullptr;
    jd::FluidEmitter* emitter = nullptr;
    FindMinimumYOfParticles* tracker = nullptr;
    AnimalWithWater* creature = nullptr;
};

TEST_F(Creature, GrowsAStepPerParticleAndTheNthBurstsIt) {
    // The step is (maxScale - 1) / water: (2 - 1) / 10 = 0.1, and after nine particles the scale
    // is 1.9. With water = 1 nothing precedes the burst, so the scale is still 1.
    struct Case {
        int32_t water;
        float maxScale;
        float sizeDelta;
        float beforeBurst;  // scale after particle N - 1
    } cases[] = {{1, 2.f, 1.f, 1.f}, {10, 2.f, 0.1f, 1.9f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.water);
        Build(c.water, c.maxScale);
        jd::LogCapture log;
        Run(1);
        EXPECT_FLOAT_EQ(creature->sizeDelta, c.sizeDelta);
        // The count starts at 1, not 0: after k particles it is k + 1, and AbsorbedCount is the
        // one that starts from zero.
        EXPECT_EQ(creature->currentWater, 1);
        Drink(c.water - 1);
        // Six frames are 0.1 s, enough for the last growth tween to finish before the scale is
        // read.
        Run(6);  // the 0.05 s growth tween
        EXPECT_FALSE(creature->isBreaked);
        EXPECT_NEAR(creature->GetNode()->LocalScale().x, c.beforeBurst, 1e-5f);
        EXPECT_NEAR(creature->GetNode()->LocalScale().z, c.beforeBurst, 1e-5f);
        // With water = 1 no particle has landed yet, so there is no shake, close-up or log line to
        // check.
        if (c.water > 1) {
            EXPECT_TRUE(director->isShaking);
            EXPECT_FLOAT_EQ(director->currentShakeForce, 1.f) << "(k + 1) / N after particle k = N - 1";
            EXPECT_EQ(creature->vCam.Get()->priority, 100);
            EXPECT_EQ(log.Count("Particle is under the water"), c.water - 1);
        }
        EXPECT_FALSE(log.Contains("BOOOOM"));
        Drink(1);
        EXPECT_TRUE(creature->isBreaked);
        EXPECT_TRUE(log.Contains("BOOOOM"));
        EXPECT_FALSE(creature->GetNode()->ActiveSelf());
        EXPECT_EQ(emitter->GetSpeed(), 0.f);
        // The creature's own node is switched off by the burst, and the pieces would vanish with
        // it if they were still its children.
        EXPECT_EQ(creature->destroyeableMesh.Get()->Parent(), nullptr) << "detached to the top level";
        EXPECT_TRUE(creature->destroyeableMesh.Get()->ActiveSelf());
        EXPECT_LT(scene.GetTime().timeScale, 1.f);
        jd::Destroy(level);
        // The slow motion has to run out before the next case, which starts from normal time.
        Run(200);  // the slow motion ends
        scene.Clear();
        completions = 0;
    }
}

TEST_F(Creature, BurstFlingsThePiecesOutwardsAndShakesNoMore) {
    Build(3, 2.f);
    Run(1);
    Drink(2);
    EXPECT_TRUE(director->isShaking);
    Pour(5);  // the third bursts; the two after it grow the hidden creature
    Run(1);
    EXPECT_TRUE(creature->isBreaked);
    // 1 + 2 + 5: the start value, the two drunk singly and the five of this frame. Absorbing goes
    // on after the burst, but it must not start the shake again.
    EXPECT_EQ(creature->currentWater, 8);
    EXPECT_FALSE(director->isShaking);
    auto pieces = creature->destroyeableMesh.Get()->GetComponentsInChildren<jd::DebrisBody>();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_LT(pieces[0]->velocity.x, 0.f);
    EXPECT_GT(pieces[1]->velocity.x, 0.f);
    // The pieces lie at the creature's own height, so the push away from its centre is purely
    // horizontal.
    EXPECT_NEAR(pieces[1]->velocity.y, 0.f, 1e-5f);
    Run(60);
    EXPECT_FALSE(director->isShaking) << "stays off";
}

TEST_F(Creature, TheBallGridSitsLeftOfTheCreatureAndIsMadeOnce) {
    Build(5, 2.f, 6, 2);
    Run(1);
    // Called directly, without a burst, so the grid can be checked while the creature is whole.
    creature->CreateCubeWall();
    ASSERT_EQ(creature->balls.size(), 12u);
    std::vector<std::pair<float, float>> at;
    for (auto& b : creature->balls) at.push_back({b.Get()->Position().x, b.Get()->Position().y});
    const float xs[] = {-1.f, -0.5f, 0.f, 0.5f, 1.f, 1.5f};
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 2; ++r) {
            // Balls are stored column by column, two to a column, 0.5 apart both ways: index 7 is
            // column 3, row 1, at (0.5, 0.5).
            EXPECT_FLOAT_EQ(at[static_cast<size_t>(c * 2 + r)].first, xs[c]);
            EXPECT_FLOAT_EQ(at[static_cast<size_t>(c * 2 + r)].second, 0.5f * static_cast<float>(r));
        }
    // Top-level balls outlive the switching off of the creature's node.
    EXPECT_EQ(creature->balls.front().Get()->Parent(), nullptr);
    EXPECT_EQ(tracker->juicyBallLists.size(), 12u) << "the tracker follows the balls";
    // The A key does it again: every spot already holds a ball.
    jd::LogCapture log;
    // The replay source supplies a single frame with the key down, so the request is made once.
    jd::InputFrame press;
    press.keysDown = {'a'};
    jd::input::System(scene).SetSource(std::make_shared<jd::ReplaySource>(std::vector<jd::InputFrame>{press}));
    Run(1);
    EXPECT_EQ(log.ErrorCount(), 1) << "the development line";
    EXPECT_EQ(creature->balls.size(), 12u);
    EXPECT_EQ(tracker->juicyBallLists.size(), 12u);
}

TEST_F(Creature, ThePlinkoCameraTakesOverOneAndAHalfSecondsOfRealTimeAfterTheBurst) {
    Build(1, 2.f);
    Run(5);  // the director has applied its first status
    Drink(1);
    ASSERT_TRUE(creature->isBreaked);
    // The burst frame plus 88 make 89 frames, 1.483 s. Time is slowed by the burst, so a timer on
    // scaled time would still be far from its end when the next two frames pass 1.5 s.
    Run(88);  // 1.483 s
    EXPECT_EQ(creature->plinkoCam.Get()->priority, 1);
    EXPECT_EQ(director->currentCamera.Get(), creature->vCam.Get());
    Run(2);  // 1.517 s
    EXPECT_EQ(creature->plinkoCam.Get()->priority, 100);
    EXPECT_EQ(creature->vCam.Get()->priority, 1);
    EXPECT_EQ(director->currentCamera.Get(), creature->plinkoCam.Get());
}

TEST_F(Creature, JuicePouredPastItsSideIsNotDrunkWhenItsExtentIsOn) {
    struct Case {
        bool extent;
        // With the extent off only the height counts and all ten particles beside the creature are
        // drunk; with it on, none are.
        int32_t drunk;
    } cases[] = {{true, 0}, {false, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extent);
        Build(50, 2.f);
        creature->extent = {c.extent, 2.f};
        Run(1);
        Pour(10, 3.f);  // x 3 .. 3.9, below the creature, beside it
        Run(1);
        EXPECT_EQ(creature->AbsorbedCount(), c.drunk);
        Pour(4, -0.9f);  // x -0.9 .. -0.6: within its width
        Run(1);
        // The count accumulates: 0 + 4 with the extent on, 10 + 4 with it off. Both stay far below
        // the 50 that would burst the creature.
        EXPECT_EQ(creature->AbsorbedCount(), c.drunk + 4);
        jd::Destroy(level);
        Run(1);
        scene.Clear();
    }
}

}  // namespace
}  // namespace game::testing
