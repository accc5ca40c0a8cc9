// The plinko board and its collectors and bars: labels, the floating number, the total's count-up,
// counting a ball once per collector, completion, and the bars' bounce.
#include "engine/core/data_file.h"
#include "engine/physics2d/physics2d.h"
#include "engine/render/text_mesh.h"
#include "level_fixture.h"

namespace game::testing {
namespace {

// Tests call the trigger and collision handlers directly and step time with Run, at 60 frames a
// second, so no ball has to fall into place. The scene, Run and the completions counter come from
// LevelTest.
class Plinko : public LevelTest {
  protected:
    void SetUp() override {
        LevelTest::SetUp();
        // Stands in for the number prefab: AddCollector looks it up under the same asset name, and
        // FloatingNumber finds the spawned copy by its root's name, "Number".
        auto number = std::make_shared<jd::Template>();
        number->name = "test_number";
        number->root = std::make_unique<jd::Node>("Number");
        number->root->AddComponent<jd::TextMesh>();
        jd::Assets<jd::Template>::Add("test_number", number);

        StartGame();
        jd::Node* pn = scene.CreateNode("Plinko");
        board = pn->AddComponent<PlinkoController>();
        auto* total = scene.CreateNode("Total", pn)->AddComponent<jd::TextMesh>();
        total->text = "x0";
        board->pointText = jd::Ref<jd::TextMesh>(total);
    }
    BallCollector* AddCollector(int32_t point) {
        jd::Node* n = scene.CreateNode("Collector", board->GetNode());
        // The node stays inactive until the label, point, prefab and trigger collider are all set,
        // so the collector never runs half configured.
        n->SetActive(false);
        // Spaced by worth: 2 sits at x 4, 5 at x 10 and 10 at x 20, so collectors of different
        // worth stand apart.
        n->SetPosition({2.f * static_cast<float>(point), -5, 0});
        n->AddComponent<jd::TextMesh>();
        auto* c = n->AddComponent<BallCollector>();
        c->point = point;
        c->textPrefab.name = "test_number";
        c->textPrefab.asset = jd::Assets<jd::Template>::Find("test_number");
        n->AddComponent<jd::BoxCollider2D>()->isTrigger = true;
        n->SetActive(true);
        return c;
    }
    jd::CircleCollider2D* AddBall() {
        jd::Node* n = scene.CreateNode("Ball");
        n->SetTag(kBallTag);
        // Without gravity the ball stays where it was made, and only the test's own calls hand it
        // to a collector.
        n->AddComponent<jd::Rigidbody2D>()->gravityScale = 0;
        return n->AddComponent<jd::CircleCollider2D>();
    }
    std::string Total() const { return board->pointText.Get()->text; }
    // Searches only the scene's roots, so a number parented to a collector would not be found.
    // Destroyed nodes are skipped, and null means no number is showing.
    jd::Node* FloatingNumber() const {
        for (size_t i = 0; i < scene.RootCount(); ++i)
            if (scene.GetRoot(i)->Name() == "Number" && !scene.GetRoot(i)->IsDestroyed())
                return scene.GetRoot(i);
        return nullptr;
    }

