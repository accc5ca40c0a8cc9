// Cameras: conversions, the choice of the live virtual camera, blends, follow and noise.
#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/camera/camera_tweens.h"
#include "engine/camera/virtual_camera.h"
#include "engine/core/data_file.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"

namespace jd {
namespace {

// At this step the default 2 s blend spans 100 frames, and Frames(50) is one second.
constexpr float kFrame = 1.f / 50.f;

// A scene with a main camera whose brain puts the chosen virtual camera's position and lens onto
// it. Changes to a virtual camera show on the main camera after a frame has run, so the tests call
// Frames before checking.
struct Cameras : ::testing::Test {
    Scene scene;
    Node* mainNode = nullptr;
    CameraBrain* brain = nullptr;
    Camera* camera = nullptr;

    void SetUp() override {
        screen::SetSize(1080, 1920);
        mainNode = scene.CreateNode("Main Camera");
        mainNode->SetTag("MainCamera");
        camera = mainNode->AddComponent<Camera>();
        brain = mainNode->AddComponent<CameraBrain>();
    }
    // Position, priority and lens are all set before the next frame, so the brain's first look at
    // the camera sees its final values.
    VirtualCamera* Virtual(const char* name, int priority, Vector3 at, float fov = 40) {
        Node* n = scene.CreateNode(name);
        n->SetPosition(at);
        auto* v = n->AddComponent<VirtualCamera>();
        v->priority = priority;
        v->lens.fieldOfView = fov;
        return v;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene.Frame(kFrame);
    }
};

TEST_F(Cameras, ScreenToWorldAndWorldToScreenAreInverseAtTheSameDepth) {
    mainNode->SetPosition({3, -2, -10});
    mainNode->SetEulerAngles({10, 20, 5});
    camera->fieldOfView = 40;
    // z is the distance in front of the camera. The last point lies outside the 1080 x 1920
    // screen, so the conversions must not clamp.
    for (const Vector3 s :
         {Vector3(0, 0, 10), Vector3(540, 960, 10), Vector3(1000, 200, 3.5f), Vector3(-50, 2500, 30)}) {
        const Vector3 w = camera->ScreenToWorldPoint(s);
        const Vector3 back = camera->WorldToScreenPoint(w);
        EXPECT_NEAR(back.x, s.x, 0.05f);
        EXPECT_NEAR(back.y, s.y, 0.05f);
        EXPECT_NEAR(back.z, s.z, 1e-3f);
    }
    // The centre of the screen lies straight ahead.
    const Vector3 ahead = camera->ScreenToWorldPoint({540, 960, 10});
    const Vector3 expect = mainNode->Position() + mainNode->Forward() * 10.f;
    EXPECT_NEAR(glm::distance(ahead, expect), 0, 1e-3f);
}

TEST_F(Cameras, HighestActivePriorityIsLiveAndInactiveCamerasNeverAre) {
    VirtualCamera* a = Virtual("A", 10, {0, 0, -10});
    VirtualCamera* b = Virtual("B", 1, {5, 0, -10});
    // Top has by far the highest priority but its node is switched off below, so it must lose to
    // A.
    VirtualCamera* top = Virtual("Top", 500, {9, 0, -10});
    top->GetNode()->SetActive(false);
    Frames(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), a);
    EXPECT_FALSE(brain->IsBlending());  // the first live camera is cut to
    EXPECT_EQ(mainNode->Position(), Vector3(0, 0, -10));
    EXPECT_TRUE(a->IsLive());
    a->priority = 10;  // raising the live camera again changes nothing
    b->priority = 5;
    Frames(1);
    EXPECT_FALSE(brain->IsBlending());
    b->priority = 100;
    Frames(1);
    // The incoming camera is reported as active one frame after the change, although the blend
    // towards it has hardly begun.
    EXPECT_EQ(brain->ActiveVirtualCamera(), b);
    // Enables the component while its node stays inactive; a virtual camera needs both to be
    // chosen.
    top->SetEnabled(true);
    b->priority = 1;
    a->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), b);  // A disabled, Top's node inactive
    EXPECT_FALSE(top->IsLive());
    a->SetEnabled(true);  // equal priority to none, higher than B
    Frames(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), a);
}

