#pragma once
// A bar of the plinko board: snaps to scale 0.8 whenever something begins touching it and springs
// back to its rest scale.
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"

namespace jd {
struct Collision2D;
}

namespace game {

class PlinkoBar : public jd::Behaviour {
public:
    static constexpr float kBounceScale = 0.8f;
    static constexpr float kBounceHalf = 0.2f;

    jd::Vector3 scale{1, 1, 1};
    // Optional: the bar's renderer flashes this colour on every hit.
    jd::Color flashColor{1, 1, 1, 1};
    bool flash = true;
    jd::PlainEvent onHit;  // every hit (the tick of a ball, bound in level data)

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;
    void OnCollisionEnter2D(const jd::Collision2D& collision) override;
    void Bounce();

private:
    jd::Color restColor_{1, 1, 1, 1};
    bool hasRestColor_ = false;
};

}  // namespace game
