#include "app/register_types.h"

#include "engine/camera/camera.h"
#include "engine/fluid_scene/fluid_collider2d.h"
#include "engine/physics2d/collider2d.h"
#include "engine/render/mesh.h"

namespace app {

void RegisterAllTypes() {
    jd::RegisterCameraTypes();
    jd::RegisterPhysics2DTypes();
    jd::RegisterFluidSceneTypes();
    jd::RegisterMeshTypes();
}

}  // namespace app
