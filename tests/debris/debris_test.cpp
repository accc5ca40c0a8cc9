// Debris bodies: impulses, the explosion push, gravity, overlap on bounding spheres.
#include <gtest/gtest.h>

#include "engine/core/data_file.h"
#include "engine/core/scene.h"
#include "engine/debris/debris.h"

namespace jd {
namespace {

// Bodies are placed in a scene, pushed, and then advanced either by stepping the debris system
// directly or by running whole scene frames; the velocities and positions that result are compared
// with values worked out by hand. The scene comes before the system reference because that
// reference is taken from it. Gravity starts switched off on bodies made by the helper, so a test
// sees only the pushes it applies. The last test builds its body from JSON instead.
struct Debris : ::testing::Test {
    Scene scene;
    DebrisSystem& sys = scene.Sys<DebrisSystem>();

    DebrisBody* Shard(Vector3 at, float mass = 1, float radius = 0.1f) {
        Node* n = scene.CreateNode("Shard");
        n->SetPosition(at);
        auto* b = n->AddComponent<DebrisBody>();
        b->mass = mass;
        b->radius = radius;
        b->useGravity = false;
        return b;
    }
};

TEST_F(Debris, ImpulseChangesVelocityByImpulseOverMass) {
    DebrisBody* b = Shard({0, 0, 0}, 2);
    b->AddForce({4, 0, -2}, ForceMode::Impulse);
    EXPECT_EQ(b->velocity, Vector3(2, 0, -1));
    // Force 10 on mass 2 for 0.1 s adds 0.5, giving 2.5. The second step must add nothing, since a
    // force is used up by one step.
    b->AddForce({10, 0, 0}, ForceMode::Force);  // over the next step only
    sys.Step(0.1f);
    EXPECT_NEAR(b->velocity.x, 2.5f, 1e-5f);
    sys.Step(0.1f);
    EXPECT_NEAR(b->velocity.x, 2.5f, 1e-5f);
    // Two steps of 0.1 s at 2.5 make 0.5, so the velocity is updated before the position; the
    // other order would give 0.45.
    EXPECT_NEAR(b->GetNode()->Position().x, 0.5f, 1e-4f);
}

TEST_F(Debris, ExplosionPushesAwayWeakerFartherOutAndNotBeyondTheRadius) {
    DebrisBody* near = Shard({1, 0, 0});
    DebrisBody* far = Shard({0, 3, 0});
    DebrisBody* outside = Shard({-6, 0, 0});
    for (DebrisBody* b : {near, far, outside}) b->AddExplosionForce(10, {0, 0, 0}, 5, 0, ForceMode::Impulse);
    EXPECT_GT(near->velocity.x, 0);
    EXPECT_NEAR(near->velocity.y, 0, 1e-6f);
    EXPECT_GT(far->velocity.y, 0);
    EXPECT_GT(glm::length(near->velocity), glm::length(far->velocity));
    // Distance counts to the sphere's surface: 1 - 0.1 = 0.9, so the push is 10 * 0.82 = 8.2.
    EXPECT_NEAR(glm::length(near->velocity), 10 * (1 - 0.9f / 5), 1e-4f);
    EXPECT_EQ(outside->velocity, Vector3(0));
}

TEST_F(Debris, UpwardModifierLiftsAndForceModeActsOverAStep) {
    DebrisBody* side = Shard({2, 0, 0});
    side->AddExplosionForce(10, {0, 0, 0}, 5, 1, ForceMode::Force);
    EXPECT_EQ(side->velocity, Vector3(0));  // a force waits for the step
    sys.Step(0.02f);
    EXPECT_GT(side->velocity.x, 0);
    EXPECT_GT(side->velocity.y, 0);  // pushed as if from below the centre
}

TEST_F(Debris, GravityAndStepsThroughTheFrame) {
    DebrisBody* b = Shard({0, 10, 0});
    b->useGravity = true;
    DebrisBody* still = Shard({0, 0, 0});
    still->useGravity = true;
    still->isKinematic = true;
    b->angularVelocity = {0, 0, 90};
    b->angularDrag = 0;
    for (int i = 0; i < 50; ++i) scene.Frame(0.02f);  // one second of fixed steps
    // One step adds about 0.196, so the tolerance of 0.05 notices a single step too many or too
    // few.
    EXPECT_NEAR(b->velocity.y, -9.81f, 0.05f);
    EXPECT_NEAR(b->GetNode()->Position().y, 10 - 4.9f, 0.15f);
    EXPECT_NEAR(b->GetNode()->EulerAngles().z, 90, 2);
    EXPECT_EQ(still->GetNode()->Position(), Vector3(0));
}

TEST_F(Debris, SphereOverlapUsesScaledBoundingSpheres) {
    DebrisBody* a = Shard({1, 0, 0}, 1, 0.5f);
    DebrisBody* b = Shard({3, 0, 0}, 1, 0.5f);
    EXPECT_EQ(sys.OverlapSphereAll({0, 0, 0}, 1.f), (std::vector<DebrisBody*>{a}));
    // The radius becomes 0.5 * 5 = 2.5, so the sphere at x = 3 now starts at 0.5, inside the
    // query's radius of 1.
    b->GetNode()->SetLocalScale(Vector3(5));  // now reaches 2.5 towards the centre
    EXPECT_EQ(sys.OverlapSphereAll({0, 0, 0}, 1.f).size(), 2u);
    b->GetNode()->SetActive(false);
    EXPECT_EQ(sys.OverlapSphereAll({0, 0, 0}, 1.f).size(), 1u);
    Destroy(a->GetNode());
    scene.Frame(0.02f);
    EXPECT_TRUE(sys.OverlapSphereAll({0, 0, 0}, 1.f).empty());
}

TEST(DebrisData, BodyLoadsWithItsFieldNames) {
    RegisterDebrisTypes();
    Scene scene;
    std::string error;
    ASSERT_TRUE(LoadSceneJson(scene, R"({"nodes": [{"name": "Shard", "components": [
        {"type": "DebrisBody", "mass": 0.2, "useGravity": false, "radius": 0.3, "drag": 1}]}]})",
                              "test.json", &error))
        << error;
    auto* b = scene.Find("Shard")->GetComponent<DebrisBody>();
    EXPECT_FLOAT_EQ(b->mass, 0.2f);
    EXPECT_FALSE(b->useGravity);
    EXPECT_EQ(scene.Sys<DebrisSystem>().BodyCount(), 1u);
}

}  // namespace
}  // namespace jd
