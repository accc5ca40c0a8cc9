/*
 * Checks layout, input and drawing of the interface widgets without opening a window. A test sets
 * a screen size, builds nodes under a canvas and queues hand-made touches; each scene frame takes
 * one queued input frame, and the test then reads node positions, click counters or the quads the
 * UI system would draw. The fixture-based tests share one canvas setup, while the data tests load
 * their scenes from JSON, which needs the UI types registered first. The icon test works on
 * rasterised pictures directly, with no scene at all.
 */
#include <gtest/gtest.h>

#include "engine/core/assets.h"
#include "engine/core/data_file.h"
#include "game/content/icons.h"
#include "ui_fixture.h"

namespace jd {
namespace {

using test::AddRect;
using test::TouchFrame;

constexpr float kFrame = 1.f / 60.f;

// Gives each test a fresh scene with one canvas at 1080 x 1920, where the scale is 1 and canvas
// units equal screen pixels. The screen centre is then (540, 960), the base of most expected
// numbers below.
struct UiTest : ::testing::Test {
    void SetUp() override {
        screen::SetSize(1080, 1920);
        input::System(scene).SetSource(feed);
        canvasNode = scene.CreateNode("Canvas");
        canvas = canvasNode->AddComponent<Canvas>();
    }
    // The rect is anchored to the middle of its parent, so pos is an offset from the parent's
    // centre and not from a corner. Without a parent the widget goes directly under the canvas.
    // The Image makes it both drawable and a target for the pointer.
    Node* Widget(const std::string& name, Vector2 pos, Vector2 size, Node* parent = nullptr) {
        Node* n = scene.CreateNode(name, parent ? parent : canvasNode);
        AddRect(n, pos, size);
        n->AddComponent<Image>();
        return n;
    }
    // Runs one frame per touch phase given, all at one point.
    void Touch(std::vector<std::pair<TouchPhase, Vector2>> steps) {
        // Pushing one input frame and running one scene frame keeps the feed in step. Plain
        // scene.Frame calls made while the queue is empty do not advance it, so they never swallow
        // a later touch.
        for (auto& [phase, at] : steps) {
            feed->frames.push_back(TouchFrame(phase, at));
            scene.Frame(kFrame);
        }
    }
    Scene scene;
    // Shared with the input system, so tests can go on adding frames after SetUp has handed it
    // over.
    std::shared_ptr<test::FrameFeed> feed = std::make_shared<test::FrameFeed>();
    Node* canvasNode = nullptr;
    Canvas* canvas = nullptr;
};

// The match value blends the width and height ratios as powers. At 2160 x 1920 the ratios to the
// reference are 2 and 1: match 0 takes the width (2), match 1 the height (1), and 0.5 gives sqrt(2
// * 1) = 1.414, not the plain average 1.5.
TEST_F(UiTest, CanvasScalesFromTheReferenceResolution) {
    struct Case {
        int w, h;
        float match, scale;
    } cases[] = {
        {1080, 1920, 0.5f, 1.f}, {540, 960, 0.5f, 0.5f}, {2160, 1920, 0.f, 2.f},
        {2160, 1920, 1.f, 1.f},  {2160, 1920, 0.5f, 1.41421356f},
    };
    for (const Case& c : cases) {
        screen::SetSize(c.w, c.h);
        canvas->matchWidthOrHeight = c.match;
        EXPECT_NEAR(canvas->ScaleFactor(), c.scale, 1e-4f) << c.w << "x" << c.h << " match " << c.match;
    }
    // A child of the canvas has its world position in screen pixels.
    screen::SetSize(540, 960);
    // The loop left match at its last case's value, so it is set again here. Both ratios are now
    // 0.5, so the offset of 100 units becomes 50 pixels from the centre at 270.
    canvas->matchWidthOrHeight = 0.5f;
    Node* n = Widget("W", {100, 0}, {50, 50});
    scene.Frame(kFrame);
    EXPECT_NEAR(n->Position().x, 270 + 50, 1e-3f);
    EXPECT_NEAR(n->Position().y, 480, 1e-3f);
}

// The node's position is the world point of its pivot, and sizeDelta is added to the span between
// the anchors. With anchors (0,0) to (1,1) and sizeDelta (-100,-200) the size is 1080 - 100 = 980
// by 1920 - 200 = 1720. With equal anchors the span is zero and sizeDelta is the size itself.
TEST_F(UiTest, RectNodesFollowAnchorsPivotAndSize) {
    struct Case {
        const char* what;
        Vector2 amin, amax, pivot, pos, size;
        Vector2 worldPivot, rectSize;
    } cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, -20}, {200, 100}, {550, 940}, {200, 100}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {30, 40}, {200, 100}, {30, 40}, {200, 100}},
        {"top-right, pivot at its corner", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {200, 100}, {1070, 1910}, {200, 100}},
        {"stretched with a margin", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-100, -200}, {540, 960}, {980, 1720}},
        {"stretched across the bottom", {0, 0}, {1, 0}, {0.5f, 0}, {0, 50}, {0, 80}, {540, 50}, {1080, 80}},
    };
    for (const Case& c : cases) {
        Node* n = scene.CreateNode(c.what, canvasNode);
        RectNode* r = AddRect(n, c.pos, c.size, c.amin, c.amax, c.pivot);
        scene.Frame(kFrame);
        EXPECT_NEAR(n->Position().x, c.worldPivot.x, 1e-3f) << c.what;
        EXPECT_NEAR(n->Position().y, c.worldPivot.y, 1e-3f) << c.what;
        EXPECT_NEAR(r->Size().x, c.rectSize.x, 1e-3f) << c.what;
        EXPECT_NEAR(r->Size().y, c.rectSize.y, 1e-3f) << c.what;
        // Exact comparison: running the layout must not rewrite the anchored position that was
        // set.
        EXPECT_EQ(r->AnchoredPosition(), c.pos) << c.what;
    }
}

