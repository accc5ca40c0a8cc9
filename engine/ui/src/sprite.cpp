#include "engine/ui/sprite.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace jd {

uint64_t RgbaImage::NewId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

std::shared_ptr<Sprite> Sprite::FromImage(std::string name, std::shared_ptr<RgbaImage> image,
                                          Vector4 border) {
    auto s = std::make_shared<Sprite>();
    s->name = std::move(name);
    s->aspect_ = image && image->height ? float(image->width) / float(image->height) : 1.f;
    s->image_ = std::move(image);
    s->border_ = border;
    return s;
}

std::shared_ptr<Sprite> Sprite::FromShape(std::string name, std::vector<ShapeLayer> layers, float aspect) {
    auto s = std::make_shared<Sprite>();
    s->name = std::move(name);
    s->layers_ = std::move(layers);
    s->aspect_ = aspect;
    return s;
}

void Sprite::Paint(const std::vector<ShapeLayer>& layers, RgbaImage& out) {
    const int w = out.width, h = out.height;
    const float upp = 2.f / float(std::max(w, h));           // units per pixel
    std::vector<float> acc(size_t(w) * size_t(h) * 4, 0.f);  // premultiplied while compositing
    auto over = [&](int x, int y, const Color& c, float cover) {
        float* p = &acc[(size_t(y) * size_t(w) + size_t(x)) * 4];
        p[0] = c.r * cover + p[0] * (1 - cover);
        p[1] = c.g * cover + p[1] * (1 - cover);
        p[2] = c.b * cover + p[2] * (1 - cover);
        p[3] = cover + p[3] * (1 - cover);
    };
    // Pixel centre in unit space, y up; the shorter side spans less than [-1, 1].
    auto at = [&](float x, float y) {
        return Vector2{(x + 0.5f - w * 0.5f) * upp, (h * 0.5f - y - 0.5f) * upp};
    };
    constexpr int kBlock = 8;
    const float reach = (kBlock * 0.7072f + 1) * upp;  // half a block's diagonal and a pixel
    for (const ShapeLayer& l : layers) {
        if (l.color.a <= 0) continue;
        // The distances are no steeper than one unit per unit, so a block whose centre is further
        // than its half-diagonal from the edge is wholly inside or outside.
        for (int by = 0; by < h; by += kBlock)
            for (int bx = 0; bx < w; bx += kBlock) {
                const int ex = std::min(w, bx + kBlock), ey = std::min(h, by + kBlock);
                const float dc = l.distance(at(bx + kBlock * 0.5f - 0.5f, by + kBlock * 0.5f - 0.5f));
                if (dc > reach) continue;
                const bool inside = dc < -reach;
                for (int y = by; y < ey; ++y)
                    for (int x = bx; x < ex; ++x) {
                        const float cover =
                            inside ? l.color.a
                                   : std::clamp(0.5f - l.distance(at(float(x), float(y))) / upp, 0.f, 1.f) *
                                         l.color.a;
                        if (cover > 0) over(x, y, l.color, cover);
                    }
            }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = &acc[(size_t(y) * size_t(w) + size_t(x)) * 4];
            const float inv = p[3] > 0 ? 1.f / p[3] : 0.f;
            uint8_t* px = out.At(x, y);
            for (int k = 0; k < 3; ++k) px[k] = uint8_t(std::lround(std::clamp(p[k] * inv, 0.f, 1.f) * 255));
            px[3] = uint8_t(std::lround(std::clamp(p[3], 0.f, 1.f) * 255));
        }
    ++out.version;
}

std::shared_ptr<const RgbaImage> Sprite::ImageFor(float pixelSize) {
    if (layers_.empty()) return image_;
    // Rasterise at the drawn size rounded up to a step of a factor of the square root of two
    // (16, 23, 32, 45, ... 1024 pixels): drawn at most 1.41 times smaller than painted it stays
    // crisp, and a growing icon (a pop-in) is painted only a handful of times.
    int step = 0;
    while (step < 12 && 16.f * std::pow(1.41421356f, float(step)) < pixelSize) ++step;
    if (auto it = cache_.find(step); it != cache_.end()) {
        std::erase(recent_, step);  // most recently used last
        recent_.push_back(step);
        return it->second;
    }
    const int longSide = int(std::ceil(16.f * std::pow(1.41421356f, float(step))));
    const int w = aspect_ >= 1 ? longSide : std::max(1, int(std::lround(longSide * aspect_)));
    const int h = aspect_ >= 1 ? std::max(1, int(std::lround(longSide / aspect_))) : longSide;
    auto img = std::make_shared<RgbaImage>(w, h);
    Paint(layers_, *img);
    cache_[step] = img;
    recent_.push_back(step);
    if (recent_.size() > 6) {
        cache_.erase(recent_.front());
        recent_.erase(recent_.begin());
    }
    return img;
}

}  // namespace jd
