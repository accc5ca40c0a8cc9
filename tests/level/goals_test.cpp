// A level of two goals, each fed by its own emitter: the first burst leaves the level running and
// the other juice flowing, holds its balls in the air and keeps the view; the last one goes to the
// board with every ball, and the level completes once the board has collected them.
#include "engine/core/data_file.h"
#include "engine/fluid_scene/fluid_emitter.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "engine/physics2d/physics2d.h"
#include "engine/physics2d/rigidbody2d.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_effect.h"
#include "level_fixture.h"

namespace game::testing {
namespace {

// Sets a creature at x = -3 and a bottle at x = 3 over one shared board and bursts them in both
// orders. Fill feeds a goal until it breaks; the test then compares what the first burst leaves
// alone with what the last one sets off. Balls of the first goal must hang as kinematic bodies
// until the last burst releases them, and completion waits until the balls are gone from the
// board. Both goals share the solver and the plinko camera, so each order must leave the same kind
// of result.
class TwoGoals : public LevelTest {
  protected:
    // Unlike a bare tagged node, this ball has a body and a collider, because it has to fall and
    // be counted by the board's trigger.
    void SetUp() override {
        LevelTest::SetUp();
        auto ball = std::make_shared<jd::Template>();
        ball->name = "two_goal_ball";
        ball->root = std::make_unique<jd::Node>("Ball");
        ball->root->SetTag(kBallTag);
        ball->root->AddComponent<jd::Rigidbody2D>();
        ball->root->AddComponent<jd::CircleCollider2D>()->radius = 0.1f;
        jd::Assets<jd::Template>::Add("two_goal_ball", ball);
    }

