// Reading the framebuffer back and writing PNG files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "gl_internal.h"

namespace jd {

// Moves pixels between memory, textures and PNG files. AddTexture uploads RGBA bytes and registers
// the result by name, with the alpha flag by which the renderer later picks the opaque or the
// transparent pass. For a screenshot, ReadPixels turns the default framebuffer into a top-down,
// opaque buffer, which WritePng accepts unchanged.
std::shared_ptr<Texture> AddTexture(const std::string& name, int width, int height, const uint8_t* rgba,
                                    bool repeat, bool smooth) {
    auto t = std::make_shared<Texture>();
    t->id = render::detail::CreateTextureEx(width, height, rgba, smooth, repeat);
    t->width = width;
    t->height = height;
    t->hasAlpha = render::detail::FindTexture(t->id)->hasAlpha;
    Assets<Texture>::Add(name, t);
    return t;
}

namespace render {

bool ReadPixels(int width, int height, std::vector<uint8_t>& rgba) {
    if (!HasContext() || width <= 0 || height <= 0) return false;
    std::vector<uint8_t> raw(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    if (glGetError() != GL_NO_ERROR) return false;
    // Resized only after the read succeeded, so on failure the caller's buffer keeps its contents.
    rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(width) * 4;
    // GL returns the bottom row first and PNG wants the top one first: with height 3, output row 0
    // comes from raw row 2.
    for (int y = 0; y < height; ++y)
        std::copy_n(&raw[static_cast<size_t>(height - 1 - y) * row], row,
                    &rgba[static_cast<size_t>(y) * row]);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // the window is opaque
    return true;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    // The encoder gets only a pointer and would read past the end of a shorter buffer.
    if (rgba.size() < static_cast<size_t>(width) * height * 4) return false;
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        LogError("could not write " + path);
        return false;
    }
    return true;
}

}  // namespace render
}  // namespace jd
