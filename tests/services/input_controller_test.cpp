// Touch input as events: the widget filter of the began phase, one finger only, the pointer poll,
// and the tutorial hand's figure-eight.
#include <tuple>

#include "engine/core/screen.h"

#include "services_fixture.h"

namespace game::testing {
namespace {

// Logs the four events of the input controller as letters with their positions: S for started, M
// for moved, H for held still, E for ended. The tests feed in touches or mouse states and compare
// the whole string of letters, so a missing, extra or misplaced event fails them.
class InputControllerTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        jd::screen::SetSize(1080, 1920);
        MakeServices();
        // MakeServices creates `input`, so the listeners can only be added after it. They capture
        // `this`, which holds because TearDown drops the scene while the fixture object still
        // exists.
        input->onTouchStarted.AddListener([this](jd::Vector3 p) { events.push_back({'S', p}); });
        input->onTouchMove.AddListener([this](jd::Vector3 p) { events.push_back({'M', p}); });
        input->onTouchStationary.AddListener([this](jd::Vector3 p) { events.push_back({'H', p}); });
        input->onTouchEnded.AddListener([this](jd::Vector3 p) { events.push_back({'E', p}); });
    }
    // The frames' touches: one list of (finger, phase, x, y) per frame.
    void Play(const std::vector<std::vector<std::tuple<int, jd::TouchPhase, float, float>>>& frames) {
        std::vector<jd::InputFrame> in(frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            for (auto [id, phase, x, y] : frames[i]) in[i].touches.push_back({id, phase, {x, y}, {0, 0}});
        jd::input::System(scene()).SetSource(std::make_shared<jd::ReplaySource>(std::move(in)));
        // Counts `frames`, because `in` has been moved from by now. An empty list runs no frame.
        Run(static_cast<int>(frames.size()));
    }
    std::string Kinds() const {
        std::string s;
        for (auto& e : events) s += e.first;
        return s;
    }
    std::vector<std::pair<char, jd::Vector3>> events;
};

using P = jd::TouchPhase;

TEST_F(InputControllerTest, OneFingerRaisesItsPhasesWithItsPosition) {
    // Six frames give five letters: the canceled touch raises nothing, not even an end.
    Play({{{0, P::Began, 540, 1200}}, {{0, P::Moved, 550, 1210}}, {{0, P::Stationary, 550, 1210}},
          {{0, P::Ended, 550, 1210}}, {{0, P::Began, 10, 10}}, {{0, P::Canceled, 10, 10}}});
    EXPECT_EQ(Kinds(), "SMHES");
    EXPECT_EQ(events[0].second, jd::Vector3(540, 1200, 0));
}

TEST_F(InputControllerTest, ATouchThatBeganOnAButtonRaisesNoStartButItsMovesAndEnd) {
    jd::Node* canvas = scene().CreateNode("Canvas");
    canvas->AddComponent<jd::Canvas>();
    jd::Node* b = scene().CreateNode("Button", canvas);
    auto* rect = b->AddComponent<jd::RectNode>();
    // Anchors and pivot in the corner make the button cover 0 to 200 on both axes, so the touch
    // begins inside it at (50, 50) and moves outside it to (400, 400).
    rect->anchorMin = rect->anchorMax = {0, 0};
    rect->pivot = {0, 0};
    rect->sizeDelta = {200, 200};
    b->AddComponent<jd::Image>();
    b->AddComponent<jd::Button>();
    Run(1);
    Play({{{0, P::Began, 50, 50}}, {{0, P::Moved, 400, 400}}, {{0, P::Ended, 400, 400}}});
    EXPECT_EQ(Kinds(), "ME");
}

TEST_F(InputControllerTest, ASecondFingerSilencesEverythingUntilOneRemains) {
    // Frames 2 to 4 report two touches and raise nothing, including the frame in which finger 1
    // ends. Only frames 1 and 5 add letters.
    Play({{{0, P::Began, 100, 100}},
          {{0, P::Moved, 110, 100}, {1, P::Began, 500, 500}},
          {{0, P::Moved, 120, 100}, {1, P::Stationary, 500, 500}},
          {{0, P::Moved, 130, 100}, {1, P::Ended, 500, 500}},
          {{0, P::Moved, 140, 100}}});
    EXPECT_EQ(Kinds(), "SM");  // the remaining finger reports its move, not a new start
    EXPECT_EQ(events[1].second, jd::Vector3(140, 100, 0));
}

TEST_F(InputControllerTest, MousePollStartsMovesHoldsAndEnds) {
    struct Frame {
        float x;
        unsigned held, down, up;
    };
    // From 100 to 100.0005 still counts as holding, while the next step of 0.0015 counts as a
    // move. The poll is called directly, with no scene frame between the states.
    const std::vector<Frame> frames = {{100, 1, 1, 0}, {100, 1, 0, 0}, {100.0005f, 1, 0, 0}, {100.002f, 1, 0, 0}, {100.002f, 0, 0, 1}};
    for (const Frame& f : frames) {
        jd::InputFrame in;
        in.mousePosition = {f.x, 300};
        in.mouseHeld = f.held;
        in.mouseDown = f.down;
        in.mouseUp = f.up;
        jd::input::System(scene()).SetCurrent(in);
        input->GetMouseInput();
    }
    EXPECT_EQ(Kinds(), "SHHME");
}

TEST(JoystickTutorial, FigureEightExtentsOnAPortraitScreen) {
    JoystickTutorial hand;
    hand.speed = 1;
    hand.xScale = 10;
    hand.yScale = 5;
    float maxX = 0, maxY = 0;
    // Covers times 0 to 4 pi in steps of about 0.003, fine enough for the largest samples to come
    // within the 0.01 tolerance.
    for (int i = 0; i <= 4000; ++i) {
        const jd::Vector3 o = hand.OffsetAt(i * 4 * 3.14159265 / 4000, 1080, 1920);
        maxX = std::max(maxX, std::abs(o.x));
        maxY = std::max(maxY, std::abs(o.y));
    }
    // 108 is 1080 / xScale, and 96 is a quarter of 1920 / yScale.
    EXPECT_NEAR(maxX, 108, 0.01);
    EXPECT_NEAR(maxY, 96, 0.01);
    EXPECT_LT(hand.OffsetAt(0.1, 1080, 1920).y, 0);  // it starts downwards
}

}  // namespace
}  // namespace game::testing
