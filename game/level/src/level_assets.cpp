#include <memory>

#include "engine/core/assets.h"
#include "engine/core/registry.h"
#include "engine/render/mesh.h"
#include "engine/render/procedural.h"
#include "game/content/meshes.h"
#include "game/level/level.h"
#include "game/terrain/dug_edge_rim.h"

namespace game {

void RegisterLevelTypes() {
    RegisterDugEdgeRim();
    RegisterLevelSelect();
    RegisterGameMeshes();
    // The juicy balls: a sphere whose diameter is 2 at scale 1, so a ball that has just burst out
    // (scale 0.37) is three quarters of a unit across. Their colours and the level's other
    // materials are data: assets/materials/NAME.json. Sixteen sides and eight rings stay within half
    // a pixel of a circle at the size they have on screen (about 40 pixels).
    if (!jd::Assets<jd::Mesh>::Find("JuicyBall"))
        jd::Assets<jd::Mesh>::Add("JuicyBall", jd::procedural::Sphere(1.f, 16, 8));
}

}  // namespace game
