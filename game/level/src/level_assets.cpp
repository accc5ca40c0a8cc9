#include <memory>

#include "engine/core/assets.h"
#include "engine/core/registry.h"
#include "engine/render/mesh.h"
#include "engine/render/procedural.h"
#include "game/content/meshes.h"
#include "game/level/level.h"
#include "game/terrain/dug_edge_rim.h"

namespace game {

namespace {
void AddMaterial(const char* name, jd::Color color, jd::Color emission = {0, 0, 0, 1}, const char* texture = "") {
    auto m = std::make_shared<jd::Material>();
    m->name = name;
    m->color = color;
    m->emissionColor = emission;
    m->texture = texture;
    jd::Assets<jd::Material>::Add(name, m);
}
}  // namespace

void RegisterLevelTypes() {
    jd::TypeRegistry::Get().Register<NextLevelOnComplete>("NextLevelOnComplete");
    RegisterDugEdgeRim();
    RegisterGameMeshes();
    // The juicy balls: a sphere whose diameter is 2 at scale 1, so a ball that has just burst out
    // (scale 0.37) is three quarters of a unit across; and their colours.
    if (!jd::Assets<jd::Mesh>::Find("JuicyBall")) jd::Assets<jd::Mesh>::Add("JuicyBall", jd::procedural::Sphere(1.f, 32, 16));
    AddMaterial("JuicyRed", {1.f, 0.22f, 0.32f, 1}, {0.18f, 0.02f, 0.04f, 1});
    AddMaterial("JuicyOrange", {1.f, 0.55f, 0.12f, 1}, {0.18f, 0.07f, 0.0f, 1});
    AddMaterial("JuicyYellow", {1.f, 0.86f, 0.18f, 1}, {0.16f, 0.12f, 0.0f, 1});
    AddMaterial("JuicyGreen", {0.35f, 0.9f, 0.3f, 1}, {0.04f, 0.14f, 0.03f, 1});
    AddMaterial("JuicyPurple", {0.7f, 0.35f, 1.f, 1}, {0.1f, 0.04f, 0.16f, 1});
    AddMaterial("BoardWall", {0.32f, 0.36f, 0.58f, 1});
    AddMaterial("BoardBack", {0.16f, 0.18f, 0.33f, 1});
    AddMaterial("Peg", {1.f, 0.6f, 0.78f, 1}, {0.08f, 0.02f, 0.05f, 1});
    AddMaterial("Juice", {1.f, 0.5f, 0.12f, 0.85f}, {0.25f, 0.08f, 0.0f, 1});
    AddMaterial("Sky", {0.4f, 0.63f, 0.92f, 1}, {0.03f, 0.05f, 0.08f, 1}, "gradient");
    AddMaterial("Nozzle", {0.55f, 0.6f, 0.7f, 1});
}

}  // namespace game
