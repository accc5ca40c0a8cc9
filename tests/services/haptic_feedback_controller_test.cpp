// The haptics service: the gate of mute and spacing on scaled game time, continuous vibration and
// its automatic stop, the saved setting.
#include "services_fixture.h"

namespace game::testing {
namespace {

using HapticsTest = ServicesTest;

int Presets(const jd::HapticsRecorder& r) { return r.Count(jd::HapticsRecorder::Entry::Preset); }

TEST_F(HapticsTest, SpacingGateOnGameTime) {
    struct Case {
        float spacing;
        std::vector<double> calls;  // seconds of game time
        int played;
        float lastAt;
    } cases[] = {
        {0.05f, {1.00, 1.03}, 1, 1.00f},
        {0.05f, {1.00, 1.06}, 2, 1.06f},
        {0.f, {1.00, 1.00, 1.01}, 3, 1.01f},
        {0.05f, {3.00, 3.04, 3.06}, 2, 3.06f},  // the dropped call does not move the last time
        {0.05f, {0.02}, 0, 0.f},                // the last time starts at 0
    };
    MakeServices();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.calls));
        auto rec = std::make_shared<jd::HapticsRecorder>();
        jd::haptics::SetBackend(rec);
        // A fresh service for each case.
        auto* h = scene().CreateNode("H")->AddComponent<HapticFeedbackController>();
        h->minimumDurationBetweenHaptics = c.spacing;
        for (double t : c.calls) {
            scene().GetTime().time = t;
            h->VibrateSelection();
        }
        EXPECT_EQ(Presets(*rec), c.played);
        EXPECT_FLOAT_EQ(h->LastHapticTime(), c.lastAt);
        jd::Destroy(h->GetNode());
    }
}

TEST_F(HapticsTest, SlowMotionDropsACallTwoTenthsOfARealSecondLater) {
    MakeServices();
    Run(60);  // past the first 0.05 s
    scene().GetTime().timeScale = 0.1f;
    haptic->VibrateHeavy();
    Run(12);  // 0.2 s of real time, 0.02 s of game time
    haptic->VibrateHeavy();
    ASSERT_EQ(Presets(*haptics_), 1);
    EXPECT_EQ(haptics_->entries[0].pattern, jd::HapticPattern::HeavyImpact);
}

TEST_F(HapticsTest, MuteSilencesPresetsAndConstantsAndIsStored) {
    MakeServices();
    Run(10);
    haptic->MuteHaptic();
    EXPECT_TRUE(gc->GetGameData()->hapticMuted);
    haptics_->entries.clear();
    haptic->VibrateSuccess();
    haptic->VibrateContinuous(1, 1, 1);
    haptic->OrderContinuous();
    Run(30);
    EXPECT_TRUE(haptics_->entries.empty());
    haptic->MuteHaptic();
    EXPECT_FALSE(gc->GetGameData()->hapticMuted);
    haptic->VibrateSuccess();
    EXPECT_EQ(Presets(*haptics_), 1);
}

TEST_F(HapticsTest, SavedMuteAppliesOnTheFirstFrame) {
    GameData saved;
    saved.hapticMuted = true;
    SaveLoadController::SaveData(&saved);
    MakeServices();
    EXPECT_TRUE(haptic->mute);
}

TEST_F(HapticsTest, ContinuousOrdersStopAQuarterSecondAfterTheLast) {
    MakeServices();
    haptic->continuesHapticIntensity = 0.4f;
    haptic->continuesHapticSharpness = 0.2f;
    for (int i = 0; i < 10; ++i) {
        haptic->OrderContinuous();
        Run(1);
    }
    ASSERT_EQ(haptics_->Count(jd::HapticsRecorder::Entry::Constant), 10);
    EXPECT_FLOAT_EQ(haptics_->entries[0].amplitude, 0.4f);
    EXPECT_FLOAT_EQ(haptics_->entries[0].frequency, 0.2f);
    EXPECT_TRUE(haptic->isContinuousHapticRunning);
    Run(12);  // 0.217 s after the last order: still running
    EXPECT_TRUE(haptic->isContinuousHapticRunning);
    EXPECT_EQ(haptics_->Count(jd::HapticsRecorder::Entry::Stop), 0);
    Run(4);
    EXPECT_FALSE(haptic->isContinuousHapticRunning);
    EXPECT_EQ(haptics_->Count(jd::HapticsRecorder::Entry::Stop), 1);
    // A plain constant vibration does not arm the stop.
    haptic->VibrateContinuous(2, 1, 1);
    Run(30);
    EXPECT_EQ(haptics_->Count(jd::HapticsRecorder::Entry::Stop), 1);
}

}  // namespace
}  // namespace game::testing