// Covers both directions of the link between a node's position and its anchored position: layout
// moves the node when the parent changes, and a direct move of the node changes the anchored
// position.
TEST_F(UiTest, AnchoredPositionSurvivesResizeAndFollowsDirectMoves) {
    Node* parent = scene.CreateNode("Panel", canvasNode);
    AddRect(parent, {0, 0}, {400, 300});
    Node* child = scene.CreateNode("Badge", parent);
    RectNode* r = AddRect(child, {-10, -10}, {50, 50}, {1, 1}, {1, 1}, {1, 1});
    scene.Frame(kFrame);
    EXPECT_NEAR(child->Position().x, 540 + 200 - 10, 1e-3f);

    // The parent grows: the badge stays 10 units inside its top-right corner.
    parent->GetComponent<RectNode>()->SetSizeDelta({600, 300});
    scene.Frame(kFrame);
    EXPECT_NEAR(child->Position().x, 540 + 300 - 10, 1e-3f);
    EXPECT_EQ(r->AnchoredPosition(), Vector2(-10, -10));

    // Something moves the node itself (a tween of its position, a coin placed at a screen point).
    child->SetPosition({700, 1000, 0});
    // Read before another frame runs, so the direct move must already count. The anchor is the
    // parent's right edge at 540 + 300 = 840, which makes the new offset 700 - 840 = -140.
    EXPECT_NEAR(r->AnchoredPosition().x, 700 - (540 + 300), 1e-3f);
    // The layout in this frame must keep the moved node where it is and not pull it back to the
    // old offset of -10.
    scene.Frame(kFrame);
    EXPECT_NEAR(child->Position().x, 700, 1e-3f);
    EXPECT_NEAR(child->Position().y, 1000, 1e-3f);

    // Setting the anchored position moves the node at once (what a tween's setter does).
    r->SetAnchoredPosition({0, -50});
    // No frame runs in between. The parent's top edge is 960 + 150 = 1110, and 50 below it is
    // 1060.
    EXPECT_NEAR(child->Position().y, 960 + 150 - 50, 1e-3f);
}

