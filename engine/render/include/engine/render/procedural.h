#pragma once
// Procedural meshes and textures, and the tools to make more of them.
//
// Registered by name so data files can use them (RegisterAssets): meshes (Assets<Mesh>), unit-sized
// around the origin, front faces wound clockwise as seen from outside, the world's convention:
//   "Sphere" (radius 0.5), "Box" (1x1x1), "Cylinder" (radius 0.5, height 1, along y),
//   "Capsule" (radius 0.5, height 2, along y).
// Textures (Assets<Texture>): "gradient" (light at the top, for backdrops), "white".
// Material (Assets<Material>): "Default".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/mesh.h"

namespace jd::procedural {

std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 32, int rings = 16);
std::shared_ptr<Mesh> Box(const Vector3& size = {1, 1, 1});
std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 1.f, int segments = 32);
std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.f, int segments = 32);
// A surface of revolution about y from a profile of (radius, y) points, bottom to top; closed at
// either end where the radius is 0. Open ends stay open.
std::shared_ptr<Mesh> Lathe(const std::vector<Vector2>& profile, int segments, bool faceInside = false);

void RegisterAssets();  // idempotent

// Building meshes.
// Collects vertices and triangles; every triangle is wound so its face normal agrees with the
// vertex normals, which makes it clockwise as seen from outside (the world's front faces).
struct MeshBuilder {
    std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();
    bool colored = false;

    int32_t Vertex(const Vector3& p, const Vector3& n, const Vector2& uv, const Color& c = {1, 1, 1, 1}) {
        mesh->vertices.push_back(p);
        mesh->normals.push_back(glm::length(n) > 1e-9f ? glm::normalize(n) : Vector3(0, 1, 0));
        mesh->uv.push_back(uv);
        mesh->colors.push_back(c);
        if (!(c == Color(1, 1, 1, 1))) colored = true;
        return static_cast<int32_t>(mesh->vertices.size() - 1);
    }
    void Tri(int32_t a, int32_t b, int32_t c) {
        const auto& v = mesh->vertices;
        const Vector3 face = glm::cross(v[b] - v[a], v[c] - v[a]);
        if (glm::dot(face, face) < 1e-14f) return;  // degenerate (a pole)
        const auto& n = mesh->normals;
        if (glm::dot(face, n[a] + n[b] + n[c]) < 0) std::swap(b, c);
        mesh->triangles.insert(mesh->triangles.end(), {a, b, c});
    }
    void Quad(int32_t a, int32_t b, int32_t c, int32_t d) {
        Tri(a, b, c);
        Tri(a, c, d);
    }
    std::shared_ptr<Mesh> Done() {
        if (!colored) mesh->colors.clear();
        mesh->MarkChanged();
        return mesh;
    }
};

// A section of a surface of revolution between two angles (radians, measured from +x towards +z).
// A profile point repeated twice makes a hard edge.
void LatheSection(MeshBuilder& b, const std::vector<Vector2>& profile, int segments, float a0, float a1,
                  const Color& color = {1, 1, 1, 1});
// Points on a circular arc from angle `from` to `to` (radians), steps + 1 of them.
std::vector<Vector2> ArcPoints(Vector2 centre, float radius, float from, float to, int steps);
std::vector<Vector2> SphereProfile(float radius, int rings);
std::vector<Vector2> CapsuleProfile(float radius, float height, int rings);
// The part of a profile that rises in y between two heights, cut where it crosses them.
std::vector<Vector2> ClipProfile(const std::vector<Vector2>& profile, float y0, float y1);
void AddSphere(MeshBuilder& b, const Vector3& centre, float radius, const Color& color, int segments = 16);
// A tube of the given radius along a path.
void AddTube(MeshBuilder& b, const std::vector<Vector3>& path, float radius, const Color& color);
std::shared_ptr<Mesh> Rotated(std::shared_ptr<Mesh> mesh, const Quaternion& q);

// Making textures: a hash in [0, 1], value noise that tiles with the given period (in lattice
// cells), four octaves of it, and one RGBA8 pixel from a colour in [0, 1].
float Hash(int x, int y, int seed);
float TileNoise(float x, float y, int period, int seed);
float Fbm(float u, float v, int basePeriod, int seed);
void PutPixel(std::vector<uint8_t>& px, size_t i, const Vector3& color, float alpha = 1);

}  // namespace jd::procedural
