#pragma once
// Screen-space 2D drawing for the UI: quads and text in screen pixels (origin bottom-left),
// queued during the frame and drawn in order in the UI phase, after the 3D scene. Without a GL
// context the calls are still accepted (and measured), so UI code runs the same in tests.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace jd::canvas2d {

// A texture made from RGBA pixels; 0 is "no texture" (plain colour).
using TextureId = uint32_t;

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;  // x, y: bottom-left corner
};

enum class QuadMode {
    Plain,        // the colour, times the texture if one is given
    RoundedRect,  // a rectangle with rounded corners (cornerRadius), anti-aliased edge
    Circle,       // the largest ellipse inside the rect, anti-aliased
};

struct Quad {
    Rect rect;
    Color color{1, 1, 1, 1};
    TextureId texture = 0;
    Rect uv{0, 0, 1, 1};  // part of the texture, in [0, 1], v up
    QuadMode mode = QuadMode::Plain;
    float cornerRadius = 0;  // pixels, RoundedRect only
    float rotation = 0;      // degrees counter-clockwise about the rect's centre
};

void DrawQuad(const Quad& quad);
// Shorthands.
void DrawRect(const Rect& rect, const Color& color);
void DrawRoundedRect(const Rect& rect, const Color& color, float cornerRadius);
void DrawImage(const Rect& rect, TextureId texture, const Color& tint = {1, 1, 1, 1},
               const Rect& uv = {0, 0, 1, 1});

// Textures. Pixels are rows of RGBA bytes, the first row at the top of the image. Re-uploading
// (UpdateTexture) keeps the id. Ids stay valid until destroyed, across GL context changes.
TextureId CreateTexture(int width, int height, const uint8_t* rgba, bool smooth = true);
void UpdateTexture(TextureId id, int width, int height, const uint8_t* rgba);
void DestroyTexture(TextureId id);
Vector2 TextureSize(TextureId id);

enum class Align { Left, Center, Right };
enum class VAlign { Baseline, Bottom, Middle, Top };

struct TextStyle {
    float size = 32;  // pixels: the font's em height
    Color color{1, 1, 1, 1};
    Align align = Align::Left;
    VAlign valign = VAlign::Baseline;
    bool bold = false;
    Color outlineColor{0, 0, 0, 0};  // drawn when alpha > 0
    float outlineWidth = 0;          // pixels
};

// Text at a point in screen pixels; the style's alignment places it around the point. UTF-8;
// '\n' starts a new line below.
void DrawText(std::string_view text, Vector2 position, const TextStyle& style);
// Size of the text's box in pixels (widest line × lines × line height).
Vector2 MeasureText(std::string_view text, float size, bool bold = false);

// Makes sure the atlas of the regular or the bold face is in the data folder's cache, baking it
// when it is missing or stale. Touches no GL and may run on any thread, but not while text of
// that face is first drawn or measured: a start runs it on threads of its own while the window
// opens, so that its first text only reads the cache.
void PrepareFont(bool bold);

// Clipping for the following draws (scroll views, masks); pass a zero-size rect to clear.
void SetClipRect(const Rect& rect);

}  // namespace jd::canvas2d
