// Block outlines: edge bits, simplification, chains, ear clipping, mesh layout and the collider
// pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "ground_fixture.h"

namespace game {
namespace {

using ground::MakeTerrain;
using ground::Square;
// Outlines use integer coordinates with 100000 units to one world unit, so 140000 here is 1.4 in a
// mesh or collider. One block of size 1 is S units wide.
constexpr ClipperLib::cInt S = 100000;

// Bounds and epsilon are static members of BlockSimplification and keep their values from one test
// to the next, so a test that calls it directly has to set them first.
void SetBounds(IntPoint lower, IntPoint upper, int64_t epsilon) {
    BlockSimplification::currentLowerPoint = lower;
    BlockSimplification::currentUpperPoint = upper;
    BlockSimplification::epsilon = epsilon;
}

// Converts an outline to world units, so that it can be compared with collider points.
std::vector<jd::Vector2> ToFloats(const Polygon& p) {
    std::vector<jd::Vector2> out;
    for (const IntPoint& q : p) out.push_back(VectorEx::ToVector2f(q));
    return out;
}

// Copies one chain into a vector of its own, so that whole chains can be compared with ==.
std::vector<jd::Vector2> ChainPoints(const ColliderChains& c, size_t i) { return {c[i].begin(), c[i].end()}; }

// The expected masks add up one bit per side: left 1, right 2, bottom 4, top 8. The corner (0, S)
// is on the left and the top, so 1 + 8 = 9. A point one unit off a side gets no bit, and each
// coordinate is compared by itself: (-S, 0) lies outside the square but still gets the bottom bit.
TEST(BlockSimplification, EdgeBits) {
    SetBounds({0, 0}, {S, S}, 0);
    const std::pair<IntPoint, int> cases[] = {
        {{0, S}, 9}, {{0, 0}, 5}, {{S, 0}, 6}, {{S, S}, 10}, {{S / 2, 0}, 4},
        {{S / 2, S / 2}, 0}, {{S, S / 2}, 2}, {{1, S - 1}, 0}, {{-S, 0}, 4},
    };
    for (const auto& [p, mask] : cases) EXPECT_EQ(BlockSimplification::GetMask(p), mask) << p.X << "," << p.Y;
}

TEST(BlockSimplification, RamerDouglasPeucker) {
    // An open path from p0 round to p5; p1 and p2 lie within 400 of the chord p0-p3.
    const Polygon path = {{20000, 20000}, {40000, 20400}, {60000, 19700},
                          {80000, 20000}, {80000, 80000}, {20000, 80000}};
    struct Case {
        const char* name;
        IntPoint lower;
        int64_t epsilon;
        std::vector<size_t> kept;
    };
    // With epsilon 1000 the span p0-p3 loses p1 and p2, which are 400 and 300 off the chord, while
    // the corners p3 and p4 are far from any chord and stay. In the last case the left side moves
    // to x = 39500, only 500 from p1, so p1 is kept although it is still 400 off the chord; p2 is
    // not near a side and goes.
    const Case cases[] = {
        {"epsilon 0 keeps every point", {0, 0}, 0, {0, 1, 2, 3, 4, 5}},
        {"epsilon 1000 drops the near-straight span", {0, 0}, 1000, {0, 3, 4, 5}},
        // p1 is 400 off the chord p0-p3; after splitting there, p2 is 497 off the chord p1-p3.
        {"epsilon 300 splits the span and keeps it", {0, 0}, 300, {0, 1, 2, 3, 4, 5}},
        {"a point near a side stays", {39500, 0}, 1000, {0, 1, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetBounds(c.lower, {S, S}, c.epsilon);
        Polygon out;
        ColliderChains chains;
        ASSERT_TRUE(BlockSimplification::Execute(path, out, chains));
        Polygon expected;
        for (size_t i : c.kept) expected.push_back(path[i]);
        EXPECT_EQ(out, expected);
    }
}

// Segments that run along a side of the bounds get no chain, because the neighbouring block
// continues there; the remaining consecutive segments are joined into chains. In the notch case
// the segments 3-4 and 7-0 lie on the top side, which leaves the one chain 4, 5, 6, 7.
TEST(BlockSimplification, ChainsSplitAtBoundsSides) {
    struct Case {
        const char* name;
        Polygon outline;
        std::vector<std::vector<size_t>> chains;  // indices into the outline
    };
    const Case cases[] = {
        {"square on all four sides: none", Square(0, 0, S, S), {}},
        {"hole touching no side: one closed chain", {{30000, 30000}, {30000, 60000}, {60000, 60000}, {60000, 30000}},
         {{0, 1, 2, 3, 0}}},
        // The square with a notch cut into its top side.
        {"notch in the top side",
         {{0, S}, {0, 0}, {S, 0}, {S, S}, {70000, S}, {70000, 50000}, {30000, 50000}, {30000, S}},
         {{4, 5, 6, 7}}},
        // The bottom-right corner cut away: the chain runs from the bottom side to the right side.
        {"corner cut", {{0, S}, {0, 0}, {60000, 0}, {S, 40000}, {S, S}}, {{2, 3}}},
        // Closing segment off the sides: the last chain ends with the first point again.
        {"closing segment inside", {{S, 50000}, {S, S}, {50000, S}, {50000, 50000}}, {{2, 3, 0}}},
    };
    // Epsilon 0 keeps all points, so an expected chain can be given as indices into the original
    // outline.
    SetBounds({0, 0}, {S, S}, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Polygon out;
        ColliderChains chains;
        ASSERT_TRUE(BlockSimplification::Execute(c.outline, out, chains));
        std::vector<std::vector<jd::Vector2>> got, expected;
        for (size_t i = 0; i < chains.Count(); ++i) got.push_back(ChainPoints(chains, i));
        for (const auto& idx : c.chains) {
            std::vector<jd::Vector2> chain;
            for (size_t i : idx) chain.push_back(VectorEx::ToVector2f(c.outline[i]));
            if (chain.size() >= 2) expected.push_back(chain);
        }
        EXPECT_EQ(got, expected);
    }
}

// Execute returns false for such an outline and adds no chain, so the caller can tell that nothing
// is left to draw.
TEST(BlockSimplification, OutlineOfFewerThanTwoPointsIsDropped) {
    SetBounds({0, 0}, {S, S}, 0);
    Polygon out;
    ColliderChains chains;
    EXPECT_FALSE(BlockSimplification::Execute({{5, 5}}, out, chains));
    EXPECT_FALSE(BlockSimplification::Execute({}, out, chains));
    EXPECT_EQ(chains.Count(), 0u);
}

TEST(Triangulate, EarClipping) {
    auto v3 = [](std::vector<jd::Vector2> pts) {
        std::vector<jd::Vector3> out;
        for (auto p : pts) out.push_back({p.x, p.y, 0});
        return out;
    };
    struct Case {
        const char* name;
        std::vector<jd::Vector3> vertices;
        std::vector<int32_t> triangles;
    };
    // Ears are found on clockwise outlines only, and a failed search gives an empty list instead
    // of an error. A triangle is returned as it stands. In the L shape, cutting ear 0, 1, 2 leaves
    // corner 0, 2, 3, which turns the wrong way, so the walk moves its start to 2 and fans out the
    // rest from there.
    const Case cases[] = {
        {"clockwise square", v3({{1, 1}, {1, 0}, {0, 0}, {0, 1}}), {0, 1, 2, 0, 2, 3}},
        {"triangle as given", v3({{0, 0}, {1, 1}, {1, 0}}), {0, 1, 2}},
        {"two points", v3({{0, 0}, {1, 1}}), {}},
        {"counter-clockwise square gives no ears", v3({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), {}},
        // Clockwise L shape; the reflex corner (1, 1) is passed over once.
        {"clockwise L shape", v3({{0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {0, 0}}),
         {0, 1, 2, 2, 3, 4, 2, 4, 5, 2, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> tris;
        Triangulate::Execute(c.vertices, 0, static_cast<int>(c.vertices.size()), tris);
        EXPECT_EQ(tris, c.triangles);
    }
    // A range inside a larger array gives indices of that range.
    std::vector<jd::Vector3> two = v3({{9, 9}, {1, 1}, {1, 0}, {0, 0}, {0, 1}});
    std::vector<int32_t> tris;
    // The end index is exclusive and the results are indices into the whole array: vertices 1 to 4
    // are the clockwise square from above, so its 0, 1, 2, 0, 2, 3 comes back with 1 added to
    // each.
    Triangulate::Execute(two, 1, 5, tris);
    EXPECT_EQ(tris, (std::vector<int32_t>{1, 2, 3, 1, 3, 4}));
}

// The plain walk, every vertex tested for every corner: the faster scan must give the same
// triangles, including where the walk runs out of budget.
std::vector<int32_t> PlainEarClipping(const std::vector<jd::Vector3>& v, int n, int budget) {
    std::vector<int32_t> out;
    if (n == 3) return {0, 1, 2};
    if (n < 3) return out;
    std::vector<bool> removed(n, false);
    int remaining = n, i0 = 0, i1 = 1, i2 = 2;
    auto p = [&](int i) { return jd::Vector2(v[i].x, v[i].y); };
    for (;;) {
        // Flat corners count as clockwise, so a point in the middle of a straight run can be cut
        // off as a triangle without area.
        bool ear = Triangulate::TriangleIsClockwise(p(i0), p(i1), p(i2));
        for (int i = 0; ear && i < n; ++i)
            if (i != i0 && i != i1 && i != i2 && !removed[i] && Triangulate::TriangleContainsPoint(p(i0), p(i1), p(i2), p(i)))
                ear = false;
        if (!ear) {
            i0 = i1;
        } else {
            out.insert(out.end(), {i0, i1, i2});
            if (remaining == 3) return out;
            removed[i1] = true;
            --remaining;
        }
        i1 = i2;
        // Skips vertices already cut off. At least three are live here, so the search ends and i2
        // cannot meet i0 or i1.
        do i2 = (i2 + 1) % n;
        while (removed[i2]);
        // Without this an outline with no ears would be walked for ever. The check follows the
        // corner's test, so a budget of 4 looks at up to five corners.
        if (budget <= 0) return out;
        --budget;
    }
}

// Compares Execute with the reference walk index by index, so the order of the triangles has to
// match as well as the area they cover. The fixed seed makes a failing round repeatable.
TEST(Triangulate, SameTrianglesAsThePlainWalk) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    for (int round = 0; round < 300; ++round) {
        // Star-shaped outlines, clockwise, on a coarse lattice so that points repeat and line up.
        const int n = 3 + static_cast<int>(unit(rng) * 60);
        std::vector<jd::Vector3> v;
        for (int i = 0; i < n; ++i) {
            // The negative step turns the outline clockwise, the winding that yields ears.
            const float a = -6.2831853f * static_cast<float>(i) / static_cast<float>(n);
            const float r = 1.f + std::floor(unit(rng) * 8.f);
            v.push_back({std::round(r * std::cos(a) * 4.f) / 4.f, std::round(r * std::sin(a) * 4.f) / 4.f, 0});
        }
        if (round % 7 == 0) std::reverse(v.begin(), v.end());  // wrong winding: few or no ears
        for (int budget : {-1, n, n * n}) {
            SCOPED_TRACE(::testing::Message() << "round " << round << " n " << n << " budget " << budget);
            std::vector<int32_t> got;
            Triangulate::Execute(v, 0, n, got, budget);
            // A negative budget stands for the default of three rounds, 3 * n steps, which the
            // reference has to be given in full.
            EXPECT_EQ(got, PlainEarClipping(v, n, budget < 0 ? 3 * n : budget));
        }
    }
}

// Containment is strict and works for both windings. Because edges and corners do not count as
// inside, a second vertex at the same place as a triangle's corner does not block the ear.
TEST(Triangulate, PointTests) {
    const jd::Vector2 a{0, 0}, b{0, 2}, c{2, 0};
    EXPECT_TRUE(Triangulate::TriangleIsClockwise(a, b, c));
    EXPECT_FALSE(Triangulate::TriangleIsClockwise(a, c, b));
    EXPECT_TRUE(Triangulate::TriangleIsClockwise(a, {1, 1}, {2, 2}));  // flat counts
    EXPECT_TRUE(Triangulate::TriangleContainsPoint(a, b, c, {0.5f, 0.5f}));
    EXPECT_TRUE(Triangulate::TriangleContainsPoint(a, c, b, {0.5f, 0.5f}));
    EXPECT_FALSE(Triangulate::TriangleContainsPoint(a, b, c, {1, 1}));  // on an edge
    EXPECT_FALSE(Triangulate::TriangleContainsPoint(a, b, c, a));       // a corner
    EXPECT_FALSE(Triangulate::TriangleContainsPoint(a, b, c, {2, 2}));
}

// Block (1, 1) of a 3 by 3 terrain spans 1 to 2 on both axes and has neighbours on all four sides,
// so none of its sides needs a collider. The uv is the position divided by the terrain's size:
// vertex (2, 2) gives 2/3.
TEST(DestructibleBlock, UntouchedInnerBlockHasNoChainsAndAQuad) {
    jd::Scene scene;
    DestructibleTerrain* t = MakeTerrain(scene, 1.f, 3, 3);
    DestructibleBlock* b = t->GetBlock(1, 1);
    EXPECT_EQ(b->Chains().Count(), 0u);
    EXPECT_EQ(b->ColliderCount(), 0u);
    const jd::Mesh& m = *b->GetMesh();
    EXPECT_TRUE(m.IsDynamic());
    EXPECT_EQ(m.vertices, (std::vector<jd::Vector3>{{2, 2, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}}));
    EXPECT_EQ(m.triangles, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(m.uv[0], jd::Vector2(2.f / 3.f, 2.f / 3.f));
    EXPECT_EQ(m.normals.size(), 4u);
    // The block's renderer and filter show this mesh.
    EXPECT_EQ(b->GetComponent<jd::MeshFilter>()->mesh.Get(), &m);
    EXPECT_NE(b->GetMeshRenderer(), nullptr);
}

TEST(DestructibleBlock, CornerBlockGetsTheBorderChain) {
    jd::Scene scene;
    DestructibleTerrain* t = MakeTerrain(scene, 0.5f, 4, 4);
    t->depth = 2;
    t->UpdateBlockBounds(0, 0);
    DestructibleBlock* b = t->GetBlock(0, 0);
    // The block already has geometry from the terrain's set-up, so the new depth shows only after
    // a rebuild. UpdateBlockBounds comes first, for the same block.
    b->UpdateGeometryWithMoreVertices({Square(0, 0, 50000, 50000)}, t->Width(), t->Height(), t->depth);
    // Only the left and bottom sides lie on the terrain's outer border and get a chain; the other
    // two adjoin neighbouring blocks.
    const std::vector<jd::Vector2> chain = {{0, 0.5f}, {0, 0}, {0.5f, 0}};
    ASSERT_EQ(b->Chains().Count(), 1u);
    EXPECT_EQ(ChainPoints(b->Chains(), 0), chain);
    const jd::Mesh& m = *b->GetMesh();
    // Four front vertices plus four for each of the two wall segments make 12; with two triangles
    // per quad the indices are 6 + 2 * 6 = 18.
    ASSERT_EQ(m.vertices.size(), 12u);
    EXPECT_EQ(m.triangles.size(), 18u);
    // Side wall of the first segment: P at z 0 and depth, then Q.
    EXPECT_EQ(m.vertices[4], jd::Vector3(0, 0.5f, 0));
    EXPECT_EQ(m.vertices[5], jd::Vector3(0, 0.5f, 2));
    EXPECT_EQ(m.vertices[6], jd::Vector3(0, 0, 0));
    EXPECT_EQ(m.vertices[7], jd::Vector3(0, 0, 2));
    EXPECT_EQ(std::vector<int32_t>(m.triangles.begin() + 6, m.triangles.begin() + 12),
              (std::vector<int32_t>{4, 6, 5, 6, 7, 5}));
    // This wall vertex does not take its uv from its position, which would give (0, 0.25) on a
    // terrain of size 2.
    EXPECT_EQ(m.uv[5], jd::Vector2(0, 0));
    ASSERT_EQ(b->ColliderCount(), 1u);
    EXPECT_EQ(b->GetCollider(0)->GetPoints(), chain);
    EXPECT_EQ(b->GetFluidCollider(0)->SourceCollider(), b->GetCollider(0));
    EXPECT_EQ(b->GetFluidCollider(0)->ShapePoints(), chain);
}

TEST(DestructibleBlock, HoleGetsOneClosedChainAndColliders) {
    jd::Scene scene;
    DestructibleTerrain* t = MakeTerrain(scene, 1.f, 3, 3);
    ground::FakeClip clip;
    clip.polygon = {{140000, 140000}, {140000, 160000}, {160000, 160000}, {160000, 140000}};
    // The same square as the polygon, in world units: 140000 is 1.4.
    clip.bounds = {{1.4f, 1.4f}, {1.6f, 1.6f}};
    t->ExecuteClip(clip);
    DestructibleBlock* b = t->GetBlock(1, 1);
    ASSERT_EQ(b->Polygons().size(), 2u);
    ASSERT_EQ(b->Chains().Count(), 1u);
    // Outer outlines have positive area and holes negative, so the sign picks out the hole
    // whatever the order of the polygons.
    const Polygon& hole = ClipperLib::Area(b->Polygons()[0]) < 0 ? b->Polygons()[0] : b->Polygons()[1];
    EXPECT_LT(ClipperLib::Area(hole), 0);
    std::vector<jd::Vector2> closed = ToFloats(hole);
    closed.push_back(closed.front());
    EXPECT_EQ(ChainPoints(b->Chains(), 0), closed);
    ASSERT_EQ(b->ColliderCount(), 1u);
    EXPECT_EQ(b->GetCollider(0)->GetPoints(), closed);
}

// Every hole that the colliders have must show in the front face: the triangles cover exactly
// the outlines' area.
TEST(DestructibleBlock, HolesShowInTheFrontFace) {
    struct Circle {
        jd::Vector2 centre;
        float diameter;
        int32_t segments;
    };
    struct Case {
        const char* name;
        std::vector<Circle> cuts;
        size_t holes;
    };
    std::vector<Circle> ring;  // leaves an island inside a hole
    // Sixteen steps of a sixteenth of a turn. Neighbouring centres are about 0.12 apart, less than
    // the diameter of 0.2, so the cuts merge into one ring-shaped hole round the island.
    for (int i = 0; i < 16; ++i) {
        const float a = static_cast<float>(i) * 0.3926991f;
        ring.push_back({{1.5f + 0.3f * std::cos(a), 1.5f + 0.3f * std::sin(a)}, 0.2f, 12});
    }
    std::vector<Circle> sieve;  // a long joined outline: three rounds of the walk are not enough
    // Centres are 0.16 apart and the holes 0.1 wide, so all 36 stay separate and inside the block.
    for (int i = 0; i < 36; ++i)
        sieve.push_back({{1.1f + 0.16f * static_cast<float>(i % 6), 1.1f + 0.16f * static_cast<float>(i / 6)}, 0.1f, 8});
    // The bite is centred on the block's left side at x = 1, so it becomes part of the outer
    // outline and is not counted as a hole.
    const Case cases[] = {
        {"one circle", {{{1.5f, 1.5f}, 0.4f, 10}}, 1},
        {"thirty-six holes", sieve, 36},
        {"two circles", {{{1.3f, 1.3f}, 0.3f, 10}, {{1.7f, 1.7f}, 0.3f, 10}}, 2},
        {"two holes level with each other", {{{1.3f, 1.5f}, 0.3f, 8}, {{1.7f, 1.5f}, 0.3f, 8}}, 2},
        {"hole beside a bite from the side", {{{1.5f, 1.5f}, 0.3f, 10}, {{1.0f, 1.5f}, 0.4f, 10}}, 1},
        {"island inside a hole", ring, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jd::Scene scene;
        DestructibleTerrain* t = MakeTerrain(scene, 1.f, 3, 3);
        for (const Circle& circle : c.cuts) {
            // The carver is set up on a detached node, because its creation code runs when AddTree
            // puts the node in the scene and needs the terrain and sizes by then.
            auto node = std::make_unique<jd::Node>("Cut");
            auto* carver = node->AddComponent<AwakeCircleClipper>();
            carver->terrain = t;
            carver->diameter = circle.diameter;
            carver->segmentCount = circle.segments;
            node->SetLocalPosition({circle.centre.x, circle.centre.y, 0});
            scene.AddTree(std::move(node));
        }
        scene.Frame(1.f / 60.f);
        DestructibleBlock* b = t->GetBlock(1, 1);
        size_t holes = 0;
        for (const Polygon& p : b->Polygons()) holes += ClipperLib::Area(p) < 0;
        EXPECT_EQ(holes, c.holes);
        // One square world unit is 1e10 square integer units, so this brings the area to the
        // mesh's scale.
        const double outline = ground::PolygonArea(b->Polygons()) / 1e10;
        // Front triangles are clockwise, so their signed area is negative.
        EXPECT_NEAR(-ground::FrontFaceArea(*b->GetMesh()), outline, 1e-5);
        // At least a twentieth of the block must be gone; otherwise an uncut block with a full
        // front face would pass the comparison above.
        EXPECT_LT(outline, 1.0 - 0.05);
        for (const Circle& circle : c.cuts)
            EXPECT_FALSE(ground::IsSolid(b->Polygons(), VectorEx::ToVector2i(circle.centre)));
    }
}

// Many random patterns of small holes in one block: the front face covers exactly the outlines'
// area every time, so no part of the earth goes missing however the holes lie.
TEST(DestructibleBlock, RandomHolePatternsLeaveNoGapInTheFrontFace) {
    std::mt19937 rng(2024);
    // Cuts have a radius of 0.025, so centres from 1.05 to 1.95 keep them inside the block. They
    // may still overlap one another.
    std::uniform_real_distribution<float> where(1.05f, 1.95f);
    std::uniform_int_distribution<int> count(5, 65);
    int worst = 0;
    double worstGap = 0;
    for (int pattern = 0; pattern < 300; ++pattern) {
        jd::Scene scene;
        DestructibleTerrain* t = MakeTerrain(scene, 1.f, 3, 3);
        const int holes = count(rng);
        for (int i = 0; i < holes; ++i) {
            auto node = std::make_unique<jd::Node>("Cut");
            auto* carver = node->AddComponent<AwakeCircleClipper>();
            carver->terrain = t;
            carver->diameter = 0.05f;
            carver->segmentCount = 16;  // as the level's carvers
            node->SetLocalPosition({where(rng), where(rng), 0});
            scene.AddTree(std::move(node));
        }
        scene.Frame(1.f / 60.f);
        DestructibleBlock* b = t->GetBlock(1, 1);
        const double outline = ground::PolygonArea(b->Polygons()) / 1e10;
        const double gap = std::fabs(-ground::FrontFaceArea(*b->GetMesh()) - outline);
        // The worst pattern is remembered and checked once after the loop, so a failure names the
        // number to look up.
        if (gap > worstGap) worstGap = gap, worst = pattern;
    }
    EXPECT_LT(worstGap, 1e-5) << "pattern " << worst;
}

// Collider pairs are reused by position: a rebuild keeps the first pairs, gives them the new
// points and destroys those beyond the new chain count. The square itself adds no chain in this
// inner block, so the number of holes is the number of pairs.
TEST(DestructibleBlock, ColliderPoolShrinksFromThreeChainsToOne) {
    jd::Scene scene;
    DestructibleTerrain* t = MakeTerrain(scene, 1.f, 3, 3);
    DestructibleBlock* b = t->GetBlock(1, 1);
    auto hole = [](ClipperLib::cInt x, ClipperLib::cInt y) {
        return Polygon{{x, y}, {x, y + 10000}, {x + 10000, y + 10000}, {x + 10000, y}};
    };
    const Polygon square = Square(S, S, 2 * S, 2 * S);
    t->UpdateBlockBounds(1, 1);
    b->UpdateGeometryWithMoreVertices({square, hole(120000, 120000), hole(150000, 150000), hole(170000, 120000)},
                                      t->Width(), t->Height(), t->depth);
    ASSERT_EQ(b->ColliderCount(), 3u);
    std::vector<jd::EdgeCollider2D*> edges;
    std::vector<jd::FluidCollider2D*> fluids;
    for (size_t i = 0; i < 3; ++i) {
        edges.push_back(b->GetCollider(i));
        fluids.push_back(b->GetFluidCollider(i));
        EXPECT_EQ(fluids[i]->SourceCollider(), edges[i]);
    }
    // Taken before the rebuild, to show later that the surviving fluid collider has picked up a
    // new shape.
    const uint32_t fluidVersion = fluids[0]->ShapeVersion();

    b->UpdateGeometryWithMoreVertices({square, hole(130000, 160000)}, t->Width(), t->Height(), t->depth);
    ASSERT_EQ(b->ColliderCount(), 1u);
    EXPECT_EQ(b->GetCollider(0), edges[0]);
    EXPECT_EQ(b->GetFluidCollider(0), fluids[0]);
    // Checked before the next frame, since destroyed components are marked at once but leave the
    // node only when the frame runs.
    for (size_t i : {1u, 2u}) {
        EXPECT_TRUE(edges[i]->IsDestroyed());
        EXPECT_TRUE(fluids[i]->IsDestroyed());
    }
    std::vector<jd::Vector2> expected = ToFloats(hole(130000, 160000));
    expected.push_back(expected.front());
    EXPECT_EQ(edges[0]->GetPoints(), expected);
    // Re-bound, so the fluid collider takes the new points.
    EXPECT_GT(fluids[0]->ShapeVersion(), fluidVersion);
    EXPECT_EQ(fluids[0]->ShapePoints(), expected);
    scene.Frame(1.f / 60.f);
    EXPECT_EQ(b->GetNode()->ComponentCount(), 5u);  // block, filter, renderer, one collider pair

    // Growing again adds pairs at the end and keeps the survivor.
    b->UpdateGeometryWithMoreVertices({square, hole(120000, 120000), hole(150000, 150000)}, t->Width(), t->Height(),
                                      t->depth);
    ASSERT_EQ(b->ColliderCount(), 2u);
    EXPECT_EQ(b->GetCollider(0), edges[0]);
    EXPECT_EQ(b->GetFluidCollider(1)->SourceCollider(), b->GetCollider(1));
}

TEST(DestructibleBlock, EmptySetClearsMeshAndColliders) {
    jd::Scene scene;
    DestructibleTerrain* t = MakeTerrain(scene, 1.f, 2, 2);
    DestructibleBlock* b = t->GetBlock(0, 0);
    // The corner block starts with one collider for the outer border, so the zero below shows that
    // it was removed.
    ASSERT_EQ(b->ColliderCount(), 1u);
    t->UpdateBlockBounds(0, 0);
    b->UpdateGeometryWithMoreVertices({}, t->Width(), t->Height(), t->depth);
    EXPECT_TRUE(b->Polygons().empty());
    EXPECT_TRUE(b->GetMesh()->vertices.empty());
    EXPECT_EQ(b->ColliderCount(), 0u);
}

}  // namespace
}  // namespace game
