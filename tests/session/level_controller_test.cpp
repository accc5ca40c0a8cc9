/*
 * Checks how LevelController turns a level number into a catalogue entry, builds that level in the
 * scene and announces it. Levels are made in code, each named after its entry, so a test can tell
 * by name which one was loaded. Numbers arrive either directly through LevelComplete or through
 * GameController, whose level changes and restarts make the level controller load. The later tests
 * follow a level built ahead over several frames, which is either taken over by the next change or
 * dropped. Frames are run by hand, since building, preparing and announcing fall in different
 * frames.
 */
#include "game/core/level_controller.h"

#include <chrono>
#include <set>

#include "engine/core/registry.h"
#include "session_fixture.h"

namespace game::testing {
namespace {

// A level record whose template is one node named after the level.
std::shared_ptr<LevelData> MakeLevel(const std::string& name, bool tutorial = false) {
    auto t = std::make_shared<jd::Template>();
    t->name = name;
    t->root = std::make_unique<jd::Node>(name);
    t->root->AddComponent<LevelObject>();
    t->root->AdoptChild(std::make_unique<jd::Node>("Content"));
    auto d = std::make_shared<LevelData>();
    d->levelName = name;
    d->levelTemplate = t;
    // Refers to the component inside the template itself, not to a copy in a scene; the record
    // keeps that template alive through levelTemplate.
    d->levelObject = jd::Ref<LevelObject>(t->root->GetComponent<LevelObject>());
    d->isTutorialLevel = tutorial;
    return d;
}

// Counts what is done to it; ready after a few slices of preparation.
class PrepareProbe : public jd::Behaviour {
  public:
    int prepareCalls = 0, awakes = 0, enables = 0, updates = 0;
    bool PrepareAhead(jd::Scene&, std::chrono::steady_clock::time_point) override {
        // True on the third call alone: a fourth would return false again, so preparation has to
        // stop once the probe has reported ready. A count of 3 later proves that the copy went
        // through preparation, and 0 that it did not.
        return ++prepareCalls == 3;
    }
    void Awake() override { ++awakes; }
    void OnEnable() override { ++enables; }
    void Update() override { ++updates; }
};

// A level whose content holds a probe.
std::shared_ptr<LevelData> ProbedLevel(const std::string& name) {
    // Runs for each probed level, three times in a row in one test below, so registering the same
    // type again must be accepted.
    jd::TypeRegistry::Get().Register<PrepareProbe>("PrepareProbe");
    auto d = MakeLevel(name);
    d->levelTemplate->root->GetChild(0)->AddComponent<PrepareProbe>();
    return d;
}

// Entries L0..L(n-1); the first `tutorials` of them are tutorial levels.
std::vector<jd::AssetRef<LevelData>> Catalogue(int n, int tutorials) {
    std::vector<jd::AssetRef<LevelData>> out;
    for (int i = 0; i < n; ++i) {
        jd::AssetRef<LevelData> r;
        r.name = "L" + std::to_string(i);
        // Catalogue(10, 2) makes L0 and L1 tutorials and L2 to L9 ordinary levels.
        r.asset = MakeLevel(r.name, i < tutorials);
        out.push_back(r);
    }
    return out;
}

class LevelControllerTest : public SessionTest {
  protected:
    void TearDown() override {
        sceneHolder_.reset();
        SessionTest::TearDown();
    }
    template <class Configure>
    LevelController* MakeLevels(Configure configure) {
        gc_ = MakeController(scene_);
        jd::Node* node = scene_.CreateNode("LevelController");
        // The node stays inactive while configure fills in the fields, so that whatever the
        // controller does on activation already sees them. The level order test relies on this: it
        // checks the catalogue before any frame has run.
        node->SetActive(false);
        auto* lc = node->AddComponent<LevelController>();
        configure(*lc);
        node->SetActive(true);
        return lc;
    }
    static std::string Current(const LevelController& lc) {
        return lc.CurrentLevelData() ? lc.CurrentLevelData()->levelName : "(none)";
    }