    PlinkoController* board = nullptr;
};

TEST_F(Plinko, CollectorWorthFiveShowsX5AndMovesTheTotalFromX0ToX5OverAThirdOfASecond) {
    BallCollector* five = AddCollector(5);
    Run(1);
    EXPECT_EQ(five->_text.Get()->text, "x5");
    jd::CircleCollider2D* ball = AddBall();
    five->OnTriggerEnter2D(ball);
    EXPECT_TRUE(ball->GetNode()->IsDestroyed());
    EXPECT_EQ(board->currentPoint, 5);
    jd::Node* number = FloatingNumber();
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->GetComponent<jd::TextMesh>()->text, "5");
    EXPECT_FLOAT_EQ(number->Position().z, -2.f) << "towards the viewer";
    const float startY = number->Position().y;
    Run(9);  // 0.15 s
    EXPECT_NE(Total(), "x5");
    EXPECT_NE(Total(), "x0");
    EXPECT_GT(number->Position().y, startY);
    // 19 frames since the ball landed, about 0.32 s: the count has reached 5 and the pulse is
    // over.
    Run(10);
    EXPECT_EQ(Total(), "x5");
    EXPECT_NEAR(five->GetNode()->LocalScale().x, BallCollector::kLabelRest, 1e-5f)
        << "the label pulsed back to rest";
    Run(30);
    EXPECT_EQ(FloatingNumber(), nullptr) << "gone once it has risen";
}

TEST_F(Plinko, OverlappingCollectionsEndOnTheSumAndABallCountsOncePerCollector) {
    BallCollector* two = AddCollector(2);
    BallCollector* ten = AddCollector(10);
    Run(1);
    jd::CircleCollider2D* a = AddBall();
    jd::CircleCollider2D* b = AddBall();
    two->OnTriggerEnter2D(a);
    // The same ball again must add nothing: the sum below is 2 + 10 = 12, not 14.
    two->OnTriggerEnter2D(a);
    Run(6);  // 0.1 s
    // The first count-up is still under way here, so the second has to carry on to x12 and not be
    // cut short at x2.
    ten->OnTriggerEnter2D(b);
    Run(30);
    EXPECT_EQ(board->currentPoint, 12);
    EXPECT_EQ(Total(), "x12");
    EXPECT_EQ(two->_balls.size(), 1u);
}

TEST_F(Plinko, CompletesOnTheFirstFrameInWhichEveryBallThatEnteredIsGone) {
    Run(1);
    jd::CircleCollider2D* a = AddBall();
    jd::CircleCollider2D* b = AddBall();
    // Has a collider like a ball's but no ball tag, so the board must ignore it.
    jd::Node* stranger = scene.CreateNode("Stone");
    board->OnTriggerEnter2D(stranger->AddComponent<jd::CircleCollider2D>());
    EXPECT_EQ(board->count, 0) << "only balls count";
    board->OnTriggerEnter2D(a);
    board->OnTriggerEnter2D(b);
    EXPECT_EQ(board->count, 2);
    jd::LogCapture log;
    jd::Destroy(a->GetNode());
    Run(2);
    EXPECT_EQ(completions, 0) << "a ball still on the board";
    // One failed check for each of the two frames, as ball b is still there.
    EXPECT_EQ(log.Count("False"), 2);
    // Destruction takes effect at the end of the frame, so the next frame's check still finds the
    // ball and only the one after it completes.
    jd::Destroy(b->GetNode());
    Run(1);
    EXPECT_EQ(completions, 0) << "gone only at the end of the frame";
    Run(1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(log.Count("True"), 1);
    // Once the board has completed, checking cannot be started again.
    EXPECT_FALSE(board->StartChecking());
}

TEST_F(Plinko, ABarBouncesToScale08AndBackInFourTenthsOfASecond) {
    // The bounce goes to one absolute scale, not a fraction of the rest scale: a bar at 1 shrinks
    // to it and a bar at 0.5 grows to it.
    for (float rest : {1.f, 0.5f}) {
        SCOPED_TRACE(rest);
        jd::Node* n = scene.CreateNode("Bar");
        n->SetLocalScale(jd::Vector3(rest));
        auto* bar = n->AddComponent<PlinkoBar>();
        Run(1);
        EXPECT_EQ(bar->scale, jd::Vector3(rest));
        bar->OnCollisionEnter2D(jd::Collision2D{});
        Run(12);  // 0.2 s
        EXPECT_NEAR(n->LocalScale().x, PlinkoBar::kBounceScale, 1e-5f);
        Run(10);
        EXPECT_NE(n->LocalScale().x, rest) << "still springing back";
        // 25 frames since the hit, about 0.417 s, just past the end of the bounce; at 22 frames,
        // 0.367 s, it was still moving.
        Run(3);
        EXPECT_FLOAT_EQ(n->LocalScale().x, rest);
    }
}

}  // namespace
}  // namespace game::testing
