/*
 * Copies each particle's user data into its colour after the frame's updates, so the drawn colour
 * follows whatever the solver carries there.
 */
#include "game/liquid/emitter_controller.h"

namespace game {

void EmitterController::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("solver", solver);
    v.Field("mainEmitter", mainEmitter);
}

void EmitterController::Start() {
    solver = jd::Ref<jd::FluidSolver>(GetNode()->GetComponentInParent<jd::FluidSolver>());
}

void EmitterController::LateUpdate() {
    jd::FluidSolver* s = solver.Get();
    if (!s) return;
    jd::fluid::Solver& fs = s->GetSolver();
    auto user = fs.UserData();
    auto colors = fs.ColorsMutable();
    // The shorter of the two arrays sets the bound, so neither is read or written past its end.
    const size_t n = std::min(user.size(), colors.size());
    for (size_t i = 0; i < n; ++i) colors[i] = user[i];
}

}  // namespace game
