// The 2D physics behaviours that the goals, the plinko board and the ground rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/data_file.h"
#include "engine/core/scene.h"
#include "engine/physics2d/physics2d.h"

namespace jd {
namespace {

// Seconds per physics step, so a hundred steps are two seconds of simulated time.
constexpr float kStep = 0.02f;

// Keeps each enter callback instead of a flag, so a contact reported twice shows up as a size of
// 2. It can sit on either side of a contact, which lets a test compare what both sides were told.
struct Contacts : Behaviour {
    std::vector<Collider2D*> triggers;
    std::vector<Collision2D> collisions;
    void OnTriggerEnter2D(Collider2D* other) override { triggers.push_back(other); }
    void OnCollisionEnter2D(const Collision2D& c) override { collisions.push_back(c); }
};

// Gives each test its own scene. The scene is declared before the physics reference because
// members are initialised in order and the reference is taken from it.
struct World : ::testing::Test {
    Scene scene;
    Physics2DSystem& physics = scene.Sys<Physics2DSystem>();

    Node* Ball(Vector2 at, float radius = 0.5f, std::string tag = "Jelly") {
        Node* n = scene.CreateNode("Ball");
        n->SetTag(std::move(tag));
        n->SetPosition({at.x, at.y, 0});
        n->AddComponent<Rigidbody2D>();
        n->AddComponent<CircleCollider2D>()->radius = radius;
        return n;
    }
    // Has no Rigidbody2D, so the box stays where its node is; contacts with it report a null body.
    Node* Box(Vector2 at, Vector2 size, bool trigger = false) {
        Node* n = scene.CreateNode("Box");
        n->SetPosition({at.x, at.y, 0});
        auto* b = n->AddComponent<BoxCollider2D>();
        b->size = size;
        b->isTrigger = trigger;
        return n;
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) physics.Step(kStep);
    }
};

// The sensor spans y -2.5 to -1.5, so a ball of radius 0.5 starts touching it once its centre
// reaches -1. Below -3 the ball's top has left the sensor's lower edge.
TEST_F(World, BallEnteringSensorIsReportedOnceWithItsCollider) {
    Node* sensor = Box({0, -2}, {4, 1}, true);
    auto* rec = sensor->AddComponent<Contacts>();
    Node* ball = Ball({0, 0});
    auto* ballRec = ball->AddComponent<Contacts>();
    Steps(100);  // falls through the sensor and out below
    ASSERT_EQ(rec->triggers.size(), 1u);
    EXPECT_EQ(rec->triggers[0], ball->GetComponent<CircleCollider2D>());
    ASSERT_EQ(ballRec->triggers.size(), 1u);
    EXPECT_EQ(ballRec->triggers[0], sensor->GetComponent<BoxCollider2D>());
    EXPECT_TRUE(rec->collisions.empty());
    EXPECT_LT(ball->Position().y, -3.f);  // a sensor does not hold the ball
}

TEST_F(World, CollisionWithBarIsReportedToTheBarAndTheBall) {
    Node* bar = Box({0, -2}, {4, 0.5f});
    bar->GetComponent<BoxCollider2D>()->material.bounciness = 0.5f;
    auto* barRec = bar->AddComponent<Contacts>();
    Node* ball = Ball({0, 0});
    auto* ballRec = ball->AddComponent<Contacts>();
    // Stops at the first step that reports the hit, so the velocity is read straight after the
    // bounce. The ten further steps would add a second entry if the same contact were reported
    // again.
    for (int i = 0; i < 60 && barRec->collisions.empty(); ++i) physics.Step(kStep);
    EXPECT_GT(ball->GetComponent<Rigidbody2D>()->Velocity().y, 0.f);  // bounced
    Steps(10);
    ASSERT_EQ(barRec->collisions.size(), 1u);
    const Collision2D& c = barRec->collisions[0];
    // In a report, collider and rigidbody are the other party, while otherCollider and
    // otherRigidbody belong to the receiver.
    EXPECT_EQ(c.collider, ball->GetComponent<CircleCollider2D>());
    EXPECT_EQ(c.rigidbody, ball->GetComponent<Rigidbody2D>());
    EXPECT_EQ(c.otherCollider, bar->GetComponent<BoxCollider2D>());
    EXPECT_EQ(c.otherRigidbody, nullptr);
    EXPECT_GE(c.contactCount, 1);
    // The bar's top is at -2 + 0.5 / 2 = -1.75.
    EXPECT_NEAR(c.contacts[0].point.y, -1.75f, 0.05f);
    EXPECT_LT(c.relativeVelocity.y, -3.f);  // the ball was falling onto the bar
    ASSERT_EQ(ballRec->collisions.size(), 1u);
    EXPECT_EQ(ballRec->collisions[0].collider, bar->GetComponent<BoxCollider2D>());
    // The relative velocity is the other party's minus the receiver's, so the two reports have
    // opposite signs: downwards for the bar, upwards for the ball.
    EXPECT_GT(ballRec->collisions[0].relativeVelocity.y, 3.f);
}

TEST_F(World, BarThatShrinksAndSpringsBackDoesNotReportTheRestingBallAgain) {
    Node* bar = Box({0, -1}, {4, 0.5f});
    auto* barRec = bar->AddComponent<Contacts>();
    Ball({0, 0});
    Steps(60);  // the ball rests on the bar
    ASSERT_EQ(barRec->collisions.size(), 1u);
    // The top of the bar drops from -0.75 to -0.775 at scale 0.9 and to -0.8 at 0.8, then rises
    // again. The resting ball briefly loses its support, yet this must not count as a new contact.
    for (float s : {0.9f, 0.8f, 0.9f, 1.f}) {
        bar->SetLocalScale({s, s, s});
        Steps(2);
    }
    EXPECT_EQ(barRec->collisions.size(), 1u);
}

TEST_F(World, MovingBodiesDoNotRebuildTheirShapes) {
    for (int i = 0; i < 5; ++i) Ball({i * 0.3f, i * 1.f}, 0.2f);
    Node* ramp = Box({0, -3}, {6, 0.2f});
    ramp->SetEulerAngles({0, 0, 15});
    // Lets the first builds happen before the count is taken; from then on, movement alone must
    // not add to it.
    Steps(2);
    const uint64_t before = physics.ShapeBuildCount();
    Steps(100);  // falling, bouncing and rolling
    EXPECT_EQ(physics.ShapeBuildCount(), before);
}

TEST_F(World, GrowingNodeGrowsItsColliderAtTheNextStep) {
    physics.SetGravity({0, 0});
    Node* ball = Ball({0, 0}, 0.5f);
    // The query reaches in to x = 0.8, beyond the ball's edge at 0.5. At scale 2 the edge is at
    // 1.0, so the smaller query, from 0.85 to 0.95, lies wholly inside.
    EXPECT_EQ(physics.OverlapCircleAll({0.9f, 0}, 0.1f).size(), 0u);
    ball->SetLocalScale({2, 2, 2});
    physics.Step(kStep);
    auto hits = physics.OverlapCircleAll({0.9f, 0}, 0.05f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], ball->GetComponent<CircleCollider2D>());
}

