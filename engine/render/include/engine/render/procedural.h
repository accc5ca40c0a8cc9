#pragma once
// Procedural meshes and textures, registered by name so data files can use them.
//
// Meshes (Assets<Mesh>), unit-sized around the origin unless noted; front faces wind clockwise as
// seen from outside, the world's convention:
//   "Sphere" (radius 0.5), "Box" (1×1×1), "Cylinder" (radius 0.5, height 1, along y),
//   "Capsule" (radius 0.5, height 2, along y), "Bottle" (glass bottle, 1 wide, 2 tall, standing
//   on y = -1), "Creature" (round body with eyes and a smile, radius 0.5, facing -z),
//   "PlinkoBar" (a rounded bar 1 long along x, 0.12 thick), "Cup" (a collector cup open at the
//   top, 1 wide, 0.8 tall, bottom at y = -0.4).
//   Pieces of the broken bottle and creature: "BottleShard0".."BottleShard7" and
//   "CreaturePiece0".."CreaturePiece5", in the same frame as the whole mesh, so placing every
//   piece at the whole one's pose rebuilds it.
// Textures (Assets<Texture>): "earth" (tiling soil, for world-space uv), "earth_rim" (u tiles;
//   v = 0 at a dug edge up to 1 at the rim's inner end: a dark band fading into soil), "glass"
//   (a soft vertical highlight with transparency), "white".
// Materials (Assets<Material>) of the same names as convenient defaults: "Default", "Earth",
// "Glass", "Creature", "Bar", "Cup".
#include <memory>
#include <string>

#include "engine/render/mesh.h"

namespace jd::procedural {

std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 32, int rings = 16);
std::shared_ptr<Mesh> Box(const Vector3& size = {1, 1, 1});
std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 1.f, int segments = 32);
std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.f, int segments = 32);
// A surface of revolution about y from a profile of (radius, y) points, bottom to top; closed at
// either end where the radius is 0. Open ends stay open.
std::shared_ptr<Mesh> Lathe(const std::vector<Vector2>& profile, int segments, bool faceInside = false);
std::shared_ptr<Mesh> Bottle();
std::shared_ptr<Mesh> Creature();
std::shared_ptr<Mesh> PlinkoBar(float length = 1.f, float thickness = 0.12f);
std::shared_ptr<Mesh> Cup();
// Angular/vertical slices of a mesh of revolution: the pieces together cover the whole.
std::vector<std::shared_ptr<Mesh>> BottleShards();
std::vector<std::shared_ptr<Mesh>> CreaturePieces();

void RegisterAssets();  // idempotent

}  // namespace jd::procedural
