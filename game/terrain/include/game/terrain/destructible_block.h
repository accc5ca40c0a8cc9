#pragma once
// One square block of the diggable ground: its simplified outlines, its mesh (front face and side
// walls) and one edge collider plus one fluid collider per collider chain.
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/fluid_scene/fluid_collider2d.h"
#include "engine/physics2d/collider2d.h"
#include "engine/render/mesh.h"
#include "game/terrain/vector_ex.h"

namespace game {

// Open polylines in terrain coordinates, stored back to back so that rebuilding them every cut
// reuses the same memory.
class ColliderChains {
  public:
    void Clear() {
        points_.clear();
        ranges_.clear();
        open_ = 0;
    }
    size_t Count() const { return ranges_.size(); }
    std::span<const jd::Vector2> operator[](size_t i) const {
        return {points_.data() + ranges_[i].first, ranges_[i].second - ranges_[i].first};
    }
    size_t TotalPoints() const { return points_.size(); }

    // Building: Add points to the open chain; Break keeps it when it has 2 points or more (else
    // drops it) and opens a new one; Finish does the same at the end of an outline.
    void Add(jd::Vector2 p) { points_.push_back(p); }
    void Break() {
        const size_t n = points_.size() - open_;
        if (n >= 2)
            ranges_.emplace_back(open_, points_.size());
        else
            points_.resize(open_);
        open_ = points_.size();
    }
    void Finish() { Break(); }

  private:
    std::vector<jd::Vector2> points_;
    std::vector<std::pair<size_t, size_t>> ranges_;
    size_t open_ = 0;
};

// Simplification and chain splitting of one outline, against the bounds of the block being
// updated. The state is shared by all terrains; the terrain sets it before each block update.
struct BlockSimplification {
    static int64_t epsilon;
    static IntPoint currentLowerPoint;
    static IntPoint currentUpperPoint;

    // Writes the simplified outline to out and appends its collider chains; false (out left
    // empty) for an outline of fewer than 2 points.
    static bool Execute(const Polygon& inPolygon, Polygon& out, ColliderChains& outEdges);
    // Bits: 1 on the lower x side, 2 on the upper x side, 4 on the lower y side, 8 on the upper y.
    static int GetMask(const IntPoint& p);
    static bool PointNotLieOnEdges(const IntPoint& p);
    // Marks removable points between a and b with 1 in mask.
    static void RamerDouglasPeucker(const Polygon& inPolygon, std::vector<int32_t>& mask, int a, int b,
                                    int& removeCount);
};

// Ear clipping of vertices [begin, end) on x and y; accepts clockwise triangles (y up). The walk
// gives up after 3 × n + 1 steps, or after budget + 1 steps when a budget is given.
struct Triangulate {
    static void Execute(const std::vector<jd::Vector3>& vertices, int begin, int end,
                        std::vector<int32_t>& triangles, int budget = -1);
    static bool TriangleIsClockwise(jd::Vector2 a, jd::Vector2 b, jd::Vector2 c);
    static bool TriangleContainsPoint(jd::Vector2 a, jd::Vector2 b, jd::Vector2 c, jd::Vector2 p);
};

class DestructibleBlock : public jd::Behaviour {
  public:
    void Awake() override;
    // The mesh and its renderer (what Awake makes), for a block made on a node in no scene yet.
    void MakeParts();

    void SetMaterial(const jd::AssetRef<jd::Material>& material);
    // Heavily dug ground: when the outlines hold more than maxPoints points after simplification,
    // they are simplified again with a tolerance of up to 3 % of the block's side, and specks
    // (outlines that touch no side and are smaller than 6 % of the side across) are dropped, so
    // the next cut stays cheap. blockSide in fixed-point units; maxPoints 0 turns it off, and so
    // does a tolerance of 0.
    void SetPointBudget(size_t maxPoints, int64_t blockSide) {
        budgetPoints_ = maxPoints;
        blockSide_ = blockSide;
    }
    // The current outlines themselves (the subject of the next clip).
    const PolygonSet& Polygons() const { return polygons_; }
    bool HasPolygons() const { return hasPolygons_; }

    // Rebuilds outlines, mesh and colliders from a new polygon set, reading the bounds and
    // tolerance in BlockSimplification.
    // colliders false leaves the colliders as they are (UpdateColliders with Chains() later).
    void UpdateGeometryWithMoreVertices(const PolygonSet& inPolygons, float width, float height, float depth,
                                        bool colliders = true);
    void UpdateColliders(const ColliderChains& edgesList);

    jd::Mesh* GetMesh() const { return mesh_.get(); }
    jd::MeshRenderer* GetMeshRenderer() const { return meshRenderer_.Get(); }
    size_t ColliderCount() const { return colliders_.size(); }
    jd::EdgeCollider2D* GetCollider(size_t i) const { return colliders_[i].Get(); }
    jd::FluidCollider2D* GetFluidCollider(size_t i) const { return fluidColliders_[i].Get(); }
    const ColliderChains& Chains() const { return chains_; }

    // What an update leaves: outlines, chains, front face and mesh. Restore gives a block the
    // shape another one was left with (the same colliders follow), without computing it again.
    struct Shape {
        PolygonSet polygons;
        ColliderChains chains;
        Polygon front;
        std::vector<std::pair<size_t, size_t>> frontRanges;
        std::vector<char> frontJoined;
        jd::Mesh mesh;
    };
    Shape TakeShape() const;
    void Restore(const Shape& shape);

  private:
    void BuildFrontOutlines();
    // Simplifies every outline of inPolygons into polygons_ and chains_; drops outlines that
    // touch no side of the bounds and have less than speckArea (0: none dropped). Returns the
    // number of points kept.
    size_t Simplify(const PolygonSet& inPolygons, double speckArea);

    size_t budgetPoints_ = 0;
    int64_t blockSide_ = 0;

    PolygonSet polygons_;
    bool hasPolygons_ = false;
    std::vector<jd::Ref<jd::EdgeCollider2D>> colliders_;
    std::vector<jd::Ref<jd::FluidCollider2D>> fluidColliders_;
    std::shared_ptr<jd::Mesh> mesh_;
    jd::Ref<jd::MeshRenderer> meshRenderer_;

    // Reused from update to update.
    ColliderChains chains_;
    Polygon front_;  // front-face outlines, holes bridged in
    struct FrontRange {
        size_t begin, end;  // in front_
        bool joined;        // holds holes joined into its outline
    };
    std::vector<FrontRange> frontRanges_;
};

}  // namespace game
