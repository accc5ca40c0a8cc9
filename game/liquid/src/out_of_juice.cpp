#include "game/liquid/out_of_juice.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/registry.h"
#include "engine/fluid_scene/fluid_emitter.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "engine/input/input.h"
#include "game/core/game_controller.h"
#include "game/core/level_controller.h"
#include "game/liquid/animal_with_water.h"
#include "game/liquid/bottle_controller.h"
#include "game/plinko/plinko_controller.h"

namespace game {

void OutOfJuice::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("restSeconds", restSeconds);
    v.Field("restSpeed", restSpeed);
    v.Field("afterBurstSeconds", afterBurstSeconds);
}

void OutOfJuice::Start() {
    if (LevelController* lc = LevelController::Instance())
        lc->onLevelLoaded.AddListener(this, [this] {
            rest_ = 0;
            touched_ = false;
            afterBurst_ = false;
            burst_ = 0;
        });
}

bool OutOfJuice::Spent(jd::Node* level, float restSpeed) {
    if (!level) return false;
    // Every goal burst (their nodes may be switched off by then), or balls on a board: not spent.
    // While one goal still waits, the juice left for it decides.
    bool allBurst = true, anyGoal = false;
    float lowestGoal = std::numeric_limits<float>::max();
    int64_t need = std::numeric_limits<int64_t>::max();  // particles the closest goal still lacks
    for (BottleController* b : level->GetComponentsInChildren<BottleController>(true)) {
        anyGoal = true, allBurst = allBurst && b->isBreaked;
        lowestGoal = std::min(lowestGoal, b->GetNode()->Position().y);
        if (!b->isBreaked)
            need =
                std::min<int64_t>(need, static_cast<int64_t>(b->waterToBrokeGlass) + 1 - b->AbsorbedCount());
    }
    for (AnimalWithWater* a : level->GetComponentsInChildren<AnimalWithWater>(true)) {
        anyGoal = true, allBurst = allBurst && a->isBreaked;
        lowestGoal = std::min(lowestGoal, a->GetNode()->Position().y);
        if (!a->isBreaked) need = std::min<int64_t>(need, a->waterForExplosion - a->AbsorbedCount());
    }
    if (anyGoal && allBurst) return false;
    // Juice that fell past every goal is lost, however fast it still falls.
    const float fallen = anyGoal ? lowestGoal - kFallenBelowGoal : -std::numeric_limits<float>::max();
    for (PlinkoController* p : level->GetComponentsInChildren<PlinkoController>(true))
        if (p->count > 0) return false;
    for (jd::FluidEmitter* e : level->GetComponentsInChildren<jd::FluidEmitter>(true)) {
        const bool pouring = e->IsActiveAndEnabled() && e->GetSpeed() > 0 && !e->IsFull();
        if (pouring) return false;
    }
    double sum = 0;
    int64_t n = 0;
    for (jd::FluidSolver* s : level->GetComponentsInChildren<jd::FluidSolver>(false)) {
        const auto& solver = s->GetSolver();
        const auto owners = solver.Owners();
        const auto vel = solver.Velocities();
        const auto pos = solver.Positions();
        for (size_t i = 0; i < owners.size() && i < vel.size() && i < pos.size(); ++i) {
            if (owners[i].emitter < 0 || pos[i].y < fallen) continue;
            sum += std::sqrt(double(vel[i].x) * vel[i].x + double(vel[i].y) * vel[i].y);
            ++n;
        }
    }
    // Too little juice left for any goal (a few drops churned by a turner, say): spent, moving or not.
    if (anyGoal && n < need) return true;
    return n == 0 || sum / static_cast<double>(n) < restSpeed;
}

int32_t OutOfJuice::BurstGoals(jd::Node* level) {
    int32_t n = 0;
    if (!level) return n;
    bottles_.clear();
    creatures_.clear();
    level->GetComponentsInChildren(bottles_, true);
    for (const BottleController* b : bottles_) n += b->isBreaked;
    level->GetComponentsInChildren(creatures_, true);
    for (const AnimalWithWater* a : creatures_) n += a->isBreaked;
    return n;
}

void OutOfJuice::Update() {
    GameController* gc = GameController::Instance();
    LevelController* lc = LevelController::Instance();
    if (!gc || !lc || !gc->isGameStarted) {
        rest_ = 0;
        return;
    }
    const bool finger = jd::input::TouchCount() > 0;
    // A goal burst and others wait: the player watches it, then digs on. Until the next touch
    // the juice may rest a while longer.
    if (const int32_t burst = BurstGoals(lc->CurrentLevelObject()); burst != burst_) {
        burst_ = burst;
        afterBurst_ = true;
        rest_ = 0;
    }
    if (finger) afterBurst_ = false;
    touched_ = touched_ || finger;
    if (!touched_ || finger || !Spent(lc->CurrentLevelObject(), restSpeed)) {
        rest_ = 0;
        return;
    }
    rest_ += GetTime().deltaTime;
    if (rest_ >= restSeconds + (afterBurst_ ? afterBurstSeconds : 0.f)) {
        rest_ = 0;
        gc->LoseGame();
    }
}

}  // namespace game
