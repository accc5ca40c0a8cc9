/*
 * Tracks how far down the juice has come and uses that height for two things: switching on
 * secondary emitters as the juice gets near them, and moving a marker that follows the lowest
 * point. Awake collects the emitters and turns the secondary ones off, Update turns them on, and
 * LateUpdate writes the marker. If a level lists juicy balls, the marker follows those instead of
 * the fluid.
 */
#include "game/liquid/find_minimum_y_of_particles.h"

#include <algorithm>

#include "game/core/level_controller.h"
#include "game/liquid/emitter_controller.h"

namespace game {

jd::Node* LevelRootOf(const jd::Component& c) {
    if (LevelController* lc = LevelController::Instance())
        if (jd::Node* root = lc->CurrentLevelObject()) return root;
    // Without a loaded level, the top of the component's own tree stands in, so callers must still
    // be ready for null when there is no node.
    return c.GetNode() ? c.GetNode()->Root() : nullptr;
}

void FindMinimumYOfParticles::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("solver", solver);
    v.Field("juicyBallLists", juicyBallLists);
    v.Field("_emitter", _emitter);
    v.Field("emitterList", emitterList);
}

void FindMinimumYOfParticles::Awake() {
    emitterList.clear();
    jd::Node* root = LevelRootOf(*this);
    if (!root) return;
    for (jd::FluidEmitter* e : root->GetComponentsInChildren<jd::FluidEmitter>()) emitterList.emplace_back(e);
    for (auto& ref : emitterList) {
        jd::FluidEmitter* e = ref.Get();
        auto* controller = e->GetComponent<EmitterController>();
        // Emitters without an EmitterController stay on; only those marked as not main wait for
        // CheckActiveEmiters.
        if (controller && !controller->mainEmitter) e->SetEnabled(false);
    }
}

void FindMinimumYOfParticles::Start() {
    jd::Node* root = LevelRootOf(*this);
    _followLowestLiquid =
        jd::Ref<FollowLowestLiquid>(root ? root->GetComponentInChildren<FollowLowestLiquid>() : nullptr);
}

// Returns kNone when there is no owned juice at all, so kNone has to lie above every real height
// for the minimum and the final comparison to work.
float FindMinimumYOfParticles::CheckLowestYOfAllParticles() const {
    float lowest = kNone, lowestOther = kNone;
    jd::FluidSolver* s = solver.Get();
    jd::FluidEmitter* tracked = _emitter.Get();
    if (!s || !tracked) return lowest;
    const jd::fluid::Solver& fs = s->GetSolver();
    auto positions = fs.Positions();
    auto owners = fs.Owners();
    for (int32_t p : fs.ActiveParticles()) {
        const float y = positions[static_cast<size_t>(p)].y;
        const int32_t owner = owners[static_cast<size_t>(p)].emitter;
        if (owner < 0) continue;
        if (s->EmitterComponent(owner) == tracked)
            lowest = std::min(lowest, y);
        else
            lowestOther = std::min(lowestOther, y);
    }
    // Once the tracked juice is gone (taken by a goal or a drain), the rest of the juice leads.
    return lowest < kNone ? lowest : lowestOther;
}

float FindMinimumYOfParticles::checkJuicyBall() const {
    float lowest = kNone;
    for (const auto& ref : juicyBallLists) {
        const jd::Node* n = ref.Get();
        if (!n || n->IsDestroyed()) continue;
        lowest = std::min(lowest, n->Position().y);
    }
    return lowest - kBallLead;
}

void FindMinimumYOfParticles::CheckActiveEmiters() {
    const float lowest = CheckLowestYOfAllParticles();
    for (auto& ref : emitterList) {
        jd::FluidEmitter* e = ref.Get();
        if (!e || e->Enabled()) continue;
        // The difference is signed: with a switch-on distance of 2, an emitter at height 1 starts
        // once the lowest juice is under 3, and also when it is already far below. Nothing here
        // switches it off again.
        if (lowest - e->GetNode()->Position().y < kSwitchOnDistance) e->SetEnabled(true);
    }
}

void FindMinimumYOfParticles::Update() {
    CheckActiveEmiters();
}

void FindMinimumYOfParticles::LateUpdate() {
    FollowLowestLiquid* marker = _followLowestLiquid.Get();
    if (!marker) return;
    marker->y = juicyBallLists.empty() ? CheckLowestYOfAllParticles() : checkJuicyBall();
}

}  // namespace game
