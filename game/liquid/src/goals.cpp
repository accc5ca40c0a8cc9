/*
 * Lets the goals of a level know about each other, so that a burst can tell whether it is the last
 * one. Each goal finds its peers once, asks whether any is still unburst, and the last one
 * releases the balls that earlier bursts had frozen.
 */
#include "game/liquid/goals.h"

#include "game/liquid/animal_with_water.h"
#include "game/liquid/bottle_controller.h"
#include "game/liquid/find_minimum_y_of_particles.h"

namespace game {

void GoalPeers::Find(const jd::Component& self) {
    bottles_.clear();
    creatures_.clear();
    jd::Node* root = LevelRootOf(self);
    if (!root) return;
    // Inactive nodes are included because a burst bottle switches its own node off, yet its held
    // balls must still be reachable.
    for (BottleController* b : root->GetComponentsInChildren<BottleController>(true))
        if (b != &self) bottles_.emplace_back(b);
    for (AnimalWithWater* a : root->GetComponentsInChildren<AnimalWithWater>(true))
        if (a != &self) creatures_.emplace_back(a);
}

bool GoalPeers::AnyLeft() const {
    for (const auto& ref : bottles_)
        if (const BottleController* b = ref.Get(); b && !b->isBreaked) return true;
    for (const auto& ref : creatures_)
        if (const AnimalWithWater* a = ref.Get(); a && !a->isBreaked) return true;
    return false;
}

void GoalPeers::DropHeldBalls() const {
    for (const auto& ref : bottles_)
        if (BottleController* b = ref.Get()) b->DropHeldBalls();
    for (const auto& ref : creatures_)
        if (AnimalWithWater* a = ref.Get()) a->DropHeldBalls();
}

void NoteFeedingEmitter(std::vector<jd::Ref<jd::FluidEmitter>>& fed, jd::FluidEmitter* e) {
    if (!e) return;
    for (const auto& ref : fed)
        if (ref.Get() == e) return;
    fed.emplace_back(e);
}

void HoldBall(jd::Rigidbody2D& ball) {
    ball.bodyType = jd::RigidbodyType2D::Kinematic;
    ball.SetVelocity({0, 0});
    ball.SetAngularVelocity(0);
}

void DropBall(jd::Rigidbody2D& ball) {
    // Only kinematic balls are released, so a repeated call, or one on a ball that was never held,
    // changes nothing.
    if (ball.bodyType != jd::RigidbodyType2D::Kinematic) return;
    ball.bodyType = jd::RigidbodyType2D::Dynamic;
    ball.WakeUp();
}

}  // namespace game
