#pragma once
// A dark band along every dug edge of the ground, drawn just in front of the blocks' front faces,
// so that the player sees where the ground has been cut. The strips are merged per chunk of blocks
// (one mesh and one draw call per chunk), rebuilt when a block of the chunk changes.
#include <cstdint>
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

    // The strip of one set of chains (terrain coordinates) into mesh; public for the tests.
    static void BuildStrip(const ColliderChains& chains, float width, jd::Mesh& mesh);
    // The same, added to what mesh already holds.
    static void AppendStrip(const ColliderChains& chains, float width, jd::Mesh& mesh);

    const TerrainChunks& Chunks() const { return chunks_; }

private:
    TerrainChunks chunks_;
};

// Registers DugEdgeRim and the rim's texture and material ("dug_rim", "DugRim").
void RegisterDugEdgeRim();

}  // namespace game
