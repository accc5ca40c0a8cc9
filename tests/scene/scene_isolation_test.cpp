// Engine state belongs to its scene: two scenes in one process, each stepped and drawn, never see
// each other's objects, cameras, colliders or touches; and the tree is never torn down under the
// frame's own walk over it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/register_types.h"
#include "engine/camera/camera.h"
#include "engine/core/data_file.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/physics2d/collider2d.h"
#include "engine/physics2d/physics2d.h"
#include "engine/platform/window.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/ui/widgets.h"
#include "game/content/meshes.h"
#include "game/terrain/destructible_terrain.h"
#include "game/terrain/terrain.h"

namespace game {
namespace {

constexpr float kFrame = 1.f / 60.f;

// Records what the scene it runs in shows it during Update.
class Probe : public jd::Behaviour {
public:
    void Update() override {
        touches = jd::input::TouchCount();
        mainCamera = jd::Camera::Main();
        overlapping = jd::OverlapCircleAll({0, 0}, 5.f).size();
        probes = GetScene()->FindObjectsOfType<Probe>().size();
    }
    int touches = -1;
    jd::Camera* mainCamera = nullptr;
    size_t overlapping = 0;
    size_t probes = 0;
};

struct World {
    jd::Scene scene;
    jd::Camera* camera = nullptr;
    Probe* probe = nullptr;

    // `boxes` colliders with a drawn cube each, around the origin.
    explicit World(int boxes) {
        jd::Node* cam = scene.CreateNode("Main Camera");
        cam->SetTag("MainCamera");
        cam->SetPosition({0, 0, -10});
        camera = cam->AddComponent<jd::Camera>();
        for (int i = 0; i < boxes; ++i) {
            jd::Node* n = scene.CreateNode("Box " + std::to_string(i));
            n->SetPosition({float(i) - 1.f, 0, 0});
            n->AddComponent<jd::BoxCollider2D>();
            n->AddComponent<jd::MeshFilter>()->mesh = {"Box", jd::Assets<jd::Mesh>::Find("Box")};
            n->AddComponent<jd::MeshRenderer>();
        }
        probe = scene.CreateNode("Probe")->AddComponent<Probe>();
        jd::render::EnsureRenderer(scene);
    }
};

TEST(SceneIsolation, TwoScenesSteppedAndDrawnSeeOnlyTheirOwnState) {
    jd::LogSetQuiet(true);
    app::RegisterAllTypes();
    RegisterGameMeshes();
    auto window = jd::platform::Window::Create({.headless = true, .width = 180, .height = 320});
    ASSERT_TRUE(window) << "no offscreen GL context";
    {
        World a(1), b(3);
        // A finger on A's screen only.
        std::vector<jd::InputFrame> frames(10);
        for (auto& f : frames) f.touches.push_back({0, jd::TouchPhase::Stationary, {90, 160}, {0, 0}});
        jd::input::System(a.scene).SetSource(std::make_shared<jd::ReplaySource>(frames));
        jd::input::System(b.scene).SetSource(std::make_shared<jd::ReplaySource>(std::vector<jd::InputFrame>{}));
        for (int i = 0; i < 3; ++i) {
            a.scene.Frame(kFrame);
            b.scene.Frame(kFrame);
        }
        EXPECT_EQ(a.probe->touches, 1);
        EXPECT_EQ(b.probe->touches, 0) << "B saw A's finger";
        EXPECT_EQ(a.probe->mainCamera, a.camera);
        EXPECT_EQ(b.probe->mainCamera, b.camera);
        EXPECT_EQ(a.probe->overlapping, 1u);
        EXPECT_EQ(b.probe->overlapping, 3u);
        EXPECT_EQ(a.probe->probes, 1u);
        EXPECT_EQ(b.probe->probes, 1u);
        EXPECT_EQ(jd::Camera::Main(a.scene), a.camera);
        EXPECT_EQ(a.scene.FindSys<jd::Renderer>()->LastFrame().meshesDrawn, 1);
        EXPECT_EQ(b.scene.FindSys<jd::Renderer>()->LastFrame().meshesDrawn, 3);
        // Gone in one, the other keeps its own.
        a.scene.Destroy(a.camera->GetNode());
        a.scene.Frame(kFrame);
        b.scene.Frame(kFrame);
        EXPECT_EQ(a.probe->mainCamera, nullptr);
        EXPECT_EQ(b.probe->mainCamera, b.camera);
    }
    jd::LogSetQuiet(false);
}

TEST(SceneIsolation, ClearingInsideTheFrameWaitsForTheEndOfTheFrame) {
    jd::LogSetQuiet(true);
    jd::Scene scene;
    struct Clearer : jd::Behaviour {
        void Update() override { GetScene()->Clear(); }
    };
    scene.CreateNode("Clearer")->AddComponent<Clearer>();
    for (int i = 0; i < 5; ++i) scene.CreateNode("Other " + std::to_string(i))->AddComponent<Probe>();
    scene.Frame(kFrame);  // the walk over the behaviours finishes over an intact tree
    EXPECT_EQ(scene.RootCount(), 0u) << "cleared at the end of the frame";
    jd::LogSetQuiet(false);
}

}  // namespace
}  // namespace game
