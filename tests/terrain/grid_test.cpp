// The terrain grid: initial squares, block bounds, the tolerance, and which cells a clip visits.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "ground_fixture.h"

namespace game {
namespace {

using ground::FakeClip;
using ground::MakeTerrain;
using ground::Square;

// One grid and one block in it. The points are in fixed-point units, 100000 to a block of size 1.
struct BoundsCase {
    int32_t rx, ry, x, y;
    IntPoint square0;  // first point of the initial square
    IntPoint lower, upper;
};

// A block's bounds are its own square, except that a side on the ground's border is pushed out by
// a whole block. In the 3 x 2 grid, block (2, 0) touches the right and bottom borders: its right
// side goes from 3 to 4 blocks and its bottom from 0 to -1, while the left and top stay at 2 and
// 1.
TEST(TerrainGrid, InitialSquaresAndBlockBounds) {
    const ClipperLib::cInt s = 100000;
    const BoundsCase cases[] = {
        {10, 10, 0, 0, {0, s}, {-s, -s}, {s, s}},
        {10, 10, 4, 5, {4 * s, 6 * s}, {4 * s, 5 * s}, {5 * s, 6 * s}},
        {10, 10, 9, 9, {9 * s, 10 * s}, {9 * s, 9 * s}, {11 * s, 11 * s}},
        {1, 1, 0, 0, {0, s}, {-s, -s}, {2 * s, 2 * s}},  // all four sides pushed outward
        {3, 2, 2, 0, {2 * s, s}, {2 * s, -s}, {4 * s, s}},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rx << "x" << c.ry << " block " << c.x << "," << c.y);
        jd::Scene scene;
        DestructibleTerrain* t = MakeTerrain(scene, 1.f, c.rx, c.ry);
        ASSERT_TRUE(t->IsBuilt());
        EXPECT_EQ(t->BlockSizeScaled(), s);
        const PolygonSet& polys = t->GetBlock(c.x, c.y)->Polygons();
        ASSERT_EQ(polys.size(), 1u);
        EXPECT_EQ(polys[0], Square(c.x * s, c.y * s, (c.x + 1) * s, (c.y + 1) * s));
        // The order of the points matters as well as the shape: the square starts at its upper
        // left corner.
        EXPECT_EQ(polys[0][0], c.square0);
        // The result goes into static members of BlockSimplification, shared by every block and
        // terrain, so it has to be read before the next call overwrites it.
        t->UpdateBlockBounds(c.x, c.y);
        EXPECT_EQ(BlockSimplification::currentLowerPoint, c.lower);
        EXPECT_EQ(BlockSimplification::currentUpperPoint, c.upper);
    }
}

TEST(TerrainGrid, BlocksAreChildNodesAtTheTerrainOrigin) {
    jd::Scene scene;
    DestructibleTerrain* t = MakeTerrain(scene, 0.5f, 3, 2, 0, {4, -2, 0});
    jd::Node* n = t->GetNode();
    // The six blocks, then the chunk node that draws them.
    ASSERT_EQ(n->ChildCount(), 7u);
    EXPECT_EQ(n->GetChild(0)->Name(), "DestructableBlock");
    EXPECT_EQ(n->GetChild(6)->Name(), "Ground Chunk");
    EXPECT_EQ(t->Chunks().Count(), 1u);
    // Blocks are not moved to their cells: their outlines already hold terrain coordinates, so
    // every block node can sit at the terrain's origin.
    EXPECT_EQ(n->GetChild(0)->LocalPosition(), jd::Vector3(0, 0, 0));
    EXPECT_EQ(t->GetPositionOffset(), jd::Vector2(4, -2));
    EXPECT_FLOAT_EQ(t->Width(), 1.5f);
    EXPECT_FLOAT_EQ(t->Height(), 1.f);
    // Created column by column: the second child is column 0, row 1.
    EXPECT_EQ(n->GetChild(1)->GetComponent<DestructibleBlock>(), t->GetBlock(0, 1));
}

// Only the terrain's position reaches the blocks. The point (1, 1) in a block lands at (1, 2) +
// (1, 1) = (2, 3); with the 30 degree turn and the doubling applied it would be near (1.73, 4.73).
TEST(TerrainGrid, BlocksIgnoreTheTerrainNodesRotationAndScale) {
    jd::Scene scene;
    auto node = std::make_unique<jd::Node>("Terrain");
    auto* t = node->AddComponent<DestructibleTerrain>();
    t->blockSize = 1;
    t->resolutionX = t->resolutionY = 2;
    node->SetLocalPosition({1, 2, 0});
    node->SetLocalEulerAngles({0, 0, 30});
    node->SetLocalScale({2, 2, 2});
    scene.AddTree(std::move(node));
    jd::Node* block = t->GetBlock(1, 1)->GetNode();
    EXPECT_EQ(block->Parent(), t->GetNode());
    const jd::Vector3 world = block->TransformPoint({1, 1, 0});
    EXPECT_NEAR(world.x, 2.f, 1e-5f);
    EXPECT_NEAR(world.y, 3.f, 1e-5f);
}

// The tolerance is the percentage of the block size in fixed-point units: 2% of 0.5 is 0.01, which
// makes 1000.
TEST(TerrainGrid, EpsilonFromPercentOfBlockSize) {
    struct Case {
        float percent, blockSize;
        int64_t epsilon;
    };
    const Case cases[] = {{2, 0.5f, 1000}, {0, 1, 0}, {5, 1, 5000}, {1, 0.5f, 500},
                           // single precision, then truncated: 1299.9999 and 449.99997
                           {1.3f, 1.f, 1299}, {0.9f, 0.5f, 449}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.percent << "% of " << c.blockSize);
        jd::Scene scene;
        DestructibleTerrain* t = MakeTerrain(scene, c.blockSize, 2, 2, c.percent);
        EXPECT_EQ(t->ComputeEpsilon(), c.epsilon);
        // The value is also kept in a static, one for the whole program and not one per terrain.
        EXPECT_EQ(BlockSimplification::epsilon, c.epsilon);
    }
}

