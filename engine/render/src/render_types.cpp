/*
 * Makes the render module's types and assets known to the engine by name. RegisterRenderTypes
 * enters the component types, installs LoadMaterial as the loader for materials and then adds the
 * built-in assets. LoadMaterial tolerates incomplete files: an absent key takes its default
 * silently, while a malformed colour is logged and then takes its default.
 */
#include "engine/render/render_types.h"

#include "engine/core/registry.h"
#include "engine/render/liquid.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_effect.h"
#include "engine/render/procedural.h"
#include "engine/render/renderer.h"
#include "engine/render/showcase.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/data_file.h"
#include "engine/core/log.h"
#include "engine/render/text_mesh.h"

namespace jd {
namespace {

// Materials that data files name and code does not make: assets/materials/NAME.json holding
// { "color", "emissionColor", "texture", "textureScale": [u, v] } (colours as in any data file).
std::shared_ptr<Material> LoadMaterial(const std::string& name) {
    std::ifstream in(AssetPath("materials/" + name + ".json"));
    // A missing file is not logged here; the caller just gets null.
    if (!in) return nullptr;
    // With exceptions off, a syntax error yields a discarded value, which the object test below
    // rejects as well.
    const auto j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) {
        LogError("materials/" + name + ".json: not a JSON object");
        return nullptr;
    }
    auto color = [&](const char* key, Color fallback) {
        if (!j.contains(key)) return fallback;
        const auto& c = j[key];
        if (c.is_string()) {
            unsigned r = 0, g = 0, b = 0, a = 255;
            const std::string s = c.get<std::string>();
            // The first character is skipped unchecked, so "#ff8000" gives about (1, 0.5, 0).
            if (s.size() >= 7 && std::sscanf(s.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3) {
                // Only the nine-character form carries alpha; otherwise a stays 255, opaque.
                if (s.size() == 9) std::sscanf(s.c_str() + 7, "%2x", &a);
                return Color(r / 255.f, g / 255.f, b / 255.f, a / 255.f);
            }
        } else if (c.is_array() && c.size() >= 3) {
            return Color(c[0].get<float>(), c[1].get<float>(), c[2].get<float>(),
                         c.size() > 3 ? c[3].get<float>() : 1.f);
        }
        LogError("materials/" + name + ".json: bad colour in " + key);
        return fallback;
    };
    auto m = std::make_shared<Material>();
    m->name = name;
    m->color = color("color", {1, 1, 1, 1});
    // Black by default, since emission is added to the lit colour.
    m->emissionColor = color("emissionColor", {0, 0, 0, 1});
    if (j.contains("texture") && j["texture"].is_string()) m->texture = j["texture"].get<std::string>();
    // Anything but an array of exactly two leaves the material's own default scale.
    if (j.contains("textureScale") && j["textureScale"].is_array() && j["textureScale"].size() == 2)
        m->textureScale = {j["textureScale"][0].get<float>(), j["textureScale"][1].get<float>()};
    return m;
}

}  // namespace

void RegisterRenderTypes() {
    RegisterMeshTypes();
    auto& r = TypeRegistry::Get();
    r.Register<Light>("Light");
    r.Register<ParticleEffect>("ParticleEffect");
    r.Register<TextMesh>("TextMesh");
    r.Register<LiquidShowcase>("LiquidShowcase");
    r.Register<Spinner>("Spinner");
    r.Register<ScreenText>("ScreenText");
    Assets<Material>::SetLoader(LoadMaterial);
    procedural::RegisterAssets();
}

}  // namespace jd
