// Tween behaviours the game's animations rely on, driven through the scene's frame loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/data_file.h"
#include "engine/core/scene.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_settings.h"

namespace jd {
namespace {

// Steps the scene in frames of a fixed length, so results depend on the number of frames and not
// on the wall clock. A tween reads its start value through a getter once it starts, then writes
// its progress through a setter. The default ease and the anchored position access are set without
// naming a scene, so a test that changes one puts it back at its end.
constexpr float kFrame = 0.01f;

// Each test gets a new scene, one float to animate and a log of callbacks. Tweens made by Value
// share that float, so two running at once overwrite each other.
struct Tweens : ::testing::Test {
    Scene scene;
    float value = 0;
    std::vector<std::string> calls;

    Tween Value(float end, float duration) {
        return tween::To([this] { return value; }, [this](float v) { value = v; }, end, duration);
    }
    // Rounds to the nearest frame count, because a float quotient can fall just below the whole
    // number and a plain cast would then run one frame too few.
    void Run(float seconds) {
        const int n = static_cast<int>(std::lround(seconds / kFrame));
        for (int i = 0; i < n; ++i) scene.Frame(kFrame);
    }
    // The start entry records the value as it stands when OnStart runs, with the six decimals of
    // std::to_string.
    Tween Logged(Tween t, const std::string& name) {
        return t.OnStart([this, name] { calls.push_back(name + ":start@" + std::to_string(value)); })
            .OnComplete([this, name] { calls.push_back(name + ":complete"); });
    }
};

TEST_F(Tweens, DefaultEaseIsOutQuad) {
    EXPECT_EQ(tween::DefaultEase(), Ease::OutQuad);
    Value(1, 1);
    Run(0.5f);
    // OutQuad at half time gives 1 - 0.5 * 0.5 = 0.75, where a linear ease would give 0.5.
    EXPECT_NEAR(value, 0.75f, 1e-4f);
    Run(0.6f);
    EXPECT_EQ(value, 1.f);
}

TEST(Ease, CurvesStartAtZeroAndEndAtOne) {
    // The loop ends at InOutBounce, so a curve declared after it would not be checked.
    for (int e = 0; e <= static_cast<int>(Ease::InOutBounce); ++e) {
        SCOPED_TRACE(EnumNames<Ease>::names[static_cast<size_t>(e)]);
        EXPECT_NEAR(EaseValue(static_cast<Ease>(e), 0), 0, 1e-4f);
        EXPECT_NEAR(EaseValue(static_cast<Ease>(e), 1), 1, 1e-4f);
    }
    EXPECT_NEAR(EaseValue(Ease::Linear, 0.3f), 0.3f, 1e-6f);
    EXPECT_LT(EaseValue(Ease::InQuad, 0.5f), 0.5f);
    EXPECT_GT(EaseValue(Ease::OutCubic, 0.5f), 0.5f);
    EXPECT_NEAR(EaseValue(Ease::InOutSine, 0.5f), 0.5f, 1e-5f);
}

TEST_F(Tweens, OutBackOvershootsAndSettles) {
    Value(1, 1).SetEase(Ease::OutBack);
    float peak = 0;
    // 110 frames go 0.1 s past the end, so both the peak and the settled value are seen.
    for (int i = 0; i < 110; ++i) {
        scene.Frame(kFrame);
        peak = std::max(peak, value);
    }
    EXPECT_GT(peak, 1.05f);
    EXPECT_EQ(value, 1.f);
}

TEST_F(Tweens, DelayedTweenReadsItsStartValueWhenTheDelayEnds) {
    Logged(Value(10, 1).SetDelay(0.5f).SetEase(Ease::Linear), "t");
    Run(0.3f);
    EXPECT_EQ(value, 0.f);  // untouched during the delay
    // Changed in the middle of the delay: a start value read at creation would make the tween run
    // from 0 instead of 4.
    value = 4;
    Run(0.25f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "t:start@4.000000");
    Run(0.5f);  // halfway from 4 to 10
    // The tween has run for about 0.55 s, so the value is near 4 + 6 * 0.55 = 7.3; the tolerance
    // takes in the extra 0.05 s.
    EXPECT_NEAR(value, 7.f, 0.35f);
}

TEST_F(Tweens, KillingByIdStopsWithoutCompleting) {
    Logged(Value(1, 1).SetId("MenuAnimation").SetEase(Ease::Linear), "a");
    Logged(Value(1, 1).SetId("Other"), "b");
    Run(0.5f);
    const float at = value;
    EXPECT_EQ(tween::Kill("MenuAnimation"), 1);
    Run(1.f);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "a:complete"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "b:complete"), 1);
    // No active tween carries the id any more, so the count of killed tweens is zero.
    EXPECT_EQ(tween::Kill("MenuAnimation"), 0);
    (void)at;
}

