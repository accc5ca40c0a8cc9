// Pictures: the showcase rendered through the real GL ES path, offscreen and in a window under a
// virtual X server, checked where the scene says things are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "engine/camera/camera.h"
#include "engine/core/data_file.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/render/canvas2d.h"
#include "engine/render/render_types.h"
#include "game/content/meshes.h"

namespace jd {
namespace {

constexpr int kW = 720, kH = 1280;

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Vector3 At(int x, int y) const {  // y from the bottom, as on screen; 0..1 per channel
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(h - 1 - y, 0, h - 1);
        const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
        return Vector3(p[0], p[1], p[2]) / 255.f;
    }
    Vector3 Mean(Vector2 c, int half) const {
        Vector3 s(0);
        int n = 0;
        for (int dy = -half; dy <= half; ++dy)
            for (int dx = -half; dx <= half; ++dx, ++n) s += At(static_cast<int>(c.x) + dx, static_cast<int>(c.y) + dy);
        return s / static_cast<float>(n);
    }
    template <class Pred>
    int Count(Vector2 lo, Vector2 hi, Pred pred) const {
        int n = 0;
        for (int y = static_cast<int>(lo.y); y < static_cast<int>(hi.y); ++y)
            for (int x = static_cast<int>(lo.x); x < static_cast<int>(hi.x); ++x) n += pred(At(x, y)) ? 1 : 0;
        return n;
    }
};

bool Load(const std::string& path, Image& img) {
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &img.w, &img.h, &n, 4);
    if (!data) return false;
    img.px.assign(data, data + static_cast<size_t>(img.w) * img.h * 4);
    stbi_image_free(data);
    return true;
}

std::string Showcase() { return std::string(JD_SOURCE_DIR) + "/assets/scenes/showcase.json"; }

// Renders the showcase's frame 120 to a PNG; prefix runs it another way (a window under xvfb).
bool Render(const std::string& prefix, const std::string& out, const std::string& extra = "") {
    std::filesystem::remove(out);
    const std::string cmd = prefix + " '" + JD_RENDER_RUN + "' --scene '" + Showcase() + "' --frames 120 --screenshot '" +
                            out + "' " + extra + " > '" + out + ".log' 2>&1";
    return std::system(cmd.c_str()) == 0 && std::filesystem::exists(out);
}

// Where the scene puts things on screen, from the scene itself (no GPU needed for that).
class Layout {
public:
    Layout() {
        RegisterCameraTypes();
        RegisterRenderTypes();
        game::RegisterGameMeshes();
        screen::SetSize(kW, kH);
        ok = LoadSceneFile(scene, Showcase());
    }
    Vector2 Screen(const char* path, Vector3 offset = Vector3(0)) {
        Node* n = scene.Find(path);
        EXPECT_NE(n, nullptr) << path;
        if (!n) return {0, 0};
        return Vector2(Camera::Main()->WorldToScreenPoint(n->Position() + offset));
    }
    Scene scene;
    bool ok = false;
};

bool Reddish(const Vector3& c) { return c.r > 0.45f && c.r > c.g + 0.25f && c.r > c.b + 0.2f; }
bool NearWhite(const Vector3& c) { return c.r > 0.9f && c.g > 0.9f && c.b > 0.9f; }

