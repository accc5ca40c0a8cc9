/*
 * Ties a scene component to one emitter inside a fluid solver, held as a solver reference plus an
 * index. Join creates that emitter once; from then on the methods forward to the solver by index.
 * Until then, or once the solver is gone, setters leave the solver alone and getters return a
 * fallback, such as the authored speed or zero.
 */
#include "engine/fluid_scene/fluid_emitter.h"

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/fluid_scene/fluid_solver_component.h"

namespace jd {

void FluidEmitter::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("emissionSpeed", emissionSpeed);
    v.Field("direction", direction);
    v.Field("width", width);
    v.Field("lifespan", lifespan);
    v.Field("capacity", capacity, 0, 100000);
    v.Field("color", color);
}

bool FluidEmitter::Join() {
    // An index means the join has happened, so Awake and OnEnable can both call this without
    // creating a second emitter. The result then says whether that solver still exists.
    if (index_ >= 0) return solver_.Get() != nullptr;
    FluidSolver* s = GetNode() ? GetNode()->GetComponentInParent<FluidSolver>() : nullptr;
    if (!s && GetScene()) s = GetScene()->FindObjectOfType<FluidSolver>();
    if (!s) {
        LogError("FluidEmitter on " + (GetNode() ? GetNode()->Path() : std::string("?")) +
                 ": no fluid solver");
        return false;
    }
    // Lifespan, capacity and colour are handed over only at this point, so later edits to those
    // fields do not reach the emitter. The solver component refreshes position, direction and
    // width before each step, and SetSpeed forwards the speed.
    fluid::EmitterDef def;
    const Vector3 p = GetNode()->Position();
    const Vector3 d = GetNode()->TransformDirection({direction.x, direction.y, 0.0f});
    def.position = {p.x, p.y};
    def.direction = {d.x, d.y};
    def.width = width;
    def.speed = emissionSpeed;
    def.enabled = Enabled();
    def.lifespan = lifespan;
    def.capacity = capacity;
    def.color = {color.r, color.g, color.b, color.a};
    solver_ = Ref<FluidSolver>(s);
    index_ = s->RegisterEmitter(this, def);
    return true;
}

void FluidEmitter::Awake() {
    Join();
}

void FluidEmitter::OnEnable() {
    // If Awake found no solver, this tries again. The flag is set even after an earlier join,
    // since OnDisable may have cleared it.
    if (Join()) solver_->GetSolver().SetEmitterEnabled(index_, true);
}

void FluidEmitter::OnDisable() {
    if (FluidSolver* s = solver_.Get(); s && index_ >= 0) s->GetSolver().SetEmitterEnabled(index_, false);
}

void FluidEmitter::OnDestroy() {
    if (FluidSolver* s = solver_.Get(); s && index_ >= 0) s->GetSolver().DestroyEmitter(index_);
    // With the index cleared, later calls on this component fall through to their fallbacks
    // instead of addressing a destroyed emitter.
    index_ = -1;
}

FluidSolver* FluidEmitter::Solver() const {
    return solver_.Get();
}

float FluidEmitter::GetSpeed() const {
    const FluidSolver* s = solver_.Get();
    return s && index_ >= 0 ? s->GetSolver().EmitterSpeed(index_) : emissionSpeed;
}

void FluidEmitter::SetSpeed(float speed) {
    // Stored first, so a speed set before joining is the one Join hands to the solver.
    emissionSpeed = speed;
    if (FluidSolver* s = solver_.Get(); s && index_ >= 0) s->GetSolver().SetEmitterSpeed(index_, speed);
}

int32_t FluidEmitter::ActiveCount() const {
    const FluidSolver* s = solver_.Get();
    return s && index_ >= 0 ? s->GetSolver().EmitterActiveCount(index_) : 0;
}

bool FluidEmitter::IsFull() const {
    const FluidSolver* s = solver_.Get();
    return s && index_ >= 0 && s->GetSolver().IsEmitterFull(index_);
}

void FluidEmitter::KillParticle(int32_t index) {
    if (FluidSolver* s = solver_.Get(); s && index_ >= 0) s->GetSolver().KillEmitterParticle(index_, index);
}

void FluidEmitter::KillAll() {
    if (FluidSolver* s = solver_.Get(); s && index_ >= 0) s->GetSolver().KillAllEmitterParticles(index_);
}

float FluidEmitter::Life(int32_t index) const {
    const FluidSolver* s = solver_.Get();
    return s && index_ >= 0 ? s->GetSolver().EmitterLife(index_, index) : 0.0f;
}

void FluidEmitter::SetLife(int32_t index, float life) {
    if (FluidSolver* s = solver_.Get(); s && index_ >= 0) s->GetSolver().SetEmitterLife(index_, index, life);
}

void FluidParticleRenderer::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("particleColor", particleColor);
}

}  // namespace jd