TEST_F(Tweens, KillWithCompleteJumpsToTheEnd) {
    bool done = false;
    Tween t = Value(5, 1).OnComplete([&] { done = true; });
    Run(0.1f);
    t.Kill(true);
    EXPECT_EQ(value, 5.f);
    EXPECT_TRUE(done);
    EXPECT_FALSE(t.IsActive());
}

// A panel sliding at a speed: reversing halfway slides back from where it is.
TEST_F(Tweens, SpeedBasedTweenLastsDistanceOverSpeed) {
    value = 1000;
    auto slide = [&](float to) {
        // Stops the slide still under way, which would otherwise go on writing to the same value.
        tween::Kill("MenuAnimation");
        return Value(to, 2000).SetSpeedBased().SetEase(Ease::Linear).SetId("MenuAnimation");
    };
    Tween open = slide(0);
    Run(0.25f);
    // A distance of 1000 at 2000 per second takes 0.5 s.
    EXPECT_NEAR(open.Duration(), 0.5f, 1e-5f);
    EXPECT_NEAR(value, 500, 1);
    // Starts from about 500, so only half the distance is left and it lasts 0.25 s.
    Tween close = slide(1000);
    EXPECT_FALSE(open.IsActive());
    Run(0.01f);
    EXPECT_NEAR(close.Duration(), 0.25f, 0.01f);
    Run(0.25f);
    EXPECT_EQ(value, 1000.f);
}

TEST_F(Tweens, RealTimeTweenRunsAtFullSpeedUnderSlowMotion) {
    scene.GetTime().timeScale = 0.2f;
    float scaled = 0;
    Value(1, 1).SetRealTime().SetEase(Ease::Linear);
    tween::To([&] { return scaled; }, [&](float v) { scaled = v; }, 1.f, 1.f).SetEase(Ease::Linear);
    Run(0.5f);
    EXPECT_NEAR(value, 0.5f, 0.011f);
    // Half a second of real time is 0.1 s on a clock slowed to 0.2. The tolerance is just over one
    // frame's step at full speed.
    EXPECT_NEAR(scaled, 0.1f, 0.011f);
    scene.GetTime().timeScale = 0;
    Run(0.2f);
    EXPECT_NEAR(scaled, 0.1f, 0.011f);  // paused with the clock
}

// The slow motion of a burst: the time scale itself tweened on real time.
TEST_F(Tweens, TimeScaleTweenOnRealTime) {
    Time& t = scene.GetTime();
    tween::To([&] { return t.timeScale; }, [&](float v) { t.timeScale = v; }, 0.2f, 0.5f)
        .SetRealTime()
        .OnStart([&] { t.fixedDeltaTime = t.timeScale * 0.02f; });
    Run(0.6f);
    EXPECT_FLOAT_EQ(t.timeScale, 0.2f);
    // OnStart runs before the first write, while the time scale is still 1, so it stores 1 * 0.02
    // and not 0.2 * 0.02 = 0.004.
    EXPECT_FLOAT_EQ(t.fixedDeltaTime, 0.02f);
}

TEST_F(Tweens, TweenOfDestroyedTargetCallsNothing) {
    Node* node = scene.CreateNode("Coin");
    int calls = 0;
    tween::LocalScale(node, 2.f, 1.f).OnUpdate([&] { ++calls; }).OnComplete([&] { ++calls; });
    // A getter and a setter name no node, so SetTarget ties this tween to one. The node is
    // destroyed at 0.1 s, within the 0.5 s delay, so OnStart must not run and value must stay 0.
    tween::To([&] { return value; }, [&](float v) { value = v; }, 1.f, 1.f)
        .SetTarget(node)
        .SetDelay(0.5f)
        .OnStart([&] { ++calls; });
    Run(0.1f);
    const int before = calls;
    Destroy(node);
    Run(2.f);
    EXPECT_EQ(calls, before);
    EXPECT_EQ(value, 0.f);
    EXPECT_EQ(scene.Sys<TweenSystem>().ActiveCount(), 0u);
}