    // A creature on the left fed by the left emitter, a bottle on the right fed by the right one,
    // the board's trigger well below both.
    void Build() {
        StartGame();
        jd::Node* dn = scene.CreateNode("CameraController");
        dn->SetActive(false);
        director = dn->AddComponent<CameraController>();
        levelCam = scene.CreateNode("Level Camera")->AddComponent<jd::VirtualCamera>();
        director->virtualCameras.push_back({CameraStatus::Camera1, jd::Ref<jd::VirtualCamera>(levelCam)});
        dn->SetActive(true);

        level = scene.CreateNode("Level");
        level->SetActive(false);
        jd::Node* fluidNode = scene.CreateNode("Fluid", level);
        solver = fluidNode->AddComponent<jd::FluidSolver>();
        // Without gravity the juice poured above the later goal hangs there, so its count can be
        // compared exactly after a long wait.
        solver->gravity = {0, 0};
        left = AddEmitter(fluidNode, "Left Emitter", -3);
        right = AddEmitter(fluidNode, "Right Emitter", 3);
        auto* tracker = scene.CreateNode("Tracker", level)->AddComponent<FindMinimumYOfParticles>();

        jd::Node* pn = scene.CreateNode("Plinko", level);
        // The board lies 12 units below the goals, so a ball reaches it only by falling, and 30
        // units of width catch balls from either side.
        pn->SetPosition({0, -12, 0});
        auto* trigger = pn->AddComponent<jd::BoxCollider2D>();
        trigger->size = {30, 1};
        trigger->isTrigger = true;
        board = pn->AddComponent<PlinkoController>();
        jd::Node* canvas = scene.CreateNode("Canvas", pn);
        canvas->SetActive(false);
        board->canvas = jd::Ref<jd::Node>(canvas);
        // One camera serves both goals. Its priority therefore tells whether a burst has taken the
        // view to the board.
        plinkoCam = Camera("Plinko Camera", pn).Get();

        jd::Node* cn = scene.CreateNode("Creature", level);
        cn->SetPosition({-3, 0, 0});
        creature = cn->AddComponent<AnimalWithWater>();
        // Five particles fill either goal, the same number as the bottle's waterToBrokeGlass.
        creature->waterForExplosion = 5;
        creature->maxScale = 1.2f;
        creature->columns = 2;
        creature->rows = 1;
        // The two goals are at the same height, so without an extent either could take juice
        // poured for the other; the bottle gets one too.
        creature->extent = {true, 2};
        creature->solver = jd::Ref<jd::FluidSolver>(solver);
        creature->minimumParticles = jd::Ref<FindMinimumYOfParticles>(tracker);
        creature->vCam = Camera("Creature Close-up", cn);
        creature->plinkoCam = jd::Ref<jd::VirtualCamera>(plinkoCam);
        jd::AssetRef<jd::Template> t;
        t.name = "two_goal_ball";
        t.asset = jd::Assets<jd::Template>::Find("two_goal_ball");
        creature->juicyBall.push_back(t);

        jd::Node* bn = scene.CreateNode("Bottle", level);
        bn->SetPosition({3, 0, 0});
        bottle = bn->AddComponent<BottleController>();
        bottle->extent = {true, 2};
        jd::Node* line = scene.CreateNode("Line", bn);
        line->SetLocalPosition({0, 1, 0});
        bottle->line = jd::Ref<jd::Node>(line);
        bottle->solver = jd::Ref<jd::FluidSolver>(solver);
        bottle->waterToBrokeGlass = 5;
        bottle->_materials.resize(1);
        bottle->_materials[0].name = "Default";
        bottle->_materials[0].asset = jd::Assets<jd::Material>::Find("Default");
        // The bottle brings its ball with it, while the creature makes its two from the template
        // when it bursts. The test reads them from different lists for that reason.
        jd::Node* ball = scene.CreateNode("Ball", bn);
        ball->SetTag(kBallTag);
        ball->SetLocalPosition({0, 0.5f, 0});
        ball->SetLocalScale(jd::Vector3(0.2f));
        ball->AddComponent<jd::Rigidbody2D>();
        ball->AddComponent<jd::CircleCollider2D>()->radius = 0.5f;
        ball->AddComponent<jd::MeshRenderer>();
        scene.CreateNode("Floor", bn)->AddComponent<jd::BoxCollider2D>()->size = {2, 0.1f};
        bottle->vCam = Camera("Bottle Close-up", bn);
        bottle->plincoCam = jd::Ref<jd::VirtualCamera>(plinkoCam);
        bottle->plinkoController = jd::Ref<PlinkoController>(board);
        bottle->blocker = jd::Ref<jd::Node>(scene.CreateNode("Blocker", pn));
        // Inactive until the bottle breaks, when it stands in for the whole glass.
        jd::Node* fractured = scene.CreateNode("Fractured", bn);
        fractured->SetActive(false);
        bottle->fracturedBottle = jd::Ref<jd::Node>(fractured);
        level->SetActive(true);
    }
    jd::FluidEmitter* AddEmitter(jd::Node* parent, const char* name, float x) {
        jd::Node* n = scene.CreateNode(name, parent);
        n->SetPosition({x, 6, 0});
        auto* e = n->AddComponent<jd::FluidEmitter>();
        // Nothing is emitted on its own, so an emitter's ActiveCount is exactly what the test
        // poured and has not lost.
        e->emissionSpeed = 0;
        e->capacity = 400;
        n->AddComponent<EmitterController>()->mainEmitter = true;
        return e;
    }
    jd::Ref<jd::VirtualCamera> Camera(const char* name, jd::Node* parent) {
        auto* c = scene.CreateNode(name, parent)->AddComponent<jd::VirtualCamera>();
        c->priority = 1;
        return jd::Ref<jd::VirtualCamera>(c);
    }
    // n particles of an emitter at height y around x (below a goal when y < 0).
    void Pour(jd::FluidEmitter* e, float x, float y, int n) {
        // Rows of five, 0.2 apart and centred on x: i = 7 is column 2 of row 1, which gives (x, y
        // - 0.2).
        for (int i = 0; i < n; ++i)
            solver->GetSolver().SpawnParticle(e->EmitterIndex(), {x - 0.4f + 0.2f * static_cast<float>(i % 5),
                                                                  y - 0.2f * static_cast<float>(i / 5)});
    }
    // Lets the juice of the goal at x in, a frame apart, until it bursts.
    template <class Goal>
    void Fill(Goal* goal, jd::FluidEmitter* e, float x) {
        // The limit of 120 frames, two seconds, keeps a goal that never bursts from hanging the
        // test.
        for (int i = 0; i < 120 && !goal->isBreaked; ++i) {
            Pour(e, x, -1, 1);
            Run(1);
        }
        // A failed ASSERT in a helper leaves only the helper; the test goes on after the call, so
        // later failures may be consequences of this one.
        ASSERT_TRUE(goal->isBreaked);
    }
    std::vector<jd::Rigidbody2D*> Balls() {
        std::vector<jd::Rigidbody2D*> out;
        // Searches the whole scene, so it finds balls wherever they are parented. The tag leaves
        // out other bodies.
        for (jd::Rigidbody2D* rb : scene.FindObjectsOfType<jd::Rigidbody2D>())
            if (rb->GetNode()->CompareTag(kBallTag)) out.push_back(rb);
        return out;
    }

