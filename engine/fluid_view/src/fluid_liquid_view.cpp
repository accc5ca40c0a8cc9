/*
 * Feeds the liquid renderer with the particles of the fluid solver on the same node. While
 * enabled, the view is entered in its scene's list of liquid sources, and GetLiquidParticles then
 * copies the solver's live particles into packed arrays, tinted by emitter. Those arrays are
 * members that the next call refills, so a returned LiquidParticles holds borrowed pointers and
 * must be used before that.
 */
#include "engine/fluid_view/fluid_liquid_view.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/fluid_scene/fluid_emitter.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "engine/render/renderer.h"

namespace jd {

// Covers a view destroyed while still enabled; after OnDisable the flag is false and nothing is
// removed twice.
FluidLiquidView::~FluidLiquidView() {
    if (Scene* s = GetScene(); registered_ && s) render::RemoveLiquidSource(*s, this);
}

void FluidLiquidView::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("radius", radius);
}

// Adds the view at most once, since the flag is checked first. Without a scene the flag stays
// false, so later removal is skipped too.
void FluidLiquidView::OnEnable() {
    Scene* s = GetScene();
    if (!registered_ && s) render::AddLiquidSource(*s, this);
    registered_ = s != nullptr;
}

void FluidLiquidView::OnDisable() {
    if (Scene* s = GetScene(); registered_ && s) render::RemoveLiquidSource(*s, this);
    registered_ = false;
}

// Without a solver on the node the result is a default LiquidParticles.
LiquidParticles FluidLiquidView::GetLiquidParticles() const {
    LiquidParticles out;
    const FluidSolver* fs = GetComponent<FluidSolver>();
    if (!fs) return out;
    const fluid::Solver& s = fs->GetSolver();
    auto active = s.ActiveParticles();
    auto pos = s.Positions();
    auto col = s.Colors();
    auto owners = s.Owners();
    // Each emitter's juice is drawn through the particle renderer on its node or above it (a
    // gate darkens its held juice that way).
    tints_.assign(static_cast<size_t>(s.EmitterCount()), Color(1, 1, 1, 1));
    for (int32_t e = 0; e < s.EmitterCount(); ++e)
        if (const FluidEmitter* em = fs->EmitterComponent(e); em && em->GetNode())
            if (const auto* r = em->GetNode()->GetComponentInParent<FluidParticleRenderer>())
                tints_[static_cast<size_t>(e)] = r->particleColor;
    // The active list holds indices into the solver's full arrays, so output slot i belongs to
    // solver particle active[i], not to particle i.
    positions_.resize(active.size());
    colors_.resize(active.size());
    for (size_t i = 0; i < active.size(); ++i) {
        const size_t k = static_cast<size_t>(active[i]);
        const auto& p = pos[k];
        const auto& c = col[k];
        const int32_t e = owners[k].emitter;
        // An owner index outside the tint table, such as a negative one, falls back to white,
        // which leaves the particle's colour unchanged. Otherwise channels multiply: red 0.5 under
        // a tint of 0.5 gives 0.25.
        const Color t = e >= 0 && static_cast<size_t>(e) < tints_.size() ? tints_[static_cast<size_t>(e)] : Color(1, 1, 1, 1);
        positions_[i] = {p.x, p.y};
        colors_[i] = {c.x * t.r, c.y * t.g, c.z * t.b, c.w * t.a};
    }
    out.positions = positions_.data();
    out.colors = colors_.data();
    out.count = active.size();
    out.radius = radius;
    out.z = GetNode()->Position().z;
    return out;
}


}  // namespace jd