TEST_F(Tweens, CallbacksComeInOrderAndChainedTweensFollowOn) {
    Node* bar = scene.CreateNode("Bar");
    int updates = 0;
    tween::LocalScale(bar, 0.8f, 0.2f)
        .OnStart([&] { calls.push_back("start"); })
        .OnUpdate([&] { ++updates; })
        .OnComplete([&] {
            calls.push_back("complete");
            tween::LocalScale(bar, 1.f, 0.2f).OnComplete([&] { calls.push_back("back"); });
        });
    Run(0.21f);
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "complete"}));
    EXPECT_GE(updates, 20);
    EXPECT_GT(bar->LocalScale().x, 0.8f);  // the return began from 0.8 in the next frame
    // One frame is 0.05 of the return, where OutQuad gives 1 - 0.95 * 0.95 = 0.0975 and the scale
    // is 0.8195. A second frame would reach 0.838 and break this bound.
    EXPECT_LT(bar->LocalScale().x, 0.83f);
    Run(0.2f);
    EXPECT_EQ(calls.back(), "back");
    EXPECT_FLOAT_EQ(bar->LocalScale().x, 1.f);
}

// Callbacks that kill or start tweens, from inside the tween phase and from a Kill outside it.
TEST_F(Tweens, CallbacksMayKillAndStartTweens) {
    float other = 0;
    Tween victim = tween::To([&] { return other; }, [&](float v) { other = v; }, 1.f, 1.f).SetId("victim");
    // Declared outside the callback that assigns it, so the test can still reach the new tween
    // afterwards.
    Tween chained;
    Value(1, 0.05f).OnComplete([&] {
        tween::Kill("victim");
        chained = Value(2, 0.05f).SetId("chained").OnComplete([&] { calls.push_back("chained"); });
    });
    Run(0.06f);
    EXPECT_FALSE(victim.IsActive());
    EXPECT_TRUE(chained.IsActive());
    // The capture is big enough to live on the heap, so freeing it while it runs would show.
    chained.OnComplete([&, note = std::string(64, '!')] {
        calls.push_back("completed by kill");
        tween::Kill("chained");  // itself, already finishing
        Value(3, 0.05f);
        calls.push_back(note.substr(0, 1));
    });
    chained.Kill(true);
    // The tween to 3 was started inside the callback and has not written yet; that takes a frame.
    EXPECT_EQ(value, 2.f);
    // The entry "chained" is missing because the later OnComplete replaced the earlier one.
    EXPECT_EQ(calls, (std::vector<std::string>{"completed by kill", "!"}));
    Run(0.1f);
    EXPECT_EQ(value, 3.f);
    EXPECT_EQ(scene.Sys<TweenSystem>().ActiveCount(), 0u);
}

TEST_F(Tweens, LoopsRepeatAndYoyoReturns) {
    int completes = 0;
    Value(1, 0.2f).SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo).OnComplete([&] { ++completes; });
    Run(0.3f);
    // The way out takes 0.2 s, so at 0.3 s the tween is halfway through its return.
    EXPECT_NEAR(value, 0.5f, 0.06f);  // on the way back
    Run(0.15f);
    EXPECT_EQ(value, 0.f);
    // OnComplete runs once for the whole tween, not once for each loop.
    EXPECT_EQ(completes, 1);

    float r = 0;
    Tween forever = tween::To([&] { return r; }, [&](float v) { r = v; }, 1.f, 0.1f).SetLoops(-1);
    Run(1.f);
    EXPECT_TRUE(forever.IsActive());
    // With -1 loops the tween has no end of its own, and its getter and setter refer to the local
    // r, so it is stopped before r goes away.
    forever.Kill();
}

