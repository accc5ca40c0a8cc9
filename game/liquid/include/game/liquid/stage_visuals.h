#pragma once
// What the player sees of the creature, the gate and the drain beyond what their behaviours do:
// a creature body that wobbles with every gulp, a gate membrane that gives way when it opens, a
// drain that gurgles as it swallows, and the clean-up of what a burst leaves behind.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_effect.h"
#include "game/liquid/animal_with_water.h"
#include "game/liquid/particle_contacts.h"

namespace game {

// On the creature's body (a child of the creature's node): squash and stretch on a spring,
// kicked in every frame in which it drinks, and a slow thirsty breath while it waits.
class CreatureWobble : public jd::Behaviour {
public:
    jd::Ref<AnimalWithWater> creature;
    float kick = 1.2f;         // spring speed added in a frame with a gulp
    float most = 0.14f;        // the largest stretch, as a share of the size
    float stiffness = 260.f;   // 1/s^2
    float damping = 10.f;      // 1/s
    float breath = 0.03f;      // share of the size
    float breathSpeed = 3.f;   // radians per second

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

private:
    jd::Vector3 rest_{1, 1, 1};
    int32_t seen_ = 0;
    float x_ = 0, v_ = 0, t_ = 0;
};

// Beside a gate: the membrane fades and the ring flashes when it opens.
class GateVisual : public jd::Behaviour {
public:
    jd::Ref<TestCollision> gate;
    jd::Ref<jd::MeshRenderer> membrane;
    jd::Ref<jd::MeshRenderer> ring;

    void Visit(jd::FieldVisitor& v) override;
    void Update() override;

private:
    bool shown_ = false;
};

// On a drain: a small dark splash where it swallows (at most one every `interval` seconds) and
// a throb of the grate.
class DrainVisual : public jd::Behaviour {
public:
    jd::Ref<TryDestroy> drain;
    jd::Ref<jd::ParticleEffect> splash;
    jd::Ref<jd::Node> grate;
    float interval = 0.12f;

    void Visit(jd::FieldVisitor& v) override;
    void Update() override;

private:
    int32_t seen_ = 0;
    float since_ = 1e9f;
};

// Something a burst let go out of the level (broken pieces, the splash, the close-up camera)
// goes this many seconds after it left, shrinking away over the last shrinkSeconds.
class Lifetime : public jd::Behaviour {
public:
    float seconds = 4.f;
    float shrinkSeconds = 0.f;

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

private:
    float loose_ = 0;
    jd::Vector3 size_{1, 1, 1};
};

}  // namespace game