TEST_F(Cameras, PriorityChangeBlendsForTheDefaultTime) {
    VirtualCamera* a = Virtual("A", 10, {0, 0, -10}, 40);
    VirtualCamera* b = Virtual("B", 1, {10, 0, -10}, 60);
    // A has to go live first, by a cut, so that the change to B has a view to blend from.
    Frames(2);
    EXPECT_EQ(brain->defaultBlend.time, 2.f);
    b->priority = 100;
    Frames(1);
    EXPECT_TRUE(brain->IsBlending());
    // Starts at 1 for the frame that began the blend, which is why the duration check below
    // subtracts one.
    int blendingFrames = 1;
    float previousX = mainNode->Position().x;
    bool monotonic = true;
    std::vector<float> xs;
    // The limit of 500 ends the loop if a blend never finishes.
    while (brain->IsBlending() && blendingFrames < 500) {
        Frames(1);
        ++blendingFrames;
        monotonic &= mainNode->Position().x >= previousX;
        previousX = mainNode->Position().x;
        // xs[0] is taken on the second blending frame, so the step from xs[49] to xs[50] lies in
        // the middle of the 100 frames.
        xs.push_back(previousX);
        if (blendingFrames == 50) {
            // Half of 2 s is about frame 50, where a symmetric ease gives the mean of 40 and 60.
            EXPECT_NEAR(camera->fieldOfView, 50, 0.5f);  // halfway
        }
    }
    EXPECT_NEAR((blendingFrames - 1) * kFrame, 2.f, kFrame * 1.5f);  // the last frame is past it
    EXPECT_TRUE(monotonic);
    // Eased in and out: slow at both ends, fast in the middle.
    EXPECT_LT(xs[1] - xs[0], xs[50] - xs[49]);
    EXPECT_LT(xs[xs.size() - 1] - xs[xs.size() - 2], xs[50] - xs[49]);
    // Compared exactly: once the blend is over the view is B's own, not an interpolation close to
    // it.
    EXPECT_EQ(mainNode->Position(), Vector3(10, 0, -10));
    EXPECT_EQ(camera->fieldOfView, 60.f);
    (void)a;
}

TEST_F(Cameras, SwitchDuringABlendStartsFromTheViewOnScreen) {
    Virtual("A", 10, {0, 0, -10});
    VirtualCamera* b = Virtual("B", 1, {10, 0, -10});
    VirtualCamera* c = Virtual("C", 1, {-10, 0, -10});
    Frames(2);
    b->priority = 100;
    Frames(50);
    const float x = mainNode->Position().x;
    // Halfway from 0 to 10 is about 5. Being well away from A's position matters, or a restart
    // from A would pass the no-jump check.
    ASSERT_GT(x, 3.f);
    c->priority = 200;
    Frames(1);
    EXPECT_NEAR(mainNode->Position().x, x, 0.01f);  // no jump
    EXPECT_TRUE(brain->IsBlending());
    // 101 frames are 2.02 s, just past a full blend counted from the switch to C.
    Frames(101);
    EXPECT_FALSE(brain->IsBlending());
    EXPECT_EQ(mainNode->Position().x, -10.f);
}

TEST_F(Cameras, FollowKeepsTheOffsetWithDamping) {
    Node* marker = scene.CreateNode("Marker");
    VirtualCamera* v = Virtual("A", 10, {0, 0, 0});
    v->followOffset = {0, 2, -20};
    // Damping is set per axis, and zero means the axis follows at once.
    v->damping = {0, 1, 0};
    v->follow = Ref<Node>(marker);
    Frames(1);
    EXPECT_EQ(v->GetNode()->Position(), Vector3(0, 2, -20));  // a new target snaps
    // The goal becomes the marker plus the offset, (4, -8, -20), so y has 10 units to travel from
    // 2.
    marker->SetPosition({4, -10, 0});
    Frames(1);
    EXPECT_FLOAT_EQ(v->GetNode()->Position().x, 4);  // no damping on x
    EXPECT_GT(v->GetNode()->Position().y, -8.f);     // y lags behind
    Frames(50);                                      // one damping time: within 1 %
    // One percent of the 10 units is 0.1; the bound leaves a little room above that.
    EXPECT_NEAR(v->GetNode()->Position().y, -8.f, 0.13f);
    // The brain must read the virtual camera after the follow has moved it in the same frame, or
    // the main camera would trail behind.
    EXPECT_EQ(mainNode->Position(), v->GetNode()->Position());
}