// A click needs both the press and the release on the button; what happens between them does not
// matter. The button covers y 900 to 1020, so the outside point at 1300 is well clear of it.
TEST_F(UiTest, ButtonClicksOnReleaseInsideOnly) {
    Node* n = Widget("Button", {0, 0}, {300, 120});
    auto* b = n->AddComponent<Button>();
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    const Vector2 in{540, 960}, out{540, 1300};
    struct Case {
        const char* what;
        std::vector<std::pair<TouchPhase, Vector2>> steps;
        int clicks;
    } cases[] = {
        {"tap", {{TouchPhase::Began, in}, {TouchPhase::Ended, in}}, 1},
        {"press, wander off and come back", {{TouchPhase::Began, in}, {TouchPhase::Moved, out}, {TouchPhase::Moved, in}, {TouchPhase::Ended, in}}, 1},
        {"release outside", {{TouchPhase::Began, in}, {TouchPhase::Moved, out}, {TouchPhase::Ended, out}}, 0},
        {"start outside, end inside", {{TouchPhase::Began, out}, {TouchPhase::Moved, in}, {TouchPhase::Ended, in}}, 0},
        {"cancelled", {{TouchPhase::Began, in}, {TouchPhase::Canceled, in}}, 0},
    };
    for (auto& c : cases) {
        clicks = 0;
        // Each sequence finishes with Ended or Canceled, so no finger stays down into the next
        // case. The state check below confirms the button has let go as well.
        Touch(c.steps);
        EXPECT_EQ(clicks, c.clicks) << c.what;
        EXPECT_EQ(b->CurrentState(), Button::State::Normal) << c.what;
    }
}

// Walks one button through pressed, non-interactable and disabled component, then back to working
// order. The order matters, as each step starts from the state the last one left.
TEST_F(UiTest, ButtonStatesAndDisabledButtonsStaySilent) {
    Node* n = Widget("Button", {0, 0}, {300, 120});
    auto* b = n->AddComponent<Button>();
    auto* img = n->GetComponent<Image>();
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    const Vector2 at{540, 960};

    Touch({{TouchPhase::Began, at}});
    EXPECT_EQ(b->CurrentState(), Button::State::Pressed);
    // The tint is read after the quads are built, both here and for the disabled colour below.
    scene.Sys<UiSystem>().BuildQuads();
    EXPECT_EQ(img->stateTint, b->pressedColor);
    // Made non-interactable while held (the level buttons do this on press): no click.
    b->SetInteractable(false);
    // The release is at the same point as the press and would count as a click if the button were
    // still interactable.
    Touch({{TouchPhase::Ended, at}});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(b->CurrentState(), Button::State::Disabled);
    scene.Sys<UiSystem>().BuildQuads();
    EXPECT_EQ(img->stateTint, b->disabledColor);

    Touch({{TouchPhase::Began, at}, {TouchPhase::Ended, at}});
    EXPECT_EQ(clicks, 0);
    // Interactable again first, so that the disabled component alone has to stop the next tap.
    b->SetInteractable(true);
    b->SetEnabled(false);  // a disabled component does not click either
    Touch({{TouchPhase::Began, at}, {TouchPhase::Ended, at}});
    EXPECT_EQ(clicks, 0);
    b->SetEnabled(true);
    // The last tap must count, which shows that the earlier silence came from the switches and not
    // from a lost listener.
    Touch({{TouchPhase::Began, at}, {TouchPhase::Ended, at}});
    EXPECT_EQ(clicks, 1);
}