TEST(TerrainGrid, ZeroBlockSizeBuildsNothing) {
    jd::Scene scene;
    // Must exist before the terrain is made, since the error is logged while it is being built.
    jd::LogCapture log;
    DestructibleTerrain* t = MakeTerrain(scene, 0, 2, 2);
    EXPECT_FALSE(t->IsBuilt());
    EXPECT_EQ(log.ErrorCount(), 1);
    FakeClip clip;
    clip.bounds = {{0, 0}, {1, 1}};
    t->ExecuteClip(clip);  // no blocks, no effect
    EXPECT_TRUE(clip.asked.empty());
}

// Cells a clip asks about, in visiting order, on a 4 x 3 grid of 0.5 blocks (2 x 1.5).
TEST(TerrainGrid, ClipVisitsCellsUnderTheBoundsColumnByColumn) {
    struct Case {
        const char* name;
        ClipBounds bounds;
        std::vector<std::pair<int, int>> cells;
    };
    // The lower corner's cell is clamped up to 0 and the upper corner's down to the last one. For
    // the first case x runs from 0.6 / 0.5, cell 1, to 1.1 / 0.5, cell 2. Bounds that start
    // exactly at the width or height visit nothing. On the low side, bounds ending less than one
    // block short of the ground still visit the first column.
    const Case cases[] = {
        {"inside", {{0.6f, 0.1f}, {1.1f, 0.9f}}, {{1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {"far left starts at column 0", {{-1.5f, 1.1f}, {0.3f, 1.2f}}, {{0, 2}}},
        {"beyond the top right clamps", {{1.9f, 1.4f}, {9.f, 9.f}}, {{3, 2}}},
        {"lower x at the width", {{2.f, 0.f}, {3.f, 1.f}}, {}},
        {"lower y at the height", {{0.f, 1.5f}, {1.f, 3.f}}, {}},
        {"a block or more to the left", {{-2.f, 0.f}, {-0.5f, 1.f}}, {}},
        {"less than a block to the left", {{-2.f, 0.f}, {-0.1f, 0.2f}}, {{0, 0}}},
        {"a block or more below", {{0.f, -3.f}, {1.f, -0.5f}}, {}},
    };
    jd::Scene scene;
    DestructibleTerrain* t = MakeTerrain(scene, 0.5f, 4, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClip clip;
        clip.bounds = c.bounds;
        // Refusing every block leaves the ground uncut, so one terrain serves all the cases, and
        // the clip still records each centre it was asked about.
        clip.accept = [](jd::Vector2) { return false; };
        t->ExecuteClip(clip);
        std::vector<jd::Vector2> expected;
        // Blocks are offered by their centre: cell (1, 0) is (0.75, 0.25). The vectors are
        // compared in order, so rows must advance before columns.
        for (auto [x, y] : c.cells) expected.push_back({(x + 0.5f) * 0.5f, (y + 0.5f) * 0.5f});
        EXPECT_EQ(clip.asked, expected);
    }
}

TEST(TerrainGrid, RejectedBlockKeepsItsGroundAcceptedNeighbourIsCut) {
    jd::Scene scene;
    DestructibleTerrain* t = MakeTerrain(scene, 1.f, 3, 3);
    // Copies, not references, so that a change made by the clip would show in the comparison.
    const PolygonSet before = t->GetBlock(0, 0)->Polygons();
    const jd::Mesh meshBefore = *t->GetBlock(0, 0)->GetMesh();
    FakeClip clip;
    // A band across the bottom two blocks; the shape's own test turns block (0, 0) down.
    clip.polygon = Square(50000, 20000, 150000, 80000);
    clip.bounds = {{0.5f, 0.2f}, {1.5f, 0.8f}};
    // The centres asked about are at x = 0.5 and x = 1.5, so only block (1, 0) is accepted,
    // although the polygon covers half of each block.
    clip.accept = [](jd::Vector2 p) { return p.x > 1.f; };
    t->ExecuteClip(clip);
    EXPECT_EQ(t->GetBlock(0, 0)->Polygons(), before);
    EXPECT_EQ(t->GetBlock(0, 0)->GetMesh()->vertices, meshBefore.vertices);
    EXPECT_EQ(t->GetBlock(0, 0)->ColliderCount(), 1u);
    // The band takes 0.5 x 0.6 of the unit block: 1e10 - 3e9 leaves 7e9.
    EXPECT_DOUBLE_EQ(ground::PolygonArea(t->GetBlock(1, 0)->Polygons()), 1e10 - 50000.0 * 60000.0);
}

TEST(TerrainGrid, WholeBlockRemovedLeavesEmptyBlockThatCanBeCutAgain) {
    jd::Scene scene;
    DestructibleTerrain* t = MakeTerrain(scene, 1.f, 2, 2);
    FakeClip clip;
    // Ten units larger than the block on every side, so no sliver can remain along its edges.
    clip.polygon = Square(-10, -10, 100010, 100010);
    // Kept inside the block, unlike the polygon: the bounds choose the cells, so the neighbours
    // are not visited and the overhang does not cut them.
    clip.bounds = {{0.1f, 0.1f}, {0.9f, 0.9f}};
    t->ExecuteClip(clip);
    DestructibleBlock* b = t->GetBlock(0, 0);
    EXPECT_TRUE(b->Polygons().empty());
    EXPECT_TRUE(b->GetMesh()->vertices.empty());
    EXPECT_TRUE(b->GetMesh()->triangles.empty());
    EXPECT_EQ(b->ColliderCount(), 0u);
    // Cutting an empty block must be harmless: the block object and its node stay in the grid, and
    // b remains valid.
    t->ExecuteClip(clip);
    EXPECT_TRUE(b->Polygons().empty());
    EXPECT_EQ(b->GetNode()->Parent(), t->GetNode());
}

}  // namespace
}  // namespace game
