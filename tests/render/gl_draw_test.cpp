// The renderer on a real GL ES context (offscreen): meshes that share a mesh and a material are
// one instanced draw, single meshes that look alike are drawn merged and still follow their
// nodes and contents, what lies outside the view is left out, meshes are sent only when drawn and
// kept while they live, and what is drawn shows; the UI's quads, glyphs and images share draws in
// their order.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/platform/window.h"
#include "engine/render/canvas2d.h"
#include "engine/render/mesh.h"
#include "engine/render/procedural.h"
#include "engine/render/render_types.h"
#include "engine/render/renderer.h"

namespace jd {
namespace {

Node* AddBox(Scene& scene, Vector3 at) {
    Node* n = scene.CreateNode("Box");
    n->SetLocalPosition(at);
    n->AddComponent<MeshFilter>()->mesh.name = "Box";
    n->GetComponent<MeshFilter>()->mesh.asset = Assets<Mesh>::Find("Box");
    n->AddComponent<MeshRenderer>()->GetMaterial().color = Color(1, 0, 0, 1);
    return n;
}

// A camera 10 units in front of the origin, looking at it over a blue background.
Camera* AddCamera(Scene& scene) {
    Node* n = scene.CreateNode("Camera");
    n->SetLocalPosition({0, 0, -10});
    Camera* cam = n->AddComponent<Camera>();
    cam->backgroundColor = Color(0, 0, 1, 1);
    return cam;
}

// The pixel (RGBA) of a screen read back with ReadPixels where a world point shows.
const uint8_t* PixelAt(const Camera& cam, const std::vector<uint8_t>& px, Vector3 world) {
    const Vector4 c = cam.ViewProjection() * Vector4(world, 1);
    const auto x = static_cast<size_t>((c.x / c.w * 0.5f + 0.5f) * 720);
    const auto y = static_cast<size_t>((0.5f - c.y / c.w * 0.5f) * 1280);
    return &px[(y * 720 + x) * 4];
}

// Every test draws on an offscreen GL ES context of the screen's size.
class RendererOnGl : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCameraTypes();
        RegisterRenderTypes();
        screen::SetSize(720, 1280);
        std::string error;
        window_ = platform::Window::Create({.headless = true, .width = 720, .height = 1280}, &error);
        if (!window_) GTEST_SKIP() << "no offscreen GL context: " << error;
    }
    std::unique_ptr<platform::Window> window_;
};

TEST_F(RendererOnGl, BatchesCullsAndDraws) {
    {
        Scene scene;
        AddCamera(scene);
        // Own materials of the same colour: the renderer still batches by mesh and texture.
        for (int i = 0; i < 5; ++i) AddBox(scene, {static_cast<float>(i) - 2.f, 0, 0});
        AddBox(scene, {400, 0, 0});  // far to the right
        AddBox(scene, {0, 0, -60});  // behind the camera
        for (int frame = 0; frame < 3; ++frame) scene.Frame(1.f / 60.f);
        const Renderer* r = scene.FindSys<Renderer>();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->LastFrame().meshesDrawn, 5);
        EXPECT_EQ(r->LastFrame().meshesCulled, 2);
        EXPECT_EQ(r->LastFrame().drawCalls, 1);
        std::vector<uint8_t> px;
        ASSERT_TRUE(render::ReadPixels(720, 1280, px));
        const uint8_t* centre = &px[(640u * 720u + 360u) * 4u];
        EXPECT_GT(centre[0], 100) << "a red box in the middle";
        EXPECT_LT(centre[2], 100);
        const uint8_t* corner = &px[(20u * 720u + 20u) * 4u];
        EXPECT_GT(corner[2], 200) << "the background at the corner";
    }
}