// Back and Front are siblings, and the later one lies on top. The first tap lands on Icon, which
// has no button, so the press goes up to its parent Front. The second, at x 790, is outside Front
// (440 to 640) but within Back (240 to 840).
TEST_F(UiTest, PressGoesToTheTopmostWidgetAndItsButton) {
    Node* back = Widget("Back", {0, 0}, {600, 600});
    auto* backButton = back->AddComponent<Button>();
    Node* front = Widget("Front", {0, 0}, {200, 200});
    auto* frontButton = front->AddComponent<Button>();
    Node* icon = Widget("Icon", {0, 0}, {100, 100}, front);  // a child image with no button of its own
    (void)icon;
    int backClicks = 0, frontClicks = 0;
    backButton->onClick.AddListener([&] { ++backClicks; });
    frontButton->onClick.AddListener([&] { ++frontClicks; });
    Touch({{TouchPhase::Began, {540, 960}}, {TouchPhase::Ended, {540, 960}}});
    Touch({{TouchPhase::Began, {540 + 250, 960}}, {TouchPhase::Ended, {540 + 250, 960}}});
    // Exactly one each: a tap on Front must not pass through to Back beneath it.
    EXPECT_EQ(frontClicks, 1);
    EXPECT_EQ(backClicks, 1);
}

// The panel spans x 390 to 690 and y 900 to 1020, so the probes fall one pixel inside its corner
// and one pixel beyond its right edge. The label's centre is at y 1460.
TEST_F(UiTest, PointerOverWidgetQuery) {
    Node* n = Widget("Panel", {0, 0}, {300, 120});
    Node* label = scene.CreateNode("Label", canvasNode);
    AddRect(label, {0, 500}, {300, 120});
    label->AddComponent<Text>()->text = "hello";  // text is not a pointer target by default
    scene.Frame(kFrame);
    EXPECT_TRUE(ui::IsPointerOverWidget(Vector2(540, 960)));
    EXPECT_TRUE(ui::IsPointerOverWidget(Vector2(540 + 149, 960 + 59)));
    EXPECT_FALSE(ui::IsPointerOverWidget(Vector2(540 + 151, 960)));
    EXPECT_FALSE(ui::IsPointerOverWidget(Vector2(540, 1460)));
    // The switches are flipped without running a frame, so the query has to use the current flags
    // and active state.
    n->GetComponent<Image>()->raycastTarget = false;
    EXPECT_FALSE(ui::IsPointerOverWidget(Vector2(540, 960)));
    n->GetComponent<Image>()->raycastTarget = true;
    n->SetActive(false);
    EXPECT_FALSE(ui::IsPointerOverWidget(Vector2(540, 960)));
    n->SetActive(true);
    // By touch id, from this frame's touches; the mouse is pointer -1.
    Touch({{TouchPhase::Began, {540, 960}}});
    // TouchFrame uses id 0 and puts the mouse at the same point, so both pointers are over the
    // panel. No touch has id 3, and an unknown id answers false.
    EXPECT_TRUE(ui::IsPointerOverWidget(0));
    EXPECT_TRUE(ui::IsPointerOverWidget(-1));
    EXPECT_FALSE(ui::IsPointerOverWidget(3));
}

// The bar spans x 340 to 740. A fill of 0.25 keeps 100 pixels: 340 to 440 from the left, or 640 to
// 740 from the right. The texture range is cut by the same share, so the picture is cropped and
// not squeezed.
TEST_F(UiTest, FilledImageShowsItsShareFromTheOrigin) {
    Node* n = Widget("Bar", {0, 0}, {400, 50});
    auto* img = n->GetComponent<Image>();
    img->type = ImageType::Filled;
    img->SetFillAmount(0.25f);
    scene.Frame(kFrame);
    auto quads = scene.Sys<UiSystem>().BuildQuads();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NEAR(quads[0].corners[0].x, 340, 1e-3f);
    EXPECT_NEAR(quads[0].corners[1].x, 440, 1e-3f);
    EXPECT_NEAR(quads[0].uvMax.x, 0.25f, 1e-6f);
    img->fillOrigin = FillOrigin::Right;
    quads = scene.Sys<UiSystem>().BuildQuads();
    EXPECT_NEAR(quads[0].corners[0].x, 640, 1e-3f);
    EXPECT_NEAR(quads[0].uvMin.x, 0.75f, 1e-6f);
    img->SetFillAmount(2);  // clamped
    EXPECT_EQ(img->FillAmount(), 1);
    // An empty bar yields no quad at all, not one of zero width.
    img->SetFillAmount(0);
    EXPECT_TRUE(scene.Sys<UiSystem>().BuildQuads().empty());
}

