// The sound service: the pool that grows and is reused, the mute setting and where it is read.
#include "engine/core/log.h"
#include "game/core/level_controller.h"
#include "services_fixture.h"

namespace game::testing {
namespace {

using SoundControllerTest = ServicesTest;

// With the first source one frame into its clip, the second call has to add another. After 60
// frames both are idle, and the third call takes the first again and gives it the new volume.
TEST_F(SoundControllerTest, PoolGrowsWithNewSourcesAndReusesTheFirstIdleOne) {
    MakeServices();
    ASSERT_TRUE(sound->AudioSources.empty());
    sound->PlayAudio(clip_, 0, 1);
    Run(1);
    ASSERT_EQ(sound->AudioSources.size(), 1u);
    jd::AudioSource* first = sound->AudioSources[0].Get();
    EXPECT_EQ(first->GetNode()->Name(), "New Audio Source");
    EXPECT_EQ(first->GetNode()->Parent(), sound->GetNode());
    EXPECT_TRUE(first->IsPlaying());
    sound->PlayAudio(clip_, 0, 1);
    Run(1);
    ASSERT_EQ(sound->AudioSources.size(), 2u);  // the first still plays
    Run(60);                                   // both have finished
    sound->PlayAudio(clip_, 0, 0.5f);
    Run(1);
    EXPECT_EQ(sound->AudioSources.size(), 2u);
    EXPECT_TRUE(first->IsPlaying());
    EXPECT_FALSE(sound->AudioSources[1]->IsPlaying());
    EXPECT_FLOAT_EQ(first->Volume(), 0.5f);
    EXPECT_FALSE(first->Loop());
}

TEST_F(SoundControllerTest, SourcesUnderTheNodeArePooledInHierarchyOrder) {
    jd::Node* n = scene().CreateNode("Sound");
    // The parent stays inactive until its children are in place, so the controller finds them all
    // as it wakes. The inactive child is left out of the pool. No frame is run before the check.
    n->SetActive(false);
    jd::Node* a = scene().CreateNode("A", n);
    a->AddComponent<jd::AudioSource>();
    jd::Node* b = scene().CreateNode("B", n);
    b->AddComponent<jd::AudioSource>();
    jd::Node* off = scene().CreateNode("Off", n);
    off->AddComponent<jd::AudioSource>();
    off->SetActive(false);
    auto* s = n->AddComponent<SoundController>();
    n->SetActive(true);
    ASSERT_EQ(s->AudioSources.size(), 2u);
    EXPECT_EQ(s->AudioSources[0]->GetNode(), a);
    EXPECT_EQ(s->AudioSources[1]->GetNode(), b);
}

TEST_F(SoundControllerTest, MutedOneShotsPlayNothingWhileLoopsStillPlay) {
    MakeServices();
    sound->MuteAudio();
    sound->PlayAudio(clip_, 0, 1);
    Run(2);
    EXPECT_TRUE(audio_->Played().empty());
    EXPECT_TRUE(sound->AudioSources.empty());  // no routine ever asked for a source
    // The source comes back at once and already plays, with no frame run and in spite of the mute.
    jd::AudioSource* loop = sound->PlayLoopAudio(clip_, 3, 0.7f);
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->IsPlaying());
    EXPECT_TRUE(loop->Loop());
}

TEST_F(SoundControllerTest, APlayDelayedPastMutingStillPlays) {
    MakeServices();
    // The delay of 0.5 s is 30 frames. Muting comes at frame 10, nothing has played by frame 25,
    // and the clip has played once by frame 37: the mute is read when PlayAudio is called, not
    // when the delay ends.
    sound->PlayAudio(clip_, 0.5f, 1);
    Run(10);
    sound->MuteAudio();
    Run(15);
    EXPECT_TRUE(audio_->Played().empty());
    Run(12);
    EXPECT_EQ(audio_->Played(), std::vector<std::string>{"beep"});
}

TEST_F(SoundControllerTest, MutingTwiceStoresBothStatesAndStopsEverything) {
    MakeServices();
    jd::AudioSource* loop = sound->PlayLoopAudio(clip_, 0, 1);
    // MuteAudio is a toggle: the first call mutes, stores the state and stops the loop, the second
    // clears both flags.
    sound->MuteAudio();
    EXPECT_TRUE(sound->mute);
    EXPECT_TRUE(gc->GetGameData()->audioMuted);
    EXPECT_FALSE(loop->IsPlaying());
    sound->MuteAudio();
    EXPECT_FALSE(sound->mute);
    EXPECT_FALSE(gc->GetGameData()->audioMuted);
    EXPECT_FALSE(loop->IsPlaying());  // unmuting starts nothing again
}

TEST_F(SoundControllerTest, SavedMuteAppliesOnTheFirstFrameAndLevelLoadsStopTheLoops) {
    GameData saved;
    saved.audioMuted = true;
    // Written before MakeServices, so that the session controller finds it when it loads its
    // record.
    SaveLoadController::SaveData(&saved);
    jd::Node* lcNode = scene().CreateNode("LevelController");
    lcNode->SetActive(false);
    auto* lc = lcNode->AddComponent<LevelController>();
    lc->autoLoad = false;
    lcNode->SetActive(true);
    MakeServices();
    EXPECT_TRUE(sound->mute);
    // Toggles the saved mute off again.
    sound->MuteAudio();
    jd::AudioSource* loop = sound->PlayLoopAudio(clip_, 0, 1);
    ASSERT_TRUE(loop->IsPlaying());
    // The loop stops within the call itself, as no frame runs before the check.
    lc->onLevelLoaded.Invoke();
    EXPECT_FALSE(loop->IsPlaying());
}

TEST_F(SoundControllerTest, DiagnosticLinesOnlyWhenAskedFor) {
    MakeServices();
    // Each round finds no idle source and adds one, which then plays. The call after the loop adds
    // a third and leaves it idle. No frame runs, so the first two stay busy for the rest of the
    // test.
    for (int i = 0; i < 2; ++i) {
        jd::AudioSource* s = sound->GetAudioSource();
        s->SetClip(clip_);
        s->Play();
    }
    sound->GetAudioSource();
    ASSERT_EQ(sound->AudioSources.size(), 3u);
    {
        jd::LogCapture log;
        EXPECT_EQ(sound->GetAudioSource(), sound->AudioSources[2].Get());
        EXPECT_TRUE(log.Lines().empty());
    }
    sound->muteInDebug = false;
    jd::LogCapture log;
    EXPECT_EQ(sound->GetAudioSource(), sound->AudioSources[2].Get());
    // One line for each of the two busy sources passed over, then one for the idle third.
    EXPECT_EQ(log.Count("New Audio Source is playing. Continuing..."), 2);
    EXPECT_EQ(log.Count("New Audio Source is available. Settling in."), 1);
}

}  // namespace
}  // namespace game::testing
