#include "engine/render/render_types.h"

#include "engine/core/registry.h"
#include "engine/render/liquid.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_effect.h"
#include "engine/render/procedural.h"
#include "engine/render/renderer.h"
#include "engine/render/text_mesh.h"

namespace jd {

void RegisterRenderTypes() {
    RegisterMeshTypes();
    auto& r = TypeRegistry::Get();
    r.Register<Light>("Light");
    r.Register<ParticleEffect>("ParticleEffect");
    r.Register<TextMesh>("TextMesh");
    r.Register<LiquidShowcase>("LiquidShowcase");
    procedural::RegisterAssets();
}

}  // namespace jd
