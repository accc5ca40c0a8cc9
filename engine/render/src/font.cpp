// Signed-distance glyph atlases: one bake per face, sharp at any size the UI and labels use.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

#include "engine/core/app.h"
#include "engine/core/log.h"
#include "gl_internal.h"

namespace jd::render::detail {
namespace {

// Bakes the glyphs of a font into a distance-field atlas, keeps the result in a cache file, and
// lays out text as quads that sample it. GetFace builds a face on first use: MakeFace reads the
// font, takes glyphs and pixels from LoadFontBake, and uploads the texture. LoadFontBake prefers a
// cache that matches the font file and otherwise bakes and writes one. LayoutText then scales the
// baked metrics to the wanted size. The faces live in unguarded static storage, so calls that
// reach GetFace must not overlap.
constexpr float kBakeSize = 48.f;  // em height in atlas pixels
// Both the margin around each glyph and the distance, in atlas pixels, at which the field runs
// out.
constexpr int kPad = 6;
constexpr unsigned char kOnEdge = 128;
// About 21.3 steps a pixel: a texel 3 pixels outside the edge stores 128 - 64 = 64, and one 6
// pixels outside stores 0.
constexpr float kDistScale = 128.f / kPad;  // value steps per pixel of distance
constexpr int kAtlasW = 1024, kAtlasH = 1024;

// LayoutText multiplies these metrics by size / 48, so an advance of 24 becomes 16 at size 32. The
// uv values need no scaling.
struct Glyph {
    bool present = false;
    float advance = 0;     // at the baked size
    float x0, y0, x1, y1;  // quad relative to pen, baked size, y up
    float u0, v0, u1, v1;
};

// info points into the bytes of ttf, so ttf has to stay alive and unmoved for as long as kerning
// is looked up. When ok is false the glyph table is empty and must not be indexed.
struct Face {
    std::vector<unsigned char> ttf;
    stbtt_fontinfo info{};
    float scale = 0;
    float ascent = 0, descent = 0, lineGap = 0;
    std::vector<Glyph> glyphs;  // by code point, below kMaxCode
    canvas2d::TextureId atlas = 0;
    bool ok = false;
};
// Exclusive bound of the glyph table and of the bake loop; LayoutText shows code points at or
// above it as '?'.
constexpr int kMaxCode = 0x2200;

// Keeps the atlas small by choosing a fixed set of characters. Widening the set changes what a
// bake holds, so kCacheVersion must rise with it or old caches will still be accepted.
bool IsBaked(int cp) {
    return (cp >= 32 && cp < 127) || (cp >= 160 && cp < 256) || cp == 0x2022 || cp == 0x2026 ||
           cp == 0x2190 || cp == 0x2192 || cp == 0x2605 || cp == 0x20AC || cp == 0x2013 || cp == 0x2014;
}

// An empty file succeeds with an empty buffer, so callers that need content have to check for it.
bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    out.resize(size > 0 ? static_cast<size_t>(size) : 0);
    const size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), file);
    std::fclose(file);
    // A failed ftell gives -1, which is caught here, as is a short read.
    return size >= 0 && got == out.size();
}

// What a bake depends on besides the font file: a change here makes older caches stale.
constexpr uint32_t kCacheVersion = 1;
constexpr char kCacheMagic[8] = {'J', 'D', 'S', 'D', 'F', 'A', 'T', 'L'};

// Written as raw memory, followed by the FontGlyph records and then the atlas rows. Reordering
// fields here or in FontGlyph changes the file format without necessarily changing its size, so it
// needs a new kCacheVersion.
struct CacheHeader {
    char magic[8];
    uint32_t version, bakeSize, pad, atlasW;
    uint64_t fontSize;
    int64_t fontTime;
    uint32_t glyphCount, atlasH;
};

struct GlyphRecord {
    int32_t cp;
    Glyph g;
};

