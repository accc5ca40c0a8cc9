// Draws the interface test scene offscreen and checks chosen regions of the picture.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/data_file.h"
#include "engine/input/platform_input.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "game/content/icons.h"
#include "ui_fixture.h"

namespace jd {
namespace {

constexpr int kW = 540, kH = 960;  // half the reference resolution: canvas scale 0.5

struct Rgb {
    int r, g, b;
};

struct Shot {
    RgbaImage img;
    // Colour at a point of the canvas (reference units, origin at the centre, y up).
    Rgb At(float cx, float cy) const {
        const int x = int(kW / 2 + cx * 0.5f), y = int(kH / 2 - cy * 0.5f);
        const uint8_t* p = img.At(x, y);
        return {p[0], p[1], p[2]};
    }
    // Rows (in canvas units) between the first and last row holding bright ink in a box.
    float InkHeight(float cx, float cy, float w, float h) const {
        int top = -1, bottom = -1;
        for (int y = int(kH / 2 - (cy + h / 2) * 0.5f); y < int(kH / 2 - (cy - h / 2) * 0.5f); ++y)
            for (int x = int(kW / 2 + (cx - w / 2) * 0.5f); x < int(kW / 2 + (cx + w / 2) * 0.5f); ++x) {
                const uint8_t* p = img.At(x, y);
                if (p[0] + p[1] + p[2] > 540) {
                    if (top < 0) top = y;
                    bottom = y;
                }
            }
        return top < 0 ? 0 : float(bottom - top + 1) * 2;
    }
};

void ExpectNear(Rgb got, Rgb want, const char* what, int tolerance = 8) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

class Screenshot : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterUiTypes();
        game::RegisterIconSprites();
        platform::WindowOptions o;
        o.headless = true;
        o.width = kW;
        o.height = kH;
        window_ = platform::Window::Create(o).release();
        if (!window_) return;
        window_->SyncScreenSize();
        Scene scene;
        std::string error;
        ASSERT_TRUE(LoadSceneFile(scene, AssetPath("scenes/ui_test.json"), &error)) << error;
        auto feed = std::make_shared<test::FrameFeed>();
        input::System(scene).SetSource(feed);
        // Hold a finger on the middle button so it shows its pressed look.
        const Vector2 pressed{kW / 2.f, kH / 2.f - 330 * 0.5f};
        feed->frames = {test::TouchFrame(TouchPhase::Began, pressed), test::TouchFrame(TouchPhase::Stationary, pressed)};
        for (int i = 0; i < 2; ++i) scene.Frame(1.f / 60);
        shot_ = new Shot{RgbaImage(kW, kH)};
        ASSERT_TRUE(render::ReadPixels(kW, kH, shot_->img.pixels));
        const char* dir = std::getenv("JD_SCREENSHOT_DIR");
        render::WritePng(std::string(dir ? dir : ".") + "/ui_test.png", kW, kH, shot_->img.pixels);
    }
    static void TearDownTestSuite() {
        delete shot_;
        delete window_;
    }
    void SetUp() override {
        if (!window_) GTEST_SKIP() << "no GL ES context on this machine";
    }
    static platform::Window* window_;
    static Shot* shot_;
};
platform::Window* Screenshot::window_ = nullptr;
Shot* Screenshot::shot_ = nullptr;

TEST_F(Screenshot, BackgroundAndHalfFilledBar) {
    ExpectNear(shot_->At(-500, 0), {38, 52, 94}, "background");
    ExpectNear(shot_->At(-300, -90), {91, 214, 107}, "filled half of the bar");
    ExpectNear(shot_->At(-10, -90), {91, 214, 107}, "just left of the middle");
    ExpectNear(shot_->At(10, -90), {20, 27, 56}, "just right of the middle");
    ExpectNear(shot_->At(300, -90), {20, 27, 56}, "empty half of the bar");
}

TEST_F(Screenshot, ButtonInItsThreeStates) {
    // Above each label: the button's own colour after its state tint.
    ExpectNear(shot_->At(-330, -330 + 48), {255, 159, 28}, "normal");
    ExpectNear(shot_->At(0, -330 + 48), {184, 114, 20}, "pressed");
    ExpectNear(shot_->At(330, -330 + 48), {99, 73, 47}, "disabled (faded over the background)");
    // Rounded corners: the very corner of a button shows the background.
    ExpectNear(shot_->At(-330 - 148, -330 + 63), {38, 52, 94}, "rounded corner", 14);
}

TEST_F(Screenshot, EveryIconIsDrawn) {
    ExpectNear(shot_->At(-360 + 52, 300 + 110), {255, 199, 46}, "coin face", 14);
    ExpectNear(shot_->At(-180, 300 + 110 - 10), {255, 214, 51}, "star fill", 14);
    // Each cell holds ink clearly different from the panel behind it.
    const Rgb panel = shot_->At(-450, 240);
    for (int i = 0; i < 10; ++i) {
        const float cx = -360 + 180 * (i % 5), cy = 300 + (i < 5 ? 110 : -110);
        int ink = 0;
        for (float dy = -70; dy <= 70; dy += 4)
            for (float dx = -70; dx <= 70; dx += 4) {
                const Rgb p = shot_->At(cx + dx, cy + dy);
                ink += std::abs(p.r - panel.r) + std::abs(p.g - panel.g) + std::abs(p.b - panel.b) > 90;
            }
        EXPECT_GT(ink, 120) << "icon " << game::IconNames()[size_t(i)];
    }
    ExpectNear(shot_->At(-110 + 25, -700), {255, 199, 46}, "money coin", 24);
}

TEST_F(Screenshot, TextInThreeSizes) {
    const float title = shot_->InkHeight(0, 800, 1000, 150);
    const float subtitle = shot_->InkHeight(0, 680, 1000, 90);
    const float caption = shot_->InkHeight(0, 600, 1000, 60);
    EXPECT_GT(title, 60);
    EXPECT_GT(title, subtitle * 1.4f);
    EXPECT_GT(subtitle, caption * 1.4f);
    EXPECT_GT(caption, 10);
}

}  // namespace
}  // namespace jd