TEST_F(World, CircleOverlapFindsTheCollidersInside) {
    Node* near = Ball({1, 0});
    Box({0, -3}, {1, 1}, true);  // a trigger inside too
    Ball({5, 0});                // outside
    Node* edge = scene.CreateNode("Ground");
    edge->AddComponent<EdgeCollider2D>()->SetPoints({{-10, 2.5f}, {10, 2.5f}});
    // No step has run yet, so the query itself has to take in newly added colliders. The trigger's
    // top at -2.5 and the line at 2.5 are both within the radius of 3, while the far ball comes no
    // nearer than 4.5.
    auto hits = physics.OverlapCircleAll({0, 0}, 3.f);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_NE(std::find(hits.begin(), hits.end(), near->GetComponent<Collider2D>()), hits.end());
    EXPECT_NE(std::find(hits.begin(), hits.end(), edge->GetComponent<Collider2D>()), hits.end());
    EXPECT_TRUE(physics.OverlapCircleAll({0, 10}, 1.f).empty());
}

TEST_F(World, ImpulseChangesVelocityByImpulseOverMass) {
    physics.SetGravity({0, 0});
    Node* ball = Ball({0, 0});
    auto* rb = ball->GetComponent<Rigidbody2D>();
    rb->mass = 4;
    physics.Step(kStep);
    rb->AddForce({2, -6}, ForceMode2D::Impulse);
    // The impulse acts at once, without a step: 2 / 4 = 0.5 and -6 / 4 = -1.5. A step of 0.1 s
    // then moves the ball 0.5 * 0.1 = 0.05 along x.
    EXPECT_NEAR(rb->Velocity().x, 0.5f, 1e-5f);
    EXPECT_NEAR(rb->Velocity().y, -1.5f, 1e-5f);
    physics.Step(0.1f);
    EXPECT_NEAR(ball->Position().x, 0.05f, 1e-4f);  // written back to the node
}

