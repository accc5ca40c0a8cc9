#pragma once
// Behaviours that answer the fluid solver's contact batches on a collider of their own node.
//
// The gate (TestCollision) holds its emitter's fluid, drawn black, behind the edge collider of its
// node until fluid of another emitter touches it; then the held fluid turns to its colour, the
// camera's field of view pulses, the feedback ring bounces and the edge collider goes off. A
// player's gate is open from the start. The drain (TryDestroy) retires every particle that
// touches its node and stops the emitter the particle came from.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/fluid/fluid_types.h"
#include "engine/fluid_scene/fluid_emitter.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "engine/physics2d/collider2d.h"
#include "game/liquid/stage_props.h"

namespace game {

class TestCollision : public jd::Behaviour {
public:
    static constexpr int kGateLayer = 6;
    static constexpr float kTouchDistance = 0.01f;
    static constexpr float kStartDelay = 1.f;
    static constexpr float kOpenSeconds = 0.5f;
    static constexpr float kCircleRadius = 2.4f;

    jd::Ref<Feedback> _feedback;
    jd::Ref<jd::EdgeCollider2D> edgeCol;
    jd::Ref<jd::FluidSolver> solver;
    int32_t NumEdges = 0;

    void Visit(jd::FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;

    void SetActiveEdgeCollider();
    // The authoring command: lays NumEdges points on a circle of radius 2.4 into the edge
    // collider of this node (local coordinates, counter-clockwise from angle 0, not closed).
    void CreateCircle();
    void OnContacts(std::span<const jd::fluid::Contact> contacts);

    bool IsActivated() const { return isActivated; }
    bool IsPlayer() const { return isPlayer; }
    void SetPlayer(bool player) { isPlayer = player; }
    bool IsOpen() const { return opened_; }
    jd::FluidEmitter* Emitter() const { return emitter.Get(); }

private:
    void Subscribe();
    void Open(const std::string& by);
    jd::Routine WaitForStart();

    jd::Ref<jd::FluidEmitter> emitter;
    jd::Ref<jd::FluidParticleRenderer> particleRenderer;
    bool isActivated = true;
    bool isPlayer = false;
    bool opened_ = false;
    jd::Color color_{0, 0, 0, 1};
    uint64_t listener_ = 0;
};

// The points CreateCircle lays out, in order.
std::vector<jd::Vector2> GateCirclePoints(int32_t numEdges);

class TryDestroy : public jd::Behaviour {
public:
    static constexpr float kTouchDistance = 0.001f;

    jd::Ref<jd::FluidSolver> solver;

    void Visit(jd::FieldVisitor& v) override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnContacts(std::span<const jd::fluid::Contact> contacts);

    // What it has swallowed so far, and where the last one was (for its look and for play reports).
    int32_t DrainedCount() const { return drained_; }
    jd::Vector2 LastDrainedAt() const { return lastAt_; }

private:
    void Subscribe();
    uint64_t listener_ = 0;
    int32_t drained_ = 0;
    jd::Vector2 lastAt_{0, 0};
};

}  // namespace game
