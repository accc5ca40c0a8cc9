#include "game/core/loading_scene.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "game/core/scene_load.h"
#include "session_fixture.h"

namespace game::testing {
namespace {

constexpr const char* kBoot = R"({ "nodes": [
  { "name": "Canvas", "components": [{ "type": "Canvas" }], "children": [
    { "name": "Fill", "components": [{ "type": "RectNode" }, { "type": "Image", "fillAmount": 0.3 }] },
    { "name": "Text", "components": [{ "type": "RectNode" }, { "type": "Text", "text": "Loading" }] } ] },
  { "name": "Boot", "components": [{ "type": "LoadingScene", "fillBar": "Canvas/Fill", "loadingText": "Canvas/Text" }] }
]})";

// Holds the loader thread inside a preload step until released.
struct Gate {
    std::atomic<bool> active{false};
    std::atomic<bool> open{false};
};

bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

class BootSceneTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        sceneList_ = SceneList();
        jd::publisher::Api::Get().SetReadyDelay(0);  // ready on the first frame
    }
    void TearDown() override {
        gate_->active = false;
        gate_->open = true;
        SetSceneList(sceneList_);
        sceneHolder_.reset();
        SessionTest::TearDown();
    }
    // A scene file "scenes/tiny.json" of one node, "Main Marker", in the assets folder.
    void WriteTinyScene() {
        const auto assets = dir_ / "assets";
        std::filesystem::create_directories(assets / "scenes");
        std::ofstream(assets / "scenes/tiny.json") << R"({ "nodes": [ { "name": "Main Marker" } ] })";
        jd::SetAssetsDir(assets.string());
    }
    void Boot() { ASSERT_TRUE(jd::LoadSceneJson(scene_, kBoot, "boot.json")); }
    std::string Text() const { return scene_.Find("Canvas/Text")->GetComponent<jd::Text>()->GetText(); }
    float Fill() const { return scene_.Find("Canvas/Fill")->GetComponent<jd::Image>()->FillAmount(); }

    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    std::vector<std::string> sceneList_;
    // Gone before the data folder is removed: the controller saves when it is destroyed.
    std::unique_ptr<jd::Scene> sceneHolder_ = std::make_unique<jd::Scene>();
    jd::Scene& scene_ = *sceneHolder_;
};

TEST_F(BootSceneTest, TextFirstChangesHalfASecondAfterReadyAndCyclesTwoThreeOneDots) {
    jd::LogCapture log;  // the main scene of this test does not exist: the boot scene stays
    SetSceneList({"scenes/boot.json", "scenes/missing.json"});
    Boot();
    std::vector<std::pair<int, std::string>> changes;
    std::string last = Text();
    for (int frame = 1; frame <= 17; ++frame) {
        scene_.Frame(0.125f);  // exact in binary: ready at 0.125 s, changes at 0.625, 1.125, ...
        if (Text() != last) changes.push_back({frame, last = Text()});
    }
    const std::vector<std::pair<int, std::string>> expected = {
        {5, "Loading.."}, {9, "Loading..."}, {13, "Loading."}, {17, "Loading.."}};
    EXPECT_EQ(changes, expected);
    EXPECT_NE(scene_.Find("Boot"), nullptr);
}

TEST_F(BootSceneTest, BarFollowsTheBackgroundLoadThenTheMainSceneReplacesTheBootScene) {
    WriteTinyScene();
    SetSceneList({"scenes/boot.json", "scenes/tiny.json"});
    gate_->active = true;
    AddPreloadProvider([gate = gate_] {
        std::vector<PreloadStep> steps;
        if (gate->active) steps.push_back([gate] { WaitFor([&] { return gate->open.load(); }); });
        return steps;
    });

    Boot();
    EXPECT_FLOAT_EQ(Fill(), 0.3f);  // as authored until the SDK is ready
    scene_.Frame(kFrame);           // ready: the load starts
    auto* loads = scene_.FindSys<SceneLoadSystem>();
    ASSERT_TRUE(loads && loads->Loads().size() == 1);
    auto load = loads->Loads()[0];
    EXPECT_EQ(BackgroundLoadingPriority(), ThreadPriority::High);
    // The file is parsed; the gated step holds the rest: 1 of 3 steps, one share kept for the switch.
    ASSERT_TRUE(WaitFor([&] { return load->progress() == 0.25f; }));
    scene_.Frame(kFrame);
    EXPECT_FLOAT_EQ(Fill(), 0.25f);
    EXPECT_NE(scene_.Find("Boot"), nullptr);

    gate_->open = true;
    WaitForPendingLoads(scene_);
    scene_.Frame(kFrame);  // noticed at the start of the frame, switched at its end
    EXPECT_TRUE(load->isDone());
    EXPECT_EQ(load->progress(), 1.f);
    EXPECT_EQ(scene_.Find("Boot"), nullptr);
    EXPECT_NE(scene_.Find("Main Marker"), nullptr);
    EXPECT_EQ(BackgroundLoadingPriority(), ThreadPriority::Normal);
}

TEST_F(BootSceneTest, AFailedLoadKeepsTheOldSceneAndSaysWhy) {
    const auto assets = dir_ / "assets";
    std::filesystem::create_directories(assets / "scenes");
    std::ofstream(assets / "scenes/broken.json")
        << R"({ "nodes": [ { "name": "X", "components": [{ "type": "Nope" }] } ] })";
    jd::SetAssetsDir(assets.string());
    jd::LogCapture log;
    scene_.CreateNode("Old");
    auto missing = LoadSceneFileAsync(scene_, "scenes/missing.json");
    auto broken = LoadSceneFileAsync(scene_, "scenes/broken.json");
    WaitForPendingLoads(scene_);
    scene_.Frame(kFrame);
    scene_.Frame(kFrame);
    EXPECT_TRUE(missing->failed());
    EXPECT_TRUE(broken->failed());
    EXPECT_FALSE(broken->isDone());
    EXPECT_NE(scene_.Find("Old"), nullptr);
    EXPECT_EQ(log.ErrorCount(), 2);
    EXPECT_EQ(LoadSceneAsync(scene_, 7), nullptr);
}

