/*
 * Keeps a collider's polyline in local coordinates and tells the scene's fluid system when the
 * collider appears, leaves or takes a new shape. Both setters compare the incoming points with the
 * stored ones and end in Push only when something differs or the source is relinked. The system
 * passes the news to its solvers, which read the shape back at their next sync.
 */
#include "engine/fluid_scene/fluid_collider2d.h"

#include <algorithm>

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/fluid_scene/fluid_emitter.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "fluid_system.h"

namespace jd {

void FluidCollider2D::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("sourceCollider", source_);
    // Copied without a push or a new version: a solver sees these points when it next uploads the
    // collider.
    if (EdgeCollider2D* s = source_.Get()) shape_ = s->GetPoints();
}

void FluidCollider2D::OnEnable() {
    if (Scene* scene = GetScene()) {
        scene->Sys<FluidSystem>().Join(this);
        joined_ = true;
    }
}

void FluidCollider2D::OnDisable() {
    if (!joined_) return;
    joined_ = false;
    if (Scene* scene = GetScene())
        if (FluidSystem* sys = scene->FindSys<FluidSystem>()) sys->Leave(this);
}

void FluidCollider2D::Push() {
    // Changes made before joining raise the version too, but need no push: joining queues an
    // upload of the current shape.
    ++version_;
    if (!joined_) return;
    if (Scene* scene = GetScene())
        if (FluidSystem* sys = scene->FindSys<FluidSystem>()) sys->Changed(this);
}

void FluidCollider2D::SetSourceCollider(EdgeCollider2D* source) {
    const bool relinked = source_.Get() != source;
    source_ = Ref<EdgeCollider2D>(source);
    const std::vector<Vector2> none;
    const std::vector<Vector2>& points = source ? source->GetPoints() : none;
    if (relinked || points != shape_) {
        shape_ = points;
        Push();
    }
}

// The points must not lie inside shape_ itself, because assign may not read from the vector it
// overwrites.
void FluidCollider2D::SetPoints(const Vector2* points, size_t count) {
    if (count == shape_.size() && std::equal(points, points + count, shape_.begin())) return;
    shape_.assign(points, points + count);
    Push();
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
