#include <gtest/gtest.h>

#include "engine/haptics/haptics.h"

namespace jd {
namespace {

TEST(Haptics, RecorderKeepsWhatWasPlayedInOrder) {
    auto rec = std::make_shared<HapticsRecorder>();
    haptics::SetBackend(rec);
    haptics::PlayPreset(HapticPattern::Selection);
    haptics::PlayPreset(HapticPattern::HeavyImpact);
    haptics::PlayConstant(0.8f, 0.3f, 0.5f);
    haptics::Stop();
    ASSERT_EQ(rec->entries.size(), 4u);
    EXPECT_EQ(rec->entries[0].pattern, HapticPattern::Selection);
    EXPECT_EQ(rec->entries[1].pattern, HapticPattern::HeavyImpact);
    EXPECT_EQ(rec->entries[2].kind, HapticsRecorder::Entry::Constant);
    EXPECT_FLOAT_EQ(rec->entries[2].amplitude, 0.8f);
    EXPECT_FLOAT_EQ(rec->entries[2].frequency, 0.3f);
    EXPECT_FLOAT_EQ(rec->entries[2].duration, 0.5f);
    EXPECT_EQ(rec->Count(HapticsRecorder::Entry::Stop), 1);
    haptics::SetBackend(nullptr);  // back to none: calls are harmless
    haptics::PlayPreset(HapticPattern::Failure);
    EXPECT_EQ(rec->entries.size(), 4u);
}

TEST(Haptics, PresetsAreShortAndWithinRange) {
    for (int p = 0; p <= static_cast<int>(HapticPattern::SoftImpact); ++p) {
        const auto& pulses = PresetPulses(static_cast<HapticPattern>(p));
        ASSERT_FALSE(pulses.empty()) << HapticPatternName(static_cast<HapticPattern>(p));
        float total = 0;
        for (const HapticPulse& q : pulses) {
            EXPECT_GT(q.amplitude, 0);
            EXPECT_LE(q.amplitude, 1);
            EXPECT_GE(q.frequency, 0);
            EXPECT_LE(q.frequency, 1);
            total += q.delay + q.duration;
        }
        EXPECT_LT(total, 0.5f);  // feedback, not a buzz
    }
}

TEST(Haptics, RumbleWithoutAControllerDoesNothingHarmful) {
    GamepadRumbleHaptics rumble;  // no game controller on a test machine
    rumble.PlayPreset(HapticPattern::Failure);
    for (double t = 0; t < 1; t += 0.016) rumble.Tick(t);
    rumble.PlayConstant(1, 1, 0.2f);
    rumble.Stop();
    SUCCEED();
}

}  // namespace
}  // namespace jd
