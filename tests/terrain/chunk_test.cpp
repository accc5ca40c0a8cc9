// The ground is drawn through chunk meshes: they show exactly the blocks' meshes, a cut rebuilds
// only the chunks it touched, and ground cut to ribbons stays within its point budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/core/prepared_tree.h"
#include "game/terrain/dug_edge_rim.h"
#include "ground_fixture.h"

namespace game {
namespace {

using ground::FakeClip;
using ground::MakeTerrain;

double ChunkFrontArea(const TerrainChunks& chunks) {
    double a = 0;
    for (size_t i = 0; i < chunks.Count(); ++i) a += ground::FrontFaceArea(*chunks.GetMesh(i));
    return a;
}

double BlocksFrontArea(const DestructibleTerrain& t) {
    double a = 0;
    for (int32_t x = 0; x < t.resolutionX; ++x)
        for (int32_t y = 0; y < t.resolutionY; ++y) a += ground::FrontFaceArea(*t.GetBlock(x, y)->GetMesh());
    return a;
}

TEST(TerrainChunks, ShowEveryBlockAndRebuildOnlyWhereCut) {
    jd::Scene scene;
    // 10 x 9 blocks: chunks of 8 x 8, 8 x 1, 2 x 8 and 2 x 1.
    DestructibleTerrain* t = MakeTerrain(scene, 0.5f, 10, 9);
    t->GetNode()->AddComponent<DugEdgeRim>();
    scene.Frame(1.f / 60.f);
    const TerrainChunks& chunks = t->Chunks();
    ASSERT_EQ(chunks.Count(), 4u);
    EXPECT_NEAR(ChunkFrontArea(chunks), BlocksFrontArea(*t), 1e-6);
    EXPECT_NEAR(-ChunkFrontArea(chunks), 5.0 * 4.5, 1e-4);
    for (int32_t x = 0; x < t->resolutionX; ++x)
        for (int32_t y = 0; y < t->resolutionY; ++y) {
            EXPECT_FALSE(t->GetBlock(x, y)->GetMeshRenderer()->Enabled());
        }
    for (size_t i = 0; i < chunks.Count(); ++i) {
        ASSERT_NE(chunks.GetNode(i), nullptr);
        EXPECT_TRUE(chunks.GetNode(i)->GetComponent<jd::MeshRenderer>()->IsActiveAndEnabled());
    }

    // A chunk is rebuilt into a new version of its mesh, or into a mesh of its own the first time
    // (its first mesh is kept for the next build of the same ground).
    using Seen = std::pair<const jd::Mesh*, uint32_t>;
    auto seen = [&](size_t i) { return Seen(chunks.GetMesh(i), chunks.GetMesh(i)->Version()); };
    std::vector<Seen> before;
    for (size_t i = 0; i < chunks.Count(); ++i) before.push_back(seen(i));
    // A square cut inside chunk 0 only (blocks 1..2 x 1..2).
    FakeClip clip;
    clip.polygon = ground::Square(60000, 60000, 140000, 140000);
    clip.bounds = {{0.6f, 0.6f}, {1.4f, 1.4f}};
    t->ExecuteClip(clip);
    scene.Frame(1.f / 60.f);
    EXPECT_NE(seen(0), before[0]);
    for (size_t i = 1; i < chunks.Count(); ++i) EXPECT_EQ(seen(i), before[i]) << i;
    EXPECT_NEAR(ChunkFrontArea(chunks), BlocksFrontArea(*t), 1e-6);
    EXPECT_NEAR(-ChunkFrontArea(chunks), 5.0 * 4.5 - 0.64, 1e-4);

    // The rims: one strip mesh per chunk, with the cut's edges in chunk 0 and the border's
    // edges where the ground ends.
    const TerrainChunks& rims = t->GetNode()->GetComponent<DugEdgeRim>()->Chunks();
    ASSERT_EQ(rims.Count(), 4u);
    jd::Mesh expected;
    const DugEdgeRim::EarthDepth depth = [t](jd::Vector2 from, jd::Vector2 dir, float r) {
        return DugEdgeRim::EarthDepthIn(*t, from, dir, r);
    };
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            DugEdgeRim::AppendStrip(t->GetBlock(x, y)->Chains(), 0.28f, expected, depth);
    EXPECT_EQ(rims.GetMesh(0)->vertices, expected.vertices);
    EXPECT_EQ(rims.GetMesh(0)->triangles, expected.triangles);
}

// Front-face triangles of the chunks over a point: those wound like the blocks' fronts (clockwise
// seen from the camera, a negative area here) and those wound the other way.
std::pair<int, int> FrontTrianglesOver(const TerrainChunks& chunks, jd::Vector2 p) {
    int front = 0, back = 0;
    for (size_t c = 0; c < chunks.Count(); ++c) {
        const jd::Mesh& m = *chunks.GetMesh(c);
        for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
            const jd::Vector3 &a = m.vertices[m.triangles[i]], &b = m.vertices[m.triangles[i + 1]],
                              &d = m.vertices[m.triangles[i + 2]];
            if (a.z != 0 || b.z != 0 || d.z != 0) continue;
            auto side = [&](const jd::Vector3& u, const jd::Vector3& v) {
                return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x);
            };
            const float s0 = side(a, b), s1 = side(b, d), s2 = side(d, a);
            if (s0 < 0 && s1 < 0 && s2 < 0) ++front;
            if (s0 > 0 && s1 > 0 && s2 > 0) ++back;
        }
    }
    return {front, back};
}

