#pragma once
// Ground that cannot be dug: a rock or a wall authored as a 2D outline. On creation it builds a
// mesh (the front face and side walls of the given depth) and one closed edge collider with its
// fluid collider, so the juice and the balls go round it.
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/render/mesh.h"

namespace game {

class RockOutline : public jd::Behaviour {
public:
    std::vector<jd::Vector2> points;  // the outline in the node's own x, y (world units), any winding
    float depth = 1.5f;               // side walls along z
    jd::AssetRef<jd::Material> material;

    void Visit(jd::FieldVisitor& v) override;
    void Awake() override;

    // The mesh of an outline: front face at z = 0 (texture coordinates from x, y) and side walls.
    static void BuildMesh(std::vector<jd::Vector2> outline, float depth, jd::Mesh& mesh);
};

}  // namespace game
