// The star row and the coin burst.
#include "ui_fixture.h"

namespace game::testing {
namespace {

// Adds to the UI fixture a reader for the star row and a builder for a coin burst. holder stays
// null until MakeBurst has run.
class RewardsTest : public UiTest {
protected:
    std::vector<bool> Filled() const {
        std::vector<bool> out;
        for (auto& s : stars->_stars) out.push_back(s->_fill->ActiveSelf());
        return out;
    }
    // Builds a one-node coin template, a counter with an icon inside it, and the controller that
    // refers to them. The controller's node is inactive while its fields are set, so it becomes
    // active only with its references in place; one frame then runs before a test uses it.
    MoneyParticleController* MakeBurst() {
        auto coin = std::make_shared<jd::Template>();
        coin->name = "coin";
        coin->root = std::make_unique<jd::Node>("Coin");
        coin->root->AddComponent<jd::RectNode>();
        jd::Node* counter = Make("Money Counter", canvas);
        counter->AddComponent<jd::RectNode>()->SetAnchoredPosition({400, 900});
        jd::Node* icon = Make("Coin Icon", counter);
        icon->AddComponent<jd::RectNode>();
        jd::Node* n = Make("Money");
        n->SetActive(false);
        auto* m = n->AddComponent<MoneyParticleController>();
        m->moneyPrefab.asset = coin;
        m->canvas = jd::Ref<jd::Canvas>(canvas->GetComponent<jd::Canvas>());
        m->moneyHolderTransform = jd::Ref<jd::Node>(icon);
        m->moneyHolderParent = jd::Ref<jd::Node>(counter);
        m->minDesiredLength = 50;
        m->maxDesiredLength = 100;
        m->speedMin = 400;
        m->speedMax = 800;
        n->SetActive(true);
        Run(1);
        holder = counter;
        return m;
    }
    jd::Node* holder = nullptr;
};

TEST_F(RewardsTest, NoStarsShowsOutlinesOnly) {
    Build();
    stars->SetStars(0);
    // 120 frames are 2 s at 60 frames per second, longer than the 1.5 s a full row needs, so a
    // late pop would be seen.
    Run(120);
    for (auto& s : stars->_stars) EXPECT_TRUE(s->_outline->ActiveSelf());
    EXPECT_EQ(Filled(), (std::vector<bool>{false, false, false}));
}

TEST_F(RewardsTest, StarsPopOneAfterAnotherAndAPendingPopSurvivesAReset) {
    Build();
    stars->SetStars(3);  // d = 0.5 s: pops at 0.5, 1.0 and 1.5 s
    // Frame 27 is 0.45 s, just before the first pop; the next steps reach 0.55 s and 1.05 s, each
    // just after one.
    Run(27);
    EXPECT_EQ(Filled(), (std::vector<bool>{false, false, false}));
    Run(6);
    EXPECT_EQ(Filled(), (std::vector<bool>{true, false, false}));
    EXPECT_LT(stars->_stars[0]->GetNode()->LocalScale().x, 1.f) << "it pops in from nothing";
    Run(30);
    EXPECT_EQ(Filled(), (std::vector<bool>{true, true, false}));
    stars->ResetStars();
    EXPECT_EQ(Filled(), (std::vector<bool>{false, false, false}));
    // This reaches 1.55 s. The reset emptied the fills but did not cancel the third pop, so that
    // star fills alone.
    Run(30);
    EXPECT_EQ(Filled(), (std::vector<bool>{false, false, true})) << "the last pop was already waiting";
    Run(60);
    EXPECT_FLOAT_EQ(stars->_stars[2]->GetNode()->LocalScale().x, 1.f);
}

TEST_F(RewardsTest, ABurstCreditsItsMoneyOnceAndBouncesPerCoin) {
    Build();
    MoneyParticleController* m = MakeBurst();
    int changes = 0, bounces = 0;
    gc->onMoneyChanged.AddListener([&] { ++changes; });
    m->burstCount = 5;
    m->BurstTest();
    EXPECT_EQ(m->CoinsInFlight(), 5);
    float lastScale = 1;
    // Steps one frame at a time to count the moments when the counter's scale rises above 1. A
    // bounce that begins before the last has settled adds no new crossing, hence the check for at
    // least one instead of five.
    for (int i = 0; i < 180; ++i) {
        Run(1);
        const float s = holder->LocalScale().x;
        if (s > 1.0001f && lastScale <= 1.0001f) ++bounces;
        lastScale = s;
    }
    EXPECT_EQ(gc->GetGameData()->money, 52);
    // Five coins land, but the balance changes once, with the whole amount.
    EXPECT_EQ(changes, 1);
    EXPECT_GE(bounces, 1);
    EXPECT_EQ(m->CoinsInFlight(), 0);
    EXPECT_EQ(SaveLoadController::LoadData()->money, 52) << "saved when the first coin lands";
    EXPECT_FLOAT_EQ(holder->LocalScale().x, 1.f);
}

TEST_F(RewardsTest, TwoBurstsCreditBothAndAnEmptyBurstNothing) {
    Build();
    MoneyParticleController* m = MakeBurst();
    // No frame runs between the two calls, so the second burst starts with the first still in
    // flight; 10 + 30 gives 40.
    m->BurstMoneyOnObject(holder, 10);
    m->BurstMoneyOnObject(holder, 30);
    Run(200);
    EXPECT_EQ(gc->GetGameData()->money, 40);
    // With no coins nothing can land, so the 99 is not credited and the balance stays at 40.
    m->burstCount = 0;
    m->BurstMoneyOnObject(holder, 99);
    EXPECT_EQ(m->CoinsInFlight(), 0);
    Run(100);
    EXPECT_EQ(gc->GetGameData()->money, 40);
}

}  // namespace
}  // namespace game::testing
