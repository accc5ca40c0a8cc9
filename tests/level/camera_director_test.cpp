// The camera director: priorities by status, the blend-complete event, noise while shaking.
#include "../terrain/ground_fixture.h"
#include "engine/core/screen.h"
#include "level_fixture.h"

namespace game::testing {
namespace {

class CameraDirector : public LevelTest {
  protected:
    // The list is filled while the node is inactive, so the director finds it complete when it
    // wakes. The order is kept, since it matters when a camera appears twice.
    void Build(std::vector<std::pair<CameraStatus, jd::VirtualCamera*>> entries) {
        jd::Node* n = scene.CreateNode("CameraController");
        n->SetActive(false);
        director = n->AddComponent<CameraController>();
        for (auto& [status, cam] : entries)
            director->virtualCameras.push_back({status, jd::Ref<jd::VirtualCamera>(cam)});
        n->SetActive(true);
    }
    jd::VirtualCamera* Cam(const char* name, float x) {
        jd::Node* n = scene.CreateNode(name);
        n->SetPosition({x, 0, -10});
        auto* c = n->AddComponent<jd::VirtualCamera>();
        // Neither of the values the director gives, 10 and 1, so a test can tell that it has set
        // the priority.
        c->priority = 0;
        return c;
    }

    void SetUp() override {
        // The base fixture goes first, because the scene used below is its to prepare.
        LevelTest::SetUp();
        jd::Node* main = scene.CreateNode("Main Camera");
        main->SetTag("MainCamera");
        main->AddComponent<jd::Camera>();
        // Moves the main camera between the virtual ones; without it there would be no blend for
        // the director to wait for.
        main->AddComponent<jd::CameraBrain>();
    }
    CameraController* director = nullptr;
};

TEST_F(CameraDirector, StatusChangeRaisesPrioritiesAfterTheDelayAndTheEventAfterTheBlend) {
    jd::VirtualCamera* a = Cam("A", 0);
    jd::VirtualCamera* b = Cam("B", 5);
    Build({{CameraStatus::Camera1, a}, {CameraStatus::Camera2, b}});
    // The director starts at Camera1 and gives its camera 10 and the other 1.
    Run(3);
    EXPECT_EQ(a->priority, 10);
    EXPECT_EQ(b->priority, 1);
    EXPECT_EQ(director->currentCamera.Get(), a);
    int raised = 0;
    director->onCameraBlendComplete.AddListener([&] { ++raised; });
    director->SetCameraStatus(CameraStatus::Camera2, 2);
    // Two seconds are 120 frames: at 110 nothing has changed, at 122 the priorities have been
    // swapped.
    Run(110);
    EXPECT_EQ(b->priority, 1) << "still waiting out the delay";
    Run(12);
    EXPECT_EQ(b->priority, 10);
    EXPECT_EQ(a->priority, 1);
    EXPECT_EQ(director->currentCamera.Get(), b);
    EXPECT_EQ(raised, 0) << "the blend is running";
    // Just over two seconds more, enough for the blend to finish.
    Run(130);
    EXPECT_EQ(raised, 1);
    // The listeners are dropped once the event has been raised, so whoever wants to hear of the
    // next blend has to subscribe again.
    EXPECT_EQ(director->onCameraBlendComplete.ListenerCount(), 0u);
}

// Entries are applied in order and each sets the priority of its camera, so under Camera1 the
// first entry raises camera A and the third lowers it again. It still becomes the current camera.
TEST_F(CameraDirector, ACameraListedTwiceTakesItsLastEntryAndNoneLeavesTheCurrentCamera) {
    jd::VirtualCamera* a = Cam("A", 0);
    jd::VirtualCamera* b = Cam("B", 5);
    Build({{CameraStatus::Camera1, a}, {CameraStatus::Camera2, b}, {CameraStatus::Camera2, a}});
    Run(3);
    EXPECT_EQ(a->priority, 1) << "its later entry is Camera2";
    // No entry carries this status, so both cameras end at 1 and there is no new current camera.
    director->SetCameraStatus(CameraStatus::None, 0);
    Run(2);
    EXPECT_EQ(a->priority, 1);
    EXPECT_EQ(b->priority, 1);
    EXPECT_EQ(director->currentCamera.Get(), a);
}

TEST_F(CameraDirector, ShakingWritesTheForceIntoTheCurrentCamerasNoiseEveryFrame) {
    jd::VirtualCamera* a = Cam("A", 0);
    auto* noise = a->GetNode()->AddComponent<jd::CameraNoise>();
    // Starts at zero, so the 0.5 below can only come from the director.
    noise->amplitudeGain = 0;
    Build({{CameraStatus::Camera1, a}});
    Run(1);
    director->currentShakeForce = 0.5f;
    director->isShaking = true;
    Run(1);
    EXPECT_EQ(noise->amplitudeGain, 0.5f);
    EXPECT_EQ(noise->frequencyGain, 10.f);
    director->isShaking = false;
    // Changed after shaking has stopped: the 2 must not reach the noise, and the amplitude is not
    // set back to zero either.
    director->currentShakeForce = 2.f;
    Run(2);
    EXPECT_EQ(noise->amplitudeGain, 0.5f) << "the last amplitude stays";
}

// The pulse opens the view half a degree and comes back to the camera's own field, also when a
// second pulse starts during the first.
TEST_F(CameraDirector, FieldOfViewPulseReturnsToTheCamerasOwnField) {
    jd::VirtualCamera* a = Cam("A", 0);
    a->lens.fieldOfView = 55;
    Build({{CameraStatus::Camera1, a}});
    Run(1);
    director->FieldOfViewShake();
    Run(4);
    // Starts while the view is already partly open. Had it taken that wider angle as its base, the
    // camera would end above 55 and drift further with each pulse.
    director->FieldOfViewShake();
    // Nine frames, 0.15 seconds, bring the second pulse to its widest point: 55 plus half a
    // degree.
    Run(9);
    EXPECT_NEAR(a->lens.fieldOfView, 55.5f, 1e-4f);
    Run(30);
    EXPECT_FLOAT_EQ(a->lens.fieldOfView, 55.f);
}

TEST_F(CameraDirector, ALevelCameraHoldsUnderARestingFingerAndFollowsAgainWhenItLifts) {
    // The level camera follows a marker that sinks with the draining juice, two units a second;
    // a finger rests on the ground with a pixel of wobble for six seconds.
    jd::screen::SetSize(720, 1280);
    jd::Node* marker = scene.CreateNode("Marker");
    marker->SetPosition({0, 4, 0});
    jd::VirtualCamera* level = Cam("Level Camera", 0);
    level->priority = 10;
    level->followOffset = {0, -2, -20};
    level->damping = {0.6f, 0.6f, 0.6f};
    // The camera trails the marker, so a fixed point on the screen passes over ever lower ground.
    // A finger at rest would dig a trench if the camera kept moving.
    level->follow = jd::Ref<jd::Node>(marker);
    Build({{CameraStatus::Camera1, level}});
    DestructibleTerrain* t = ground::MakeTerrain(scene, 0.5f, 24, 40, 2, {-6, -16, 0});
    auto* carver = scene.CreateNode("Carver")->AddComponent<RuntimeCircleClipper>();
    carver->terrain = jd::Ref<DestructibleTerrain>(t);

    // Counts its own frames from 1, in step with the loop below, because it is set as the source
    // just before that loop starts.
    struct Finger : jd::InputSource {
        int frame = 0;
        jd::InputFrame NextFrame() override {
            ++frame;
            jd::InputFrame f;
            // Touches exist from frame 30 to frame 390; outside that span the frame is empty.
            if (frame < 30 || frame > 30 + 360) return f;
            const jd::TouchPhase phase = frame == 30    ? jd::TouchPhase::Began
                                         : frame == 390 ? jd::TouchPhase::Ended
                                                        : jd::TouchPhase::Moved;
            // The wobble: x is 360 on even frames and 361 on odd ones, so the finger reports Moved
            // without going anywhere.
            f.touches.push_back({0, phase, {360.f + static_cast<float>(frame % 2), 700.f}, {0, 0}});
            return f;
        }
    };
    jd::input::System(scene).SetSource(std::make_shared<Finger>());
    const double untouched = ground::GroundArea(*t);
    float camAtDown = 0;
    double afterDown = 0;
    for (int frame = 1; frame <= 480; ++frame) {
        // 480 frames at 2/60 take the marker from 4 down to -12, 12 units of it while the finger
        // is down.
        marker->SetPosition(marker->Position() - jd::Vector3(0, 2.f / 60.f, 0));
        Run(1);
        // The frame of the press: the area now lacks exactly the first circle, and the camera's
        // height is noted for the check at the end.
        if (frame == 30) {
            afterDown = ground::GroundArea(*t);
            camAtDown = level->GetNode()->Position().y;
        }
    }
    const double circle = untouched - afterDown;
    // Pi times 0.36 is the area of a circle of radius 0.6, and 81 percent of it is enough. Without
    // this check the next one would also pass if nothing had been dug.
    EXPECT_GT(circle, 0.9 * 3.1416 * 0.36 * 1e10 * 0.9);
    EXPECT_LE(untouched - ground::GroundArea(*t), circle * 1.01)
        << "the resting finger dug no more than its first circle";
    EXPECT_LT(level->GetNode()->Position().y, camAtDown - 1.f)
        << "after the lift the camera follows the juice again";
}

}  // namespace
}  // namespace game::testing
