// Gates and drains on the fluid solver's contact batches, and the stage props.
#include "engine/fluid_scene/fluid_collider2d.h"
#include "engine/fluid_scene/fluid_emitter.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "engine/render/mesh.h"
#include "level_fixture.h"

namespace game::testing {
namespace {

// Builds a small level by hand, runs one frame so that the solver knows its colliders, then mostly
// passes hand-made contacts straight to the gate's or the drain's OnContacts. That isolates the
// rules on distance, owner, collider and layer from the fluid simulation; one test instead parks a
// particle at the ring and lets the solver report it. A contact carries a particle index and a
// collider index, so Particle and Touch can be used only after Build. The Props tests at the end
// need no solver and exercise single components on bare nodes.
class Contacts : public LevelTest {
protected:
    // A level with a solver, the held emitter with its gate (or a drain) and the player's emitter.
    void Build(bool playerGate = false) {
        StartGame();
        jd::Node* dn = scene.CreateNode("CameraController");
        // Kept inactive until its camera list is filled, so that the director starts with Camera1
        // already in it.
        dn->SetActive(false);
        director = dn->AddComponent<CameraController>();
        levelCam = scene.CreateNode("Level Camera")->AddComponent<jd::VirtualCamera>();
        levelCam->lens.fieldOfView = 40;
        director->virtualCameras.push_back({CameraStatus::Camera1, jd::Ref<jd::VirtualCamera>(levelCam)});
        dn->SetActive(true);

        level = scene.CreateNode("Level");
        // The level stays inactive while it is wired; activating it at the end starts solver,
        // emitters, gate and drain together, with their references and points set.
        level->SetActive(false);
        jd::Node* fluidNode = scene.CreateNode("Fluid", level);
        solver = fluidNode->AddComponent<jd::FluidSolver>();
        // Without gravity a particle placed by hand is not pulled away from its spot before the
        // assertions read it.
        solver->gravity = {0, 0};
        // Both emitters sit at y = 20, well away from the ring and the drain, so what they emit
        // does not disturb the contacts made by hand.
        auto addEmitter = [&](const char* name, float x) {
            jd::Node* n = scene.CreateNode(name, fluidNode);
            n->SetPosition({x, 20, 0});
            auto* e = n->AddComponent<jd::FluidEmitter>();
            e->emissionSpeed = 2;
            e->capacity = 50;
            return e;
        };
        held = addEmitter("Held", 0);
        tint = held->GetNode()->AddComponent<jd::FluidParticleRenderer>();
        player = addEmitter("Player", 5);
        gateNode = scene.CreateNode("Gate", held->GetNode());
        gateNode->SetLayer(TestCollision::kGateLayer);
        // This is a world position: the ring is centred on the origin although its parent emitter
        // is at y = 20. The parked particle at x = 2.46 relies on that.
        gateNode->SetPosition({0, 0, 0});
        edge = gateNode->AddComponent<jd::EdgeCollider2D>();
        edge->SetPoints(GateCirclePoints(24));
        // The fluid collides with the shape of the edge collider, so the ring has one set of
        // points for both.
        gateNode->AddComponent<jd::FluidCollider2D>()->SetSourceCollider(edge);
        gate = gateNode->AddComponent<TestCollision>();
        // Set before the level is activated, because a player's gate has to be open from its first
        // frame.
        gate->SetPlayer(playerGate);
        jd::Node* fb = scene.CreateNode("Feedback", gateNode);
        fb->AddComponent<jd::MeshRenderer>();
        feedback = fb->AddComponent<Feedback>();
        gate->_feedback = jd::Ref<Feedback>(feedback);

        drainNode = scene.CreateNode("Drain", level);
        drainNode->SetPosition({10, 0, 0});
        auto* drainEdge = drainNode->AddComponent<jd::EdgeCollider2D>();
        // The drain is a flat segment two units wide; at x = 10 it covers x 9 to 11 at y = 0.
        drainEdge->SetPoints(std::vector<jd::Vector2>{{-1, 0}, {1, 0}});
        drainNode->AddComponent<jd::FluidCollider2D>()->SetSourceCollider(drainEdge);
        drain = drainNode->AddComponent<TryDestroy>();
        drain->solver = jd::Ref<jd::FluidSolver>(solver);
        level->SetActive(true);
        Run(1);  // first frame; the solver has taken in the colliders
    }
    // Finds the solver's index for a node's collider by a linear scan, skipping indices without a
    // component. A result of -1 means the solver has not taken the node in, and a contact built
    // from it would match no collider.
    int32_t ColliderOf(const jd::Node* node) const {
        for (int32_t i = 0; i < solver->GetSolver().ColliderCount(); ++i)
            if (const jd::FluidCollider2D* c = solver->ColliderComponent(i); c && c->GetNode() == node) return i;
        return -1;
    }
    // Spawns one particle owned by the given emitter and returns its index. The default spot lies
    // outside the ring of radius 2.4 and far from the drain, so the solver reports no touch of its
    // own there.
    int32_t Particle(jd::FluidEmitter* e, jd::Vector2 at = {0, -5}) {
        return solver->GetSolver().SpawnParticle(e->EmitterIndex(), {at.x, at.y});
    }
    // The default distance, 0.005, is under the gate's limit of 0.01 but over the drain's 0.001,
    // so drain tests pass their own distance.
    jd::fluid::Contact Touch(int32_t particle, const jd::Node* node, float distance = 0.005f) {
        return {distance, particle, ColliderOf(node)};
    }

