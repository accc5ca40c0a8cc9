/*
 * Gathers the registration calls of the engine and game modules behind two functions, so that the
 * programs calling them share one list.
 */
#include "app/register_types.h"

#include "engine/audio/audio.h"
#include "engine/camera/camera.h"
#include "engine/debris/debris.h"
#include "engine/fluid_scene/fluid_collider2d.h"
#include "engine/fluid_view/fluid_view.h"
#include "engine/haptics/haptics.h"
#include "engine/input/input.h"
#include "engine/physics2d/collider2d.h"
#include "engine/render/mesh.h"
#include "engine/render/procedural.h"
#include "engine/render/render_types.h"
#include "engine/ui/widgets.h"
#include "game/content/content.h"
#include "game/core/register_core.h"
#include "game/level/level.h"
#include "game/liquid/liquid.h"
#include "game/plinko/plinko.h"
#include "game/services/services.h"
#include "game/terrain/terrain.h"
#include "game/ui/ui.h"
#include "game/upgrades/upgrades.h"

namespace app {

// A new module with component types needs its call added here to reach the web page and the level
// benchmarks.
void RegisterAllTypes() {
    jd::RegisterCameraTypes();
    jd::RegisterPhysics2DTypes();
    jd::RegisterFluidSceneTypes();
    jd::RegisterFluidViewTypes();
    jd::RegisterMeshTypes();
    jd::RegisterRenderTypes();
    jd::RegisterInputTypes();
    jd::RegisterAudioTypes();
    jd::RegisterHapticsTypes();
    jd::RegisterUiTypes();
    game::RegisterCoreTypes();
    jd::RegisterDebrisTypes();
    game::RegisterTerrainTypes();
    game::RegisterLiquidTypes();
    game::RegisterPlinkoTypes();
    game::RegisterServicesTypes();
    game::RegisterLevelTypes();
    game::RegisterUiGameTypes();
    game::RegisterUpgradesTypes();
}

// Kept apart from the types because a caller may want those alone: the web page's normal start
// hands sounds, icons and meshes to a preload provider instead, while its replay mode calls this
// directly.
void RegisterAllAssets() {
    game::RegisterContent();
}

}  // namespace app
