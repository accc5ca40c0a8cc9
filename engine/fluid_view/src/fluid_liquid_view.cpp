#include "engine/fluid_view/fluid_liquid_view.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "engine/render/renderer.h"

namespace jd {

FluidLiquidView::~FluidLiquidView() {
    if (Scene* s = GetScene(); registered_ && s) render::RemoveLiquidSource(*s, this);
}

void FluidLiquidView::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("radius", radius);
}

void FluidLiquidView::OnEnable() {
    Scene* s = GetScene();
    if (!registered_ && s) render::AddLiquidSource(*s, this);
    registered_ = s != nullptr;
}

void FluidLiquidView::OnDisable() {
    if (Scene* s = GetScene(); registered_ && s) render::RemoveLiquidSource(*s, this);
    registered_ = false;
}

LiquidParticles FluidLiquidView::GetLiquidParticles() const {
    LiquidParticles out;
    const FluidSolver* fs = GetComponent<FluidSolver>();
    if (!fs) return out;
    const fluid::Solver& s = fs->GetSolver();
    auto active = s.ActiveParticles();
    auto pos = s.Positions();
    auto col = s.Colors();
    positions_.resize(active.size());
    colors_.resize(active.size());
    for (size_t i = 0; i < active.size(); ++i) {
        const auto& p = pos[static_cast<size_t>(active[i])];
        const auto& c = col[static_cast<size_t>(active[i])];
        positions_[i] = {p.x, p.y};
        colors_[i] = {c.x, c.y, c.z, c.w};
    }
    out.positions = positions_.data();
    out.colors = colors_.data();
    out.count = active.size();
    out.radius = radius;
    out.z = GetNode()->Position().z;
    return out;
}


}  // namespace jd
