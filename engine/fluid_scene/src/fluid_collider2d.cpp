#include "engine/fluid_scene/fluid_collider2d.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/fluid_scene/fluid_emitter.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "fluid_system.h"

namespace jd {

void FluidCollider2D::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("sourceCollider", source_);
    if (EdgeCollider2D* s = source_.Get()) shape_ = s->GetPoints();
}

void FluidCollider2D::Awake() {
    if (Scene* scene = GetScene()) scene->Sys<FluidSystem>().AddCollider(this);
}

void FluidCollider2D::SetSourceCollider(EdgeCollider2D* source) {
    source_ = Ref<EdgeCollider2D>(source);
    if (source)
        shape_ = source->GetPoints();
    else
        shape_.clear();
    ++version_;
}

bool FluidCollider2D::IsSolid() const {
    const EdgeCollider2D* s = source_.Get();
    return IsActiveAndEnabled() && s && s->IsActiveAndEnabled();
}

void RegisterFluidSceneTypes() {
    TypeRegistry::Get().Register<FluidCollider2D>("FluidCollider2D");
    TypeRegistry::Get().Register<FluidSolver>("FluidSolver");
    TypeRegistry::Get().Register<FluidEmitter>("FluidEmitter");
    TypeRegistry::Get().Register<FluidParticleRenderer>("FluidParticleRenderer");
}

}  // namespace jd
