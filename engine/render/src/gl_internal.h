#pragma once
// Shared GL plumbing of the render module (not a public header).
#include <GLES3/gl3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/canvas2d.h"

namespace jd::render::detail {

bool ContextReady();
// Bumped each time a context becomes available; GL objects made under an older one are gone.
int ContextGeneration();
GLuint CompileProgram(const char* name, const char* vs, const char* fs);
// Uploads level 0 of the bound 2D texture and, with mips, every smaller level, each the 2 × 2
// average of the one above. Made here rather than by the driver: the software rasteriser builds
// a shader of its own for that, uncached, which cost a start tens of milliseconds.
void UploadRgba(int width, int height, const uint8_t* rgba, bool mips);

// Enabled components of a drawable type, in the order they were enabled. Entries of destroyed or
// disabled components are pruned by Unlist and by the renderer.
template <class T>
std::vector<Ref<T>>& Listed() {
    static std::vector<Ref<T>> list;
    return list;
}
template <class T>
void List(T* c) {
    Listed<T>().push_back(Ref<T>(c));
}
// From the back: what leaves soonest is what joined last (a component disabled as soon as it
// was made, a level cleared in the order it was built), so a level's worth of them leaves in
// linear time. Entries of destroyed components are pruned by the renderer.
template <class T>
void Unlist(T* c) {
    auto& list = Listed<T>();
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].Get() == c) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// Texture store shared by canvas ids and named textures. Pixels stay on the CPU so a new context
// can upload them again.
struct TextureEntry {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool smooth = true;
    bool repeat = false;
    bool hasAlpha = false;
    bool alive = false;
    bool dirty = true;
    GLuint gl = 0;
};
TextureEntry* FindTexture(canvas2d::TextureId id);
canvas2d::TextureId CreateTextureEx(int width, int height, const uint8_t* rgba, bool smooth, bool repeat);
// Binds the texture (or plain white for 0 and unknown ids) on the given unit.
void BindTexture(canvas2d::TextureId id, int unit);
void DropGlObjects();  // the context went away: forget names without deleting

// Fonts: signed-distance atlases of DejaVu Sans (regular and bold).
struct GlyphQuad {
    float x0, y0, x1, y1;  // pixels at the requested size, y up, relative to the pen origin
    float u0, v0, u1, v1;
};
struct TextLayout {
    std::vector<GlyphQuad> quads;
    Vector2 size{0, 0};  // box: widest line × line count × line height
    float ascent = 0, descent = 0, lineHeight = 0;
};
// Lays text out with its first baseline at y = 0, lines aligned per align around x = 0.
void LayoutText(std::string_view text, float size, bool bold, canvas2d::Align align, TextLayout& out);
canvas2d::TextureId FontAtlas(bool bold);
// One face baked into a single-channel distance atlas. A glyph's box in the atlas is px, py
// (from the top), pw × ph; its quad is relative to the pen at the baked size, y up.
struct FontGlyph {
    int32_t codePoint = 0;
    float advance = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t px = 0, py = 0, pw = 0, ph = 0;
};
struct FontBake {
    std::vector<FontGlyph> glyphs;
    int atlasW = 0, atlasH = 0;
    std::vector<uint8_t> alpha;  // atlasW × atlasH, top row first
    bool fromCache = false;
};
// Reads the bake from cachePath when it was made from this font file (same size and time) with
// the same settings; otherwise bakes it and writes it there. False when the font is unreadable.
bool LoadFontBake(const std::string& fontPath, const std::string& cachePath, FontBake& out);
float FontSdfSpread();  // distance range of the atlas, in atlas pixels at the baked size
float FontBakedSize();
// Vertical offset that places a laid-out box per valign (added to the anchor's y).
float VAlignOffset(const TextLayout& layout, canvas2d::VAlign valign);

// Canvas queue, drawn by the renderer in the UI phase.
void FlushCanvas(int screenWidth, int screenHeight, int& drawCalls);
void ClearCanvas();

}  // namespace jd::render::detail
