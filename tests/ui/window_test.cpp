// A real window under a virtual X display: synthesised window events go through SDL's queue, the
// platform input and the interface, as they would with a player at the screen. When no display
// is set, the test starts itself again under xvfb-run (and is skipped without it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>

#include "engine/input/platform_input.h"
#include "engine/platform/events.h"
#include "engine/platform/window.h"
#include "ui_fixture.h"

namespace jd {
namespace {

std::string g_self;

bool UnderX() { return std::getenv("JD_UNDER_XVFB") != nullptr; }

// The tests of InX run inside a virtual display: Window.UnderVirtualDisplay starts this program
// once more under xvfb-run with only them, so one display serves them all.
#define IN_VIRTUAL_DISPLAY() \
    if (!UnderX()) GTEST_SKIP() << "runs inside Window.UnderVirtualDisplay"

TEST(Window, UnderVirtualDisplay) {
    if (UnderX()) GTEST_SKIP();
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    // Start the search for a free display at a number of our own, away from other runs.
    const std::string num = std::to_string(100 + getpid() % 5000);
    const std::string cmd = "JD_UNDER_XVFB=1 SDL_VIDEODRIVER=x11 xvfb-run -a -n " + num + " -s '-screen 0 1280x1600x24' '" + g_self +
                            "' --gtest_filter='InX.*' 2>&1";
    // Once more if it fails: two virtual displays starting at the same moment can pick the same
    // number, and a real fault fails both times.
    EXPECT_TRUE(std::system(cmd.c_str()) == 0 || std::system(cmd.c_str()) == 0) << "under xvfb-run: " << cmd;
}

struct WindowScene {
    std::unique_ptr<platform::Window> window = Open();
    Scene scene;
    Node* canvasNode = nullptr;
    Button* button = nullptr;
    int clicks = 0;

    static std::unique_ptr<platform::Window> Open() {
        platform::WindowOptions o;
        o.width = 540;
        o.height = 960;
        o.title = "ui window test";
        // Under a loaded machine the virtual display now and then refuses a connection for a
        // moment; a real fault refuses every try.
        auto w = platform::Window::Create(o);
        for (int attempt = 0; !w && attempt < 5; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            w = platform::Window::Create(o);
        }
        if (w) w->SyncScreenSize();
        return w;
    }
    uint32_t Id() const { return window->Id(); }
    // A point of the window as a share of its size, in window coordinates (origin top-left).
    std::pair<int, int> At(float fx, float fy) const {
        const int ww = window->PointWidth(), wh = window->PointHeight();
        return {int(fx * ww), int(fy * wh)};
    }

    WindowScene() {
        PlatformInput::Get().Reset();
        input::System(scene);
        canvasNode = scene.CreateNode("Canvas");
        canvasNode->AddComponent<Canvas>();
        Node* b = scene.CreateNode("Button", canvasNode);
        test::AddRect(b, {0, 0}, {300, 120});  // window centre, 150 x 60 pixels at scale 0.5
        b->AddComponent<Image>();
        button = b->AddComponent<Button>();
        button->onClick.AddListener([this] { ++clicks; });
    }
    void Frame() {
        platform::PumpEvents();
        scene.Frame(1.f / 60);
    }
    // Window coordinates: origin top-left, as the window system sends them.
    void Mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = Id();
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.windowID = Id();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }
    void Click(std::pair<int, int> p) {
        const auto [x, y] = p;
        Mouse(SDL_MOUSEMOTION, x, y);
        Mouse(SDL_MOUSEBUTTONDOWN, x, y);
        Frame();
        Mouse(SDL_MOUSEBUTTONUP, x, y);
        Frame();
    }
};

TEST(InX, MouseClickRaisesTheButtonOnceAndNotWhenDisabled) {
    IN_VIRTUAL_DISPLAY();
    WindowScene w;
    ASSERT_TRUE(w.window);
    w.Frame();
    w.Click(w.At(0.5f, 0.5f));
    EXPECT_EQ(w.clicks, 1);
    w.Click(w.At(0.5f, 0.1f));  // away from the button
    EXPECT_EQ(w.clicks, 1);
    w.button->SetInteractable(false);
    w.Click(w.At(0.5f, 0.5f));
    EXPECT_EQ(w.clicks, 1);
}

TEST(InX, PointerOverWidgetFollowsTheMouse) {
    IN_VIRTUAL_DISPLAY();
    WindowScene w;
    ASSERT_TRUE(w.window);
    auto [x, y] = w.At(0.52f, 0.49f);
    w.Mouse(SDL_MOUSEMOTION, x, y);
    w.Frame();
    EXPECT_TRUE(ui::IsPointerOverWidget());
    std::tie(x, y) = w.At(0.05f, 0.95f);
    w.Mouse(SDL_MOUSEMOTION, x, y);
    w.Frame();
    EXPECT_FALSE(ui::IsPointerOverWidget());
}

TEST(InX, TouchDragGivesBeganMovedEnded) {
    IN_VIRTUAL_DISPLAY();
    WindowScene w;
    ASSERT_TRUE(w.window);
    auto finger = [&](Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = 42;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.pressure = 1;
        e.tfinger.windowID = w.Id();
        SDL_PushEvent(&e);
        w.Frame();
        EXPECT_EQ(input::TouchCount(), 1);
        return input::TouchCount() ? input::GetTouch(0) : Touch{};
    };
    const Touch began = finger(SDL_FINGERDOWN, 0.25f, 0.75f);
    EXPECT_EQ(began.phase, TouchPhase::Began);
    EXPECT_EQ(began.fingerId, 0);
    const float sw = float(screen::Width()), sh = float(screen::Height());
    EXPECT_NEAR(began.position.x, 0.25f * sw, 0.01);
    EXPECT_NEAR(began.position.y, 0.25f * sh, 0.01);  // a quarter up from the bottom
    const Touch moved = finger(SDL_FINGERMOTION, 0.5f, 0.5f);
    EXPECT_EQ(moved.phase, TouchPhase::Moved);
    EXPECT_NEAR(moved.deltaPosition.x, 0.25f * sw, 0.01);
    const Touch ended = finger(SDL_FINGERUP, 0.5f, 0.5f);
    EXPECT_EQ(ended.phase, TouchPhase::Ended);
    w.Frame();
    EXPECT_EQ(input::TouchCount(), 0);
}

}  // namespace
}  // namespace jd

int main(int argc, char** argv) {
    jd::g_self = argv[0];
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
