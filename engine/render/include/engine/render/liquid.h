#pragma once
// The liquid's look: particles drawn as one smooth merged surface. Each particle is splatted as a
// soft disc into an offscreen field; where the field passes a threshold the surface is drawn,
// coloured by the particles nearby, with a lighter rim along its edge.
//
// Whatever owns particles (the fluid solver, the showcase) implements LiquidSource and registers
// it while it should be drawn; the renderer reads it once per frame.
#include <cstddef>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace jd {

class Scene;

struct LiquidParticles {
    const Vector2* positions = nullptr;  // world x, y
    const Color* colors = nullptr;       // per particle; nullptr: all `color`
    size_t count = 0;
    float radius = 0.1f;                 // world units: the particle's spacing, roughly
    float z = 0;                         // the plane the liquid lies in
    Color color{0.2f, 0.6f, 1.f, 1.f};
};

class LiquidSource {
public:
    virtual ~LiquidSource() = default;
    virtual LiquidParticles GetLiquidParticles() const = 0;
};

namespace render {
// The scene's renderer draws its sources in registration order. A source joins when it is enabled
// and leaves when it is disabled (before it goes away).
void AddLiquidSource(Scene& scene, const LiquidSource* source);
void RemoveLiquidSource(Scene& scene, const LiquidSource* source);

struct LiquidLook {
    float splatScale = 2.2f;    // splat radius in particle radii
    float threshold = 0.45f;    // field value where the surface begins
    float rimWidth = 0.5f;      // field range of the lighter rim above the threshold
    float rimLighten = 0.55f;   // how much lighter the rim is (0..1 towards white)
    float opacity = 0.96f;
};
// How the scene's liquid is drawn.
LiquidLook& GetLiquidLook(Scene& scene);
}  // namespace render

// For the showcase and tests: a blob of liquid that wobbles in place; particles of two colours.
class LiquidShowcase : public Behaviour, public LiquidSource {
public:
    int count = 300;
    float radius = 0.12f;
    float spread = 1.2f;  // blob radius
    Color colorA{1.f, 0.35f, 0.55f, 1};
    Color colorB{1.f, 0.75f, 0.15f, 1};
    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    LiquidParticles GetLiquidParticles() const override;

private:
    void Wobble();
    std::vector<Vector2> base_, pos_;
    std::vector<Color> colors_;
    float t_ = 0;
};

}  // namespace jd
