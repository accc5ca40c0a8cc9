#pragma once
// A dark band along every dug edge of the ground, drawn just in front of the blocks' front faces,
// so that the player sees where the ground has been cut. The strips are merged per chunk of blocks
// (one mesh and one draw call per chunk), rebuilt when a block of the chunk or near it changes. The band stays inside the earth: where
// the ground is thinner than two bands, each side takes half, so it never covers an opening and
// never hangs over open space (what looks open is open, and what looks shut is shut).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/render/mesh.h"
#include "game/terrain/destructible_terrain.h"
#include "game/terrain/terrain_chunks.h"

namespace game {

class DugEdgeRim : public jd::Behaviour {
public:
    float width = 0.28f;    // world units, from the edge into the earth
    float zOffset = -0.02f;  // towards the viewer
    jd::AssetRef<jd::Material> material;

    void Visit(jd::FieldVisitor& v) override;
    void LateUpdate() override;

    // How far the earth reaches from a point of its edge along a direction into it, up to reach
    // (terrain coordinates).
    using EarthDepth = std::function<float(jd::Vector2 from, jd::Vector2 direction, float reach)>;
    // The strip of one set of chains (terrain coordinates) into mesh; with depth, each point of
    // the band's inner edge goes at most half the earth's depth in. Public for the tests.
    static void BuildStrip(const ColliderChains& chains, float width, jd::Mesh& mesh, const EarthDepth& depth = {});
    // The earth's depth from a point of the terrain's edges: the nearest crossing of the ray with
    // any block's chains, or reach.
    static float EarthDepthIn(const DestructibleTerrain& terrain, jd::Vector2 from, jd::Vector2 direction, float reach);

    // The same, added to what mesh already holds.
    static void AppendStrip(const ColliderChains& chains, float width, jd::Mesh& mesh, const EarthDepth& depth = {});

    const TerrainChunks& Chunks() const { return chunks_; }

private:
    // Each block's band, kept so a chunk is rebuilt by copying its blocks' bands.
    struct BlockStrip {
        uint32_t version = ~0u;
        bool changed = false;  // its block's mesh changed this frame
        bool dirty = false;    // its band is rebuilt this frame
        jd::Mesh mesh;
    };
    std::vector<BlockStrip> strips_;
    int32_t stripsWidth_ = 0;
    TerrainChunks chunks_;
};

// Registers DugEdgeRim and the rim's texture and material ("dug_rim", "DugRim").
void RegisterDugEdgeRim();

}  // namespace game