// Three meshes of their own (no two the same): the two red ones are one merged draw, the green one
// another. Moving a red one and then changing its mesh's vertices must show in the next frame:
// the merged copy is rebuilt, not drawn from what it held.
TEST_F(RendererOnGl, MergedMeshesFollowTheirNodesAndContents) {
    {
        Scene scene;
        Camera* cam = AddCamera(scene);
        auto add = [&](Vector3 at, Color c) {
            Node* n = AddBox(scene, at);
            n->GetComponent<MeshFilter>()->mesh.asset = procedural::Box();
            n->GetComponent<MeshRenderer>()->GetMaterial().color = c;
            return n;
        };
        Node* left = add({-2, 0, 0}, Color(1, 0, 0, 1));
        add({0, 2, 0}, Color(1, 0, 0, 1));
        add({2, 0, 0}, Color(0, 1, 0, 1));
        std::vector<uint8_t> px;
        auto at = [&](Vector3 world) {
            const uint8_t* p = PixelAt(*cam, px, world);
            return Color(p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, 1);
        };
        auto frame = [&] {
            scene.Frame(1.f / 60.f);
            ASSERT_TRUE(render::ReadPixels(720, 1280, px));
        };
        for (int k = 0; k < 3; ++k) frame();
        EXPECT_EQ(scene.FindSys<Renderer>()->LastFrame().drawCalls, 2);
        EXPECT_GT(at({-2, 0, 0}).r, 0.4f);
        EXPECT_GT(at({0, 2, 0}).r, 0.4f);
        EXPECT_GT(at({2, 0, 0}).g, 0.4f);
        EXPECT_LT(at({2, 0, 0}).r, 0.2f);

        left->SetLocalPosition({-2, -3, 0});
        frame();
        EXPECT_GT(at({-2, 0, 0}).b, 0.8f) << "the moved box left its old place";
        EXPECT_GT(at({-2, -3, 0}).r, 0.4f) << "and shows at its new one";

        auto mesh = left->GetComponent<MeshFilter>()->mesh.asset;
        for (Vector3& v : mesh->vertices) v.x += 1.5f;
        mesh->MarkChanged();
        frame();
        EXPECT_GT(at({-2, -3, 0}).b, 0.8f) << "its old vertices are gone";
        EXPECT_GT(at({-0.5f, -3, 0}).r, 0.4f) << "its new ones show";
        EXPECT_EQ(scene.FindSys<Renderer>()->LastFrame().drawCalls, 2);
    }
}

// One mesh drawn in two looks, each time with a mesh of its own in the same look: two merged
// copies, each with its own members, both showing (the mesh begins both runs when it is the first
// one the renderer met).
TEST_F(RendererOnGl, AMeshInTwoLooksIsInTwoMergedCopies) {
    {
        Scene scene;
        Camera* cam = AddCamera(scene);
        const std::shared_ptr<Mesh> shared = procedural::Box();
        const Vector3 places[4] = {{-2, 2, 0}, {-2, -2, 0}, {2, 2, 0}, {2, -2, 0}};
        for (int i = 0; i < 4; ++i) {
            Node* n = AddBox(scene, places[i]);
            n->GetComponent<MeshFilter>()->mesh.asset = i < 2 ? shared : procedural::Box();
            if (i % 2) n->GetComponent<MeshRenderer>()->GetMaterial().color = Color(0, 1, 0, 1);
        }
        for (int k = 0; k < 2; ++k) scene.Frame(1.f / 60.f);
        EXPECT_EQ(scene.FindSys<Renderer>()->LastFrame().drawCalls, 2);
        std::vector<uint8_t> px;
        ASSERT_TRUE(render::ReadPixels(720, 1280, px));
        for (int i = 0; i < 4; ++i) {
            const uint8_t* p = PixelAt(*cam, px, places[i]);
            EXPECT_GT(p[i % 2 ? 1 : 0], 100) << "box " << i;
            EXPECT_LT(p[i % 2 ? 0 : 1], 50) << "box " << i;
        }
    }
}

