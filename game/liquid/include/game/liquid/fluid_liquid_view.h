#pragma once
// Draws the particles of the fluid solver on the same node as one liquid surface, in each
// particle's colour times the particle colour of its emitter's particle renderer.
#include <vector>

#include "engine/core/component.h"
#include "engine/render/liquid.h"

namespace game {

class FluidLiquidView : public jd::Behaviour, public jd::LiquidSource {
public:
    float radius = 0.1f;  // drawing radius, world units

    ~FluidLiquidView() override;
    void Visit(jd::FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    jd::LiquidParticles GetLiquidParticles() const override;

private:
    bool registered_ = false;
    mutable std::vector<jd::Vector2> positions_;
    mutable std::vector<jd::Color> colors_;
    mutable std::vector<jd::Color> tints_;
};


}  // namespace game
