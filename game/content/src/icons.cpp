/*
 * Draws each icon from a list of layers, each a signed distance function (negative inside) with a
 * colour, listed from back to front. Shapes are combined by arithmetic on distances: min joins
 * two, max with a negated one cuts a hole, and subtracting a constant swells and rounds.
 * Coordinates run from -1 to 1 with y up. MakeIcon picks the builder by name and turns its layers
 * into a sprite, which RegisterIconSprites stores under that name.
 */
#include "game/content/icons.h"

#include <algorithm>
#include <cmath>

#include "engine/core/assets.h"
#include "engine/ui/shapes.h"

namespace game {

namespace {

using namespace jd::shape;
using jd::Color;
using jd::ShapeLayer;
using jd::Sprite;
using jd::RgbaImage;

using V = jd::Vector2;
constexpr float kPi = 3.14159265f;

const V kStarCentre{0, -0.04f};
const Color kWhite{1, 1, 1, 1};
const Color kShadow{0, 0, 0, 0.22f};

// The thin ring comes from taking abs() of a circle's distance and subtracting 0.05, which leaves
// a band from radius 0.53 to 0.63: at 0.6 the value is 0.02 - 0.05 = -0.03, inside.
std::vector<ShapeLayer> Coin() {
    Sdf disc = [](V p) { return Circle(p, {0, 0}, 0.92f); };
    return {
        {Offset(disc, {0, -0.05f}), kShadow},
        {disc, {0.82f, 0.5f, 0.08f, 1}},
        {[](V p) { return Circle(p, {0, 0.02f}, 0.78f); }, {1.f, 0.78f, 0.18f, 1}},
        {[](V p) { return std::abs(Circle(p, {0, 0}, 0.58f)) - 0.05f; }, {0.9f, 0.6f, 0.1f, 1}},
        // The coin's mark: a raised bar in the middle.
        {[](V p) { return Box(p, {0, 0}, {0.1f, 0.34f}, 0.08f); }, {0.9f, 0.6f, 0.1f, 1}},
        {[](V p) { return Box(p, {-0.35f, 0.45f}, {0.16f, 0.07f}, 0.07f); }, {1, 1, 1, 0.55f}},
    };
}

std::vector<ShapeLayer> Star() {
    // The lambdas capture the points by value because the layers outlive this function.
    auto outer = StarPoints(0.98f, 0.46f, kStarCentre), inner = StarPoints(0.8f, 0.37f, {0, -0.01f});
    Sdf base = [outer](V p) { return Polygon(p, outer) - 0.02f; };
    return {
        {Offset(base, {0, -0.05f}), kShadow},
        {base, {0.93f, 0.55f, 0.08f, 1}},
        {[inner](V p) { return Polygon(p, inner) - 0.03f; }, {1.f, 0.84f, 0.2f, 1}},
        {[](V p) { return Box(p, {-0.18f, 0.22f}, {0.13f, 0.05f}, 0.05f); }, {1, 1, 1, 0.6f}},
    };
}

std::vector<ShapeLayer> StarOutline() {
    auto pts = StarPoints(0.92f, 0.43f, kStarCentre);
    Sdf star = [pts](V p) { return Polygon(p, pts); };
    return {
        {star, {0, 0, 0, 0.28f}},
        {Outline(star, 0.06f), {0.82f, 0.85f, 0.95f, 1}},
    };
}

Sdf SpeakerBody() {
    return [](V p) {
        // The box reaches right to x = -0.3 and the cone starts at -0.4, so they overlap and join
        // without a seam.
        const float box = Box(p, {-0.5f, 0}, {0.2f, 0.24f}, 0.05f);
        const float cone = Polygon(p, {{-0.4f, 0.24f}, {0.05f, 0.62f}, {0.05f, -0.62f}, {-0.4f, -0.24f}}) - 0.04f;
        return std::min(box, cone);
    };
}

std::vector<ShapeLayer> SpeakerOn() {
    Sdf body = SpeakerBody();
    Sdf waves = [](V p) {
        return std::min(Arc(p, {0.02f, 0}, 0.38f, 0.065f, 0, 0.75f), Arc(p, {0.02f, 0}, 0.7f, 0.065f, 0, 0.8f));
    };
    return {{body, kWhite}, {waves, kWhite}};
}

std::vector<ShapeLayer> SpeakerOff() {
    Sdf cross = [](V p) {
        return std::min(Segment(p, {0.3f, -0.28f}, {0.82f, 0.28f}, 0.075f),
                        Segment(p, {0.3f, 0.28f}, {0.82f, -0.28f}, 0.075f));
    };
    return {{SpeakerBody(), kWhite}, {cross, kWhite}};
}

std::vector<ShapeLayer> Vibration() {
    Sdf phone = [](V p) { return std::abs(Box(p, {0, 0}, {0.3f, 0.58f}, 0.12f)) - 0.06f; };
    Sdf screen = [](V p) { return Box(p, {0, -0.45f}, {0.08f, 0.025f}, 0.025f); };
    // One zigzag on each side of the phone, mirrored by the sign of side. The huge starting
    // distance loses to the first segment.
    Sdf buzz = [](V p) {
        float d = 1e9f;
        for (float side : {-1.f, 1.f}) {
            const float x0 = side * 0.52f, x1 = side * 0.7f;
            d = std::min(d, Segment(p, {x0, 0.36f}, {x1, 0.18f}, 0.055f));
            d = std::min(d, Segment(p, {x1, 0.18f}, {x0, 0.0f}, 0.055f));
            d = std::min(d, Segment(p, {x0, 0.0f}, {x1, -0.18f}, 0.055f));
            d = std::min(d, Segment(p, {x1, -0.18f}, {x0, -0.36f}, 0.055f));
        }
        return d;
    };
    return {{phone, kWhite}, {screen, kWhite}, {buzz, kWhite}};
}

std::vector<ShapeLayer> Hand() {
    // The parts are joined into one distance before Grow is applied, so the dark outline follows
    // the whole hand and does not cut between the fingers.
    Sdf hand = [](V p) {
        float d = Box(p, {0.05f, -0.38f}, {0.36f, 0.34f}, 0.2f);              // palm
        d = std::min(d, Segment(p, {-0.12f, -0.2f}, {-0.12f, 0.72f}, 0.14f));  // index finger
        d = std::min(d, Segment(p, {0.1f, -0.2f}, {0.1f, 0.08f}, 0.13f));      // curled fingers
        d = std::min(d, Segment(p, {0.29f, -0.22f}, {0.29f, 0.0f}, 0.12f));
        d = std::min(d, Segment(p, {-0.34f, -0.42f}, {-0.5f, -0.12f}, 0.12f)); // thumb
        return d;
    };
    return {
        {Offset(hand, {0.03f, -0.04f}), kShadow},
        {Grow(hand, 0.06f), {0.22f, 0.22f, 0.28f, 1}},
        {hand, kWhite},
    };
}

std::vector<ShapeLayer> Restart() {
    // A ring with a gap at the top right; the arrow head sits at the gap's upper end.
    Sdf ring = [](V p) { return Arc(p, {0, -0.04f}, 0.58f, 0.11f, -0.25f * kPi + kPi, 0.78f * kPi); };
    Sdf head = [](V p) {
        // Must match the ring's angles, radius and centre, or the head leaves the arc. The arc
        // ends at 0.75 pi + 0.78 pi = 1.53 pi, about 275 degrees. Subtracting the clockwise
        // tangent puts the tip 0.36 further counterclockwise, into the gap.
        const float a = -0.25f * kPi + kPi + 0.78f * kPi;  // end angle of the arc
        const V end = V(std::cos(a), std::sin(a)) * 0.58f + V(0, -0.04f);
        const V tangent = V(std::sin(a), -std::cos(a));     // clockwise direction at the end
        const V normal = V(std::cos(a), std::sin(a));
        return Polygon(p, {end + normal * 0.3f, end - normal * 0.3f, end - tangent * 0.36f}) - 0.02f;
    };
    return {{ring, kWhite}, {head, kWhite}};
}

std::vector<ShapeLayer> Lock() {
    // A padlock: a shackle arc over a rounded body with a keyhole.
    Sdf shackle = [](V p) { return Arc(p, {0, 0.12f}, 0.36f, 0.09f, 0.5f * kPi, 0.5f * kPi); };
    // The legs carry the shackle's ends down into the body: they sit at x = 0.36 either side, the
    // arc's radius, and reach down to y = -0.05, below the body's top at 0.06.
    Sdf legs = [](V p) { return std::min(Box(p, {-0.36f, 0.05f}, {0.09f, 0.1f}), Box(p, {0.36f, 0.05f}, {0.09f, 0.1f})); };
    Sdf body = [](V p) { return Box(p, {0, -0.36f}, {0.6f, 0.42f}, 0.12f); };
    Sdf hole = [](V p) { return std::min(Circle(p, {0, -0.28f}, 0.12f), Box(p, {0, -0.46f}, {0.05f, 0.14f})); };
    return {{Offset(body, {0, -0.05f}), kShadow}, {shackle, kWhite}, {legs, kWhite}, {body, kWhite}, {hole, {0.3f, 0.32f, 0.4f, 1}}};
}

std::vector<ShapeLayer> Gear() {
    Sdf gear = [](V p) {
        const float r = glm::length(p);
        float a = std::atan2(p.y, p.x);
        const float sector = 2 * kPi / 8;
        // Eight teeth share one box: a point at 50 degrees becomes 50 + 180 + 22.5 = 252.5, modulo
        // 45 is 27.5, less 22.5 is 5 degrees from its tooth's middle. Adding pi first keeps fmod's
        // argument positive, as atan2 goes down to -pi.
        a = std::fmod(a + kPi + sector / 2, sector) - sector / 2;  // fold into one tooth
        const V q = V(std::cos(a), std::sin(a)) * r;
        const float tooth = Box(q, {0.75f, 0}, {0.2f, 0.14f}, 0.05f);
        const float body = Circle(p, {0, 0}, 0.64f);
        return std::max(std::min(body, tooth), -Circle(p, {0, 0}, 0.26f));
    };
    return {{gear, kWhite}};
}

std::vector<ShapeLayer> UpgradeArrow() {
    Sdf arrow = [](V p) {
        const float headD = Polygon(p, {{0, 0.9f}, {0.7f, 0.12f}, {-0.7f, 0.12f}}) - 0.06f;
        // The shaft's top, at y = 0.16, lies above the head's base at 0.12, so the two merge.
        const float shaft = Box(p, {0, -0.34f}, {0.27f, 0.5f}, 0.08f);
        return std::min(headD, shaft);
    };
    return {
        {Offset(arrow, {0, -0.05f}), kShadow},
        {Grow(arrow, 0.07f), {0.1f, 0.5f, 0.18f, 1}},
        {arrow, {0.35f, 0.88f, 0.35f, 1}},
        {[](V p) { return Box(p, {-0.12f, -0.3f}, {0.06f, 0.36f}, 0.05f); }, {1, 1, 1, 0.35f}},
    };
}

std::shared_ptr<Sprite> Panel() {
    // 64 x 64, corners of 24 pixels radius, sliced at the corners.
    auto img = std::make_shared<RgbaImage>(64, 64);
    // One unit is 32 pixels. The box stops one pixel short of the image's edge, so a corner ends
    // at pixel 1 + 24 = 25, within the 26-pixel slices, and the 12 pixels left in the middle can
    // stretch without bending it.
    const float r = 24.f / 32.f;
    Sprite::Paint({{[r](V p) { return Box(p, {0, 0}, {1 - 1.f / 32, 1 - 1.f / 32}, r); }, kWhite}}, *img);
    return Sprite::FromImage("panel", img, {26, 26, 26, 26});
}

}  // namespace

// MakeIcon must know each name added here, or RegisterIconSprites would store a null sprite.
const std::vector<std::string>& IconNames() {
    static const std::vector<std::string> names{"coin",  "star", "star_outline", "speaker_on",    "speaker_off", "vibration",
                                                "hand",  "restart", "gear",      "upgrade_arrow", "panel"};
    return names;
}

std::shared_ptr<Sprite> MakeIcon(const std::string& name) {
    // The panel is handled apart because it is a painted image with slice borders, not a list of
    // layers.
    if (name == "panel") return Panel();
    std::vector<ShapeLayer> layers;
    if (name == "coin") layers = Coin();
    else if (name == "star") layers = Star();
    else if (name == "star_outline") layers = StarOutline();
    else if (name == "speaker_on") layers = SpeakerOn();
    else if (name == "speaker_off") layers = SpeakerOff();
    else if (name == "vibration") layers = Vibration();
    else if (name == "hand") layers = Hand();
    else if (name == "restart") layers = Restart();
    else if (name == "gear") layers = Gear();
    else if (name == "lock") layers = Lock();
    else if (name == "upgrade_arrow") layers = UpgradeArrow();
    else return nullptr;
    return Sprite::FromShape(name, std::move(layers));
}

void RegisterIconSprites() {
    // A sprite already stored under a name is kept, and looking first also avoids building the
    // icon again.
    for (const std::string& n : IconNames())
        if (!jd::Assets<Sprite>::Find(n)) jd::Assets<Sprite>::Add(n, MakeIcon(n));
    // The level select's padlock (not in the interface test scene's panel of icons).
    if (!jd::Assets<Sprite>::Find("lock")) jd::Assets<Sprite>::Add("lock", MakeIcon("lock"));
}

}  // namespace game