TEST_F(Cameras, NoiseGainsChangeTheOutput) {
    VirtualCamera* v = Virtual("A", 10, {0, 0, -10});
    auto* noise = v->GetNode()->AddComponent<CameraNoise>();
    noise->amplitudeGain = 0;
    Frames(10);
    // The dot product with the identity rotation is 1 when nothing is turned.
    EXPECT_NEAR(glm::dot(mainNode->Rotation(), Quaternion(1, 0, 0, 0)), 1.f, 1e-6f);

    // Amplitude scales the shake; frequency its speed.
    auto largest = [&](float amplitude, float frequency) {
        noise->amplitudeGain = amplitude;
        noise->frequencyGain = frequency;
        float worst = 0, moves = 0;
        Quaternion last = mainNode->Rotation();
        for (int i = 0; i < 100; ++i) {
            Frames(1);
            worst = std::max(worst, glm::degrees(glm::angle(mainNode->Rotation())));
            // The inverse of the last rotation times the present one is the turn made in this
            // frame; the sum measures speed, while the worst angle measures size.
            moves += glm::degrees(glm::angle(glm::inverse(last) * mainNode->Rotation()));
            last = mainNode->Rotation();
        }
        return std::pair{worst, moves};
    };
    const auto [small, slow] = largest(0.5f, 1);
    const auto [big, fast] = largest(2.f, 10);
    EXPECT_GT(small, 0.1f);
    // The amplitude gain grows 4 times and the frequency gain 10 times, yet the bounds ask for
    // just 2 and 10, since the two runs meet different stretches of noise.
    EXPECT_GT(big, small * 2.f);
    EXPECT_GT(fast, slow * 10.f);
}

TEST_F(Cameras, FieldOfViewTweenActsOnTheLens) {
    VirtualCamera* v = Virtual("A", 10, {0, 0, -10}, 40);
    // The first tween's completion starts the second, so the lens goes to 40.5 and back in about
    // 0.3 s. Five frames, 0.1 s, are still on the way up; 25 frames, 0.5 s, are past the end.
    tween::FieldOfView(v, 40.5f, 0.15f).OnComplete([v] { tween::FieldOfView(v, 40.f, 0.15f); });
    Frames(5);
    EXPECT_GT(camera->fieldOfView, 40.2f);
    Frames(20);
    EXPECT_FLOAT_EQ(v->lens.fieldOfView, 40.f);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 40.f);
}

TEST(CameraData, ComponentsLoadWithTheirFieldNames) {
    // The loader finds component types by name, so they must be registered before the scene is
    // read.
    RegisterCameraTypes();
    Scene scene;
    std::string error;
    ASSERT_TRUE(LoadSceneJson(scene, R"({"nodes": [
        {"name": "Marker"},
        {"name": "Cam", "components": [
            {"type": "VirtualCamera", "priority": 1, "follow": "Marker", "followOffset": [0, 0, -30],
             "damping": [0, 0.5, 0], "lens": {"fieldOfView": 40}},
            {"type": "CameraNoise", "amplitudeGain": 0.5, "frequencyGain": 10}]},
        {"name": "Main", "components": [{"type": "Camera"},
            {"type": "CameraBrain", "defaultBlend": {"style": "Linear", "time": 1}}]}]})",
                              "test.json", &error))
        << error;
    auto* v = scene.Find("Cam")->GetComponent<VirtualCamera>();
    EXPECT_EQ(v->follow.Get(), scene.Find("Marker"));
    EXPECT_EQ(v->lens.fieldOfView, 40.f);
    // Noise() reaches the CameraNoise that sits on the same node as the virtual camera.
    EXPECT_EQ(v->Noise()->frequencyGain, 10.f);
    EXPECT_EQ(scene.Find("Main")->GetComponent<CameraBrain>()->defaultBlend.style, BlendStyle::Linear);
}

}  // namespace
}  // namespace jd
