// Signed-distance glyph atlases: one bake per face, sharp at any size the UI and labels use.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

#include "engine/core/log.h"
#include "gl_internal.h"

namespace jd::render::detail {
namespace {

constexpr float kBakeSize = 48.f;  // em height in atlas pixels
constexpr int kPad = 6;
constexpr unsigned char kOnEdge = 128;
constexpr float kDistScale = 128.f / kPad;  // value steps per pixel of distance
constexpr int kAtlasW = 1024, kAtlasH = 1024;

struct Glyph {
    bool present = false;
    float advance = 0;      // at the baked size
    float x0, y0, x1, y1;   // quad relative to pen, baked size, y up
    float u0, v0, u1, v1;
};

struct Face {
    std::vector<unsigned char> ttf;
    stbtt_fontinfo info{};
    float scale = 0;
    float ascent = 0, descent = 0, lineGap = 0;
    std::vector<Glyph> glyphs;  // by code point, below kMaxCode
    canvas2d::TextureId atlas = 0;
    bool ok = false;
};
constexpr int kMaxCode = 0x2200;

bool IsBaked(int cp) {
    return (cp >= 32 && cp < 127) || (cp >= 160 && cp < 256) || cp == 0x2022 || cp == 0x2026 || cp == 0x2190 ||
           cp == 0x2192 || cp == 0x2605 || cp == 0x20AC || cp == 0x2013 || cp == 0x2014;
}

std::unique_ptr<Face> Bake(const char* path) {
    auto f = std::make_unique<Face>();
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        LogError(std::string("font not found: ") + path);
        return f;
    }
    std::fseek(file, 0, SEEK_END);
    f->ttf.resize(static_cast<size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    const size_t got = std::fread(f->ttf.data(), 1, f->ttf.size(), file);
    std::fclose(file);
    if (got != f->ttf.size() || !stbtt_InitFont(&f->info, f->ttf.data(), 0)) {
        LogError(std::string("font unreadable: ") + path);
        return f;
    }
    f->scale = stbtt_ScaleForMappingEmToPixels(&f->info, kBakeSize);
    int asc, desc, gap;
    stbtt_GetFontVMetrics(&f->info, &asc, &desc, &gap);
    f->ascent = asc * f->scale;
    f->descent = desc * f->scale;
    f->lineGap = gap * f->scale;
    f->glyphs.resize(kMaxCode);
    std::vector<uint8_t> rgba(static_cast<size_t>(kAtlasW) * kAtlasH * 4, 0);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
    int penX = 1, penY = 1, rowH = 0;
    for (int cp = 0; cp < kMaxCode; ++cp) {
        if (!IsBaked(cp) || !stbtt_FindGlyphIndex(&f->info, cp)) continue;
        Glyph& g = f->glyphs[static_cast<size_t>(cp)];
        int adv, lsb;
        stbtt_GetCodepointHMetrics(&f->info, cp, &adv, &lsb);
        g.advance = adv * f->scale;
        g.present = true;
        int w = 0, h = 0, xo = 0, yo = 0;
        unsigned char* sdf = stbtt_GetCodepointSDF(&f->info, f->scale, cp, kPad, kOnEdge, kDistScale, &w, &h, &xo, &yo);
        if (!sdf) {  // blank glyph (space)
            g.x0 = g.y0 = g.x1 = g.y1 = 0;
            g.u0 = g.v0 = g.u1 = g.v1 = 0;
            continue;
        }
        if (penX + w + 1 > kAtlasW) {
            penX = 1;
            penY += rowH + 1;
            rowH = 0;
        }
        if (penY + h + 1 > kAtlasH) {
            stbtt_FreeSDF(sdf, nullptr);
            g.present = false;
            continue;
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                rgba[(static_cast<size_t>(penY + y) * kAtlasW + static_cast<size_t>(penX + x)) * 4 + 3] =
                    sdf[y * w + x];
        stbtt_FreeSDF(sdf, nullptr);
        // stb's offsets are y down from the baseline; ours are y up.
        g.x0 = static_cast<float>(xo);
        g.x1 = static_cast<float>(xo + w);
        g.y1 = static_cast<float>(-yo);
        g.y0 = static_cast<float>(-yo - h);
        // Atlas rows are stored top first; v runs up in GL.
        g.u0 = static_cast<float>(penX) / kAtlasW;
        g.u1 = static_cast<float>(penX + w) / kAtlasW;
        g.v1 = 1.f - static_cast<float>(penY) / kAtlasH;
        g.v0 = 1.f - static_cast<float>(penY + h) / kAtlasH;
        penX += w + 1;
        rowH = std::max(rowH, h);
    }
    f->atlas = CreateTextureEx(kAtlasW, kAtlasH, rgba.data(), true, false);
    f->ok = true;
    return f;
}

Face& GetFace(bool bold) {
    static std::unique_ptr<Face> faces[2];
    auto& f = faces[bold ? 1 : 0];
    if (!f)
        f = Bake(bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                      : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return *f;
}

// Next code point of UTF-8 text; malformed bytes read as '?'.
int NextCodePoint(std::string_view s, size_t& i) {
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (n < 0) return '?';
    int cp = c & (0x3F >> n);
    while (n-- > 0) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return '?';
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

}  // namespace

canvas2d::TextureId FontAtlas(bool bold) { return GetFace(bold).atlas; }
float FontSdfSpread() { return static_cast<float>(kPad); }
float FontBakedSize() { return kBakeSize; }

void LayoutText(std::string_view text, float size, bool bold, canvas2d::Align align, TextLayout& out) {
    out.quads.clear();
    Face& f = GetFace(bold);
    const float k = size / kBakeSize;
    out.ascent = f.ascent * k;
    out.descent = f.descent * k;
    out.lineHeight = (f.ascent - f.descent + f.lineGap) * k;
    out.size = {0, 0};
    if (!f.ok) return;
    size_t i = 0, lineStart = 0;
    float penX = 0, penY = 0;
    int lines = 1, prev = 0;
    auto finishLine = [&] {
        const float shift = align == canvas2d::Align::Left ? 0 : align == canvas2d::Align::Center ? -penX * 0.5f : -penX;
        for (size_t q = lineStart; q < out.quads.size(); ++q) {
            out.quads[q].x0 += shift;
            out.quads[q].x1 += shift;
        }
        out.size.x = std::max(out.size.x, penX);
        lineStart = out.quads.size();
    };
    while (i < text.size()) {
        int cp = NextCodePoint(text, i);
        if (cp == '\n') {
            finishLine();
            penX = 0;
            penY -= out.lineHeight;
            ++lines;
            prev = 0;
            continue;
        }
        if (cp >= kMaxCode || !f.glyphs[static_cast<size_t>(cp)].present) cp = '?';
        const Glyph& g = f.glyphs[static_cast<size_t>(cp)];
        if (prev) penX += stbtt_GetCodepointKernAdvance(&f.info, prev, cp) * f.scale * k;
        if (g.x1 > g.x0)
            out.quads.push_back({penX + g.x0 * k, penY + g.y0 * k, penX + g.x1 * k, penY + g.y1 * k, g.u0, g.v0, g.u1, g.v1});
        penX += g.advance * k;
        prev = cp;
    }
    finishLine();
    out.size.y = lines * out.lineHeight;
}

float VAlignOffset(const TextLayout& l, canvas2d::VAlign valign) {
    const float lines = l.lineHeight > 0 ? std::round(l.size.y / l.lineHeight) : 1.f;
    const float below = -l.descent + (lines - 1) * l.lineHeight;  // baseline down to the box bottom
    switch (valign) {
        case canvas2d::VAlign::Baseline: return 0;
        case canvas2d::VAlign::Bottom: return below;
        case canvas2d::VAlign::Top: return -l.ascent;
        case canvas2d::VAlign::Middle: return (below - l.ascent) * 0.5f;
    }
    return 0;
}

}  // namespace jd::render::detail
