#pragma once
// Text for labels: one line (or several, split at '\n') rasterised into a white image whose alpha
// is the glyph coverage, so a label's colour tints it. Fonts are the DejaVu faces of the system.
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/ui/sprite.h"

namespace jd {

// Width and height in pixels of text at a pixel size (the height is lines x line height).
Vector2 MeasureText(const std::string& text, float pixelSize, bool bold = true);
// nullptr if the font cannot be read (one error line, once).
std::shared_ptr<RgbaImage> RasterizeText(const std::string& text, float pixelSize, bool bold = true);

}  // namespace jd