    // Plain pointers to what Build created; the scene owns the objects, and these are null until
    // Build has run.
    CameraController* director = nullptr;
    jd::VirtualCamera* levelCam = nullptr;
    jd::Node* level = nullptr;
    jd::FluidSolver* solver = nullptr;
    jd::FluidEmitter* held = nullptr;
    jd::FluidEmitter* player = nullptr;
    jd::FluidParticleRenderer* tint = nullptr;
    jd::Node* gateNode = nullptr;
    jd::EdgeCollider2D* edge = nullptr;
    TestCollision* gate = nullptr;
    Feedback* feedback = nullptr;
    jd::Node* drainNode = nullptr;
    TryDestroy* drain = nullptr;
};

TEST_F(Contacts, AGateOpensToAnotherJuiceAfterItsFirstSecond) {
    Build();
    EXPECT_EQ(tint->particleColor, jd::Color(0, 0, 0, 1)) << "the held juice is black";
    EXPECT_FALSE(feedback->GetComponent<jd::MeshRenderer>()->Enabled());
    const int32_t p = Particle(player);
    jd::LogCapture log;
    // Within the first second: ignored, and not remembered.
    gate->OnContacts(std::vector{Touch(p, gateNode)});
    // Sixty frames are one second, which with the frame in Build takes the gate past its deaf
    // period. It is still closed afterwards, so the early contact was dropped and not queued.
    Run(60);
    EXPECT_FALSE(gate->IsOpen());
    EXPECT_TRUE(edge->Enabled());
    // Not touching enough, its own juice, and another node's collider open nothing.
    const int32_t own = Particle(held);
    // Each contact fails exactly one condition: a distance of 0.01 is not below the limit, the
    // second particle belongs to the held emitter, and the third names the drain's collider.
    gate->OnContacts(std::vector{Touch(p, gateNode, 0.01f), Touch(own, gateNode), Touch(p, drainNode)});
    EXPECT_FALSE(gate->IsOpen());
    gateNode->SetLayer(0);
    gate->OnContacts(std::vector{Touch(p, gateNode)});
    EXPECT_FALSE(gate->IsOpen()) << "off layer 6";
    gateNode->SetLayer(TestCollision::kGateLayer);
    // Two touching contacts in one batch: opened once.
    gate->OnContacts(std::vector{Touch(p, gateNode, 0.0099f), Touch(p, gateNode)});
    EXPECT_TRUE(gate->IsOpen());
    EXPECT_EQ(log.Count("OPENNEDPlayer"), 1);
    EXPECT_FALSE(edge->Enabled()) << "the held juice is let go";
    // Half a second is 30 frames; one more lets the tweens reach their end values, so exact
    // comparison is possible.
    Run(31);
    EXPECT_FLOAT_EQ(feedback->GetNode()->LocalScale().x, 1.5f) << "one bounce";
    EXPECT_EQ(tint->particleColor, jd::Color(1, 1, 1, 1)) << "back to its own colour in half a second";
    EXPECT_FLOAT_EQ(levelCam->lens.fieldOfView, 40.f) << "the pulse has settled";
    gate->OnContacts(std::vector{Touch(p, gateNode)});
    EXPECT_EQ(log.Count("OPENNEDPlayer"), 1) << "ignored for good";
}

TEST_F(Contacts, TheGateListensToTheSolversBatches) {
    Build();
    Run(60);
    // A player particle parked against the ring: the solver reports it.
    Particle(player, {2.4f + 0.06f, 0.f});
    // Nothing calls OnContacts here: the gate can open only if it subscribed to the solver. The
    // particle was placed 0.06 outside the ring's radius of 2.4.
    Run(3);
    EXPECT_TRUE(gate->IsOpen());
}

TEST_F(Contacts, APlayersGateIsOpenFromTheStartAndKeepsItsColour) {
    Build(true);
    EXPECT_FALSE(edge->Enabled());
    EXPECT_EQ(tint->particleColor, jd::Color(1, 1, 1, 1));
    // Seventy frames outlast the first second, when a delayed switch-on of the edge would have
    // happened.
    Run(70);
    EXPECT_FALSE(edge->Enabled()) << "the delayed switch-on is not asked for";
}

TEST_F(Contacts, ADrainRetiresWhatTouchesItAndStopsEveryEmitterItCameFrom) {
    Build();
    const int32_t a = Particle(held, {10, 0.1f});
    const int32_t b = Particle(player, {10.5f, 0.1f});
    // This particle lies over the drain like the other two but is never put in a batch, which
    // shows that draining goes by contact and not by place.
    const int32_t c = Particle(player, {9.5f, 0.1f});
    jd::LogCapture log;
    drain->OnContacts(std::vector{Touch(a, drainNode, 0.001f), Touch(b, gateNode, 0.0001f)});
    EXPECT_EQ(drain->DrainedCount(), 0) << "exactly 0.001, and another node's collider";
    EXPECT_EQ(held->GetSpeed(), 2.f);
    // Both distances are strictly below 0.001. One particle from each emitter is enough to stop
    // both.
    drain->OnContacts(std::vector{Touch(a, drainNode, 0.0009f), Touch(b, drainNode, 0.f)});
    EXPECT_EQ(drain->DrainedCount(), 2);
    EXPECT_EQ(held->GetSpeed(), 0.f);
    EXPECT_EQ(player->GetSpeed(), 0.f);
    EXPECT_TRUE(log.Contains("Held"));
    EXPECT_TRUE(log.Contains("Player"));
    const auto owners = solver->GetSolver().Owners();
    // Draining only sets the life to zero; the slot keeps its owner until the solver steps, so
    // indices in the same batch stay valid.
    EXPECT_EQ(solver->GetSolver().Life()[static_cast<size_t>(a)], 0.f);
    solver->StepOnce();
    EXPECT_EQ(owners[static_cast<size_t>(a)].emitter, -1) << "retired at the next step";
    EXPECT_EQ(owners[static_cast<size_t>(b)].emitter, -1);
    EXPECT_EQ(owners[static_cast<size_t>(c)].emitter, player->EmitterIndex()) << "its neighbour lives on";
}

TEST_F(Contacts, CreateCircleLaysTheRingCounterClockwiseWithoutClosingIt) {
    Build();
    gate->NumEdges = 4;
    gate->CreateCircle();
    const auto& pts = edge->GetPoints();
    ASSERT_EQ(pts.size(), 4u);
    // Four edges put the points at 0, 90, 180 and 270 degrees on radius 2.4. The first point is
    // not repeated at the end, hence four points and not five.
    const jd::Vector2 want[] = {{2.4f, 0}, {0, 2.4f}, {-2.4f, 0}, {0, -2.4f}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(pts[i].x, want[i].x, 1e-5f);
        EXPECT_NEAR(pts[i].y, want[i].y, 1e-5f);
    }
    EXPECT_EQ(gateNode->GetComponent<jd::FluidCollider2D>()->ShapePoints().size(), 4u) << "the fluid takes the new shape";
}

using Props = LevelTest;

TEST_F(Props, ATurnerTurnsOnScaledTime) {
    jd::Node* n = scene.CreateNode("Paddle");
    n->AddComponent<Turner>()->turnSpeed = 10;
    Run(1);
    const float z0 = n->EulerAngles().z;
    Run(30);
    // Ten degrees a second over 30 frames, half a second, gives 5 degrees. The angle is measured
    // from after the first frame, so start-up does not count.
    EXPECT_NEAR(n->EulerAngles().z - z0, 5.f, 1e-3f);
    scene.GetTime().timeScale = 0;
    Run(30);
    EXPECT_NEAR(n->EulerAngles().z - z0, 5.f, 1e-3f);
    scene.GetTime().timeScale = 1;
}

TEST_F(Props, AFeedbackPopsSwellsAndFadesOnceAndGrowsAgainInvisibly) {
    jd::Node* n = scene.CreateNode("Ring");
    auto* r = n->AddComponent<jd::MeshRenderer>();
    auto* f = n->AddComponent<Feedback>();
    Run(1);
    EXPECT_FALSE(r->Enabled());
    f->Bounce();
    EXPECT_TRUE(r->Enabled());
    Run(31);
    EXPECT_FLOAT_EQ(n->LocalScale().x, 1.5f);
    EXPECT_FLOAT_EQ(r->GetMaterial().color.a, 0.f);
    f->Bounce();
    Run(31);
    // The second bounce multiplies the scale the first one left: 1.5 x 1.5 = 2.25. The alpha is
    // not restored either, which is why the renderer is on yet nothing shows.
    EXPECT_FLOAT_EQ(n->LocalScale().x, 2.25f);
    EXPECT_TRUE(r->Enabled());
}

TEST_F(Props, TheClosestNodeIsTheFirstOfTheNearest) {
    jd::Node* origin = scene.CreateNode("Origin");
    origin->SetPosition({1, 1, 1});
    std::vector<jd::Node*> nodes;
    for (jd::Vector3 d : {jd::Vector3(3, 0, 0), jd::Vector3(0, 0, -2), jd::Vector3(0, 2, 0)}) {
        nodes.push_back(scene.CreateNode("N"));
        nodes.back()->SetPosition(origin->Position() + d);
    }
    // The offsets have lengths 3, 2 and 2, so the last two tie and the earlier one must win.
    EXPECT_EQ(Tarvo::GetClosestTransform(nodes, *origin), nodes[1]);
    EXPECT_EQ(Tarvo::GetClosestTransform({}, *origin), nullptr);
}

}  // namespace
}  // namespace game::testing
