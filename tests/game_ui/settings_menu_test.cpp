// The settings dropdown and its sound and vibration toggles.
#include "ui_fixture.h"

namespace game::testing {
namespace {

// Builds a dropdown with a sound and a vibration button on top of the UI fixture. The pointers
// stay null until BuildMenu has run, so each test calls it before using them.
class SettingsMenuTest : public UiTest {
protected:
    // Anything the toggles should pick up from a save file must be written before this call,
    // because Build sets up the game. The three dropdown components share one node that stays
    // inactive until their references are set; a few frames then let the menu settle in its closed
    // state.
    void BuildMenu() {
        Build();
        jd::Node* settings = Make("Settings", canvas);
        settings->AddComponent<jd::RectNode>();
        sound1 = MakeButton("Sound", settings, {40, -160});
        vib = MakeButton("Vibration", settings, {0, -300});
        onIcon = Make("On Icon", vib->GetNode());
        gear = MakeButton("Gear", settings);
        auto on = std::make_shared<jd::Sprite>();
        on->name = "on";
        auto off = std::make_shared<jd::Sprite>();
        off->name = "off";
        jd::Node* n = Make("Dropdown");
        n->SetActive(false);
        menu = n->AddComponent<DropdownController>();
        menu->_dropdownButton = jd::Ref<jd::Button>(gear);
        menu->_buttons = {jd::Ref<jd::Button>(sound1), jd::Ref<jd::Button>(vib)};
        menu->_animationDuration = 0.5f;
        soundToggle = n->AddComponent<DropdownSound>();
        soundToggle->_soundButton = jd::Ref<jd::Button>(sound1);
        soundToggle->_soundOn.asset = on;
        soundToggle->_soundOff.asset = off;
        hapticToggle = n->AddComponent<DropdownHaptic>();
        hapticToggle->_hapticButton = jd::Ref<jd::Button>(vib);
        hapticToggle->hapticImage = jd::Ref<jd::Node>(onIcon);
        n->SetActive(true);
        Run(3);
    }
    float Y(jd::Button* b) { return b->GetComponent<jd::RectNode>()->AnchoredPosition().y; }
    float X(jd::Button* b) { return b->GetComponent<jd::RectNode>()->AnchoredPosition().x; }
    // Counts only the preset entries of the haptics recorder. The count keeps growing during a
    // test, so callers take it beforehand and compare the difference.
    int Ticks() const { return haptics->Count(jd::HapticsRecorder::Entry::Preset); }

    DropdownController* menu = nullptr;
    DropdownSound* soundToggle = nullptr;
    DropdownHaptic* hapticToggle = nullptr;
    jd::Button *sound1 = nullptr, *vib = nullptr, *gear = nullptr;
    jd::Node* onIcon = nullptr;
};

TEST_F(SettingsMenuTest, StartsClosedStackedOnTheButtonAndSlidesOnlyInHeight) {
    BuildMenu();
    EXPECT_FALSE(menu->IsOpened());
    EXPECT_FALSE(sound1->GetNode()->ActiveSelf());
    EXPECT_EQ(Y(sound1), 0.f);
    menu->ToggleDropdown();
    EXPECT_TRUE(sound1->GetNode()->ActiveSelf() && vib->GetNode()->ActiveSelf());
    // The slide lasts 0.5 s, or 30 frames, so after 40 the buttons rest at their authored heights.
    Run(40);
    EXPECT_FLOAT_EQ(Y(sound1), -160.f);
    EXPECT_FLOAT_EQ(Y(vib), -300.f);
    EXPECT_FLOAT_EQ(X(sound1), 0.f) << "authored at x = 40, slides out at x = 0";
}

TEST_F(SettingsMenuTest, ClosingHidesAfterTheSlideUnlessReopenedMeanwhile) {
    BuildMenu();
    menu->ToggleDropdown();
    Run(12);  // under half of the slide
    menu->ToggleDropdown();
    const float from = Y(vib);
    EXPECT_LT(from, 0.f) << "the close starts where the buttons are";
    // The close takes the full 30 frames even though the buttons had covered only part of the way:
    // at frame 28 they are still active, and at frame 32 they are hidden.
    Run(28);
    EXPECT_TRUE(vib->GetNode()->ActiveSelf());
    Run(4);
    EXPECT_FALSE(vib->GetNode()->ActiveSelf()) << "hidden once slid back";
    EXPECT_EQ(Y(vib), 0.f);

    menu->ToggleDropdown();  // open
    Run(40);
    menu->ToggleDropdown();  // close, then open again before the scheduled hide
    // The hide is due 30 frames after the close, and the menu is reopened at frame 10. The 60
    // frames that follow run well past that moment, so a hide that still took effect would show as
    // an inactive button.
    Run(10);
    menu->ToggleDropdown();
    Run(60);
    EXPECT_TRUE(menu->IsOpened());
    EXPECT_TRUE(vib->GetNode()->ActiveSelf());
    EXPECT_FLOAT_EQ(Y(vib), -300.f);
}

TEST_F(SettingsMenuTest, VibrationToggleTicksBeforeTheToggle) {
    BuildMenu();
    Run(10);
    EXPECT_TRUE(onIcon->ActiveSelf());
    // Two toggles add only one tick in all, because the tick is requested while the old mute state
    // still applies.
    const int before = Ticks();
    hapticToggle->ToggleHaptic();  // on: ticks, then mutes
    EXPECT_EQ(Ticks(), before + 1);
    EXPECT_TRUE(haptic->mute);
    EXPECT_FALSE(onIcon->ActiveSelf());
    Run(10);
    hapticToggle->ToggleHaptic();  // muted: the tick is asked for before unmuting, so none
    EXPECT_EQ(Ticks(), before + 1);
    EXPECT_FALSE(haptic->mute);
    EXPECT_TRUE(onIcon->ActiveSelf());
    EXPECT_FALSE(gc->GetGameData()->hapticMuted);
}

TEST_F(SettingsMenuTest, SoundToggleTicksBothWaysAndSwapsTheSprite) {
    BuildMenu();
    // The target is held as a more general type, hence the cast. The pointer is kept across both
    // toggles, since the sprite changes while the image stays the same.
    auto* img = dynamic_cast<jd::Image*>(sound1->Target());
    EXPECT_EQ(img->GetSprite()->name, "on");
    const int before = Ticks();
    soundToggle->ToggleSound();
    EXPECT_TRUE(sound->mute);
    EXPECT_TRUE(gc->GetGameData()->audioMuted);
    EXPECT_EQ(img->GetSprite()->name, "off");
    Run(10);
    soundToggle->ToggleSound();
    EXPECT_FALSE(sound->mute);
    EXPECT_EQ(img->GetSprite()->name, "on");
    // Muting the sound leaves vibration on, so both presses tick, unlike the vibration toggle,
    // which ticks only on the way to mute.
    EXPECT_EQ(Ticks(), before + 2);
}

TEST_F(SettingsMenuTest, SavedSettingsShowOnTheToggles) {
    // The record is saved before the menu is built, so the icon and the sprite must come from the
    // loaded settings without any toggle being pressed.
    GameData saved;
    saved.audioMuted = true;
    saved.hapticMuted = true;
    SaveLoadController::SaveData(&saved);
    BuildMenu();
    EXPECT_FALSE(onIcon->ActiveSelf());
    EXPECT_EQ(dynamic_cast<jd::Image*>(sound1->Target())->GetSprite()->name, "off");
}

}  // namespace
}  // namespace game::testing