TEST_F(Tweens, NodeAndColourHelpers) {
    Node* n = scene.CreateNode("N");
    Node* child = scene.CreateNode("C", n);
    n->SetPosition({0, 5, 0});
    tween::PositionY(child, 15, 0.6f);
    Color c{0, 0, 0, 1};
    tween::ColorTo([&] { return c; }, [&](Color v) { c = v; }, Color(1, 1, 1, 1), 0.5f);
    Color fade{1, 0.5f, 0, 1};
    tween::AlphaTo([&] { return fade; }, [&](Color v) { fade = v; }, 0, 0.5f);
    int shown = -1;
    tween::ToInt([&] { return shown; }, [&](int v) { shown = v; }, 12, 0.3f);
    Vector3 v3{0};
    tween::To([&] { return v3; }, [&](Vector3 v) { v3 = v; }, Vector3(1, 2, 3), 0.5f);
    Vector2 v2{0};
    tween::To([&] { return v2; }, [&](Vector2 v) { v2 = v; }, Vector2(4, 5), 0.5f);
    Run(0.7f);
    EXPECT_EQ(v3, Vector3(1, 2, 3));
    EXPECT_EQ(v2, Vector2(4, 5));
    // The parent sits at 5, so a world height of 15 means a local 10. Writing 15 as the local
    // height would put the child at 20.
    EXPECT_FLOAT_EQ(child->Position().y, 15.f);
    EXPECT_EQ(c, Color(1, 1, 1, 1));
    EXPECT_EQ(fade, Color(1, 0.5f, 0, 0));
    EXPECT_EQ(shown, 12);
}

TEST_F(Tweens, AnchoredPositionGoesThroughTheSuppliedAccess) {
    Node* panel = scene.CreateNode("Panel");
    Vector2 anchored{3, 100};
    tween::SetAnchoredPositionAccess(
        {[&](Node*) { return anchored; }, [&](Node*, Vector2 v) { anchored = v; }});
    tween::AnchoredPositionY(panel, 0, 0.5f);
    Run(0.6f);
    EXPECT_EQ(anchored, Vector2(3, 0));
    // The two functions refer to the local anchored, so they must not stay installed after the
    // test.
    tween::SetAnchoredPositionAccess({});
}

TEST_F(Tweens, RotationShakeMovesAndReturnsToRest) {
    Node* cam = scene.CreateNode("Cam");
    cam->SetLocalEulerAngles({10, 0, 0});
    const Quaternion rest = cam->LocalRotation();
    scene.GetTime().timeScale = 0.2f;  // a burst's slow motion does not slow the shake
    tween::ShakeRotation(cam, 1.f, Vector3(1), 50, 1).SetRealTime();
    float largest = 0, late = 0;
    for (int i = 0; i < 100; ++i) {
        scene.Frame(kFrame);
        // Undoing the rest rotation first leaves only what the shake added, as a single angle
        // whatever its axis.
        const float angle = glm::degrees(glm::angle(glm::inverse(rest) * cam->LocalRotation()));
        largest = std::max(largest, angle);
        if (i >= 90) late = std::max(late, angle);
    }
    EXPECT_GT(largest, 0.5f);
    // One degree on each of three axes combines to about the square root of 3, 1.73 degrees.
    EXPECT_LE(largest, 1.75f);  // at most the strength on each axis
    EXPECT_LT(late, 0.2f);      // faded out
    scene.Frame(kFrame);
    // The dot product of two unit quaternions is 1 when they are the same rotation.
    EXPECT_NEAR(glm::dot(cam->LocalRotation(), rest), 1.f, 1e-6f);
}

TEST_F(Tweens, TweensAreReusedFromThePool) {
    auto& sys = scene.Sys<TweenSystem>();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 50; ++i) Value(1, 0.05f);
        // Twice the tweens' duration, so all 50 have ended before the next round asks for more.
        Run(0.1f);
    }
    EXPECT_EQ(sys.ActiveCount(), 0u);
    // Three rounds make 150 tweens, but at most 50 run at once, so the pool must not grow beyond
    // that.
    EXPECT_EQ(sys.PoolSize(), 50u);
}

TEST_F(Tweens, AuthoredSettingsChangeTheDefaultEase) {
    RegisterTweenTypes();
    std::string error;
    ASSERT_TRUE(LoadSceneJson(scene, R"({"nodes": [{"name": "Settings", "components": [
        {"type": "TweenSettings", "defaultEase": "Linear"}]}]})",
                              "test.json", &error))
        << error;
    Value(1, 1);
    Run(0.5f);
    // Linear gives 0.5 at half time; the usual OutQuad would give 0.75.
    EXPECT_NEAR(value, 0.5f, 1e-4f);
    // The default ease outlives this scene, so it is put back for tests that count on OutQuad.
    tween::SetDefaultEase(Ease::OutQuad);
}

}  // namespace
}  // namespace jd
