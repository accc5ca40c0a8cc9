// The renderer on a real GL ES context (offscreen): meshes that share a mesh and a material are
// one instanced draw, what lies outside the view is left out, and what is drawn shows.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/platform/window.h"
#include "engine/render/mesh.h"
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

TEST(RendererOnGl, BatchesCullsAndDraws) {
    RegisterCameraTypes();
    RegisterRenderTypes();
    screen::SetSize(720, 1280);
    std::string error;
    auto window = platform::Window::Create({.headless = true, .width = 720, .height = 1280}, &error);
    if (!window) GTEST_SKIP() << "no offscreen GL context: " << error;
    {
        Scene scene;
        Node* cam = scene.CreateNode("Camera");
        cam->SetLocalPosition({0, 0, -10});
        cam->AddComponent<Camera>()->backgroundColor = Color(0, 0, 1, 1);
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

}  // namespace
}  // namespace jd