size_t WallTriangles(const jd::Mesh& m) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < m.triangles.size(); i += 3)
        n += m.vertices[m.triangles[i]].z != 0 || m.vertices[m.triangles[i + 1]].z != 0 ||
             m.vertices[m.triangles[i + 2]].z != 0;
    return n;
}

// Undug blocks side by side, those along the ground's edge included, are drawn as rectangles: the
// chunks cover exactly the blocks' solid ground once, wound the same way, with the blocks' texture
// coordinates, and keep every wall.
TEST(TerrainChunks, UndugBlocksAreDrawnAsRectangles) {
    jd::Scene scene;
    DestructibleTerrain* t = MakeTerrain(scene, 0.5f, 10, 9);
    scene.Frame(1.f / 60.f);
    const TerrainChunks& chunks = t->Chunks();
    ASSERT_EQ(chunks.Count(), 4u);
    for (size_t i = 0; i < chunks.Count(); ++i)
        EXPECT_EQ(chunks.GetMesh(i)->triangles.size() / 3 - WallTriangles(*chunks.GetMesh(i)), 2u) << i;
    // A cut inside chunk 0 and one through the ground's edge at the top of chunk 1.
    FakeClip inside, edge;
    inside.polygon = ground::Square(60000, 60000, 140000, 140000);
    inside.bounds = {{0.6f, 0.6f}, {1.4f, 1.4f}};
    edge.polygon = ground::Square(110000, 410000, 230000, 470000);
    edge.bounds = {{1.1f, 4.1f}, {2.3f, 4.7f}};
    t->ExecuteClip(inside);
    t->ExecuteClip(edge);
    scene.Frame(1.f / 60.f);
    size_t blockWalls = 0, chunkWalls = 0;
    for (int32_t x = 0; x < t->resolutionX; ++x)
        for (int32_t y = 0; y < t->resolutionY; ++y)
            blockWalls += WallTriangles(*t->GetBlock(x, y)->GetMesh());
    for (size_t i = 0; i < chunks.Count(); ++i) {
        const jd::Mesh& m = *chunks.GetMesh(i);
        chunkWalls += WallTriangles(m);
        ASSERT_EQ(m.uv.size(), m.vertices.size());
        for (size_t k = 0; k + 2 < m.triangles.size(); k += 3) {
            if (m.vertices[m.triangles[k]].z != 0 || m.vertices[m.triangles[k + 1]].z != 0 ||
                m.vertices[m.triangles[k + 2]].z != 0)
                continue;  // walls have no texture
            for (size_t c = k; c < k + 3; ++c) {
                const auto v = static_cast<size_t>(m.triangles[c]);
                EXPECT_NEAR(m.uv[v].x, m.vertices[v].x / t->Width(), 1e-6f) << i << " " << v;
                EXPECT_NEAR(m.uv[v].y, m.vertices[v].y / t->Height(), 1e-6f) << i << " " << v;
            }
        }
    }
    EXPECT_EQ(chunkWalls, blockWalls);
    // Points off the block lines and the cuts' edges, over the ground and a little beyond it.
    for (float y = -0.117f; y < 4.7f; y += 0.1f)
        for (float x = -0.13f; x < 5.2f; x += 0.1f) {
            const int32_t bx = static_cast<int32_t>(std::floor(x / 0.5f)),
                          by = static_cast<int32_t>(std::floor(y / 0.5f));
            const bool solid = bx >= 0 && by >= 0 && bx < t->resolutionX && by < t->resolutionY &&
                               ground::IsSolid(t->GetBlock(bx, by)->Polygons(), VectorEx::ToVector2i({x, y}));
            EXPECT_EQ(FrontTrianglesOver(chunks, {x, y}), std::make_pair(solid ? 1 : 0, 0)) << x << ", " << y;
        }
}

