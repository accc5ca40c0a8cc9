/*
 * Turns a UTF-8 string into a white picture whose alpha is the glyph coverage, and measures the
 * space a string takes. Both entry points fetch a font that is loaded once per weight, then share
 * one layout step that splits the text into lines and sums advances and kerning. Rasterising walks
 * those lines again with the same advances, so the measured widths and the drawn glyphs agree.
 */
#include "engine/ui/text_raster.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/core/log.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace jd {

namespace {

struct Font {
    // The font info points into this buffer, so the bytes must stay in place for as long as the
    // font is used.
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    bool ok = false;
};

Font& GetFont(bool bold) {
    static Font fonts[2];
    static bool tried[2] = {false, false};
    Font& f = fonts[bold];
    // One attempt per weight, even when it fails: a missing file is logged once, and later calls
    // get a font with ok false, which callers must check.
    if (!tried[bold]) {
        tried[bold] = true;
        const char* path = bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                                : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        std::ifstream in(path, std::ios::binary);
        f.data.assign(std::istreambuf_iterator<char>(in), {});
        f.ok = !f.data.empty() && stbtt_InitFont(&f.info, f.data.data(), 0);
        if (!f.ok) LogError(std::string("Text: cannot read the font ") + path);
    }
    return f;
}

// UTF-8 to code points.
std::vector<int> Decode(const std::string& s) {
    std::vector<int> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the number of bytes that follow and each of those adds six bits. C3
        // A9 starts as 3, then 3 * 64 + 41 = 233. A sequence cut short by the end of the string
        // yields the bits read so far.
        int cp = c, extra = 0;
        if (c >= 0xF0) cp = c & 0x07, extra = 3;
        else if (c >= 0xE0) cp = c & 0x0F, extra = 2;
        else if (c >= 0xC0) cp = c & 0x1F, extra = 1;
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        out.push_back(cp);
    }
    return out;
}

struct Layout {
    float scale = 0, ascent = 0, lineHeight = 0;
    std::vector<std::vector<int>> lines;
    std::vector<float> widths;
};

Layout Lay(Font& f, const std::string& text, float px) {
    Layout l;
    l.scale = stbtt_ScaleForPixelHeight(&f.info, px);
    int asc, desc, gap;
    stbtt_GetFontVMetrics(&f.info, &asc, &desc, &gap);
    l.ascent = asc * l.scale;
    // The descent is negative below the baseline, so subtracting it adds to the height.
    l.lineHeight = (asc - desc + gap) * l.scale;
    // There is at least one line even for empty text, which the callers' max_element relies on. A
    // trailing newline adds an empty line of width 0.
    l.lines.emplace_back();
    for (int cp : Decode(text)) {
        if (cp == '\n') l.lines.emplace_back();
        else l.lines.back().push_back(cp);
    }
    for (auto& line : l.lines) {
        float w = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            int adv, lsb;
            stbtt_GetCodepointHMetrics(&f.info, line[i], &adv, &lsb);
            w += adv * l.scale;
            if (i + 1 < line.size()) w += stbtt_GetCodepointKernAdvance(&f.info, line[i], line[i + 1]) * l.scale;
        }
        l.widths.push_back(w);
    }
    return l;
}

}  // namespace

Vector2 MeasureText(const std::string& text, float px, bool bold) {
    Font& f = GetFont(bold);
    if (!f.ok || px <= 0) return {0, 0};
    Layout l = Lay(f, text, px);
    return {*std::max_element(l.widths.begin(), l.widths.end()), l.lineHeight * float(l.lines.size())};
}

std::shared_ptr<RgbaImage> RasterizeText(const std::string& text, float px, bool bold) {
    Font& f = GetFont(bold);
    if (!f.ok || px <= 0) return nullptr;
    Layout l = Lay(f, text, px);
    const float maxW = *std::max_element(l.widths.begin(), l.widths.end());
    // The two extra pixels leave a margin of one on each side, which is why x and the baseline
    // start at 1.
    const int w = std::max(1, int(std::ceil(maxW)) + 2), h = std::max(1, int(std::ceil(l.lineHeight * l.lines.size())) + 2);
    std::vector<float> cover(size_t(w) * size_t(h), 0.f);
    std::vector<unsigned char> glyph;
    for (size_t li = 0; li < l.lines.size(); ++li) {
        const auto& line = l.lines[li];
        // Lines are centred within the widest; labels align the whole block.
        float x = 1 + (maxW - l.widths[li]) * 0.5f;
        const float baseline = 1 + l.ascent + l.lineHeight * float(li);
        for (size_t i = 0; i < line.size(); ++i) {
            int adv, lsb;
            stbtt_GetCodepointHMetrics(&f.info, line[i], &adv, &lsb);
            // The fraction goes into the glyph's own raster and the whole part into its position:
            // x = 10.25 draws a glyph shifted by 0.25 at column 10. Rounding x instead would make
            // the spacing uneven.
            const float shift = x - std::floor(x);
            int x0, y0, x1, y1;
            stbtt_GetCodepointBitmapBoxSubpixel(&f.info, line[i], l.scale, l.scale, shift, 0, &x0, &y0, &x1, &y1);
            const int gw = x1 - x0, gh = y1 - y0;
            if (gw > 0 && gh > 0) {
                glyph.assign(size_t(gw) * size_t(gh), 0);
                stbtt_MakeCodepointBitmapSubpixel(&f.info, glyph.data(), gw, gh, gw, l.scale, l.scale, shift, 0, line[i]);
                const int ox = int(std::floor(x)) + x0, oy = int(std::lround(baseline)) + y0;
                for (int gy = 0; gy < gh; ++gy)
                    for (int gx = 0; gx < gw; ++gx) {
                        const int tx = ox + gx, ty = oy + gy;
                        // Glyphs may reach outside their advance box, so pixels beyond the picture
                        // are dropped.
                        if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
                        float& c = cover[size_t(ty) * size_t(w) + size_t(tx)];
                        // Neighbouring glyph boxes can overlap; adding with a cap at 1 keeps the
                        // earlier glyph's pixels, where a plain write would erase them.
                        c = std::min(1.f, c + glyph[size_t(gy) * size_t(gw) + size_t(gx)] / 255.f);
                    }
            }
            x += adv * l.scale;
            if (i + 1 < line.size()) x += stbtt_GetCodepointKernAdvance(&f.info, line[i], line[i + 1]) * l.scale;
        }
    }
    auto img = std::make_shared<RgbaImage>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img->At(x, y);
            // The colour is white even where alpha is 0, so a tint gives the text its colour and
            // blended edges do not darken.
            p[0] = p[1] = p[2] = 255;
            p[3] = uint8_t(std::lround(cover[size_t(y) * size_t(w) + size_t(x)] * 255));
        }
    return img;
}

}  // namespace jd
