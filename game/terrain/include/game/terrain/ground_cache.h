#pragma once
// The ground as a terrain first builds it, kept by the scene: a restart or a return to a level
// copies its blocks instead of clipping, simplifying and triangulating them again, and draws the
// untouched ground with the chunk meshes already on the GPU.
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/scene.h"
#include "engine/render/mesh.h"
#include "game/terrain/destructible_block.h"

namespace game {

class DestructibleTerrain;

// Everything the first build reads: two terrains with equal keys build the same ground.
struct GroundKey {
    float blockSize = 0, simplifyEpsilonPercent = 0, depth = 0;
    int32_t resolutionX = 0, resolutionY = 0;
    std::vector<jd::Vector2> outline, emptyBlocks;
    static GroundKey Of(const DestructibleTerrain& terrain);
    bool operator==(const GroundKey&) const = default;
};

struct GroundBuild {
    GroundKey key;
    std::vector<DestructibleBlock::Shape> blocks;  // x + resolutionX * y
    // Never changed once kept: a chunk that is dug draws from a copy of its own.
    std::vector<std::shared_ptr<jd::Mesh>> chunkMeshes;
};

class GroundCache final : public jd::System {
  public:
    void Run(jd::Phase, jd::Scene&, float) override {}
    bool RunsIn(jd::Phase) const override { return false; }

    const GroundBuild* Find(const GroundKey& key) const;
    // The same, kept alive by the caller (a ground built over several frames).
    std::shared_ptr<const GroundBuild> FindShared(const GroundKey& key) const;
    // Keeps a build (the oldest goes past a few: one per level visited recently is enough).
    void Keep(std::shared_ptr<const GroundBuild> build);

  private:
    static constexpr size_t kKept = 4;
    std::vector<std::shared_ptr<const GroundBuild>> builds_;  // most recent last
};

}  // namespace game