// The dug edge's band faces the camera as the ground does, whichever way its outline runs: each
// triangle once, clockwise, over the band's area (outline counter-clockwise: the band inside it;
// clockwise, a hole: outside it; an open chain: along its left).
TEST(DugEdgeRim, BandTrianglesFaceTheCameraOnce) {
    struct Case {
        std::vector<jd::Vector2> points;
        double area;
    };
    const Case cases[] = {
        {{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, 4.0 - 1.6 * 1.6},
        {{{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}, 2.4 * 2.4 - 4.0},
        {{{0, 0}, {2, 0}}, 2 * 0.2},
    };
    for (const Case& c : cases) {
        ColliderChains chains;
        for (const jd::Vector2& p : c.points) chains.Add(p);
        chains.Finish();
        jd::Mesh band;
        DugEdgeRim::BuildStrip(chains, 0.2f, band);
        double area = 0;
        for (size_t i = 0; i + 2 < band.triangles.size(); i += 3) {
            const jd::Vector3 &a = band.vertices[band.triangles[i]],
                              &b = band.vertices[band.triangles[i + 1]],
                              &d = band.vertices[band.triangles[i + 2]];
            const double cross =
                (double(b.x) - a.x) * (double(d.y) - a.y) - (double(b.y) - a.y) * (double(d.x) - a.x);
            EXPECT_LT(cross, 0) << c.points[1].x << " triangle " << i / 3;
            area -= 0.5 * cross;
        }
        EXPECT_NEAR(area, c.area, 1e-4) << c.points[1].x;
    }
}

TEST(TerrainChunks, GroundCutToRibbonsStaysWithinItsPointBudget) {
    jd::Scene scene;
    DestructibleTerrain* t = MakeTerrain(scene, 1.f, 3, 3, 0.5f);
    auto node = std::make_unique<jd::Node>("Finger");
    auto* carver = node->AddComponent<RuntimeCircleClipper>();
    carver->terrain = t;
    carver->diameter = 0.05f;  // pocks a pixel or two across at play scale
    scene.AddTree(std::move(node));
    carver->Awake();
    std::mt19937 rng(3u);
    std::uniform_real_distribution<float> u(1.05f, 1.95f);
    auto points = [&] {
        size_t n = 0;
        for (const Polygon& p : t->GetBlock(1, 1)->Polygons()) n += p.size();
        return n;
    };
    size_t most = 0;
    for (int i = 0; i < 300; ++i) {
        carver->HandleTouch(CarvePhase::Began, {u(rng), u(rng)});
        most = std::max(most, points());
    }
    EXPECT_LE(most, 48u + 16u);  // the budget, and what one more cut adds to it
    // A hole big enough to see keeps its shape in the ribboned block, front face included.
    carver->diameter = 0.3f;
    carver->Awake();
    carver->HandleTouch(CarvePhase::Began, {1.5f, 1.5f});
    const DestructibleBlock* b = t->GetBlock(1, 1);
    for (float dx : {-0.1f, 0.f, 0.1f})
        EXPECT_FALSE(ground::IsSolid(b->Polygons(), VectorEx::ToVector2i({1.5f + dx, 1.5f})));
    EXPECT_NEAR(-ground::FrontFaceArea(*b->GetMesh()), ground::PolygonArea(b->Polygons()) / 1e10, 1e-5);
    // Exact outlines are asked for with a tolerance of 0: no budget then.
    jd::Scene exactScene;
    DestructibleTerrain* exact = MakeTerrain(exactScene, 1.f, 3, 3, 0.f);
    carver->terrain = exact;
    carver->diameter = 0.05f;
    carver->Awake();
    for (int i = 0; i < 100; ++i) carver->HandleTouch(CarvePhase::Began, {u(rng), u(rng)});
    size_t exactPoints = 0;
    for (const Polygon& p : exact->GetBlock(1, 1)->Polygons()) exactPoints += p.size();
    EXPECT_GT(exactPoints, 100u);
}

// The same ground built again in the scene (a restart) is the first build's, copied: the same
// outlines, meshes and colliders, drawn with the chunk meshes already made (nothing to upload),
// while a cut in either build leaves the kept ground as it was.
TEST(TerrainChunks, GroundBuiltAgainIsCopiedAndKeptMeshesAreNeverWritten) {
    jd::Scene scene;
    DestructibleTerrain* first = MakeTerrain(scene, 0.5f, 10, 9);
    scene.Frame(1.f / 60.f);
    std::vector<const jd::Mesh*> kept;
    for (size_t i = 0; i < first->Chunks().Count(); ++i) kept.push_back(first->Chunks().GetMesh(i));
    const double area = ChunkFrontArea(first->Chunks());

    FakeClip clip;
    clip.polygon = ground::Square(60000, 60000, 140000, 140000);
    clip.bounds = {{0.6f, 0.6f}, {1.4f, 1.4f}};
    first->ExecuteClip(clip);
    scene.Frame(1.f / 60.f);
    EXPECT_NE(first->Chunks().GetMesh(0), kept[0]);
    EXPECT_NEAR(-ground::FrontFaceArea(*kept[0]), 16.0, 1e-4);  // 8 x 8 blocks of 0.5, uncut

    DestructibleTerrain* again = MakeTerrain(scene, 0.5f, 10, 9, 0, {20, 0, 0});
    ASSERT_EQ(again->Chunks().Count(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(again->Chunks().GetMesh(i), kept[i]) << i;
    EXPECT_NEAR(ChunkFrontArea(again->Chunks()), area, 1e-6);
    for (int32_t x = 0; x < 10; ++x)
        for (int32_t y = 0; y < 9; ++y) {
            const DestructibleBlock* b = again->GetBlock(x, y);
            const DestructibleBlock* a = first->GetBlock(x, y);
            if (x >= 1 && x <= 2 && y >= 1 && y <= 2) continue;  // cut in the first
            EXPECT_EQ(b->Polygons(), a->Polygons());
            EXPECT_EQ(b->GetMesh()->vertices, a->GetMesh()->vertices);
            ASSERT_EQ(b->ColliderCount(), a->ColliderCount());
            for (size_t c = 0; c < b->ColliderCount(); ++c) {
                EXPECT_TRUE(b->GetCollider(c)->IsActiveAndEnabled());
                EXPECT_TRUE(b->GetFluidCollider(c)->IsActiveAndEnabled());
            }
        }
    EXPECT_GT(again->GetBlock(0, 0)->ColliderCount(), 0u);  // the border of the ground

    again->ExecuteClip(clip);  // terrain coordinates: the same blocks as the first cut
    scene.Frame(1.f / 60.f);
    EXPECT_NE(again->Chunks().GetMesh(0), kept[0]);
    EXPECT_NEAR(ChunkFrontArea(again->Chunks()), area + 0.64, 1e-4);
    EXPECT_EQ(again->GetBlock(1, 1)->Polygons(), first->GetBlock(1, 1)->Polygons());

    // Other ground is built afresh.
    DestructibleTerrain* other = MakeTerrain(scene, 0.5f, 10, 8);
    for (size_t i = 0; i < other->Chunks().Count(); ++i)
        EXPECT_EQ(std::find(kept.begin(), kept.end(), other->Chunks().GetMesh(i)), kept.end());
}

// Ground made ahead outside the scene, a few blocks a slice, is the ground built in the scene:
// fresh (its outline and painted-out blocks clipped) and copied from the first build.
TEST(TerrainChunks, GroundBuiltAheadInSlicesIsTheGroundBuiltInTheScene) {
    RegisterTerrainTypes();
    auto make = [] {
        auto node = std::make_unique<jd::Node>("Terrain");
        auto* t = node->AddComponent<DestructibleTerrain>();
        t->blockSize = 0.5f;
        t->resolutionX = 10;
        t->resolutionY = 9;
        t->outline = {{0.1f, 0.1f}, {4.9f, 0.3f}, {4.7f, 4.4f}, {0.2f, 4.1f}};
        t->emptyBlocks = {{3, 3}, {4, 3}};
        return node;
    };
    jd::Scene reference;
    auto* built = reference.AddTree(make())->GetComponent<DestructibleTerrain>();

    jd::Scene scene;
    const std::unique_ptr<jd::Node> source = make();
    for (const char* pass : {"fresh", "copied"}) {
        SCOPED_TRACE(pass);
        const size_t inScene = scene.FindObjectsOfType<DestructibleBlock>().size();
        jd::PreparedTree ahead(scene, *source);
        int slices = 1;
        while (!ahead.Step(0)) ++slices;
        EXPECT_GT(slices, 3);
        std::unique_ptr<jd::Node> tree = ahead.Take();
        auto* t = tree->GetComponent<DestructibleTerrain>();
        ASSERT_TRUE(t->IsBuilt());
        ASSERT_GT(t->GetBlock(0, 0)->ColliderCount(), 0u);
        EXPECT_FALSE(t->GetBlock(0, 0)->GetCollider(0)->IsActiveAndEnabled());  // out of every system
        EXPECT_EQ(scene.FindObjectsOfType<DestructibleBlock>().size(), inScene);

        scene.AddTree(std::move(tree));
        EXPECT_EQ(t->Chunks().Count(), built->Chunks().Count());
        EXPECT_NEAR(ChunkFrontArea(t->Chunks()), ChunkFrontArea(built->Chunks()), 1e-6);
        for (int32_t x = 0; x < 10; ++x)
            for (int32_t y = 0; y < 9; ++y) {
                const DestructibleBlock* a = built->GetBlock(x, y);
                const DestructibleBlock* b = t->GetBlock(x, y);
                EXPECT_EQ(b->Polygons(), a->Polygons());
                EXPECT_EQ(b->GetMesh()->vertices, a->GetMesh()->vertices);
                ASSERT_EQ(b->ColliderCount(), a->ColliderCount());
                for (size_t c = 0; c < b->ColliderCount(); ++c) {
                    EXPECT_EQ(b->GetCollider(c)->GetPoints(), a->GetCollider(c)->GetPoints());
                    EXPECT_TRUE(b->GetCollider(c)->IsActiveAndEnabled());
                    EXPECT_TRUE(b->GetFluidCollider(c)->IsActiveAndEnabled());
                }
            }
        scene.Frame(1.f / 60.f);
    }
}

}  // namespace
}  // namespace game