// The main scene prepared before there is a scene (as the game does while its window opens):
// nothing is switched in until the SDK is ready; then the prepared load is taken over, not
// started again, and switched in at the end of that frame if its work is over, or as soon as it
// is over.
TEST_F(BootSceneTest, APreparedMainSceneIsTakenOverWhenTheSdkIsReady) {
    WriteTinyScene();
    SetSceneList({"scenes/boot.json", "scenes/tiny.json"});
    std::atomic<int> collected{0};
    AddPreloadProvider([&collected, gate = gate_] {
        ++collected;
        std::vector<PreloadStep> steps;
        if (gate->active) steps.push_back([gate] { WaitFor([&] { return gate->open.load(); }); });
        return steps;
    });

    for (const bool finishedFirst : {true, false}) {
        SCOPED_TRACE(finishedFirst ? "work over before the SDK is ready" : "still working when it is");
        collected = 0;
        gate_->active = !finishedFirst;
        gate_->open = false;
        jd::publisher::Api::Get().Reset();
        jd::publisher::Api::Get().SetReadyDelay(0);
        std::atomic<bool> firstOnTheLoaderThread{false};
        const auto mainThread = std::this_thread::get_id();
        auto prepared = PrepareSceneFileAsync("scenes/tiny.json", [&] {
            firstOnTheLoaderThread = std::this_thread::get_id() != mainThread && collected == 0;
        });
        if (finishedFirst) prepared->WaitForBackgroundWork();
        Boot();
        scene_.Sys<SceneLoadSystem>().Offer(prepared);
        EXPECT_EQ(scene_.Sys<SceneLoadSystem>().TakeOffered("scenes/other.json"), nullptr);
        scene_.Frame(kFrame);  // the SDK is ready: the prepared load is taken over
        if (!finishedFirst) {
            EXPECT_NE(scene_.Find("Boot"), nullptr);
            gate_->open = true;
            WaitForPendingLoads(scene_);
            scene_.Frame(kFrame);
        }
        EXPECT_TRUE(prepared->isDone());
        EXPECT_NE(scene_.Find("Main Marker"), nullptr);
        EXPECT_EQ(scene_.Find("Boot"), nullptr);
        EXPECT_EQ(collected, 1);  // loaded once
        EXPECT_TRUE(firstOnTheLoaderThread);
        EXPECT_EQ(BackgroundLoadingPriority(), ThreadPriority::Normal);
        scene_.Clear();
    }
    ClearPreloadProviders();
}

}  // namespace
}  // namespace game::testing

namespace game::testing {
namespace {

// Where there are no threads the load runs in slices at the start of frames: the bar moves frame
// by frame, and the scene arrives complete.
TEST_F(BootSceneTest, WithoutAThreadTheLoadRunsInStepsOverSeveralFrames) {
    WriteTinyScene();
    int ran = 0;
    AddPreloadProvider([&ran] {
        std::vector<PreloadStep> steps;
        for (int i = 0; i < 3; ++i)
            steps.push_back([&ran] {
                ++ran;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));  // longer than a slice
            });
        return steps;
    });
    scene_.Sys<SceneLoadSystem>().SetThreaded(false);
    scene_.CreateNode("Old");
    auto load = LoadSceneFileAsync(scene_, "scenes/tiny.json");
    std::vector<float> seen;
    for (int frame = 0; frame < 20 && !load->isDone(); ++frame) {
        scene_.Frame(kFrame);
        seen.push_back(load->progress());
    }
    ClearPreloadProviders();
    EXPECT_TRUE(load->isDone());
    EXPECT_EQ(ran, 3);
    EXPECT_NE(scene_.Find("Main Marker"), nullptr);
    EXPECT_EQ(scene_.Find("Old"), nullptr);
    // At least the three slow steps each took a frame of their own, and progress never fell back.
    EXPECT_GE(seen.size(), 4u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

// Steps of a provider added as Together run at once on a threaded load (two of them meet inside
// their steps), after the steps before them and before the steps after them.
TEST_F(BootSceneTest, TogetherStepsRunAtOnceBetweenTheStepsAroundThem) {
    WriteTinyScene();
    std::mutex m;
    std::vector<std::string> order;
    auto note = [&](std::string what) {
        std::lock_guard lock(m);
        order.push_back(std::move(what));
    };
    std::atomic<int> inside{0};
    std::atomic<bool> met{false};
    AddPreloadProvider([&] { return std::vector<PreloadStep>{[&] { note("before"); }}; });
    AddPreloadProvider(
        [&] {
            std::vector<PreloadStep> steps;
            for (int i = 0; i < 4; ++i)
                steps.push_back([&] {
                    note("together");
                    ++inside;
                    if (WaitFor([&] { return inside >= 2; })) met = true;
                });
            return steps;
        },
        PreloadOrder::Together);
    AddPreloadProvider([&] { return std::vector<PreloadStep>{[&] { note("after"); }}; });
    auto load = LoadSceneFileAsync(scene_, "scenes/tiny.json");
    WaitForPendingLoads(scene_);
    ClearPreloadProviders();
    scene_.Frame(kFrame);
    EXPECT_TRUE(load->isDone());
    EXPECT_TRUE(met);
    const std::vector<std::string> expected = {"before",   "together", "together",
                                               "together", "together", "after"};
    EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace game::testing
