// The upgrade menu: its slide, its backdrop, the development money button and the purchase feedback.
#include "game/upgrades/upgrade_menu.h"
#include "upgrade_fixture.h"

namespace game::testing {
namespace {

class UpgradeMenuTest : public UpgradeTest {
  protected:
    float PanelY() const { return Widget<jd::RectNode>("Canvas/Panel")->AnchoredPosition().y; }
};

TEST_F(UpgradeMenuTest, SlideTakesDistanceOverSpeedAndTurnsBackFromWhereverItIs) {
    Load({}, 0);
    // 1000 units at 2000 per second: half a second.
    uc->OpenUpgradeMenu();
    // 15 frames at 2000 units per second move the panel 500 units, from -1000 to -500.
    Run(15);
    EXPECT_NEAR(PanelY(), -500.f, 1.f);
    // The menu already counts as open while the panel is still sliding.
    EXPECT_TRUE(uc->IsMenuOpen());
    uc->CloseUpgradeMenu();  // halfway: back from -500, a quarter of a second
    // One frame is about 33 units, enough to show that the slide has turned; the 14 after it
    // complete the quarter second.
    Run(1);
    EXPECT_LT(PanelY(), -500.f);
    Run(14);
    EXPECT_NEAR(PanelY(), -1000.f, 0.01f);
    EXPECT_FALSE(uc->IsMenuOpen());

    uc->OpenUpgradeMenu();
    // 29 frames cover about 967 units and leave the panel near -33, so the arrival falls on the
    // thirtieth.
    Run(29);
    EXPECT_GT(PanelY(), -40.f);
    EXPECT_LT(PanelY(), 0.f);
    Run(1);
    EXPECT_NEAR(PanelY(), 0.f, 0.01f);
    // Further frames would show a slide that runs past its end.
    Run(10);
    EXPECT_NEAR(PanelY(), 0.f, 0.01f);
}

TEST_F(UpgradeMenuTest, BackdropTakesTouchesOnlyWhileTheMenuIsOpen) {
    Load({}, 0);
    auto* backdrop = Widget<jd::Image>("Canvas/Backdrop");
    const jd::Vector2 outside{100, 1800};  // above the panel's open place
    EXPECT_FALSE(jd::ui::IsPointerOverWidget(outside));
    uc->OpenUpgradeMenu();
    // No frame has run since the call, so opening must activate the backdrop itself and not leave
    // it to the fade.
    EXPECT_TRUE(backdrop->GetNode()->ActiveSelf());
    EXPECT_TRUE(jd::ui::IsPointerOverWidget(outside));
    Run(30);
    EXPECT_NEAR(backdrop->Alpha(), 0.55f, 0.01f);
    uc->CloseUpgradeMenu();
    EXPECT_FALSE(jd::ui::IsPointerOverWidget(outside));  // at once, while it fades
    Run(30);
    EXPECT_FALSE(backdrop->GetNode()->ActiveSelf());
}

TEST_F(UpgradeMenuTest, AddMoneyThreeTimesAddsNineThousand) {
    Load({}, 5);
    int changes = 0;
    gc->onMoneyChanged.AddListener([&] { ++changes; });
    // Each call adds 3000 and raises the money event once, so 5 becomes 9005 with three changes.
    for (int i = 0; i < 3; ++i) uc->AddMoney();
    EXPECT_EQ(gc->GetGameData()->money, 9005);
    EXPECT_EQ(changes, 3);
}

TEST_F(UpgradeMenuTest, PurchaseBouncesTheCountersAndTheLabelFollowsTheBalance) {
    Load({testing::Entry("Example", "ExampleUpgrade", {0, 100, 250})}, 300);
    jd::Node* counter = scene_->CreateNode("Counter", Find("Canvas"));
    counter->AddComponent<jd::RectNode>();
    auto* label = counter->AddComponent<jd::Text>();
    // The fixture's panel has no UpgradeMenu, so it is added here, and its references are filled
    // in before the first frame that uses them.
    auto* menu = Find("Canvas/Panel")->AddComponent<UpgradeMenu>();
    menu->moneyText = jd::Ref<jd::Text>(label);
    menu->bounceOnBuy = {jd::Ref<jd::Node>(counter)};
    Run(1);
    EXPECT_EQ(label->GetText(), "300");
    Widget<jd::Button>("Canvas/Panel/Example/Buy")->onClick.Invoke();
    // Tier 1 costs 100 of the 300. The label is read without running a frame, so it has to follow
    // the purchase within the click.
    EXPECT_EQ(label->GetText(), "200");
    // The bounce is caught early, with the counter over 5% larger, and then given half a second to
    // settle back to its normal size.
    Run(4);
    EXPECT_GT(counter->LocalScale().x, 1.05f);
    Run(30);
    EXPECT_NEAR(counter->LocalScale().x, 1.f, 1e-3f);
}

}  // namespace
}  // namespace game::testing
