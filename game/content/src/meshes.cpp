#include "game/content/meshes.h"

#include <algorithm>
#include <cmath>

#include "engine/core/assets.h"
#include "engine/render/procedural.h"
#include "engine/render/texture.h"

namespace game {

namespace {

using namespace jd::procedural;
using jd::Color;
using jd::Mesh;
using jd::Quaternion;
using jd::Vector2;
using jd::Vector3;
using Builder = jd::procedural::MeshBuilder;

constexpr float kPi = 3.14159265f;

std::vector<Vector2> BottleProfile() {
    // Radius, height: a round-shouldered bottle with a neck and a lip, standing on y = -1.
    return {{0, -1},        {0.40f, -1},    {0.47f, -0.96f}, {0.5f, -0.86f}, {0.5f, 0.15f},
            {0.47f, 0.32f}, {0.38f, 0.47f}, {0.27f, 0.58f},  {0.2f, 0.68f},  {0.19f, 0.86f},
            {0.23f, 0.9f},  {0.23f, 0.98f}, {0.2f, 1.0f},    {0, 1.0f}};
}

const Color kEyeWhite{1, 1, 1, 0}, kPupil{0.08f, 0.06f, 0.1f, 0}, kMouth{0.25f, 0.05f, 0.1f, 0},
    kCheek{1.f, 0.55f, 0.6f, 0.35f};
constexpr float kBodyR = 0.5f;

struct Feature {
    float angle;  // around y, for assigning features to pieces
    void (*add)(Builder&);
};

void AddFace(Builder& b, int which) {  // which: -1 all, 0 left eye, 1 right eye, 2 mouth
    for (int side = 0; side < 2; ++side) {
        if (which != -1 && which != side) continue;
        const float x = side == 0 ? -0.17f : 0.17f;
        AddSphere(b, {x, 0.08f, -0.39f}, 0.12f, kEyeWhite);
        AddSphere(b, {x * 1.08f, 0.07f, -0.5f}, 0.06f, kPupil, 12);
        AddSphere(b, {x * 1.12f + 0.015f, 0.1f, -0.55f}, 0.018f, kEyeWhite, 8);  // glint
    }
    if (which == -1 || which == 2) {
        std::vector<Vector3> arc;
        for (int i = 0; i <= 12; ++i) {
            const float a = -kPi * 0.5f + (static_cast<float>(i) / 12 - 0.5f) * 1.5f;
            const float x = 0.14f * std::cos(a), y = -0.12f + 0.09f * std::sin(a) + 0.02f;
            const float z = -std::sqrt(std::max(0.f, kBodyR * kBodyR - x * x - y * y)) - 0.005f;
            arc.push_back({x, y, z});
        }
        AddTube(b, arc, 0.022f, kMouth);
    }
}

// Soil colour at tiling coordinates: layered brown with pebbles.
Vector3 Soil(float u, float v) {
    const float n = Fbm(u, v, 4, 7);
    const float fine = Fbm(u, v, 32, 11);
    Vector3 c = glm::mix(Vector3(0.55f, 0.34f, 0.18f), Vector3(0.72f, 0.47f, 0.26f), n);
    c *= 0.9f + 0.2f * fine;
    // Pebbles: cells with a round stone in some of them.
    const int cells = 10;
    const float cu = u * cells, cv = v * cells;
    const int ci = static_cast<int>(std::floor(cu)), cj = static_cast<int>(std::floor(cv));
    for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di) {
            const int i = ((ci + di) % cells + cells) % cells, j = ((cj + dj) % cells + cells) % cells;
            if (Hash(i, j, 3) > 0.45f) continue;
            const Vector2 centre(ci + di + 0.2f + 0.6f * Hash(i, j, 4),
                                 cj + dj + 0.2f + 0.6f * Hash(i, j, 5));
            const float r = 0.12f + 0.15f * Hash(i, j, 6);
            const float d = glm::length(Vector2(cu, cv) - centre) / r;
            if (d < 1) {
                const float shade = 0.75f + 0.25f * (1 - d) + 0.1f * Hash(i, j, 8);
                c = glm::mix(c, Vector3(0.62f, 0.55f, 0.48f) * shade, std::clamp((1 - d) * 4, 0.f, 1.f));
            }
        }
    return c;
}

}  // namespace