TEST_F(World, ColliderFollowsItsNodeAndItsEnabledState) {
    physics.SetGravity({0, 0});
    Node* box = Box({0, 0}, {1, 1});
    Node* parent = scene.CreateNode("Parent");
    box->SetParent(parent);
    parent->SetPosition({10, 0, 0});
    parent->SetEulerAngles({0, 0, 45});
    physics.Step(kStep);
    EXPECT_EQ(physics.OverlapCircleAll({10, 0}, 0.1f).size(), 1u);
    // Turned by 45 degrees, the unit box reaches 0.707 from its centre, to x = 10.707. Unturned it
    // would end at 10.5, short of this query, whose near side is at 10.55.
    EXPECT_EQ(physics.OverlapCircleAll({10.6f, 0}, 0.05f).size(), 1u);  // the rotated corner
    EXPECT_EQ(physics.OverlapCircleAll({10.6f, 0.6f}, 0.05f).size(), 0u);
    // Switching the collider or a parent node off and on shows in the next query, with no step
    // between.
    box->GetComponent<BoxCollider2D>()->SetEnabled(false);
    EXPECT_TRUE(physics.OverlapCircleAll({10, 0}, 0.1f).empty());
    box->GetComponent<BoxCollider2D>()->SetEnabled(true);
    parent->SetActive(false);
    EXPECT_TRUE(physics.OverlapCircleAll({10, 0}, 0.1f).empty());
    parent->SetActive(true);
    EXPECT_EQ(physics.OverlapCircleAll({10, 0}, 0.1f).size(), 1u);
}

// A collider belongs to a Rigidbody2D on a node above it while that body is enabled. Disabling the
// body detaches the collider, which then stays exactly where it was, hence the comparison without
// a tolerance.
TEST_F(World, ChildCollidersMoveWithTheBodyAboveThem) {
    Node* body = scene.CreateNode("Body");
    auto* rb = body->AddComponent<Rigidbody2D>();
    Node* child = scene.CreateNode("Part", body);
    child->SetLocalPosition({1, 0, 0});
    child->AddComponent<CircleCollider2D>();
    EXPECT_EQ(child->GetComponent<CircleCollider2D>()->AttachedRigidbody(), rb);
    Steps(10);
    EXPECT_LT(child->Position().y, -0.05f);  // fell with the body
    body->GetComponent<Rigidbody2D>()->SetEnabled(false);
    EXPECT_EQ(child->GetComponent<CircleCollider2D>()->AttachedRigidbody(), nullptr);
    const float y = child->Position().y;
    Steps(10);
    EXPECT_EQ(child->Position().y, y);  // now a fixed shape
}

TEST_F(World, SpinningBodyTurnsItsNode) {
    physics.SetGravity({0, 0});
    Node* ball = Ball({0, 0});
    auto* rb = ball->GetComponent<Rigidbody2D>();
    // With drag the spin would slow down and the angle would fall short of 450.
    rb->angularDrag = 0;
    physics.Step(kStep);
    rb->SetAngularVelocity(450);  // a turn and a quarter per second
    for (int i = 0; i < 50; ++i) physics.Step(kStep);
    // Fifty steps of 0.02 s make one second. The body's rotation keeps counting past a full turn,
    // while the node's angle wraps: 450 - 360 = 90.
    EXPECT_NEAR(rb->Rotation(), 450, 0.5f);
    EXPECT_NEAR(ball->EulerAngles().z, 90, 0.5f);
    EXPECT_NEAR(glm::length(ball->Position()), 0, 1e-4f);
}

TEST_F(World, ColliderMovedToAnotherParentChangesBody) {
    physics.SetGravity({0, 0});
    Node* body = scene.CreateNode("Body");
    auto* rb = body->AddComponent<Rigidbody2D>();
    Node* part = scene.CreateNode("Part", body);
    auto* c = part->AddComponent<CircleCollider2D>();
    Node* loose = scene.CreateNode("Loose");
    auto* fixed = loose->AddComponent<BoxCollider2D>();
    ASSERT_EQ(c->AttachedRigidbody(), rb);
    part->SetParent(nullptr);
    loose->SetParent(body);
    // The attachments are checked after a step has run on the new hierarchy, one collider having
    // left the body and the other having joined it.
    physics.Step(kStep);
    EXPECT_EQ(c->AttachedRigidbody(), nullptr);
    EXPECT_EQ(fixed->AttachedRigidbody(), rb);
}

TEST_F(World, NodeMovedByHandTeleportsTheBody) {
    physics.SetGravity({0, 0});
    Node* ball = Ball({0, 0});
    // Settles the body at the node's first position, so the move that follows is a change made
    // from outside, which the next step must take over rather than overwrite.
    physics.Step(kStep);
    ball->SetPosition({3, 4, 0});
    physics.Step(kStep);
    EXPECT_NEAR(ball->GetComponent<Rigidbody2D>()->Position().x, 3, 1e-5f);
    EXPECT_NEAR(ball->GetComponent<Rigidbody2D>()->Position().y, 4, 1e-5f);
}

