/*
 * Feeds finger, mouse and key events to the shared PlatformInput and checks the InputFrame that
 * comes out. Events pile up between frames; each NextFrame call turns them into one frame and
 * moves the touch phases on, so the number and order of those calls is part of every test. The
 * later tests enter further out: through the translation of SDL events, through a scene whose
 * InputSystem takes one input frame per scene frame, and through a recording that is written to a
 * file and played back.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/input/platform_input.h"
#include "../../engine/platform/src/sdl_events.h"

namespace jd {
namespace {

constexpr float kFrame = 1.f / 60.f;

// PlatformInput is one object for the whole process, so a finger or key left down by one test
// would turn up in the next; it is reset on both sides of each test.
struct InputTest : ::testing::Test {
    void SetUp() override {
        PlatformInput::Get().Reset();
        // The size that window coordinates are scaled by when SDL events come in as fractions.
        screen::SetSize(1080, 1920);
    }
    void TearDown() override { PlatformInput::Get().Reset(); }
    PlatformInput& in = PlatformInput::Get();
};

// Keeps the order of the touches, so one comparison checks their number as well as their phases.
std::vector<TouchPhase> Phases(const InputFrame& f) {
    std::vector<TouchPhase> out;
    for (const Touch& t : f.touches) out.push_back(t.phase);
    return out;
}

TEST_F(InputTest, FingerPhasesFollowTheFrames) {
    in.FingerDown(77, {100, 200});
    InputFrame f = in.NextFrame();
    ASSERT_EQ(f.touches.size(), 1u);
    EXPECT_EQ(f.touches[0].fingerId, 0);  // small ids, whatever the device's finger id
    EXPECT_EQ(f.touches[0].phase, TouchPhase::Began);
    EXPECT_EQ(f.touches[0].position, Vector2(100, 200));

    // No event came in between, yet the finger is still down, so it is reported again as
    // Stationary.
    EXPECT_EQ(Phases(in.NextFrame()), std::vector{TouchPhase::Stationary});
    in.FingerMove(77, {130, 210});
    f = in.NextFrame();
    EXPECT_EQ(Phases(f), std::vector{TouchPhase::Moved});
    // Measured from the position in the frame before: (130, 210) less (100, 200).
    EXPECT_EQ(f.touches[0].deltaPosition, Vector2(30, 10));
    in.FingerUp(77, {130, 210});
    EXPECT_EQ(Phases(in.NextFrame()), std::vector{TouchPhase::Ended});
    // Ended is reported for a single frame, then the touch is gone.
    EXPECT_TRUE(in.NextFrame().touches.empty());
}

// Both events are waiting when the first frame is taken. The release is held over to the second
// frame; merged into one, the press would be lost to code that looks for Began.
TEST_F(InputTest, QuickTapBetweenFramesStillBeginsAndEnds) {
    in.FingerDown(5, {10, 10});
    in.FingerUp(5, {10, 10});
    EXPECT_EQ(Phases(in.NextFrame()), std::vector{TouchPhase::Began});
    EXPECT_EQ(Phases(in.NextFrame()), std::vector{TouchPhase::Ended});
}

TEST_F(InputTest, SecondFingerGetsTheNextFreeIdAndFocusLossCancels) {
    in.FingerDown(40, {1, 1});
    in.FingerDown(41, {2, 2});
    InputFrame f = in.NextFrame();
    ASSERT_EQ(f.touches.size(), 2u);
    EXPECT_EQ(f.touches[1].fingerId, 1);
    in.FingerUp(40, {1, 1});
    // Delivers the Ended of finger 40, after which its id is free for the next finger.
    in.NextFrame();
    in.FingerDown(42, {3, 3});  // takes the freed id 0
    f = in.NextFrame();
    ASSERT_EQ(f.touches.size(), 2u);
    // The new finger comes first in the list under id 0, though finger 41 has been down for
    // longer.
    EXPECT_EQ(f.touches[0].fingerId, 0);
    EXPECT_EQ(f.touches[0].phase, TouchPhase::Began);
    in.CancelAll();
    // The finger that has only just begun is cancelled along with the older one, and both are gone
    // a frame later.
    EXPECT_EQ(Phases(in.NextFrame()), (std::vector{TouchPhase::Canceled, TouchPhase::Canceled}));
    EXPECT_TRUE(in.NextFrame().touches.empty());
}

TEST_F(InputTest, LeftMouseIsTouchZeroUntilARealFingerArrives) {
    in.MouseButton(kMouseLeft, true, {50, 60});
    InputFrame f = in.NextFrame();
    ASSERT_EQ(f.touches.size(), 1u);
    EXPECT_EQ(f.touches[0].fingerId, 0);
    // mouseDown marks the frame of the press alone; mouseHeld is already set in that frame and is
    // clear again in the frame of the release, where mouseUp takes over.
    EXPECT_EQ(f.mouseDown, 1u);
    EXPECT_EQ(f.mouseHeld, 1u);
    in.MouseMove({55, 60});
    f = in.NextFrame();
    EXPECT_EQ(Phases(f), std::vector{TouchPhase::Moved});
    EXPECT_EQ(f.mouseDown, 0u);
    in.MouseButton(kMouseLeft, false, {55, 60});
    f = in.NextFrame();
    EXPECT_EQ(Phases(f), std::vector{TouchPhase::Ended});
    EXPECT_EQ(f.mouseUp, 1u);
    EXPECT_EQ(f.mouseHeld, 0u);

    // From here on a real finger is known, and the mouse no longer makes a touch of its own.
    in.FingerDown(9, {1, 1});
    in.NextFrame();
    in.MouseButton(kMouseLeft, true, {5, 5});
    f = in.NextFrame();
    ASSERT_EQ(f.touches.size(), 1u);  // only the finger
    EXPECT_EQ(f.mouseDown, 1u);       // the mouse itself still reports
}

TEST_F(InputTest, WindowEventsArePixelsFromTheBottomLeft) {
    // Through the platform's translation of window-system events, as the pump does it.
    auto feed = [&](const SDL_Event& e) {
        platform::Event ours;
        platform::detail::Translate(e, &ours);
        in.HandleEvent(ours);
    };
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 3;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;  // a quarter down from the top
    feed(e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_r;
    feed(e);
    e.key.repeat = 1;  // auto-repeat is not a new press
    feed(e);
    const InputFrame f = in.NextFrame();
    ASSERT_EQ(f.touches.size(), 1u);
    EXPECT_FLOAT_EQ(f.touches[0].position.x, 540);
    // SDL gives fractions measured from the top: x is 0.5 * 1080 = 540, and y is turned over to (1
    // - 0.25) * 1920 = 1440.
    EXPECT_FLOAT_EQ(f.touches[0].position.y, 1440);
    EXPECT_EQ(f.keysDown, std::vector<int>{'r'});
    EXPECT_EQ(f.keysHeld, std::vector<int>{'r'});
    const InputFrame still = in.NextFrame();
    EXPECT_TRUE(still.keysDown.empty());
    EXPECT_EQ(still.keysHeld, std::vector<int>{'r'}) << "held until it goes up";
    e = {};
    e.type = SDL_KEYUP;
    e.key.keysym.sym = SDLK_r;
    feed(e);
    EXPECT_TRUE(in.NextFrame().keysHeld.empty());
    // Down and up between two frames: held for the frame that reports it.
    in.KeyDown('k');
    in.KeyUp('k');
    EXPECT_EQ(in.NextFrame().keysHeld, std::vector<int>{'k'});
}

TEST_F(InputTest, SystemServesTheFrameThroughTheInputFunctions) {
    Scene scene;
    // Called for its effect: the scene has its input system before the first frame runs.
    input::System(scene);
    in.MouseButton(kMouseLeft, true, {540, 1200});
    in.KeyDown('a');
    scene.Frame(kFrame);
    EXPECT_EQ(input::TouchCount(), 1);
    EXPECT_EQ(input::GetTouch(0).position, Vector2(540, 1200));
    EXPECT_EQ(input::MousePosition(), Vector3(540, 1200, 0));
    EXPECT_TRUE(input::GetMouseButtonDown(kMouseLeft));
    EXPECT_TRUE(input::GetMouseButton(kMouseLeft));
    EXPECT_TRUE(input::GetKeyDown('a'));
    // With no new event the press and the key-down are over, but the button still counts as held.
    scene.Frame(kFrame);
    EXPECT_FALSE(input::GetMouseButtonDown(kMouseLeft));
    EXPECT_TRUE(input::GetMouseButton(kMouseLeft));
    EXPECT_FALSE(input::GetKeyDown('a'));
}

TEST_F(InputTest, RecordedDragPlaysBackFrameByFrame) {
    const std::string path = ::testing::TempDir() + "drag_replay.json";
    std::vector<InputFrame> live;
    {
        // The scene lives in a block of its own because the recording is written when it is
        // destroyed; the file has to be complete before it is replayed below.
        Scene scene;
        InputSystem& sys = input::System(scene);
        input::RecordTo(scene, path);  // written when the scene goes
        // A drag with a pause in it, then a key press after the finger is lifted.
        in.FingerDown(1, {100, 100});
        scene.Frame(kFrame);
        live.push_back(sys.Current());
        for (int i = 1; i <= 4; ++i) {
            // The half units check that fractions survive the file: the first step is at (125.5,
            // 110), the last at (202, 140), where the finger is lifted.
            in.FingerMove(1, {100 + 25.5f * i, 100 + 10.f * i});
            scene.Frame(kFrame);
            live.push_back(sys.Current());
        }
        scene.Frame(kFrame);  // held still
        live.push_back(sys.Current());
        in.FingerUp(1, {202, 140});
        in.KeyDown(key::Escape);
        scene.Frame(kFrame);
        live.push_back(sys.Current());
    }
    // Seven frames were kept: the press at 0, moves at 1 to 4, the pause at 5, and the lift with
    // the key press at 6.
    ASSERT_EQ(Phases(live.front()), std::vector{TouchPhase::Began});
    EXPECT_EQ(Phases(live[2]), std::vector{TouchPhase::Moved});
    EXPECT_EQ(Phases(live[5]), std::vector{TouchPhase::Stationary});
    EXPECT_EQ(Phases(live.back()), std::vector{TouchPhase::Ended});

    Scene scene;
    ASSERT_TRUE(input::ReplayFrom(scene, path));
    InputSystem& sys = input::System(scene);
    // The cast holds because ReplayFrom has just succeeded and made a ReplaySource the source of
    // this scene.
    ASSERT_EQ(static_cast<ReplaySource*>(sys.Source())->FrameCount(), live.size());
    for (size_t i = 0; i < live.size(); ++i) {
        scene.Frame(kFrame);
        // Compares whole frames, so keys, mouse and deltas have to come back as well as the
        // touches.
        EXPECT_EQ(sys.Current(), live[i]) << "frame " << i;
    }
    scene.Frame(kFrame);
    EXPECT_TRUE(sys.Current().touches.empty());  // past the end: no input
    std::remove(path.c_str());
}

TEST_F(InputTest, BadReplayFilesAreOneErrorLine) {
    // Has to exist before the first load, since it counts the errors logged from here on.
    LogCapture log;
    EXPECT_EQ(ReplaySource::Load(::testing::TempDir() + "no_such_replay.json"), nullptr);
    const std::string path = ::testing::TempDir() + "bad_replay.json";
    // Valid JSON with a phase name that does not exist: one bad value rejects the whole file.
    std::ofstream(path) << R"({"frames":[{"touches":[{"id":0,"phase":"wobbling","x":1,"y":2}]}]})";
    EXPECT_EQ(ReplaySource::Load(path), nullptr);
    // One error for the missing file and one for the bad phase.
    EXPECT_EQ(log.ErrorCount(), 2);
    std::vector<InputFrame> frames;
    // A list at the top level, and below it a mouse entry with a single number, are refused as
    // well.
    EXPECT_FALSE(ReplayFromJson("[1, 2]", frames));
    EXPECT_FALSE(ReplayFromJson(R"({"frames":[{"mouse":[1]}]})", frames));
    std::remove(path.c_str());
}

}  // namespace
}  // namespace jd
