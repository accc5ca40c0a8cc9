// Tiered upgrades: the saved tier, buying, and what an entry's widgets show.
#include "upgrade_fixture.h"

namespace game::testing {
namespace {

// What an entry's widgets show at one moment; a later purchase doesn't change a copy already
// taken.
struct Shown {
    std::string price, buy;
    float fill;
    bool button;
};

class TieredUpgrade : public UpgradeTest {
  protected:
    // This member hides the free function that builds an entry's JSON, which is why the tests in
    // this class write testing::Entry for that one.
    Shown Entry(const std::string& name = "Example") const {
        const std::string p = "Canvas/Panel/" + name + "/";
        return {Widget<jd::Text>(p + "Price")->GetText(), Widget<jd::Text>(p + "Buy/Label")->GetText(),
                Widget<jd::Image>(p + "Bar")->FillAmount(), Widget<jd::Button>(p + "Buy")->Interactable()};
    }
    // Raises the click event directly, with no touch passing through the UI, so a test can also
    // press an entry whose button is greyed out.
    void Press(const std::string& name = "Example") {
        Widget<jd::Button>("Canvas/Panel/" + name + "/Buy")->onClick.Invoke();
    }
    static void Expect(const Shown& s, const std::string& price, const std::string& buy, float fill,
                       bool button) {
        EXPECT_EQ(s.price, price);
        EXPECT_EQ(s.buy, buy);
        EXPECT_FLOAT_EQ(s.fill, fill);
        EXPECT_EQ(s.button, button);
    }
};

TEST_F(TieredUpgrade, BuysTierByTierUntilMaxedAndShowsEachState) {
    Load({testing::Entry("Example", "ExampleUpgrade", {0, 100, 250}, {1.f, 1.5f, 2.f})}, 120);
    auto* up = Find("Canvas/Panel/Example")->GetComponent<ExampleUpgrade>();
    int upgrades = 0;
    // The object and type are checked inside the listener because they describe the upgrade being
    // announced at that moment.
    uc->OnUpgrade.AddListener([&] {
        ++upgrades;
        EXPECT_EQ(uc->UpgradeObject(), up->GetNode());
        EXPECT_EQ(uc->UpgradeType(), std::type_index(typeid(ExampleUpgrade)));
    });

    // The first refresh created the saved entry.
    EXPECT_EQ(Saved("ExampleUpgrade"), 0);
    // The price shown is the next tier's. The bar is the tier index over the last index, here 0 of
    // 2.
    Expect(Entry(), "$100", "BUY", 0.f, true);
    EXPECT_FLOAT_EQ(up->CurrentTier().Value, 1.f);

    Press();
    EXPECT_EQ(Saved("ExampleUpgrade"), 1);
    EXPECT_EQ(gc->GetGameData()->money, 20);
    // 120 less 100 leaves 20, short of the next 250, and tier 1 of 2 fills half the bar.
    Expect(Entry(), "$250", "NEED", 0.5f, false);
    EXPECT_FLOAT_EQ(up->CurrentTier().Value, 1.5f);
    EXPECT_EQ(upgrades, 1);

    Press();  // unaffordable: nothing happens
    EXPECT_EQ(Saved("ExampleUpgrade"), 1);
    EXPECT_EQ(gc->GetGameData()->money, 20);
    EXPECT_EQ(upgrades, 1);

    gc->AddMoney(230);  // exactly the price is enough
    // Checked without running a frame: a change of money alone must refresh the entry.
    Expect(Entry(), "$250", "BUY", 0.5f, true);
    Press();
    EXPECT_EQ(Saved("ExampleUpgrade"), 2);
    EXPECT_EQ(gc->GetGameData()->money, 0);
    Expect(Entry(), "", "MAX", 1.f, false);
    EXPECT_EQ(upgrades, 2);

    gc->AddMoney(1000);  // maxed stays maxed, whatever the money
    Press();
    EXPECT_EQ(Saved("ExampleUpgrade"), 2);
    Expect(Entry(), "", "MAX", 1.f, false);
}

TEST_F(TieredUpgrade, SavedIndexAtOrPastTheTopShowsMaxed) {
    // With three tiers the last index is 2, so the cases are exactly the top and well past it.
    for (int saved : {2, 7}) {
        SCOPED_TRACE(saved);
        // The framework has already run SetUp once, so each case first takes that state down and
        // then starts with a new folder and scene. The framework's own TearDown ends the last
        // case.
        TearDown();
        SetUp();
        Load({testing::Entry("Example", "ExampleUpgrade", {0, 100, 250}, {1.f, 1.5f, 2.f})}, 5000,
             {{"ExampleUpgrade", saved}});
        auto* up = Find("Canvas/Panel/Example")->GetComponent<ExampleUpgrade>();
        Expect(Entry(), "", "MAX", 1.f, false);
        EXPECT_TRUE(up->IsMaxTierIndex());
        EXPECT_FALSE(up->IsUpgradeAvailable());
        EXPECT_FLOAT_EQ(up->CurrentTier().Value, 2.f);  // held inside the table
        EXPECT_EQ(Saved("ExampleUpgrade"), saved);      // and left as saved
    }
}

TEST_F(TieredUpgrade, TierMarksSplitTheBarIntoEqualSegments) {
    struct Case {
        int tiers;
        std::vector<float> xs;
    };
    // The bar is 600 wide and n tiers make n - 1 segments with n - 2 marks between them: two tiers
    // need none, three put one at 300, five put them every 150.
    for (const Case& c : std::vector<Case>{{2, {}}, {3, {300}}, {5, {150, 300, 450}}}) {
        SCOPED_TRACE(c.tiers);
        TearDown();
        SetUp();
        Load(
            {testing::Entry("Example", "ExampleUpgrade", std::vector<int>(static_cast<size_t>(c.tiers), 10))},
            0);
        jd::Node* bar = Find("Canvas/Panel/Example/Bar");
        std::vector<float> xs;
        for (size_t i = 0; i < bar->ChildCount(); ++i) {
            jd::Node* mark = bar->GetChild(i);
            // The pattern is inactive, so a mark made from it has to be switched on.
            EXPECT_TRUE(mark->ActiveSelf());
            xs.push_back(mark->GetComponent<jd::RectNode>()->AnchoredPosition().x);
            EXPECT_FLOAT_EQ(mark->GetComponent<jd::RectNode>()->AnchoredPosition().y, 3.f);  // its own y kept
        }
        // Compares floats exactly and in left to right order, which works because these tier
        // counts divide 600 into whole numbers; a new case should do the same.
        EXPECT_EQ(xs, c.xs);
    }
}

TEST_F(TieredUpgrade, TwoClassesKeepTwoTiersAndEachAnnouncesItselfAfterALevelLoad) {
    Load({testing::Entry("Wider", "WiderDigUpgrade", {0, 100, 200}, {1.2f, 1.35f, 1.5f}),
          testing::Entry("Coins", "CoinBonusUpgrade", {0, 150, 300}, {1.f, 1.25f, 1.5f})},
         400);
    std::vector<std::string> announced;
    // Added after Load, so the list holds just the announcements raised by the level load below,
    // in the order of the entries on the panel.
    uc->OnUpgradeInitialization.AddListener([&] { announced.push_back(uc->UpgradeObject()->Name()); });
    lc->onLevelLoaded.Invoke();
    EXPECT_EQ(announced, (std::vector<std::string>{"Wider", "Coins"}));

    Press("Wider");
    EXPECT_EQ(Saved("WiderDigUpgrade"), 1);
    EXPECT_EQ(Saved("CoinBonusUpgrade"), 0);
    EXPECT_EQ(gc->GetGameData()->money, 300);
    // The other entry refreshed too: 300 still buys it.
    Expect(Entry("Coins"), "$150", "BUY", 0.f, true);
    // Wider dig is shown as a share of its first tier: 1.35 / 1.2 is 112.5%, rounded to 113%, and
    // 1.5 / 1.2 is 125%. The coin bonus shows its multipliers as they are.
    EXPECT_EQ(Widget<jd::Text>("Canvas/Panel/Wider/Value")->GetText(), "113% \u2192 125%");
    EXPECT_EQ(Widget<jd::Text>("Canvas/Panel/Coins/Value")->GetText(), "\u00d71 \u2192 \u00d71.25");
}

TEST_F(TieredUpgrade, CoinBonusMultipliesTheLevelReward) {
    // The 400 covers both purchases, 100 and then 250, with 50 to spare.
    Load({testing::Entry("Coins", "CoinBonusUpgrade", {0, 100, 250}, {1.f, 1.25f, 2.f})}, 400);
    auto table = std::make_shared<MoneyPerLevel>();
    table->money = {50, 60, 70};
    gc->moneyPerLevel.asset = table;
    scene_->CreateNode("Bonus")->AddComponent<CoinBonusReward>();
    // Gives the new component a frame to attach before the level load is announced.
    Run(1);
    lc->onLevelLoaded.Invoke();
    // The first level's 50 at tier 0, whose multiplier of 1 leaves it unchanged.
    EXPECT_EQ(gc->GetLevelMoney(), 50);
    Press("Coins");
    EXPECT_EQ(gc->GetLevelMoney(), 63);  // 62.5 rounded
    Press("Coins");
    // Twice the table's 50, not twice the 63 before it: each tier multiplies the base reward, so
    // bonuses don't build on one another.
    EXPECT_EQ(gc->GetLevelMoney(), 100);
}

}  // namespace
}  // namespace game::testing