std::shared_ptr<Mesh> Bottle() {
    Builder b;
    // A hundred-odd pixels wide on screen: 24 sides keep its outline within half a pixel.
    LatheSection(b, BottleProfile(), 24, 0, 2 * kPi);
    return b.Done();
}

std::shared_ptr<Mesh> Creature() {
    Builder b;
    LatheSection(b, SphereProfile(kBodyR, 20), 40, 0, 2 * kPi);
    AddSphere(b, {-0.29f, -0.08f, -0.36f}, 0.07f, kCheek, 10);
    AddSphere(b, {0.29f, -0.08f, -0.36f}, 0.07f, kCheek, 10);
    AddFace(b, -1);
    return b.Done();
}

std::shared_ptr<Mesh> PlinkoBar(float length, float thickness) {
    Builder b;
    // Two or three pixels thick on screen and a board has dozens: four sides with a vertex at the
    // top, the bottom and facing the camera shade as round as more would, and pointed ends read
    // as rounded at that size.
    LatheSection(b, CapsuleProfile(thickness * 0.5f, length, 2), 4, 0, 2 * kPi);
    // Lay it along x.
    return Rotated(b.Done(), glm::angleAxis(-kPi / 2, Vector3(0, 0, 1)));
}

std::shared_ptr<Mesh> Cup() {
    Builder b;
    // Outer wall up, a rounded lip, inner wall down, inner floor: one profile, so normals follow.
    std::vector<Vector2> p = {{0, -0.4f}, {0.38f, -0.4f}, {0.38f, -0.4f}, {0.44f, -0.36f}, {0.5f, 0.36f}};
    auto lip = ArcPoints({0.475f, 0.36f}, 0.025f, 0, kPi, 3);
    p.insert(p.end(), lip.begin(), lip.end());
    p.insert(p.end(), {{0.45f, 0.36f}, {0.39f, -0.32f}, {0.39f, -0.32f}, {0, -0.32f}});
    // About a hundred pixels wide on screen, five to a board: 16 sides and a lip of three steps.
    LatheSection(b, p, 16, 0, 2 * kPi);
    return b.Done();
}

std::vector<std::shared_ptr<Mesh>> BottleShards() {
    std::vector<std::shared_ptr<Mesh>> out;
    const auto profile = BottleProfile();
    const float cuts[3] = {-1.f, 0.1f, 1.f};
    for (int band = 0; band < 2; ++band) {
        const auto part = ClipProfile(profile, cuts[band], cuts[band + 1]);
        for (int q = 0; q < 4; ++q) {
            Builder b;
            const float a0 = q * kPi / 2 + band * 0.4f, a1 = a0 + kPi / 2;
            LatheSection(b, part, 10, a0, a1);
            out.push_back(b.Done());
        }
    }
    return out;
}

std::vector<std::shared_ptr<Mesh>> CreaturePieces() {
    std::vector<std::shared_ptr<Mesh>> out;
    const int pieces = 6;
    const float start = -kPi / 2 - kPi / pieces;  // the front piece is centred on the face
    const auto profile = SphereProfile(kBodyR, 20);
    for (int k = 0; k < pieces; ++k) {
        Builder b;
        const float a0 = start + k * 2 * kPi / pieces, a1 = a0 + 2 * kPi / pieces;
        LatheSection(b, profile, 8, a0, a1);
        // The two cut faces through the axis close the wedge.
        for (float a : {a0, a1}) {
            const Vector3 dir(std::cos(a), 0, std::sin(a));
            const Vector3 n = glm::normalize(glm::cross(Vector3(0, 1, 0), dir)) * (a == a0 ? 1.f : -1.f);
            const Color inner{1.f, 0.85f, 0.7f, 0.6f};
            std::vector<int32_t> ring;
            const int32_t centre = b.Vertex({0, 0, 0}, n, {0.5f, 0.5f}, inner);
            for (const auto& q : profile)
                ring.push_back(b.Vertex(dir * q.x + Vector3(0, q.y, 0), n, {0.5f + q.x, 0.5f + q.y}, inner));
            for (size_t i = 0; i + 1 < ring.size(); ++i) b.Tri(centre, ring[i], ring[i + 1]);
        }
        const float mid = (a0 + a1) * 0.5f;
        if (std::abs(std::remainder(mid + kPi / 2, 2 * kPi)) < 1e-3f) AddFace(b, -1);
        out.push_back(b.Done());
    }
    return out;
}