// The font file's size and modification time: a cache made from another file is stale.
bool Stamp(const std::string& path, uint64_t& size, int64_t& time) {
    std::error_code ec;
    size = std::filesystem::file_size(path, ec);
    if (ec) return false;
    time = static_cast<int64_t>(std::filesystem::last_write_time(path, ec).time_since_epoch().count());
    return !ec;
}

// Bakes every glyph of the font into a single-channel atlas (rows of glyphs from the top),
// cropped to the rows it uses.
void BakeGlyphs(const stbtt_fontinfo& info, float scale, FontBake& out) {
    out.glyphs.clear();
    out.atlasW = kAtlasW;
    std::vector<uint8_t> alpha(static_cast<size_t>(kAtlasW) * kAtlasH, 0);
    // Starting at 1 and stepping by one extra texel leaves a blank gap between glyphs, so filtered
    // sampling does not pick up a neighbour.
    int penX = 1, penY = 1, rowH = 0;
    for (int cp = 0; cp < kMaxCode; ++cp) {
        // Glyph index 0 means the font lacks the character; it is left out and later shown as '?'.
        if (!IsBaked(cp) || !stbtt_FindGlyphIndex(&info, cp)) continue;
        FontGlyph g;
        g.codePoint = cp;
        int adv, lsb;
        stbtt_GetCodepointHMetrics(&info, cp, &adv, &lsb);
        g.advance = adv * scale;
        int w = 0, h = 0, xo = 0, yo = 0;
        unsigned char* sdf =
            stbtt_GetCodepointSDF(&info, scale, cp, kPad, kOnEdge, kDistScale, &w, &h, &xo, &yo);
        if (!sdf) {  // blank glyph (space)
            out.glyphs.push_back(g);
            continue;
        }
        // With penX at 1000, a glyph 30 wide would end past 1024, so it starts a new row below the
        // tallest glyph of the current one.
        if (penX + w + 1 > kAtlasW) {
            penX = 1;
            penY += rowH + 1;
            rowH = 0;
        }
        // No room is left below: the glyph is dropped without a record, while smaller ones after
        // it may still fit.
        if (penY + h + 1 > kAtlasH) {
            stbtt_FreeSDF(sdf, nullptr);
            continue;
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                alpha[static_cast<size_t>(penY + y) * kAtlasW + static_cast<size_t>(penX + x)] =
                    sdf[y * w + x];
        stbtt_FreeSDF(sdf, nullptr);
        // stb's offsets are y down from the baseline; ours are y up.
        g.x0 = static_cast<float>(xo);
        g.x1 = static_cast<float>(xo + w);
        // With yo = -40 and h = 50, the top is 40 above the baseline and the bottom 10 below it
        // (y1 = 40, y0 = -10). The box includes the margin of kPad.
        g.y1 = static_cast<float>(-yo);
        g.y0 = static_cast<float>(-yo - h);
        g.px = penX;
        g.py = penY;
        g.pw = w;
        g.ph = h;
        out.glyphs.push_back(g);
        penX += w + 1;
        rowH = std::max(rowH, h);
    }
    // Keeps one blank row under the last glyphs: penY = 201 and rowH = 60 give 262 rows. Rows lie
    // one after another, so cutting the vector's tail crops the image.
    out.atlasH = std::min(kAtlasH, penY + rowH + 1);
    alpha.resize(static_cast<size_t>(kAtlasW) * static_cast<size_t>(out.atlasH));
    out.alpha = std::move(alpha);
}

// Accepts a cache only if its settings and font stamp match. A refusal can leave glyphs in out;
// BakeGlyphs clears them before adding its own.
bool ReadCache(const std::string& cachePath, uint64_t fontSize, int64_t fontTime, FontBake& out) {
    std::vector<unsigned char> bytes;
    if (!ReadFile(cachePath, bytes) || bytes.size() < sizeof(CacheHeader)) return false;
    CacheHeader h;
    // Copied out because the byte buffer promises no alignment for the header's wider fields.
    std::memcpy(&h, bytes.data(), sizeof h);
    if (std::memcmp(h.magic, kCacheMagic, sizeof h.magic) != 0 || h.version != kCacheVersion ||
        h.bakeSize != static_cast<uint32_t>(kBakeSize) || h.pad != static_cast<uint32_t>(kPad) ||
        h.atlasW != static_cast<uint32_t>(kAtlasW) || h.fontSize != fontSize || h.fontTime != fontTime ||
        h.atlasH > static_cast<uint32_t>(kAtlasH) || h.glyphCount > static_cast<uint32_t>(kMaxCode))
        return false;
    const size_t glyphBytes = h.glyphCount * sizeof(FontGlyph),
                 atlasBytes = static_cast<size_t>(kAtlasW) * h.atlasH;
    // The exact size keeps the copies below inside the buffer and rejects truncated files.
    if (bytes.size() != sizeof h + glyphBytes + atlasBytes) return false;
    out.glyphs.resize(h.glyphCount);
    std::memcpy(out.glyphs.data(), bytes.data() + sizeof h, glyphBytes);
    // MakeFace indexes its table by codePoint, so a value out of range would write outside it; the
    // rectangles must also lie within the atlas.
    for (const FontGlyph& g : out.glyphs)
        if (g.codePoint < 0 || g.codePoint >= kMaxCode || g.px < 0 || g.py < 0 || g.pw < 0 || g.ph < 0 ||
            g.px + g.pw > kAtlasW || g.py + g.ph > static_cast<int>(h.atlasH))
            return false;
    out.atlasW = kAtlasW;
    out.atlasH = static_cast<int>(h.atlasH);
    out.alpha.assign(bytes.begin() + static_cast<std::ptrdiff_t>(sizeof h + glyphBytes), bytes.end());
    return true;
}

// Written beside and renamed into place, so a reader never sees half a file.
void WriteCache(const std::string& cachePath, uint64_t fontSize, int64_t fontTime, const FontBake& bake) {
    // Failures are not reported: a missing cache only means baking again next time.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(cachePath).parent_path(), ec);
    CacheHeader h{};
    std::memcpy(h.magic, kCacheMagic, sizeof h.magic);
    h.version = kCacheVersion;
    h.bakeSize = static_cast<uint32_t>(kBakeSize);
    h.pad = static_cast<uint32_t>(kPad);
    h.atlasW = static_cast<uint32_t>(kAtlasW);
    h.fontSize = fontSize;
    h.fontTime = fontTime;
    h.glyphCount = static_cast<uint32_t>(bake.glyphs.size());
    h.atlasH = static_cast<uint32_t>(bake.atlasH);
    const std::string tmp = cachePath + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return;
    bool ok = std::fwrite(&h, sizeof h, 1, f) == 1;
    ok = ok && (bake.glyphs.empty() || std::fwrite(bake.glyphs.data(), sizeof(FontGlyph), bake.glyphs.size(),
                                                   f) == bake.glyphs.size());
    ok = ok && std::fwrite(bake.alpha.data(), 1, bake.alpha.size(), f) == bake.alpha.size();
    // fclose flushes the last buffered bytes, so its result counts as well. It stands first in the
    // condition so the file is closed even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    if (ok) std::filesystem::rename(tmp, cachePath, ec);
    // Removes the partial file when either the writing or the rename failed.
    if (!ok || ec) std::filesystem::remove(tmp, ec);
}

// On failure it returns a face with ok false instead of null. GetFace keeps that face, so the
// error is logged once per weight and the file is not tried again.
std::unique_ptr<Face> MakeFace(const char* path, const std::string& cachePath) {
    auto f = std::make_unique<Face>();
    if (!ReadFile(path, f->ttf) || !stbtt_InitFont(&f->info, f->ttf.data(), 0)) {
        LogError(std::string("font not found or unreadable: ") + path);
        return f;
    }
    f->scale = stbtt_ScaleForMappingEmToPixels(&f->info, kBakeSize);
    int asc, desc, gap;
    stbtt_GetFontVMetrics(&f->info, &asc, &desc, &gap);
    f->ascent = asc * f->scale;
    // Negative, as stb measures descent upward from the baseline.
    f->descent = desc * f->scale;
    f->lineGap = gap * f->scale;
    FontBake bake;
    LoadFontBake(path, cachePath, bake);
    // One entry per code point makes lookup a plain index; entries not filled below stay marked as
    // absent.
    f->glyphs.resize(kMaxCode);
    const float w = static_cast<float>(bake.atlasW), h = static_cast<float>(bake.atlasH);
    for (const FontGlyph& src : bake.glyphs) {
        Glyph& g = f->glyphs[static_cast<size_t>(src.codePoint)];
        g.present = true;
        g.advance = src.advance;
        g.x0 = src.x0;
        g.y0 = src.y0;
        g.x1 = src.x1;
        g.y1 = src.y1;
        // Atlas rows are stored top first; v runs up in GL.
        g.u0 = static_cast<float>(src.px) / w;
        g.u1 = static_cast<float>(src.px + src.pw) / w;
        // In an atlas of 256 rows, a glyph at row 64 and 32 high gets v1 = 0.75 at its top and v0
        // = 0.625 at its bottom.
        g.v1 = 1.f - static_cast<float>(src.py) / h;
        g.v0 = 1.f - static_cast<float>(src.py + src.ph) / h;
    }
    // White with the distance in alpha, as the text shaders read it.
    std::vector<uint8_t> rgba(bake.alpha.size() * 4, 255);
    for (size_t i = 0; i < bake.alpha.size(); ++i) rgba[i * 4 + 3] = bake.alpha[i];
    f->atlas = CreateTextureEx(bake.atlasW, bake.atlasH, rgba.data(), true, false);
    f->ok = true;
    return f;
}

const char* FontFile(bool bold) {
    return bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

// Baking takes tens of milliseconds; the result is kept in the data folder.
std::string FontCache(bool bold) {
    return app::PersistentDataPath() + (bold ? "/cache/font_bold.sdf" : "/cache/font_regular.sdf");
}

// Each weight loads on its first request, which includes the texture upload, and is held until the
// program ends.
Face& GetFace(bool bold) {
    static std::unique_ptr<Face> faces[2];
    auto& f = faces[bold ? 1 : 0];
    if (!f) f = MakeFace(FontFile(bold), FontCache(bold));
    return *f;
}

// Next code point of UTF-8 text; malformed bytes read as '?'.
int NextCodePoint(std::string_view s, size_t& i) {
    // At least one byte is consumed per call, so the loop in LayoutText ends on malformed text
    // too.
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (n < 0) return '?';
    // Strips the length bits of the lead byte. For E2 82 AC, n is 2 and the mask 0x0F leaves 2;
    // the two following bytes then build 0x20AC.
    int cp = c & (0x3F >> n);
    while (n-- > 0) {
        // The offending byte is not consumed, so it begins the next character: E2 followed by 'A'
        // reads as '?' and then 'A'.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return '?';
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

}  // namespace

// Makes no GL calls, so it can run without a context. An empty cachePath turns caching off, and so
// does a font file whose size or time cannot be read.
bool LoadFontBake(const std::string& fontPath, const std::string& cachePath, FontBake& out) {
    out = {};
    uint64_t size = 0;
    int64_t time = 0;
    const bool stamped = Stamp(fontPath, size, time);
    if (stamped && !cachePath.empty() && ReadCache(cachePath, size, time, out)) {
        out.fromCache = true;
        return true;
    }
    std::vector<unsigned char> ttf;
    stbtt_fontinfo info{};
    if (!ReadFile(fontPath, ttf) || ttf.empty() || !stbtt_InitFont(&info, ttf.data(), 0)) return false;
    BakeGlyphs(info, stbtt_ScaleForMappingEmToPixels(&info, kBakeSize), out);
    // The stamp was taken before the font was read, so if the file is replaced meanwhile the cache
    // carries the old stamp and is refused next time.
    if (stamped && !cachePath.empty()) WriteCache(cachePath, size, time, out);
    return true;
}

// Loads the face if needed; the result is 0 when the font could not be loaded.
canvas2d::TextureId FontAtlas(bool bold) {
    return GetFace(bold).atlas;
}
float FontSdfSpread() {
    return static_cast<float>(kPad);
}
float FontBakedSize() {
    return kBakeSize;
}

// Places quads relative to the start of the first baseline with y up, so later lines have negative
// y.
void LayoutText(std::string_view text, float size, bool bold, canvas2d::Align align, TextLayout& out) {
    out.quads.clear();
    Face& f = GetFace(bold);
    const float k = size / kBakeSize;
    out.ascent = f.ascent * k;
    out.descent = f.descent * k;
    // descent is negative, so subtracting it adds the part below the baseline.
    out.lineHeight = (f.ascent - f.descent + f.lineGap) * k;
    out.size = {0, 0};
    if (!f.ok) return;
    size_t i = 0, lineStart = 0;
    float penX = 0, penY = 0;
    int lines = 1, prev = 0;
    auto finishLine = [&] {
        const float shift = align == canvas2d::Align::Left     ? 0
                            : align == canvas2d::Align::Center ? -penX * 0.5f
                                                               : -penX;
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
            // Prevents kerning between the last character of one line and the first of the next.
            prev = 0;
            continue;
        }
        if (cp >= kMaxCode || !f.glyphs[static_cast<size_t>(cp)].present) cp = '?';
        const Glyph& g = f.glyphs[static_cast<size_t>(cp)];
        // Kerning comes in font units: f.scale takes it to the baked size and k to the requested
        // one.
        if (prev) penX += stbtt_GetCodepointKernAdvance(&f.info, prev, cp) * f.scale * k;
        // Blank glyphs such as the space have an empty box and only move the pen.
        if (g.x1 > g.x0)
            out.quads.push_back(
                {penX + g.x0 * k, penY + g.y0 * k, penX + g.x1 * k, penY + g.y1 * k, g.u0, g.v0, g.u1, g.v1});
        penX += g.advance * k;
        prev = cp;
    }
    finishLine();
    // Counts line breaks rather than visible lines, so a trailing newline adds a line of height.
    out.size.y = lines * out.lineHeight;
}

// With ascent 30, descent -10, line height 44 and two lines, below is 10 + 44 = 54. Bottom shifts
// up 54, Top down 30, and Middle by (54 - 30) / 2 = 12, which centres the block on the position.
float VAlignOffset(const TextLayout& l, canvas2d::VAlign valign) {
    // Recovers the line count from the height; rounding absorbs float error, and a font that
    // failed to load has line height 0 and counts as one line.
    const float lines = l.lineHeight > 0 ? std::round(l.size.y / l.lineHeight) : 1.f;
    const float below = -l.descent + (lines - 1) * l.lineHeight;  // baseline down to the box bottom
    switch (valign) {
        case canvas2d::VAlign::Baseline:
            return 0;
        case canvas2d::VAlign::Bottom:
            return below;
        case canvas2d::VAlign::Top:
            return -l.ascent;
        case canvas2d::VAlign::Middle:
            return (below - l.ascent) * 0.5f;
    }
    return 0;
}

}  // namespace jd::render::detail

namespace jd::canvas2d {

// Runs the bake for its side effect, the cache file, and discards the glyphs. A later MakeFace can
// then read the cache instead of baking.
void PrepareFont(bool bold) {
    render::detail::FontBake bake;
    render::detail::LoadFontBake(render::detail::FontFile(bold), render::detail::FontCache(bold), bake);
}

}  // namespace jd::canvas2d
