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

// The rumble backend with its device call caught: pulses start in time, one after another.
struct CaughtRumble : GamepadRumbleHaptics {
    struct Call {
        double at;
        uint16_t low, high;
        uint32_t ms;
    };
    std::vector<Call> calls;
    double now = 0;
    void Rumble(uint16_t low, uint16_t high, uint32_t ms) override { calls.push_back({now, low, high, ms}); }
    void Run(double until) {
        for (; now < until; now += 0.005) Tick(now);
    }
};

TEST(Haptics, RumblePlaysPulsesInTime) {
    CaughtRumble r;
    r.Run(0.1);
    r.PlayPreset(HapticPattern::Success);  // 30 ms, a 60 ms gap, then 40 ms
    r.Run(1);
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_NEAR(r.calls[0].at, 0.1, 0.006);
    EXPECT_EQ(r.calls[0].ms, 30u);
    EXPECT_NEAR(r.calls[1].at, 0.1 + 0.03 + 0.06, 0.006);
    EXPECT_GT(r.calls[1].low + r.calls[1].high,
              r.calls[0].low + r.calls[0].high);  // the second tap is stronger

    // A sharp tick drives mostly the fast motor, a soft impact mostly the slow one.
    r.calls.clear();
    r.PlayPreset(HapticPattern::Selection);
    r.PlayPreset(HapticPattern::SoftImpact);
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_GT(r.calls[0].high, r.calls[0].low);
    EXPECT_GT(r.calls[1].low, r.calls[1].high);

    // Stop drops what is still queued and stills the motors.
    r.calls.clear();
    r.PlayPreset(HapticPattern::Failure);
    r.Stop();
    r.Run(2);
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[1].ms, 0u);
}

}  // namespace
}  // namespace jd