// Adds a joystick whose touch area fills the screen. The area is fully transparent yet still takes
// touches; the visible parts are its child background and the handle within that.
struct JoystickTest : UiTest {
    void SetUp() override {
        // Must come first, since Widget needs the canvas made there.
        UiTest::SetUp();
        Node* area = Widget("Area", {0, 0}, {1080, 1920});
        area->GetComponent<Image>()->color.a = 0;
        Node* bg = Widget("Background", {0, 0}, {200, 200}, area);
        Node* handle = Widget("Handle", {0, 0}, {80, 80}, bg);
        joy = area->AddComponent<Joystick>();
        joy->background = bg->GetComponent<RectNode>();
        joy->handle = handle->GetComponent<RectNode>();
        background = bg;
        // Runs with no input; afterwards the background is expected to be hidden until a finger
        // lands.
        scene.Frame(kFrame);
    }
    Joystick* joy = nullptr;
    Node* background = nullptr;
};

// The radius is half the background's 200 units, so a drag of 50 gives 0.5 and moves the handle by
// 50. A drag of 400 is limited to full deflection. Letting go returns the direction to zero and
// hides the background.
TEST_F(JoystickTest, AppearsUnderTheFingerAndFollowsIt) {
    EXPECT_FALSE(background->ActiveSelf());
    const Vector2 down{300, 400};
    Touch({{TouchPhase::Began, down}});
    EXPECT_TRUE(background->ActiveSelf());
    EXPECT_NEAR(background->Position().x, 300, 1e-3f);
    EXPECT_NEAR(background->Position().y, 400, 1e-3f);
    Touch({{TouchPhase::Moved, down + Vector2(50, 0)}});  // half the radius of 100
    EXPECT_NEAR(joy->Horizontal(), 0.5f, 1e-5f);
    EXPECT_NEAR(joy->Vertical(), 0, 1e-5f);
    EXPECT_NEAR(joy->handle->AnchoredPosition().x, 50, 1e-3f);
    Touch({{TouchPhase::Moved, down + Vector2(0, -400)}});  // beyond the rim: clamped to 1
    EXPECT_NEAR(joy->Vertical(), -1, 1e-5f);
    Touch({{TouchPhase::Ended, down}});
    EXPECT_FALSE(joy->Held());
    EXPECT_EQ(joy->Direction(), Vector2(0, 0));
    EXPECT_FALSE(background->ActiveSelf());
}

// Offsets are divided by the radius of 100, so {5, 5} becomes 0.05 on each axis and counts as no
// input. Snapping turns a value into -1, 0 or 1: {60, 55} gives both axes, while {80, 20} drops
// the weaker y. With only the vertical axis in use, {80, -30} still gives a full -1, as x takes no
// part.
TEST_F(JoystickTest, DeadZoneSnappingAndAxes) {
    struct Case {
        const char* what;
        Vector2 offset;
        bool snap;
        JoystickAxes axes;
        Vector2 expect;
    } cases[] = {
        {"inside the dead zone", {5, 5}, false, JoystickAxes::Both, {0, 0}},
        {"diagonal, snapped", {60, 55}, true, JoystickAxes::Both, {1, 1}},
        {"mostly right, snapped", {80, 20}, true, JoystickAxes::Both, {1, 0}},
        {"mostly down, snapped", {-20, -80}, true, JoystickAxes::Both, {0, -1}},
        {"horizontal only", {30, 80}, false, JoystickAxes::Horizontal, {0.3f, 0}},
        {"vertical only, snapped", {80, -30}, true, JoystickAxes::Vertical, {0, -1}},
    };
    for (const Case& c : cases) {
        joy->snapX = joy->snapY = c.snap;
        joy->axisOptions = c.axes;
        const Vector2 down{500, 900};
        Touch({{TouchPhase::Began, down}, {TouchPhase::Moved, down + c.offset}});
        EXPECT_NEAR(joy->Horizontal(), c.expect.x, 1e-5f) << c.what;
        EXPECT_NEAR(joy->Vertical(), c.expect.y, 1e-5f) << c.what;
        // Ends the hold so that the next case begins with a new press and its own centre.
        Touch({{TouchPhase::Ended, down}});
    }
}