TEST_F(World, DegenerateShapesAreCleanedNotFatal) {
    Node* ground = scene.CreateNode("Ground");
    auto* edge = ground->AddComponent<EdgeCollider2D>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Repeated, nearly repeated and NaN points are dropped, leaving a usable line along y = 0 from
    // -5 to 5. The ball of radius 0.5 therefore rests with its centre at 0.5.
    edge->SetPoints({{-5, 0}, {-5, 0}, {-5.0001f, 0}, {nan, 1}, {0, 0}, {5, 0}, {5, 0}});
    Node* ball = Ball({0, 1});
    Steps(50);
    EXPECT_NEAR(ball->Position().y, 0.5f, 0.02f);  // held by what is left of the line
    edge->SetPoints({{1, 1}});                     // nothing left to build
    // A box without size and a polygon whose three points lie on one line enclose no area, so
    // neither may yield a shape that a query finds.
    Node* flat = Box({20, 0}, {0, 0});
    flat->AddComponent<PolygonCollider2D>()->SetPoints({{0, 0}, {1, 0}, {2, 0}});
    Steps(2);
    EXPECT_TRUE(physics.OverlapCircleAll({20, 0}, 0.5f).empty());
}

TEST_F(World, ConcavePolygonHoldsABallInItsNotch) {
    Node* cup = scene.CreateNode("Cup");
    cup->AddComponent<PolygonCollider2D>()->SetPoints(
        {{-2, -1}, {2, -1}, {2, 1}, {1, 1}, {1, 0}, {-1, 0}, {-1, 1}, {-2, 1}});
    // The notch spans x -1 to 1 and y 0 to 1. Were the outline filled in to its convex hull, this
    // query would hit it and the ball would rest at 1.4 instead of 0.4.
    EXPECT_TRUE(physics.OverlapCircleAll({0, 0.5f}, 0.3f).empty());
    Node* ball = Ball({0, 2}, 0.4f);
    Steps(100);
    EXPECT_NEAR(ball->Position().y, 0.4f, 0.05f);
}

TEST(Physics2DData, ComponentsLoadWithTheirFieldNames) {
    // Registered before the scene is read, since the JSON names its components by type.
    RegisterPhysics2DTypes();
    Scene scene;
    std::string error;
    ASSERT_TRUE(LoadSceneJson(scene, R"({"nodes": [
        {"name": "Ball", "position": [0, 0, 0], "components": [
            {"type": "Rigidbody2D", "bodyType": "Kinematic", "mass": 2, "gravityScale": 0},
            {"type": "CircleCollider2D", "radius": 0.25, "offset": [0.5, 0], "isTrigger": true,
             "material": {"friction": 0.1, "bounciness": 0.8}}]},
        {"name": "Bar", "components": [{"type": "BoxCollider2D", "size": [2, 0.2]}]}]})",
                              "test.json", &error))
        << error;
    auto* c = scene.Find("Ball")->GetComponent<CircleCollider2D>();
    EXPECT_EQ(c->radius, 0.25f);
    EXPECT_EQ(c->material.bounciness, 0.8f);
    EXPECT_EQ(scene.Find("Ball")->GetComponent<Rigidbody2D>()->bodyType, RigidbodyType2D::Kinematic);
    // Checks the offset and the radius together: the query lies about 0.2 above the circle's
    // centre at x = 0.5, within 0.25 of it, but more than 0.5 from the node's own position.
    EXPECT_EQ(scene.Sys<Physics2DSystem>().OverlapCircleAll({0.5f, 0.2f}, 0.01f).size(), 1u);
    EXPECT_EQ(scene.Find("Bar")->GetComponent<BoxCollider2D>()->size, Vector2(2, 0.2f));
}

// The ball overlaps the sensor from the start, so the timing depends on the fixed step alone: one
// frame of 1/60 s is too short to trigger it, two together are enough.
TEST(Physics2DFrame, ContactsArriveAfterTheFixedStepOfTheFrame) {
    Scene scene;
    Node* sensor = scene.CreateNode("Sensor");
    sensor->AddComponent<BoxCollider2D>()->isTrigger = true;
    auto* rec = sensor->AddComponent<Contacts>();
    Node* ball = scene.CreateNode("Ball");
    ball->SetPosition({0, 0.2f, 0});
    ball->AddComponent<Rigidbody2D>();
    ball->AddComponent<CircleCollider2D>();
    scene.Frame(1.f / 60.f);  // no fixed step yet
    EXPECT_TRUE(rec->triggers.empty());
    scene.Frame(1.f / 60.f);
    EXPECT_EQ(rec->triggers.size(), 1u);
}

}  // namespace
}  // namespace jd
