// The upgrade menu of the main scene, open over level 1 with money for one entry and not the
// other, drawn offscreen: the picture is kept as docs/upgrade_menu.png and its regions checked.
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "game/core/game_controller.h"
#include "main_scene.h"

namespace game::testing {
namespace {

constexpr int kW = 720, kH = 1280;

struct Rgb {
    int r, g, b;
};

class MenuScreenshot : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        jd::LogSetQuiet(true);
        RegisterGame();
        window_ = jd::platform::Window::Create({.headless = true, .width = kW, .height = kH}).release();
        if (!window_) return;
        window_->SyncScreenSize();
        dir_ = new std::filesystem::path(ScratchDir("jd_upgrade_shot"));
        jd::app::SetPersistentDataPath(dir_->string());
        GameData data;
        data.money = 250;  // wider dig's first tier costs 200; the coin bonus's second costs 500
        data.UpgradeData.Set("CoinBonusUpgrade", 1);
        SaveLoadController::SaveData(&data);

        scene_ = new jd::Scene;
        jd::Scene::SetActive(scene_);
        jd::render::EnsureRenderer(*scene_);
        std::string error;
        ASSERT_TRUE(jd::LoadSceneFile(*scene_, jd::AssetPath(SceneList().at(1)), &error)) << error;
        for (int i = 0; i < 20; ++i) scene_->Frame(1.f / 60);
        scene_->FindObjectOfType<UpgradeController>()->OpenUpgradeMenu();
        for (int i = 0; i < 40; ++i) scene_->Frame(1.f / 60);
        pixels_ = new std::vector<uint8_t>;
        ASSERT_TRUE(jd::render::ReadPixels(kW, kH, *pixels_));
        const char* out = std::getenv("JD_SCREENSHOT_DIR");
        jd::render::WritePng(std::string(out ? out : ".") + "/upgrade_menu.png", kW, kH, *pixels_);
    }
    static void TearDownTestSuite() {
        delete scene_;
        delete pixels_;
        delete window_;
        if (dir_) std::filesystem::remove_all(*dir_);
        delete dir_;
        jd::LogSetQuiet(false);
    }
    void SetUp() override {
        if (!window_) GTEST_SKIP() << "no GL ES context on this machine";
    }

    // The colour at a screen point (origin bottom-left).
    static Rgb At(jd::Vector2 p) {
        const int x = std::clamp(int(p.x), 0, kW - 1), y = std::clamp(kH - 1 - int(p.y), 0, kH - 1);
        const uint8_t* px = &(*pixels_)[(size_t(y) * kW + size_t(x)) * 4];
        return {px[0], px[1], px[2]};
    }
    // A widget's centre, offset in screen pixels.
    static jd::Vector2 Point(const std::string& path, jd::Vector2 offset = {0, 0}) {
        return OpenMenuPoint(*scene_, "Upgrade Canvas/Upgrade Panel/" + path) + offset;
    }
    // Pixels in a box around a point that are nearly white (text ink on a coloured button).
    static int WhiteInk(jd::Vector2 c, float w, float h) {
        int n = 0;
        for (float y = c.y - h / 2; y < c.y + h / 2; ++y)
            for (float x = c.x - w / 2; x < c.x + w / 2; ++x) {
                const Rgb p = At({x, y});
                n += p.r > 235 && p.g > 235 && p.b > 235;
            }
        return n;
    }

    static jd::platform::Window* window_;
    static jd::Scene* scene_;
    static std::vector<uint8_t>* pixels_;
    static std::filesystem::path* dir_;
};
jd::platform::Window* MenuScreenshot::window_ = nullptr;
jd::Scene* MenuScreenshot::scene_ = nullptr;
std::vector<uint8_t>* MenuScreenshot::pixels_ = nullptr;
std::filesystem::path* MenuScreenshot::dir_ = nullptr;

void ExpectNear(Rgb got, Rgb want, const char* what, int tolerance = 12) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

TEST_F(MenuScreenshot, AffordableEntryIsGreenAndTheOtherGreyedOut) {
    // Beside the labels, inside the button's rounded face.
    ExpectNear(At(Point("Wider Dig/Buy", {-68, 0})), {69, 195, 94}, "affordable buy button");
    ExpectNear(At(Point("Coin Bonus/Buy", {-68, 0})), {185, 174, 158}, "unaffordable buy button");
    EXPECT_GT(WhiteInk(Point("Wider Dig/Buy/Price"), 140, 40), 150) << "the price on the button";
    EXPECT_GT(WhiteInk(Point("Coin Bonus/Buy/Label"), 140, 30), 80) << "NEED on the button";
    auto* gc = scene_->FindObjectOfType<GameController>();
    EXPECT_EQ(gc->GetGameData()->money, 250);
}

TEST_F(MenuScreenshot, PanelHeaderAndDimmedLevel) {
    ExpectNear(At(Point("Header", {-200, 0})), {255, 159, 28}, "orange header");
    ExpectNear(At(Point("Wider Dig", {0, -100})), {255, 243, 220}, "cream face between the cards");
    ExpectNear(At(Point("Wider Dig", {0, -80})), {255, 255, 255}, "white card");
    // Above the panel the level shows through the backdrop, darkened.
    const Rgb sky = At({kW * 0.9f, kH - 40.f});
    EXPECT_LT(sky.r + sky.g + sky.b, 330) << "the level behind is dimmed";
    EXPECT_GT(sky.b, sky.r) << "but still the blue sky";
}

TEST_F(MenuScreenshot, TierBarsShowTheOwnedShareAndTheirTierMarks) {
    // Wider dig at its first tier: the dark track; the coin bonus at one of three: a third green.
    ExpectNear(At(Point("Wider Dig/Bar Track", {-100, 0})), {91, 70, 54}, "empty bar", 20);
    ExpectNear(At(Point("Coin Bonus/Bar Track", {-90, 0})), {90, 212, 106}, "owned third of the bar", 20);
    ExpectNear(At(Point("Coin Bonus/Bar Track", {90, 0})), {91, 70, 54}, "the rest of the bar", 20);
    // Wider dig's five tiers give three marks.
    jd::Node* bar = scene_->Find("Upgrade Canvas/Upgrade Panel/Wider Dig/Bar Track/Bar");
    int marks = 0;
    for (size_t i = 0; i < bar->ChildCount(); ++i) marks += bar->GetChild(i)->ActiveSelf();
    EXPECT_EQ(marks, 3);
    const jd::Vector2 mark = OpenMenuPoint(*scene_, bar->GetChild(1)->Path());
    const Rgb m = At(mark);
    EXPECT_GT(m.r + m.g + m.b, 450) << "a light tier mark on the dark track";
}

}  // namespace
}  // namespace game::testing