void CheckShowcase(const Image& img) {
    ASSERT_EQ(img.w, kW);
    ASSERT_EQ(img.h, kH);
    Layout layout;
    ASSERT_TRUE(layout.ok);

    // Not blank and not black: the backdrop is a lit blue-violet.
    const Vector3 bg = img.Mean({kW * 0.5f, kH * 0.42f}, 3);
    EXPECT_GT(bg.b, 0.4f);
    EXPECT_GT(bg.b, bg.g);

    // Lit meshes, in their colours and shaded: the sphere's lit top-left is brighter than its
    // bottom-right.
    const Vector2 sphere = layout.Screen("Sphere");
    EXPECT_TRUE(Reddish(img.Mean(sphere, 3))) << "red sphere at " << sphere.x << "," << sphere.y;
    const float lit = glm::length(img.Mean(sphere + Vector2(-18, 18), 2));
    const float shade = glm::length(img.Mean(sphere + Vector2(18, -18), 2));
    EXPECT_GT(lit, shade + 0.1f) << "directional light";
    const Vector3 creature = img.Mean(layout.Screen("Creature", {0, 0.3f, 0}), 2);
    EXPECT_GT(creature.r, 0.8f);
    EXPECT_GT(creature.g, creature.b + 0.15f) << "orange";
    const Vector3 earth = img.Mean(layout.Screen("Ground", {0, -0.5f, 0}), 6);
    EXPECT_TRUE(earth.r > earth.g && earth.g > earth.b && earth.r > 0.35f) << "earth is brown";

    // The liquid: one filled surface, pink on its left and amber on its right, no background
    // showing through between the particles.
    const Vector2 liquid = layout.Screen("Liquid");
    const Vector2 left = layout.Screen("Liquid", {-0.7f, 0, 0}), right = layout.Screen("Liquid", {0.7f, 0, 0});
    const Vector3 pink = img.Mean(left, 2), amber = img.Mean(right, 2);
    EXPECT_TRUE(pink.r > 0.8f && pink.b > pink.g) << pink.r << " " << pink.g << " " << pink.b;
    EXPECT_TRUE(amber.r > 0.8f && amber.g > 0.5f && amber.b < 0.4f) << amber.r << " " << amber.g << " " << amber.b;
    const float px = (right.x - left.x) / 1.4f;  // pixels per world unit
    const int holes = img.Count(liquid - Vector2(0.6f * px), liquid + Vector2(0.6f * px),
                                [](const Vector3& c) { return c.r < 0.6f; });
    EXPECT_EQ(holes, 0) << "gaps in the liquid surface";

    // Text: the title in white with its pink outline near the top; a world label under the creature.
    const Vector2 title(kW * 0.5f, kH - 70.f);
    EXPECT_GT(img.Count(title - Vector2(200, 30), title + Vector2(200, 30), NearWhite), 1500);
    EXPECT_GT(img.Count(title - Vector2(200, 40), title + Vector2(200, 40),
                        [](const Vector3& c) { return c.r > 0.75f && c.g < 0.4f && c.b > 0.3f; }),
              300);
    // The level panel behind the screen text is a rounded rectangle: filled inside, its corner cut.
    const Vector2 text = canvas2d::MeasureText("LEVEL 7", 36, true);
    const Vector2 lo(30 - 14, 40 - text.y * 0.5f - 14), hi = lo + text + Vector2(28);
    const Vector3 inside = img.Mean({lo.x + 6, (lo.y + hi.y) * 0.5f}, 1), corner = img.At(static_cast<int>(lo.x) + 1, static_cast<int>(lo.y) + 1);
    EXPECT_TRUE(inside.b > inside.r && inside.r < 0.3f) << "panel fill";
    EXPECT_GT(corner.r, corner.b) << "rounded corner shows the earth behind";
    const Vector2 label = layout.Screen("Creature/Label");
    EXPECT_GT(img.Count(label - Vector2(70, 14), label + Vector2(70, 14), NearWhite), 300);
    EXPECT_EQ(img.Count(label + Vector2(-70, 50), label + Vector2(70, 70), NearWhite), 0) << "label where expected";
}

TEST(Pictures, HeadlessShowcase) {
    const std::string out = ::testing::TempDir() + "showcase_headless.png";
    ASSERT_TRUE(Render("", out, "--headless")) << "see " << out << ".log";
    Image img;
    ASSERT_TRUE(Load(out, img));
    CheckShowcase(img);
}

TEST(Pictures, WindowUnderXvfbMatchesHeadless) {
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string win = ::testing::TempDir() + "showcase_window.png";
    const std::string head = ::testing::TempDir() + "showcase_window_ref.png";
    // xvfb-run -a can lose the race for a display number to another X server starting at the
    // same moment (parallel tests); a second try gets another one.
    bool rendered = false;
    for (int attempt = 0; attempt < 3 && !rendered; ++attempt)
        rendered = Render("env -u SDL_VIDEODRIVER xvfb-run -a -n " + std::to_string(5200 + getpid() % 5000 + attempt * 7) +
                              " -s '-screen 0 1080x1440x24'",
                          win);
    ASSERT_TRUE(rendered) << "see " << win << ".log";
    ASSERT_TRUE(Render("", head, "--headless"));
    Image a, b;
    ASSERT_TRUE(Load(win, a));
    ASSERT_TRUE(Load(head, b));
    CheckShowcase(a);
    ASSERT_EQ(a.px.size(), b.px.size());
    size_t differing = 0;
    double sum = 0;
    for (size_t i = 0; i < a.px.size(); i += 4) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(a.px[i + k] - b.px[i + k]));
        sum += d;
        differing += d > 24 ? 1 : 0;
    }
    const double pixels = static_cast<double>(a.px.size() / 4);
    EXPECT_LT(sum / pixels, 1.5);
    EXPECT_LT(differing / pixels, 0.005);
}

}  // namespace
}  // namespace jd
