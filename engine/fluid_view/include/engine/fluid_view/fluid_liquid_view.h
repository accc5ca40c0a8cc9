#pragma once
// Draws the particles of the fluid solver on the same node as one liquid surface, in each
// particle's colour times the particle colour of its emitter's particle renderer.
#include <vector>

#include "engine/core/component.h"
#include "engine/render/liquid.h"

namespace jd {

class FluidLiquidView : public Behaviour, public LiquidSource {
public:
    float radius = 0.1f;  // drawing radius, world units

    ~FluidLiquidView() override;
    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    LiquidParticles GetLiquidParticles() const override;

private:
    bool registered_ = false;
    mutable std::vector<Vector2> positions_;
    mutable std::vector<Color> colors_;
    mutable std::vector<Color> tints_;
};


}  // namespace jd
