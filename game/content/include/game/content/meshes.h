#pragma once
// The game's meshes, textures and materials, made by code.
//
// Meshes (Assets<Mesh>), front faces wound clockwise as seen from outside: "Bottle" (glass bottle,
// 1 wide, 2 tall, standing on y = -1), "Creature" (round body with eyes and a smile, radius 0.5,
// facing -z), "PlinkoBar" (a rounded bar 1 long along x, 0.12 thick), "Cup" (a collector cup
// open at the top, 1 wide, 0.8 tall, bottom at y = -0.4). Pieces of the broken bottle and
// creature: "BottleShard0".."BottleShard7" and "CreaturePiece0".."CreaturePiece5", in the same
// frame as the whole mesh, so placing every piece at the whole one's pose rebuilds it.
// Textures (Assets<Texture>): "earth" (tiling soil, for world-space uv), "earth_rim" (u tiles;
// v = 0 at a dug edge up to 1 at the rim's inner end: a dark band fading into soil), "glass"
// (soft vertical streaks with transparency).
// Materials (Assets<Material>): "Earth", "Glass", "Creature", "Bar", "Cup".
#include <memory>
#include <vector>

#include "engine/render/mesh.h"

namespace game {

std::shared_ptr<jd::Mesh> Bottle();
std::shared_ptr<jd::Mesh> Creature();
std::shared_ptr<jd::Mesh> PlinkoBar(float length = 1.f, float thickness = 0.12f);
std::shared_ptr<jd::Mesh> Cup();
// Angular/vertical slices of a mesh of revolution: the pieces together cover the whole.
std::vector<std::shared_ptr<jd::Mesh>> BottleShards();
std::vector<std::shared_ptr<jd::Mesh>> CreaturePieces();

// Adds the meshes, textures and materials above, and the engine's generic ones (once).
void RegisterGameMeshes();

}  // namespace game
