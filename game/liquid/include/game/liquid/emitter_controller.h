#pragma once
// Marks whether an emitter pours from the start (mainEmitter) or waits for the liquid tracker, and
// draws every particle in the colour its user data carries.
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/fluid_scene/fluid_solver_component.h"

namespace game {

class EmitterController : public jd::Behaviour {
  public:
    jd::Ref<jd::FluidSolver> solver;
    bool mainEmitter = false;

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;
    void LateUpdate() override;
};

}  // namespace game