void RegisterGameMeshes() {
    static bool done = false;
    if (done) return;
    done = true;
    jd::procedural::RegisterAssets();
    jd::Assets<Mesh>::Add("Bottle", Bottle());
    jd::Assets<Mesh>::Add("Creature", Creature());
    jd::Assets<Mesh>::Add("PlinkoBar", PlinkoBar());
    jd::Assets<Mesh>::Add("Cup", Cup());
    const auto shards = BottleShards();
    for (size_t i = 0; i < shards.size(); ++i)
        jd::Assets<Mesh>::Add("BottleShard" + std::to_string(i), shards[i]);
    const auto pieces = CreaturePieces();
    for (size_t i = 0; i < pieces.size(); ++i)
        jd::Assets<Mesh>::Add("CreaturePiece" + std::to_string(i), pieces[i]);

    // Textures.
    {
        const int n = 256;
        std::vector<uint8_t> px(static_cast<size_t>(n) * n * 4);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                PutPixel(px, static_cast<size_t>(y) * n + x, Soil((x + 0.5f) / n, (y + 0.5f) / n));
        jd::AddTexture("earth", n, n, px.data(), true);
        // Rim: v = 0 (the last row) at the edge, dark and a little reddish, easing into soil.
        const int h = 64;
        std::vector<uint8_t> rim(static_cast<size_t>(n) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < n; ++x) {
                const float v = 1.f - (y + 0.5f) / h;
                const float u = (x + 0.5f) / n;
                const float edge = 1.f - std::clamp(v / 0.85f, 0.f, 1.f);
                const float shade = 1.f - 0.7f * edge * edge * (0.9f + 0.2f * Fbm(u, v, 8, 21));
                PutPixel(rim, static_cast<size_t>(y) * n + x,
                         Soil(u, v * 0.25f) * shade * Vector3(1.f, 0.95f, 0.92f));
            }
        jd::AddTexture("earth_rim", n, h, rim.data(), true);
    }
    {
        const int n = 64;
        std::vector<uint8_t> px(static_cast<size_t>(n) * n * 4);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float u = (x + 0.5f) / n;
                // Soft vertical streaks of light on the side facing the viewer (u = 0.75 faces -z
                // on meshes of revolution), as on a curved pane.
                auto streak = [u](float at, float w) { return std::exp(-std::pow((u - at) / w, 2.f)); };
                const float s =
                    streak(0.64f, 0.035f) + 0.7f * streak(0.7f, 0.015f) + 0.35f * streak(0.88f, 0.04f);
                PutPixel(px, static_cast<size_t>(y) * n + x, Vector3(0.85f + 0.15f * s),
                         0.35f + 0.55f * std::min(1.f, s));
            }
        jd::AddTexture("glass", n, n, px.data(), true);
    }

    auto material = [](const char* name, Color c, const char* tex = "", Color e = {0, 0, 0, 1},
                       Vector2 scale = {1, 1}) {
        auto m = std::make_shared<jd::Material>();
        m->name = name;
        m->color = c;
        m->texture = tex;
        m->emissionColor = e;
        m->textureScale = scale;
        jd::Assets<jd::Material>::Add(name, m);
    };
    material("Earth", {1, 1, 1, 1}, "earth");
    material("Glass", {0.8f, 0.95f, 1.f, 0.3f}, "glass");
    material("Creature", {1.f, 0.62f, 0.2f, 1});
    material("Bar", {0.85f, 0.88f, 0.95f, 1});
    material("Cup", {0.3f, 0.75f, 0.95f, 1});
}

}  // namespace game