    CameraController* director = nullptr;
    jd::VirtualCamera* levelCam = nullptr;
    jd::VirtualCamera* plinkoCam = nullptr;
    jd::Node* level = nullptr;
    jd::FluidSolver* solver = nullptr;
    jd::FluidEmitter* left = nullptr;
    jd::FluidEmitter* right = nullptr;
    PlinkoController* board = nullptr;
    AnimalWithWater* creature = nullptr;
    BottleController* bottle = nullptr;
};

TEST_F(TwoGoals, TheFirstBurstLeavesTheLevelOnAndTheOtherJuiceFlowingTheSecondCompletesIt) {
    // Both orders are needed because the two goal classes each have their own burst code.
    for (bool creatureFirst : {true, false}) {
        SCOPED_TRACE(creatureFirst ? "creature first" : "bottle first");
        Build();
        Run(1);
        // Juice of the later goal's emitter, on its way (above its goal).
        jd::FluidEmitter* later = creatureFirst ? right : left;
        // Ten particles at y = 4 and 3.8 are above the goal, so they are in play but not yet
        // absorbed.
        Pour(later, creatureFirst ? 3.f : -3.f, 4, 10);
        Run(1);
        if (creatureFirst)
            Fill(creature, left, -3);
        else
            Fill(bottle, right, 3);
        std::vector<jd::Rigidbody2D*> held;  // the burst goal's balls
        if (creatureFirst)
            for (auto& ref : creature->balls) held.push_back(ref.Get()->GetComponent<jd::Rigidbody2D>());
        else
            for (auto& ref : bottle->_rigidbodies) held.push_back(ref.Get());
        // With no balls the loops below would pass without checking anything.
        ASSERT_FALSE(held.empty());
        std::vector<float> heights;
        for (jd::Rigidbody2D* rb : held) heights.push_back(rb->GetNode()->Position().y);
        // The creature cuts to the board 1.5 s after its burst; 90 frames is that long, so a cut
        // not held back by the open goal would show up here.
        Run(90);  // a second and a half: past the creature's cut to the board

        EXPECT_EQ(completions, 0) << "one goal is still to fill";
        EXPECT_EQ(board->count, 0) << "no ball reached the board";
        EXPECT_EQ(later->ActiveCount(), 10) << "the other emitter's juice is still there";
        // A burst removes the juice of its own emitter and no other; the counts of both sides are
        // checked together.
        EXPECT_EQ((creatureFirst ? left : right)->ActiveCount(), 0)
            << "the juice that fed the burst goal is gone";
        EXPECT_EQ(scene.GetTime().timeScale, 1.f) << "no slow motion";
        EXPECT_EQ(plinkoCam->priority, 1) << "the view stays on the level";
        EXPECT_EQ(creature->vCam.Get()->priority, 1);
        EXPECT_EQ(bottle->vCam.Get()->priority, 1);
        EXPECT_FALSE(director->isShaking);
        for (size_t i = 0; i < held.size(); ++i) {
            EXPECT_EQ(held[i]->bodyType, jd::RigidbodyType2D::Kinematic);
            // The heights were read right after the burst, so any fall during the wait shows as a
            // difference.
            EXPECT_NEAR(held[i]->GetNode()->Position().y, heights[i], 1e-4f) << "hangs where the goal was";
        }

        if (creatureFirst)
            Fill(bottle, right, 3);
        else
            Fill(creature, left, -3);
        EXPECT_LT(scene.GetTime().timeScale, 1.f) << "the last burst slows time";
        // The bodies held since the first burst are released by the other goal's burst, so the
        // last goal has to reach balls that are not its own.
        for (jd::Rigidbody2D* rb : held) EXPECT_EQ(rb->bodyType, jd::RigidbodyType2D::Dynamic);
        EXPECT_EQ(right->ActiveCount() + left->ActiveCount(), 0) << "all the juice goes";
        Run(300);
        // The goal that bursts last sets the priority: the bottle raises the camera to 110, the
        // creature to 100.
        EXPECT_EQ(plinkoCam->priority, creatureFirst ? 110 : 100) << "the board's view";
        // The count covers the balls of both goals, including those that hung in the air.
        EXPECT_EQ(board->count, static_cast<int32_t>(Balls().size())) << "every ball fell onto the board";
        EXPECT_EQ(completions, 0) << "the board has not collected them yet";
        // Destroying the balls plays the part of the board collecting them; completion depends on
        // their being gone, not on their arrival.
        for (jd::Rigidbody2D* rb : Balls()) jd::Destroy(rb->GetNode());
        // Two frames let the destruction take effect and the board notice it. Exactly one
        // completion shows that two goals do not report twice.
        Run(2);
        EXPECT_EQ(completions, 1);

        // The second order starts from a fresh scene. Time scale and fixed step are put back by
        // hand, because the last burst's slow motion may not leave them at their normal values.
        scene.Clear();
        completions = 0;
        scene.GetTime().timeScale = 1;
        scene.GetTime().fixedDeltaTime = 0.02f;
    }
}

}  // namespace
}  // namespace game::testing
