#pragma once
// Named textures that materials refer to (Material::texture), backed by the canvas texture store.
#include <memory>
#include <string>

#include "engine/core/assets.h"
#include "engine/render/canvas2d.h"

namespace jd {

struct Texture {
    canvas2d::TextureId id = 0;
    int width = 0, height = 0;
    bool hasAlpha = false;  // some texel is not opaque: materials using it draw as transparent
};

// Adds (or replaces) Assets<Texture> entry `name` from RGBA pixels, rows top first.
std::shared_ptr<Texture> AddTexture(const std::string& name, int width, int height, const uint8_t* rgba,
                                    bool repeat = true, bool smooth = true);

}  // namespace jd
