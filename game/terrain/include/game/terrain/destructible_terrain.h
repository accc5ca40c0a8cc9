#pragma once
// The diggable ground: a grid of square blocks, each clipped on its own by carve shapes.
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/render/mesh.h"
#include "game/terrain/clip.h"
#include "game/terrain/destructible_block.h"
#include "game/terrain/ground_cache.h"
#include "game/terrain/terrain_chunks.h"

namespace game {

class DestructibleTerrain : public jd::Behaviour {
  public:
    jd::AssetRef<jd::Material> material;
    float blockSize = 0;               // world units; must be greater than 0
    float simplifyEpsilonPercent = 0;  // tolerance as a percentage of blockSize
    int32_t resolutionX = 10;
    int32_t resolutionY = 10;
    float depth = 1;  // side-wall thickness along z
    // The ground's outline in terrain coordinates, any winding; empty: the whole grid. Blocks
    // keep only what lies inside it. Keep its edges off the lines between blocks: an edge that
    // runs exactly along one gets no collider.
    std::vector<jd::Vector2> outline;
    // Blocks that hold no ground at the start, as [column, row] from the bottom-left block (the
    // editor paints them out and in).
    std::vector<jd::Vector2> emptyBlocks;

    void Visit(jd::FieldVisitor& v) override;
    // Builds the blocks in slices when the terrain is part of a level made ahead; Awake then
    // finds them built.
    bool PrepareAhead(jd::Scene& scene, std::chrono::steady_clock::time_point until) override;
    void Awake() override;
    // Rebuilds the chunk meshes that show the blocks cut since the last frame.
    void LateUpdate() override;

    void Initialize();
    jd::Vector2 GetPositionOffset() const;
    DestructibleBlock* CreateBlock();
    void UpdateBlockBounds(int32_t x, int32_t y);
    // Subtracts the clip from every block it overlaps; false when it reached no block.
    bool ExecuteClip(IClip& clip);
    // The same, leaving the colliders of the blocks it cuts as they were: each block and the
    // chains it is to have are added to *later, in order (UpdateColliders with them).
    using LaterColliders = std::vector<std::pair<jd::Ref<DestructibleBlock>, ColliderChains>>;
    bool ExecuteClip(IClip& clip, LaterColliders* later);

    int64_t BlockSizeScaled() const { return blockSizeScaled_; }
    float Width() const { return width_; }
    float Height() const { return height_; }
    bool IsBuilt() const { return !blocks_.empty(); }
    // Every block built, ahead or at Awake.
    bool IsComplete() const { return build_.done; }
    DestructibleBlock* GetBlock(int32_t x, int32_t y) const { return blocks_[x + resolutionX * y].Get(); }
    // The tolerance in fixed-point units for the current fields.
    int64_t ComputeEpsilon() const;
    // The merged meshes that draw the blocks (the blocks' own renderers stay disabled).
    const TerrainChunks& Chunks() const { return chunks_; }
    void UpdateChunks();

  private:
    // A build, all at once (Initialize) or a few blocks at a time (PrepareAhead).
    struct Build {
        bool started = false, done = false;
        int32_t next = 0;  // blocks built so far, column by column
        GroundKey key;
        std::shared_ptr<const GroundBuild> cached;  // the same ground built before: copied
        Polygon shape;                              // the outline, counter-clockwise
        std::vector<char> empty;                    // painted-out blocks
    };
    bool CheckFields();
    void BeginBuild(jd::Scene* scene);
    void BuildBlock(int32_t x, int32_t y);
    void FinishBuild(jd::Scene* scene);

    Build build_;
    int64_t blockSizeScaled_ = 0;
    float width_ = 0;
    float height_ = 0;
    std::vector<jd::Ref<DestructibleBlock>> blocks_;
    // A block's local rotation and scale under the terrain node: none and one in the world.
    jd::Quaternion blockRotation_{1, 0, 0, 0};
    jd::Vector3 blockScale_{1, 1, 1};
    // Reused by every clip.
    ClipperLib::Clipper clipper_;
    PolygonSet result_;
    TerrainChunks chunks_;
};

}  // namespace game