TEST(UiData, TestSceneLoadsWithEveryIcon) {
    RegisterUiTypes();
    game::RegisterIconSprites();
    screen::SetSize(540, 960);
    Scene scene;
    std::string error;
    ASSERT_TRUE(LoadSceneFile(scene, AssetPath("scenes/ui_test.json"), &error)) << error;
    for (const std::string& icon : game::IconNames()) {
        // The scene is not asked for an Icon_ node of this name.
        if (icon == "panel") continue;
        Node* n = scene.Find("Canvas/IconPanel/Icon_" + icon);
        ASSERT_TRUE(n) << icon;
        ASSERT_TRUE(n->GetComponent<Image>()->GetSprite()) << icon;
    }
    EXPECT_FALSE(scene.Find("Canvas/ButtonDisabled")->GetComponent<Button>()->Interactable());
    auto* joy = scene.Find("Canvas/JoystickArea")->GetComponent<Joystick>();
    // The two references come from the scene data, so this checks that they were resolved to real
    // nodes.
    ASSERT_TRUE(joy && joy->background && joy->handle);
}

// A click handler can be written in data as a target path, a component, a method and an argument.
// Tapping Go at the screen centre must therefore call SetAlpha(0.25) on the Image of another node,
// Fade.
TEST(UiData, ButtonClickBindingFromData) {
    RegisterUiTypes();
    screen::SetSize(1080, 1920);
    Scene scene;
    std::string error;
    ASSERT_TRUE(LoadSceneJson(scene, R"({"nodes":[{"name":"Canvas","components":[{"type":"Canvas"}],"children":[
        {"name":"Fade","components":[{"type":"RectNode","sizeDelta":[10,10],"anchoredPosition":[0,500]},{"type":"Image"}]},
        {"name":"Go","components":[
            {"type":"RectNode","anchorMin":[0.5,0.5],"anchorMax":[0.5,0.5],"sizeDelta":[300,120]},
            {"type":"Image","color":"#FF9F1C"},
            {"type":"Button","onClick":[{"target":"Canvas/Fade","component":"Image","method":"SetAlpha","arg":0.25}]}]}]}]})",
                              "inline", &error))
        << error;
    auto feed = std::make_shared<test::FrameFeed>();
    input::System(scene).SetSource(feed);
    // Both input frames are queued up front, and the two Frame calls below take one each: press,
    // then release.
    feed->frames = {TouchFrame(TouchPhase::Began, {540, 960}), TouchFrame(TouchPhase::Ended, {540, 960})};
    scene.Frame(kFrame);
    scene.Frame(kFrame);
    EXPECT_FLOAT_EQ(scene.Find("Canvas/Fade")->GetComponent<Image>()->Alpha(), 0.25f);
}

// An unknown enum value or sprite name must make the load fail. For the enum, the message must
// also quote the bad value so that it can be found in the data.
TEST(UiData, BadFieldsAreReported) {
    RegisterUiTypes();
    Scene scene;
    std::string error;
    EXPECT_FALSE(LoadSceneJson(scene, R"({"nodes":[{"name":"I","components":[{"type":"Image","imageType":"Wavy"}]}]})", "x", &error));
    EXPECT_NE(error.find("Wavy"), std::string::npos);
    EXPECT_FALSE(LoadSceneJson(scene, R"({"nodes":[{"name":"I","components":[{"type":"Image","sprite":"no_such_icon"}]}]})", "x", &error));
}

