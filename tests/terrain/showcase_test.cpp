// The showcase scene loads, and its one-shot cuts carve the ground on the first frame.
#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/core/data_file.h"
#include "ground_fixture.h"

namespace game {
namespace {

// Loads the showcase scene and compares the ground before and after one frame. Right after loading
// the area must still be the full rectangle; the cuts act during the frame, and their centres must
// then lie in empty ground. The component types are registered first, because the scene file
// refers to them.
TEST(TerrainShowcase, LoadsAndCarvesOnTheFirstFrame) {
    RegisterTerrainTypes();
    jd::RegisterCameraTypes();
    jd::Scene scene;
    std::string error;
    ASSERT_TRUE(jd::LoadSceneFile(scene, jd::AssetPath("scenes/terrain_showcase.json"), &error)) << error;
    auto* terrain = scene.FindObjectOfType<DestructibleTerrain>();
    ASSERT_NE(terrain, nullptr);
    ASSERT_TRUE(terrain->IsBuilt());
    const double whole = static_cast<double>(terrain->Width()) * terrain->Height() * 1e10;
    EXPECT_NEAR(ground::GroundArea(*terrain), whole, 1.0);

    scene.Frame(1.f / 60.f);
    const auto cuts = scene.FindObjectsOfType<AwakeCircleClipper>();
    ASSERT_GE(cuts.size(), 10u);
    for (AwakeCircleClipper* cut : cuts) {
        const jd::Vector2 c = cut->ClipPosition();
        SCOPED_TRACE(cut->GetNode()->Name());
        const auto x = static_cast<int32_t>(c.x / terrain->blockSize),
                   y = static_cast<int32_t>(c.y / terrain->blockSize);
        if (x < 0 || y < 0 || x >= terrain->resolutionX || y >= terrain->resolutionY) continue;
        EXPECT_FALSE(ground::IsSolid(terrain->GetBlock(x, y)->Polygons(), VectorEx::ToVector2i(c)));
    }
    EXPECT_LT(ground::GroundArea(*terrain), whole * 0.95);

    // The small hole lies wholly inside one block and shows in its front face.
    jd::Node* inner = scene.Find("Cuts/InnerHole");
    ASSERT_NE(inner, nullptr);
    const jd::Vector2 c = inner->GetComponent<AwakeCircleClipper>()->ClipPosition();
    // The fixed 0.5 finds the right block only while the scene's blocks are that wide.
    const DestructibleBlock* b =
        terrain->GetBlock(static_cast<int32_t>(c.x / 0.5f), static_cast<int32_t>(c.y / 0.5f));
    ASSERT_EQ(b->Polygons().size(), 2u);
    EXPECT_EQ(b->ColliderCount(), 1u);
    // A hole's outline has negative area, so the sum is the ground left around it. The front
    // triangles wind the opposite way to the outer outline, hence the minus.
    EXPECT_NEAR(-ground::FrontFaceArea(*b->GetMesh()), ground::PolygonArea(b->Polygons()) / 1e10, 1e-5);
}

}  // namespace
}  // namespace game
