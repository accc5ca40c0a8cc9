#pragma once
// Small helpers shared by the ground tests.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/scene.h"
#include "game/terrain/terrain.h"

namespace game::ground {

// A terrain whose fields are set before it is created in the scene.
inline DestructibleTerrain* MakeTerrain(jd::Scene& scene, float blockSize, int32_t rx, int32_t ry,
                                        float epsilonPercent = 0, jd::Vector3 position = {0, 0, 0}) {
    auto node = std::make_unique<jd::Node>("Terrain");
    auto* t = node->AddComponent<DestructibleTerrain>();
    t->blockSize = blockSize;
    t->resolutionX = rx;
    t->resolutionY = ry;
    t->simplifyEpsilonPercent = epsilonPercent;
    node->SetLocalPosition(position);
    scene.AddTree(std::move(node));
    return t;
}

// A carve shape with a given polygon, bounds and overlap answer; remembers the cells asked.
struct FakeClip : IClip {
    Polygon polygon;
    ClipBounds bounds;
    std::function<bool(jd::Vector2)> accept = [](jd::Vector2) { return true; };
    std::vector<jd::Vector2> asked;

    ClipBounds GetBounds() override { return bounds; }
    const Polygon& GetVertices() override { return polygon; }
    bool CheckBlockOverlapping(jd::Vector2 p, float) override {
        asked.push_back(p);
        return accept(p);
    }
};

inline Polygon Square(ClipperLib::cInt x0, ClipperLib::cInt y0, ClipperLib::cInt x1, ClipperLib::cInt y1) {
    return {{x0, y1}, {x0, y0}, {x1, y0}, {x1, y1}};
}

inline double PolygonArea(const PolygonSet& set) {
    double a = 0;
    for (const Polygon& p : set) a += ClipperLib::Area(p);
    return a;
}

inline double GroundArea(const DestructibleTerrain& t) {
    double a = 0;
    for (int32_t x = 0; x < t.resolutionX; ++x)
        for (int32_t y = 0; y < t.resolutionY; ++y) a += PolygonArea(t.GetBlock(x, y)->Polygons());
    return a;
}

// Signed area (world units) of the front-face triangles: those lying wholly at z = 0.
inline double FrontFaceArea(const jd::Mesh& m) {
    double a = 0;
    for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
        const jd::Vector3 &p = m.vertices[m.triangles[i]], &q = m.vertices[m.triangles[i + 1]],
                          &r = m.vertices[m.triangles[i + 2]];
        if (p.z != 0 || q.z != 0 || r.z != 0) continue;
        a += 0.5 * ((double(q.x) - p.x) * (double(r.y) - p.y) - (double(q.y) - p.y) * (double(r.x) - p.x));
    }
    return a;
}

// Whether a fixed-point point lies in the solid part of a block (inside more outer outlines than
// holes).
inline bool IsSolid(const PolygonSet& set, const IntPoint& p) {
    int winding = 0;
    for (const Polygon& poly : set)
        if (ClipperLib::PointInPolygon(p, poly) == 1) winding += ClipperLib::Area(poly) > 0 ? 1 : -1;
    return winding > 0;
}

}  // namespace game::ground