// What is sent to the GPU: a mesh drawn only within a merged copy, or out of view, is not sent on
// its own; the same meshes at the same places on new nodes (a level built again) draw with what
// is on the GPU already, also after a long time out of sight.
TEST_F(RendererOnGl, MeshesAreSentOnlyWhenDrawnAndKeptWhileTheyLive) {
    {
        Scene scene;
        Camera* cam = AddCamera(scene);
        const std::vector<std::shared_ptr<Mesh>> meshes = {procedural::Box(), procedural::Box(),
                                                           procedural::Box()};
        const Vector3 places[3] = {{-2, 0, 0}, {2, 0, 0}, {400, 0, 0}};  // the last far to the right
        std::vector<Node*> level;
        auto build = [&] {
            level.clear();
            for (size_t i = 0; i < 3; ++i) {
                Node* n = AddBox(scene, places[i]);
                n->GetComponent<MeshFilter>()->mesh.asset = meshes[i];
                level.push_back(n);
            }
        };
        const Renderer* r = nullptr;
        auto frame = [&] {
            scene.Frame(1.f / 60.f);
            r = scene.FindSys<Renderer>();
            return r->LastFrame().meshUploads;
        };
        build();
        EXPECT_EQ(frame(), 1) << "the two boxes in view as one merged copy";
        EXPECT_EQ(r->LastFrame().drawCalls, 1);
        EXPECT_EQ(frame(), 0);

        for (Node* n : level) scene.Destroy(n);
        frame();
        build();
        EXPECT_EQ(frame(), 0) << "built again";
        EXPECT_EQ(r->LastFrame().drawCalls, 1);

        for (Node* n : level) n->SetActive(false);
        int sent = 0;
        for (int k = 0; k < 400; ++k) sent += frame();
        for (Node* n : level) n->SetActive(true);
        sent += frame();
        EXPECT_EQ(sent, 0) << "out of sight for 400 frames";
        std::vector<uint8_t> px;
        ASSERT_TRUE(render::ReadPixels(720, 1280, px));
        for (const Vector3& p : {places[0], places[1]})
            EXPECT_GT(PixelAt(*cam, px, p)[0], 100) << "a red box at " << p.x;
    }
}

// Six images, each its own colour, between glyphs and plain shapes: one draw takes up to four
// images, and every image still shows its own colour where it was placed, under what follows.
TEST_F(RendererOnGl, UiBatchesGlyphsShapesAndImagesInOrder) {
    {
        Scene scene;
        render::EnsureRenderer(scene);
        const uint8_t colours[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                       {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
        std::vector<canvas2d::TextureId> images;
        for (const auto& c : colours) {
            const uint8_t px[16] = {c[0], c[1], c[2], 255, c[0], c[1], c[2], 255,
                                    c[0], c[1], c[2], 255, c[0], c[1], c[2], 255};
            images.push_back(canvas2d::CreateTexture(2, 2, px, false));
        }
        canvas2d::DrawRect({0, 0, 720, 1280}, Color(0.5f, 0.5f, 0.5f, 1));
        for (size_t i = 0; i < images.size(); ++i) {
            const float x = 20.f + 110.f * static_cast<float>(i);
            canvas2d::DrawText("Hi", {x, 300}, {.size = 40});
            canvas2d::DrawImage({x, 100, 100, 100}, images[i]);
            canvas2d::DrawRoundedRect({x, 400, 100, 100}, Color(0, 0, 0, 1), 10);
        }
        // Drawn last, over the first image's right half: the order holds across the batches.
        canvas2d::DrawRect({70, 100, 50, 100}, Color(1, 1, 1, 1));
        scene.Frame(1.f / 60.f);
        const Renderer* r = scene.FindSys<Renderer>();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->LastFrame().uiDrawCalls, 2);
        std::vector<uint8_t> px;
        ASSERT_TRUE(render::ReadPixels(720, 1280, px));
        auto at = [&](int x, int y) { return &px[(static_cast<size_t>(1279 - y) * 720u + x) * 4u]; };
        for (size_t i = 0; i < images.size(); ++i) {
            const int x = 20 + 110 * static_cast<int>(i) + (i == 0 ? 25 : 50);
            const uint8_t* p = at(x, 150);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(p[k], colours[i][k], 2) << "image " << i << " channel " << k;
            const uint8_t* shape = at(x, 450);
            EXPECT_LT(shape[0] + shape[1] + shape[2], 20) << "the dark shape above image " << i;
            int lit = 0;  // the white glyphs over the grey
            for (int y = 295; y < 340; ++y)
                for (int gx = x - 50; gx < x + 10; ++gx) lit += at(gx, y)[0] > 220 && at(gx, y)[2] > 220;
            EXPECT_GT(lit, 50) << "the text beside image " << i;
        }
        const uint8_t* over = at(100, 150);
        EXPECT_GT(over[0] + over[1] + over[2], 740) << "the white rect drawn last covers the first image";
        for (canvas2d::TextureId id : images) canvas2d::DestroyTexture(id);
    }
}

}  // namespace
}  // namespace jd
