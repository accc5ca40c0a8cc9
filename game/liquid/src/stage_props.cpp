/*
 * Small stage helpers: a steady turn about z, a hidden ring that grows and fades out when bounced,
 * and a search for the nearest node.
 */
#include "game/liquid/stage_props.h"

#include <cmath>
#include <limits>

#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/render/mesh.h"
#include "engine/tween/tween.h"

namespace game {

void Turner::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("turnSpeed", turnSpeed);
}

void Turner::Update() {
    jd::Node* n = GetNode();
    jd::Vector3 e = n->EulerAngles();
    // Multiplying by the frame time makes turnSpeed an angle per second, whatever the frame rate.
    e.z += turnSpeed * GetTime().deltaTime;
    n->SetEulerAngles(e);
}

void Feedback::Start() {
    if (auto* r = GetComponent<jd::MeshRenderer>()) r->SetEnabled(false);
}

void Feedback::Update() {
    if (jd::input::GetKeyDown('b')) Bounce();
}

void Feedback::Bounce() {
    jd::Node* n = GetNode();
    jd::tween::LocalScale(n, n->LocalScale() * kGrowth, kSeconds);
    auto* r = GetComponent<jd::MeshRenderer>();
    if (!r) return;
    r->SetEnabled(true);
    // The tween's callbacks look the renderer up on each call, so if it is gone they read a clear
    // colour and write nothing.
    jd::Ref<jd::MeshRenderer> ref(r);
    jd::tween::AlphaTo([ref] { return ref ? ref->GetMaterial().color : jd::Color(0, 0, 0, 0); },
                       [ref](jd::Color c) {
                           if (jd::MeshRenderer* m = ref.Get()) m->GetMaterial().color = c;
                       },
                       0.f, kSeconds)
        .SetTarget(r);
}

// Null entries are skipped, and the result is null when no node remains. On equal distances the
// earlier entry wins.
jd::Node* Tarvo::GetClosestTransform(const std::vector<jd::Node*>& transforms, const jd::Node& origin) {
    float best = std::numeric_limits<float>::infinity();
    jd::Node* closest = nullptr;
    const jd::Vector3 o = origin.Position();
    for (jd::Node* n : transforms) {
        if (!n) continue;
        const float d = glm::length(n->Position() - o);
        if (d < best) {
            best = d;
            closest = n;
        }
    }
    return closest;
}

}  // namespace game