// Icons are rasterised at the size they are shown: the soft edge stays about one pixel wide, so
// the pixels where coverage changes grow with the outline's length (4x for 4x the size), not with the area as an
// enlarged small picture would.
TEST(Icons, EdgesStayOnePixelWideAtAnySize) {
    for (const std::string& name : game::IconNames()) {
        auto s = game::MakeIcon(name);
        ASSERT_TRUE(s) << name;
        if (!s->IsShape()) continue;
        int soft[2] = {0, 0}, k = 0;
        for (float size : {64.f, 256.f}) {
            auto img = s->ImageFor(size);
            ASSERT_GE(img->width, int(size));
            int solid = 0;
            for (int y = 0; y < img->height; ++y)
                for (int x = 1; x < img->width; ++x) {
                    // Compares each pixel with its left neighbour, which is why x starts at 1. A
                    // step of more than 8 in alpha counts as edge; flat areas inside and outside
                    // add nothing.
                    soft[k] += std::abs(img->At(x, y)[3] - img->At(x - 1, y)[3]) > 8;  // alpha still changing
                    solid += img->At(x, y)[3] >= 247;
                }
            EXPECT_GT(solid, 0) << name;
            EXPECT_EQ(img->At(0, 0)[3], 0) << name << ": corners are transparent";
            ++k;
        }
        // From 64 to 256 the outline grows 4 times and the area 16 times. The limit of 6 leaves
        // room for rounding but fails a picture whose soft edge widens with its size.
        EXPECT_LT(soft[1], soft[0] * 6) << name;
    }
    EXPECT_EQ(game::MakeIcon("banana"), nullptr);
    // The rounded panel is a fixed picture drawn in nine slices.
    EXPECT_TRUE(game::MakeIcon("panel")->IsSliced());
}

// A label becomes one quad that carries its text, and corners[0] holds the point the text is
// aligned to. At scale 0.5 the 400 x 100 box covers 200 x 50 pixels around (270, 480), so its
// upper left is (170, 505), and font size 60 becomes 30. Columns count from the left and rows from
// the top.
TEST_F(UiTest, LabelsScaleWithTheCanvasAndSitAtTheirAlignment) {
    screen::SetSize(540, 960);  // canvas scale 0.5
    Node* n = scene.CreateNode("Label", canvasNode);
    AddRect(n, {0, 0}, {400, 100});
    auto* t = n->AddComponent<Text>();
    t->text = "LEVEL 1";
    t->fontSize = 60;
    struct Case {
        TextAnchor anchor;
        Vector2 at;  // screen pixels
        int column, row;
    } cases[] = {
        {TextAnchor::UpperLeft, {270 - 100, 480 + 25}, 0, 0},
        {TextAnchor::MiddleCenter, {270, 480}, 1, 1},
        {TextAnchor::LowerRight, {270 + 100, 480 - 25}, 2, 2},
    };
    for (const Case& c : cases) {
        t->alignment = c.anchor;
        scene.Frame(kFrame);
        auto quads = scene.Sys<UiSystem>().BuildQuads();
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_EQ(quads[0].text, "LEVEL 1");
        EXPECT_FLOAT_EQ(quads[0].textSize, 30);
        EXPECT_NEAR(quads[0].corners[0].x, c.at.x, 1e-3f);
        EXPECT_NEAR(quads[0].corners[0].y, c.at.y, 1e-3f);
        EXPECT_EQ(quads[0].alignColumn, c.column);
        EXPECT_EQ(quads[0].alignRow, c.row);
    }
    // Empty text gives no quad, just as an empty bar does.
    t->SetText("");
    EXPECT_TRUE(scene.Sys<UiSystem>().BuildQuads().empty());
}

}  // namespace
}  // namespace jd
