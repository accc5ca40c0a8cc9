// Level 1's solution played with recording sound and vibration backends: the moments of play are
// heard and felt in order, and with both settings muted in the save file nothing plays at all.
#include <algorithm>

#include "app/register_types.h"
#include "engine/audio/audio.h"
#include "engine/haptics/haptics.h"
#include "game/core/save_load_controller.h"
#include "level_fixture.h"

namespace game::testing {
namespace {

class FeedbackMomentsTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        app::RegisterAllTypes();
        app::RegisterAllAssets();
        audio = std::make_shared<jd::AudioRecorder>();
        haptics = std::make_shared<jd::HapticsRecorder>();
        jd::audio::SetBackend(audio);
        jd::haptics::SetBackend(haptics);
    }
    void TearDown() override {
        jd::audio::SetBackend(nullptr);
        jd::haptics::SetBackend(nullptr);
        LevelTest::TearDown();
    }
    PlayOutcome PlaySolution() {
        PlayOptions o;
        o.level = 1;
        o.replayPath = std::string(JD_SOURCE_DIR) + "/assets/replays/level_01.json";
        o.framesAfterComplete = 30;  // the win is heard a frame after completion
        return PlayLevel(o);
    }
    std::shared_ptr<jd::AudioRecorder> audio;
    std::shared_ptr<jd::HapticsRecorder> haptics;
};

// Index of the first entry equal to v at or after from; -1 if none.
template <class T>
long Find(const std::vector<T>& list, const T& v, long from = 0) {
    auto it = std::find(list.begin() + from, list.end(), v);
    return it == list.end() ? -1 : it - list.begin();
}

TEST_F(FeedbackMomentsTest, SolutionPlaysTheMomentsInOrder) {
    const PlayOutcome out = PlaySolution();
    ASSERT_TRUE(out.completed) << out.error;
    const std::vector<std::string> played = audio->Played();
    const long dig = Find(played, std::string("dig"));
    const long splash = Find(played, std::string("splash"));
    const long burst = Find(played, std::string("burst"));
    const long tick = Find(played, std::string("tick"), burst);
    const long pop = Find(played, std::string("pop"), burst);
    const long win = Find(played, std::string("win"));
    ASSERT_GE(dig, 0);
    EXPECT_LT(dig, splash);
    EXPECT_LT(splash, burst);
    EXPECT_LT(burst, tick);
    EXPECT_LT(tick, pop);
    EXPECT_LT(pop, win);
    EXPECT_EQ(std::count(played.begin(), played.end(), "pop"), 5);  // one per ball
    // The dig loop plays while cutting and is stopped when the finger lifts, before the splash.
    const auto& e = audio->entries;
    const auto digAt = std::find_if(e.begin(), e.end(), [](auto& x) { return x.clip == "dig"; });
    const auto splashAt = std::find_if(e.begin(), e.end(), [](auto& x) { return x.clip == "splash"; });
    ASSERT_TRUE(digAt->loop);
    EXPECT_TRUE(std::any_of(digAt, splashAt, [](auto& x) { return x.kind == jd::AudioRecorder::Entry::Stop; }));

    using H = jd::HapticsRecorder::Entry;
    std::vector<jd::HapticPattern> presets;
    for (const H& h : haptics->entries)
        if (h.kind == H::Preset) presets.push_back(h.pattern);
    EXPECT_GT(haptics->Count(H::Constant), 10);  // every frame that cuts
    const long soft = Find(presets, jd::HapticPattern::SoftImpact);
    const long heavy = Find(presets, jd::HapticPattern::HeavyImpact);
    const long success = Find(presets, jd::HapticPattern::Success);
    ASSERT_GE(soft, 0);
    EXPECT_LT(soft, heavy);
    EXPECT_LT(heavy, success);
    EXPECT_GE(Find(presets, jd::HapticPattern::LightImpact, heavy), 0);
    EXPECT_GE(Find(presets, jd::HapticPattern::MediumImpact, heavy), 0);
}

TEST_F(FeedbackMomentsTest, WithBothSettingsMutedNothingPlays) {
    GameData saved;
    saved.audioMuted = true;
    saved.hapticMuted = true;
    SaveLoadController::SaveData(&saved);
    const PlayOutcome out = PlaySolution();
    ASSERT_TRUE(out.completed) << out.error;
    EXPECT_TRUE(audio->Played().empty());
    EXPECT_EQ(haptics->Count(jd::HapticsRecorder::Entry::Preset), 0);
    EXPECT_EQ(haptics->Count(jd::HapticsRecorder::Entry::Constant), 0);
}

}  // namespace
}  // namespace game::testing
