#pragma once
// What gates, drains, turners and feedback rings are drawn with (Assets<Mesh> and
// Assets<Material> by name):
//   "GateRing"     a tube ring of radius 1 in the x-y plane, with four bolts; scale it to the gate
//   "GateMembrane" a disc of radius 1 facing -z, the film that holds the juice
//   "FeedbackRing" a flat ring of outer radius 1 facing -z
//   "DrainGrate"   a grate 1 wide and 0.5 high facing -z: a frame and five bars
//   "DrainPit"     the dark hole behind it, 1 wide and 0.5 high
//   "TurnerPaddle" four blades 1 long from tip to tip along x and y, around a hub
// Materials of the same names, and "TurnerHub", "CreatureFlesh".
#include <memory>

#include "engine/render/mesh.h"

namespace game {

std::shared_ptr<jd::Mesh> GateRingMesh();
std::shared_ptr<jd::Mesh> DiscMesh(float innerRadius);  // 0: a full disc
std::shared_ptr<jd::Mesh> DrainGrateMesh();
std::shared_ptr<jd::Mesh> TurnerPaddleMesh();

void RegisterStageAssets();  // idempotent

}  // namespace game
