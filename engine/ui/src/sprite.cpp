#include "engine/ui/sprite.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace jd {

uint64_t RgbaImage::NewId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

std::shared_ptr<Sprite> Sprite::FromImage(std::string name, std::shared_ptr<RgbaImage> image, Vector4 border) {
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
    const float unitsPerPixel = 2.f / float(std::max(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixel centre in unit space, y up; the shorter side spans less than [-1, 1].
            const Vector2 p{(x + 0.5f - w * 0.5f) * unitsPerPixel, (h * 0.5f - y - 0.5f) * unitsPerPixel};
            float r = 0, g = 0, b = 0, a = 0;  // premultiplied while compositing
            for (const ShapeLayer& l : layers) {
                const float d = l.distance(p);
                const float cover = std::clamp(0.5f - d / unitsPerPixel, 0.f, 1.f) * l.color.a;
                if (cover <= 0) continue;
                r = l.color.r * cover + r * (1 - cover);
                g = l.color.g * cover + g * (1 - cover);
                b = l.color.b * cover + b * (1 - cover);
                a = cover + a * (1 - cover);
            }
            uint8_t* px = out.At(x, y);
            const float inv = a > 0 ? 1.f / a : 0.f;
            px[0] = uint8_t(std::lround(std::clamp(r * inv, 0.f, 1.f) * 255));
            px[1] = uint8_t(std::lround(std::clamp(g * inv, 0.f, 1.f) * 255));
            px[2] = uint8_t(std::lround(std::clamp(b * inv, 0.f, 1.f) * 255));
            px[3] = uint8_t(std::lround(std::clamp(a, 0.f, 1.f) * 255));
        }
    ++out.version;
}

std::shared_ptr<const RgbaImage> Sprite::ImageFor(float pixelSize) {
    if (layers_.empty()) return image_;
    // Rasterise at the drawn size rounded up to a step of 16 pixels; keep the last few sizes.
    const int step = std::clamp(int(std::ceil(std::max(pixelSize, 1.f) / 16.f)), 1, 64);
    if (auto it = cache_.find(step); it != cache_.end()) return it->second;
    const int longSide = step * 16;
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