    // Gone before the data folder is removed: the controller saves when it is destroyed.
    std::unique_ptr<jd::Scene> sceneHolder_ = std::make_unique<jd::Scene>();
    // Bound to the scene that sceneHolder_ creates, so the holder must be declared first. Both
    // this reference and gc_ are dead once TearDown has reset the holder.
    jd::Scene& scene_ = *sceneHolder_;
    GameController* gc_ = nullptr;
};

TEST_F(LevelControllerTest, PastTheEndStartOverDropsTutorialsOnceAndCyclesTheRest) {
    struct Case {
        const char* name;
        int entries, tutorials;
        // The order matters because the first number past the end shrinks the catalogue for good.
        // Dropping two tutorials from ten leaves the eight entries L2 to L9: number 10 gives the
        // first, L2, 17 the eighth, L9, and 18 wraps to L2. Number 3 would be L3 before the drop
        // and is L5 after it.
        std::vector<std::pair<int, const char*>> loads;  // level number -> entry, in this order
    } cases[] = {
        {"10 entries, 2 tutorials",
         10,
         2,
         {{0, "L0"},
          {9, "L9"},
          {10, "L2"},
          {11, "L3"},
          {17, "L9"},
          {18, "L2"},
          {10, "L2"},
          // below the reduced size (debug keys): indexes the reduced catalogue
          {3, "L5"}}},
        {"no tutorials", 3, 0, {{2, "L2"}, {3, "L0"}, {4, "L1"}, {5, "L2"}, {6, "L0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jd::Scene scene;
        jd::Node* node = scene.CreateNode("LevelController");
        auto* lc = node->AddComponent<LevelController>();
        lc->levels = Catalogue(c.entries, c.tutorials);
        for (auto [number, entry] : c.loads) {
            // Loads at once, with no GameController in the scene and no frame run, so the entry
            // can be checked on the next line.
            lc->LevelComplete(number);
            EXPECT_EQ(Current(*lc), entry) << "level number " << number;
        }
        // The count still tells how many tutorials there were, although their entries have left
        // the catalogue.
        EXPECT_EQ(lc->TutorialLevelCount(), c.tutorials);
        EXPECT_EQ(lc->levels.size(), static_cast<size_t>(c.entries - c.tutorials));
    }
}

TEST_F(LevelControllerTest, RandomPastTheEndPicksAmongNonTutorialLevels) {
    auto* lc = MakeLevels([](LevelController& l) {
        l.autoLoad = false;
        l.loadingType = LevelController::LoadType::Random;
        l.levels = Catalogue(10, 2);
    });
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        // Cycles through 10, 11 and 12, all past the end of the ten entries, so each load is a
        // random draw.
        lc->LevelComplete(10 + i % 3);
        seen.insert(Current(*lc));
    }
    EXPECT_EQ(seen.count("L0") + seen.count("L1"), 0u);
    // At least five of the eight remaining entries must turn up, which rules out a choice stuck on
    // a few of them.
    EXPECT_GT(seen.size(), 4u);
    EXPECT_EQ(lc->TutorialLevelCount(), 2);
}

TEST_F(LevelControllerTest, TestLevelWinsOverEveryLevelNumberChangeAndRestart) {
    auto test = MakeLevel("Test");
    auto* lc = MakeLevels([&](LevelController& l) {
        l.levels = Catalogue(3, 0);
        l.testLevel.asset = test;
    });
    Run(scene_, 1);
    EXPECT_EQ(Current(*lc), "Test");
    // Two numbers inside the catalogue of three and one far past its end.
    for (int n : {0, 2, 50}) {
        lc->GetLevelToLoad(n);
        EXPECT_EQ(Current(*lc), "Test");
    }
    gc_->IncreaseLevel();
    EXPECT_EQ(Current(*lc), "Test");
    gc_->RestartLevel();
    EXPECT_EQ(Current(*lc), "Test");
}

TEST_F(LevelControllerTest, ManualStartLevelSetsTheSavedLevelWithoutSaving) {
    auto* lc = MakeLevels([](LevelController& l) {
        l.levels = Catalogue(5, 0);
        // Counts from 1, so 3 means level number 2, the entry L2.
        l.setCurrentLevelManual = 3;
    });
    Run(scene_, 1);
    EXPECT_EQ(gc_->GetLevel(), 2);
    EXPECT_EQ(Current(*lc), "L2");
    EXPECT_EQ(OnDisk(gc_)->level, 0);
}

TEST_F(LevelControllerTest, LevelIsAnnouncedOneFrameAfterItsBuildOnceTheOldOneIsGone) {
    auto* lc = MakeLevels([](LevelController& l) { l.levels = Catalogue(2, 0); });
    int loaded = 0;
    bool oldGoneWhenAnnounced = false;
    jd::Ref<jd::Node> old;
    // Overwritten at each announcement. At the first, old is still empty and the result means
    // nothing; the check below reads the one made after the restart, when old refers to the
    // replaced level.
    lc->onLevelLoaded.AddListener([&] {
        ++loaded;
        oldGoneWhenAnnounced = !old;
    });
    Run(scene_, 1);  // first frame: built
    ASSERT_NE(lc->CurrentLevelObject(), nullptr);
    EXPECT_EQ(lc->CurrentLevelObject()->Name(), "L0");
    // The level object is a node named after the level, with the template's copy as its first
    // child, so Content lies at L0/L0/Content.
    EXPECT_EQ(lc->CurrentLevelObject()->GetChild(0)->Find("Content") != nullptr, true);
    EXPECT_EQ(loaded, 0);
    Run(scene_, 1);
    EXPECT_EQ(loaded, 1);

    // A restart from inside a frame (the R key) rebuilds the same entry.
    old = jd::Ref<jd::Node>(lc->CurrentLevelObject());
    PressKeys(scene_, {{'r'}});
    Run(scene_, 1);
    EXPECT_EQ(loaded, 1);
    EXPECT_FALSE(old);  // freed at the end of the restart's frame
    jd::Node* rebuilt = lc->CurrentLevelObject();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->Name(), "L0");
    // Old and new level share a name, so this shows that the search finds the new one.
    EXPECT_EQ(scene_.Find("L0"), rebuilt);
    Run(scene_, 1);
    EXPECT_EQ(loaded, 2);
    EXPECT_TRUE(oldGoneWhenAnnounced);

    // Between frames: once the call returns, the old level is out of the scene's reach although
    // it is torn down only at the end of the next frame.
    jd::Node* before = lc->CurrentLevelObject();
    // Stands for any component of the old level. Both raw pointers stay valid only until the next
    // frame tears the level down, so they are read before Run.
    auto* marker = before->AddComponent<LevelObject>();
    old = jd::Ref<jd::Node>(before);
    gc_->RestartLevel();
    EXPECT_FALSE(before->ActiveInHierarchy());
    EXPECT_FALSE(marker->IsActiveAndEnabled());
    EXPECT_NE(lc->CurrentLevelObject(), before);
    EXPECT_EQ(scene_.Find("L0"), lc->CurrentLevelObject());
    Run(scene_, 1);
    EXPECT_EQ(loaded, 3);
    EXPECT_FALSE(old);
}

TEST_F(LevelControllerTest, LevelBuiltAheadStaysOutOfReachUntilTheChangeTakesIt) {
    auto* lc = MakeLevels([](LevelController& l) {
        l.levels = Catalogue(1, 0);
        // Only L1 holds a probe, so any probe found in the scene belongs to the level built ahead.
        l.levels.push_back({"L1", ProbedLevel("L1")});
    });
    int loaded = 0;
    lc->onLevelLoaded.AddListener([&] { ++loaded; });
    Run(scene_, 2);
    ASSERT_EQ(loaded, 1);
    lc->PrepareLevel(gc_->NextLevel());
    // Two frames give two slices, one short of the three the probe needs; the next two frames
    // finish the job.
    Run(scene_, 2);
    EXPECT_TRUE(lc->IsPreparing());
    EXPECT_FALSE(lc->PreparedLevelReady());  // a slice a frame
    Run(scene_, 2);
    EXPECT_TRUE(lc->PreparedLevelReady());
    // Built, yet nothing of it acts or is found.
    EXPECT_EQ(scene_.FindObjectOfType<PrepareProbe>(), nullptr);
    EXPECT_EQ(scene_.Find("L1"), nullptr);
    EXPECT_EQ(Current(*lc), "L0");

    gc_->IncreaseLevel();
    EXPECT_EQ(Current(*lc), "L1");
    EXPECT_FALSE(lc->IsPreparing());
    auto* probe = scene_.FindObjectOfType<PrepareProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->prepareCalls, 3);  // the copy made ahead, not a new one
    EXPECT_EQ(probe->awakes, 1);
    EXPECT_EQ(probe->enables, 1);
    EXPECT_EQ(probe->updates, 0);
    EXPECT_EQ(scene_.Find("L1/L1/Content"), probe->GetNode());
    EXPECT_EQ(loaded, 1);  // announced a frame later, as ever
    Run(scene_, 1);
    EXPECT_EQ(loaded, 2);
}

TEST_F(LevelControllerTest, LevelBuiltAheadIsDroppedWhenTheChangeLoadsSomethingElse) {
    struct Case {
        const char* name;
        // Null when nothing happens between preparing and changing.
        void (*between)(LevelController&, GameController&);
        void (*change)(GameController&);
    } cases[] = {
        {"the next level prepared, then a restart", nullptr, [](GameController& g) { g.RestartLevel(); }},
        {"the template edited in between",
         [](LevelController& l, GameController&) { ++l.levels[1]->revision; },
         [](GameController& g) { g.IncreaseLevel(); }},
        {"the level select picks another level", nullptr, [](GameController& g) { g.GoToLevel(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jd::Scene scene;
        GameController* gc = MakeController(scene);
        gc->GetGameData()->level = 0;  // whatever the case before saved
        jd::Node* node = scene.CreateNode("LevelController");
        node->SetActive(false);
        auto* lc = node->AddComponent<LevelController>();
        // Each entry has a probe, so whichever level the change loads, its root has one to
        // inspect.
        lc->levels = {{"L0", ProbedLevel("L0")}, {"L1", ProbedLevel("L1")}, {"L2", ProbedLevel("L2")}};
        node->SetActive(true);
        Run(scene, 2);
        lc->PrepareLevel(gc->NextLevel());
        Run(scene, 5);
        ASSERT_TRUE(lc->PreparedLevelReady());
        if (c.between) c.between(*lc, *gc);
        c.change(*gc);
        EXPECT_FALSE(lc->IsPreparing());
        jd::Node* root = lc->CurrentLevelObject();
        ASSERT_NE(root, nullptr);
        auto* probe = root->GetComponentInChildren<PrepareProbe>();
        ASSERT_NE(probe, nullptr);
        // The dropped copy would show 3 calls here.
        EXPECT_EQ(probe->prepareCalls, 0);  // built at the change, from the template as it is
        EXPECT_EQ(probe->awakes, 1);
    }
}

TEST_F(LevelControllerTest, LookingAheadPastTheEndTellsTheEntryWithoutChangingTheCatalogue) {
    auto* lc = MakeLevels([](LevelController& l) {
        l.autoLoad = false;
        l.levels = Catalogue(5, 2);
    });
    for (int n : {4, 5, 6, 9}) {
        std::shared_ptr<LevelData> ahead;
        ASSERT_TRUE(lc->PeekLevelToLoad(n, ahead));
        // The catalogue has five entries until number 5, the first past the end, is really loaded
        // and drops the two tutorials. The look at 5 therefore still sees five, and the looks at 6
        // and 9 see three.
        EXPECT_EQ(lc->levels.size(), n <= 5 ? 5u : 3u);  // untouched by the look
        lc->LevelComplete(n);
        EXPECT_EQ(ahead, lc->CurrentLevelData()) << "level number " << n;
    }
    lc->loadingType = LevelController::LoadType::Random;
    std::shared_ptr<LevelData> ahead;
    EXPECT_FALSE(lc->PeekLevelToLoad(7, ahead));  // drawn at the change itself
    lc->PrepareLevel(7);
    EXPECT_FALSE(lc->IsPreparing());
}

TEST_F(LevelControllerTest, LevelOrderFillsTheCatalogueAtCreation) {
    auto order = std::make_shared<LevelOrder>();
    for (auto& l : Catalogue(3, 0)) order->levelOrder.push_back(l.asset);
    // Reversed so that level 0 is L2; if the order were ignored, L0 would load and the size would
    // stay 1.
    std::reverse(order->levelOrder.begin(), order->levelOrder.end());
    auto* lc = MakeLevels([&](LevelController& l) {
        l.levels = Catalogue(1, 0);  // replaced
        l.useLevelOrder = true;
        l.levelOrder.asset = order;
    });
    ASSERT_EQ(lc->levels.size(), 3u);
    Run(scene_, 1);
    EXPECT_EQ(Current(*lc), "L2");
}

}  // namespace
}  // namespace game::testing
