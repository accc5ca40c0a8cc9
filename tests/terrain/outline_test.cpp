// Ground of any outline, and rocks that cannot be dug.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/fluid_scene/fluid_collider2d.h"
#include "engine/physics2d/collider2d.h"
#include "engine/render/mesh.h"
#include "ground_fixture.h"

namespace game {
namespace {

using ground::GroundArea;
using ground::IsSolid;

// Builds terrains and rocks in a small scene, then checks their polygons, meshes and colliders.
// Fields are set before AddTree, because the geometry is made from them when the component is
// created in the scene. Polygons use fixed point with 100000 to the unit, so 0.7 is 70000 and
// areas carry a factor of 1e10.
TEST(GroundOutline, BlocksKeepWhatLiesInsideAndItsSlantedEdgeGetsColliders) {
    jd::Scene scene;
    auto node = std::make_unique<jd::Node>("Terrain");
    auto* t = node->AddComponent<DestructibleTerrain>();
    t->blockSize = 0.5f;
    t->resolutionX = 8;
    t->resolutionY = 8;
    // A triangle, given clockwise: the winding does not matter.
    t->outline = {{0.1f, 0.1f}, {0.1f, 3.9f}, {3.9f, 0.1f}};
    scene.AddTree(std::move(node));
    // Both legs run from 0.1 to 3.9, so the area is half of 3.8 squared, 7.22 square units.
    EXPECT_NEAR(GroundArea(*t), 0.5 * 3.8 * 3.8 * 1e10, 1e7);
    EXPECT_TRUE(t->GetBlock(7, 7)->Polygons().empty()) << "a block wholly outside holds nothing";
    EXPECT_TRUE(t->GetBlock(7, 7)->Chains().Count() == 0);
    EXPECT_TRUE(IsSolid(t->GetBlock(1, 1)->Polygons(), IntPoint(70000, 70000)));
    EXPECT_FALSE(IsSolid(t->GetBlock(0, 0)->Polygons(), IntPoint(5000, 5000)))
        << "outside the outline's corner";
    // Block (3, 4) lies across the slanted edge: it has a chain, and with it a collider pair.
    DestructibleBlock* across = t->GetBlock(3, 4);
    // The slanted edge is the line x + y = 4. Over this block the sum runs from 1.5 + 2 = 3.5 to 2
    // + 2.5 = 4.5, so the line cuts through it.
    EXPECT_GE(across->Chains().Count(), 1u);
    EXPECT_NE(across->GetComponent<jd::EdgeCollider2D>(), nullptr);
    EXPECT_NE(across->GetComponent<jd::FluidCollider2D>(), nullptr);
}

// Of 16 cells 14 stay, 3.5 square units. Cell (1, 2) has ground on four sides and takes four
// strips and four corners of hair from it; (3, 0) sits in a corner of the grid and takes two
// strips and one corner. That leaves 3.438.
TEST(GroundOutline, EmptyBlocksStartWithNoGroundAndTheirNeighboursGetEdges) {
    jd::Scene scene;
    auto node = std::make_unique<jd::Node>("Terrain");
    auto* t = node->AddComponent<DestructibleTerrain>();
    t->blockSize = 0.5f;
    t->resolutionX = 4;
    t->resolutionY = 4;
    // A cell outside the grid is ignored.
    t->emptyBlocks = {{1, 2}, {3, 0}, {9, 9}, {-1, 0}};
    scene.AddTree(std::move(node));
    // Two blocks, and a hair of 0.02 around each where it touches ground.
    EXPECT_NEAR(GroundArea(*t), (14 * 0.25 - 0.02 * (4 * 0.5 + 4 * 0.02) - 0.02 * (2 * 0.5 + 0.02)) * 1e10,
                2e7);
    EXPECT_TRUE(t->GetBlock(1, 2)->Polygons().empty());
    EXPECT_TRUE(t->GetBlock(3, 0)->Polygons().empty());
    EXPECT_FALSE(t->GetBlock(0, 0)->Polygons().empty());
    EXPECT_GE(t->GetBlock(1, 1)->Chains().Count(), 1u)
        << "the block under the hole has an edge, and a collider";
    EXPECT_NE(t->GetBlock(1, 1)->GetComponent<jd::EdgeCollider2D>(), nullptr);
}

TEST(RockOutline, BuildsItsFaceWallsAndOneClosedColliderPair) {
    jd::Scene scene;
    auto node = std::make_unique<jd::Node>("Rock");
    auto* rock = node->AddComponent<RockOutline>();
    // An L, concave, given clockwise.
    rock->points = {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}};
    rock->depth = 1.5f;
    scene.AddTree(std::move(node));
    jd::Node* n = scene.Find("Rock");
    ASSERT_NE(n->GetComponent<jd::MeshFilter>(), nullptr);
    const jd::Mesh& m = *n->GetComponent<jd::MeshFilter>()->mesh.asset;
    // A 2 by 2 square less a 1 by 1 notch is 3; filling across the concave corner would give 3.5.
    EXPECT_NEAR(std::fabs(ground::FrontFaceArea(m)), 3.0, 1e-5) << "the whole L is drawn";
    // One vertex per corner for the face, then four for each of the six walls, 30 in all.
    EXPECT_EQ(m.vertices.size(), 6u + 6u * 4u);
    auto* edge = n->GetComponent<jd::EdgeCollider2D>();
    ASSERT_NE(edge, nullptr);
    // Six corners, with the first repeated at the end to close the loop.
    ASSERT_EQ(edge->GetPoints().size(), 7u);
    EXPECT_EQ(edge->GetPoints().front(), edge->GetPoints().back());
    EXPECT_NE(n->GetComponent<jd::FluidCollider2D>(), nullptr);

    auto bad = std::make_unique<jd::Node>("Bad");
    bad->AddComponent<RockOutline>()->points = {{0, 0}, {1, 0}};
    scene.AddTree(std::move(bad));
    EXPECT_EQ(scene.Find("Bad")->GetComponent<jd::EdgeCollider2D>(), nullptr) << "two points are no outline";
}

}  // namespace
}  // namespace game
