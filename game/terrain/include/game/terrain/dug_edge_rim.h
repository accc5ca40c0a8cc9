#pragma once
// A dark band along every dug edge of the ground, drawn just in front of the blocks' front faces,
// so that the player sees where the ground has been cut. Each block that has edges gets one strip
// mesh, rebuilt when the block's mesh changes.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/render/mesh.h"
#include "game/terrain/destructible_terrain.h"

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

private:
    struct BlockRim {
        jd::Ref<DestructibleBlock> block;
        uint32_t version = ~0u;
        std::shared_ptr<jd::Mesh> mesh;
        jd::Ref<jd::Node> node;
    };
    std::vector<BlockRim> rims_;
};

// Registers DugEdgeRim and the rim's texture and material ("dug_rim", "DugRim").
void RegisterDugEdgeRim();

}  // namespace game
