#pragma once
// Sprites: RGBA images for widgets. A sprite is either a fixed image (optionally drawn in nine
// slices, so a rounded panel keeps its corners at any size) or a shape that is rasterised at the
// size it is drawn, so icons stay crisp however large they are shown.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace jd {

// Straight-alpha RGBA, row 0 at the top.
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint64_t id = NewId();  // identity for the GPU's texture cache
    uint64_t version = 0;   // bumped when the pixels change
    RgbaImage() = default;
    RgbaImage(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4, 0) {}
    uint8_t* At(int x, int y) { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    static uint64_t NewId();
};

// One layer of a shape: a signed distance over the unit square [-1, 1]^2 (y up; negative inside)
// and its colour. Layers are painted in order.
struct ShapeLayer {
    std::function<float(Vector2)> distance;
    Color color;
};

class Sprite {
  public:
    std::string name;

    static std::shared_ptr<Sprite> FromImage(std::string name, std::shared_ptr<RgbaImage> image,
                                             Vector4 border = {0, 0, 0, 0});
    static std::shared_ptr<Sprite> FromShape(std::string name, std::vector<ShapeLayer> layers,
                                             float aspect = 1);

    // Image pixels for drawing at about pixelSize pixels on the longer side.
    std::shared_ptr<const RgbaImage> ImageFor(float pixelSize);
    // Nine-slice borders in image pixels: left, bottom, right, top. Zero for none.
    Vector4 Border() const { return border_; }
    bool IsSliced() const { return border_ != Vector4(0, 0, 0, 0); }
    float Aspect() const { return aspect_; }  // width / height
    bool IsShape() const { return !layers_.empty(); }

    // Rasterises the layers into a w x h image (used for icons and by tests).
    static void Paint(const std::vector<ShapeLayer>& layers, RgbaImage& out);

  private:
    std::shared_ptr<RgbaImage> image_;
    std::vector<ShapeLayer> layers_;
    std::map<int, std::shared_ptr<RgbaImage>> cache_;  // by size step, the last few used
    std::vector<int> recent_;
    Vector4 border_{0, 0, 0, 0};
    float aspect_ = 1;
};

}  // namespace jd
