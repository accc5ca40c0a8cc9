// A long random drag through a 20 x 30 grid, checking after every cut that the ground lost
// exactly the union of the cuts, that no block reaches outside its square, that every collider
// chain ending on a seam meets the neighbouring block's outline, and that each block's front face
// covers exactly its outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "ground_fixture.h"

namespace game {
namespace {

constexpr int32_t kColumns = 20, kRows = 30;
constexpr float kBlock = 0.5f;

bool OnOutline(const PolygonSet& set, jd::Vector2 e) {
    for (const Polygon& poly : set) {
        for (size_t i = 0; i < poly.size(); ++i) {
            const jd::Vector2 a = VectorEx::ToVector2f(poly[i]);
            const jd::Vector2 b = VectorEx::ToVector2f(poly[i + 1 == poly.size() ? 0 : i + 1]);
            if (a == e) return true;
            if (a.x == b.x && a.x == e.x && std::min(a.y, b.y) <= e.y && e.y <= std::max(a.y, b.y))
                return true;
            if (a.y == b.y && a.y == e.y && std::min(a.x, b.x) <= e.x && e.x <= std::max(a.x, b.x))
                return true;
        }
    }
    return false;
}

class Drag {
  public:
    explicit Drag(float epsilonPercent) {
        terrain_ = ground::MakeTerrain(scene_, kBlock, kColumns, kRows, epsilonPercent);
        auto node = std::make_unique<jd::Node>("Finger");
        carver_ = node->AddComponent<RuntimeCircleClipper>();
        carver_->terrain = terrain_;
        scene_.AddTree(std::move(node));
        s_ = terrain_->BlockSizeScaled();
        for (int k = 0; k <= std::max(kColumns, kRows); ++k)
            seam_.push_back(VectorEx::ToVector2f(IntPoint(s_ * k, 0)).x);
        ground_ = {{0, 0}, {s_ * kColumns, 0}, {s_ * kColumns, s_ * kRows}, {0, s_ * kRows}};
    }

    void SetDiameter(float d) {
        carver_->diameter = d;
        carver_->Awake();
    }

    // Applies one touch; true when it cut.
    bool Touch(CarvePhase phase, jd::Vector2 p) {
        const jd::Vector2 before = carver_->PreviousTouchPoint();
        const bool wasBegan = phase == CarvePhase::Began;
        carver_->HandleTouch(phase, p);
        if (!wasBegan && carver_->PreviousTouchPoint() == before) return false;
        ClipperLib::Clipper c;
        c.AddPaths(cuts_, ClipperLib::ptSubject, true);
        c.AddPath(carver_->GetVertices(), ClipperLib::ptClip, true);
        PolygonSet merged;
        c.Execute(ClipperLib::ctUnion, merged, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        cuts_.swap(merged);
        return true;
    }

    void CheckArea() const {
        ClipperLib::Clipper c;
        c.AddPaths(cuts_, ClipperLib::ptSubject, true);
        c.AddPath(ground_, ClipperLib::ptClip, true);
        PolygonSet removed;
        c.Execute(ClipperLib::ctIntersection, removed, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        const double expected = ClipperLib::Area(ground_) - ground::PolygonArea(removed);
        const double actual = ground::GroundArea(*terrain_);
        ASSERT_NEAR(actual, expected, 1e-6 * expected);
    }

    void CheckBoundsAndSeams() const {
        for (int32_t bx = 0; bx < kColumns; ++bx) {
            for (int32_t by = 0; by < kRows; ++by) {
                const DestructibleBlock* b = terrain_->GetBlock(bx, by);
                for (const Polygon& poly : b->Polygons())
                    for (const IntPoint& p : poly)
                        ASSERT_TRUE(p.X >= s_ * bx && p.X <= s_ * (bx + 1) && p.Y >= s_ * by &&
                                    p.Y <= s_ * (by + 1))
                            << "block " << bx << "," << by << " reaches " << p.X << "," << p.Y;
                const double outline = ground::PolygonArea(b->Polygons()) / 1e10;
                ASSERT_NEAR(-ground::FrontFaceArea(*b->GetMesh()), outline, 1e-4)
                    << "front face of block " << bx << "," << by;
                for (size_t i = 0; i < b->ColliderCount(); ++i) {
                    const auto& pts = b->GetCollider(i)->GetPoints();
                    ASSERT_GE(pts.size(), 2u);
                    if (pts.front() == pts.back()) continue;  // a whole outline, no ends
                    for (jd::Vector2 e : {pts.front(), pts.back()}) {
                        CheckSeamEnd(bx, by, e);
                        if (::testing::Test::HasFatalFailure()) return;
                    }
                }
            }
        }
    }

  private:
    void CheckSeamEnd(int32_t bx, int32_t by, jd::Vector2 e) const {
        const bool onX = (bx > 0 && e.x == seam_[bx]) || (bx + 1 < kColumns && e.x == seam_[bx + 1]);
        const bool onY = (by > 0 && e.y == seam_[by]) || (by + 1 < kRows && e.y == seam_[by + 1]);
        if (!onX && !onY) {
            // An outline's first point may split one run into two chains that share it.
            const DestructibleBlock* b = terrain_->GetBlock(bx, by);
            int ends = 0;
            for (size_t i = 0; i < b->ColliderCount(); ++i) {
                const auto& pts = b->GetCollider(i)->GetPoints();
                ends += (pts.front() == e) + (pts.back() == e);
            }
            ASSERT_GE(ends, 2) << "block " << bx << "," << by << ": chain ends off the seams at " << e.x
                               << "," << e.y;
            return;
        }
        for (int32_t nx = bx - 1; nx <= bx + 1; ++nx) {
            for (int32_t ny = by - 1; ny <= by + 1; ++ny) {
                if ((nx == bx && ny == by) || nx < 0 || ny < 0 || nx >= kColumns || ny >= kRows) continue;
                if (e.x < seam_[nx] || e.x > seam_[nx + 1] || e.y < seam_[ny] || e.y > seam_[ny + 1])
                    continue;
                if (OnOutline(terrain_->GetBlock(nx, ny)->Polygons(), e)) return;
            }
        }
        FAIL() << "block " << bx << "," << by << ": gap at the seam point " << e.x << "," << e.y;
    }

    jd::Scene scene_;
    DestructibleTerrain* terrain_ = nullptr;
    RuntimeCircleClipper* carver_ = nullptr;
    ClipperLib::cInt s_ = 0;
    std::vector<float> seam_;
    Polygon ground_;
    PolygonSet cuts_;
};

void RunDrag(float epsilonPercent, bool checkArea) {
    Drag drag(epsilonPercent);
    std::mt19937 rng(20240611u + static_cast<unsigned>(epsilonPercent * 10));
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    const float width = kColumns * kBlock, height = kRows * kBlock;
    jd::Vector2 p(width * 0.5f, height * 0.5f);
    float heading = 0;
    int cuts = 0;
    auto check = [&] {
        if (checkArea) drag.CheckArea();
        drag.CheckBoundsAndSeams();
    };
    ASSERT_TRUE(drag.Touch(CarvePhase::Began, p));
    check();
    for (int step = 0; step < 420 && !::testing::Test::HasFatalFailure(); ++step) {
        if (step % 120 == 119) {  // lift the finger and put it down elsewhere, past the border at times
            p = {unit(rng) * (width + 2) - 1, unit(rng) * (height + 2) - 1};
            drag.Touch(CarvePhase::Ended, p);
            drag.Touch(CarvePhase::Began, p);
            ++cuts;
            check();
            continue;
        }
        heading += (unit(rng) - 0.5f) * 1.6f;
        const float length = 0.04f + unit(rng) * 0.4f;  // some moves stay under the threshold
        p += length * jd::Vector2(std::cos(heading), std::sin(heading));
        // Keep the finger near the ground, turning back past the border.
        if (p.x < -0.8f || p.x > width + 0.8f) heading = 3.14159265f - heading;
        if (p.y < -0.8f || p.y > height + 0.8f) heading = -heading;
        if (!drag.Touch(CarvePhase::Moved, p)) continue;
        ++cuts;
        check();
    }
    EXPECT_GT(cuts, 300);
}

// Many small cuts leave holes (some touching each other or a block's outline) wholly inside
// blocks; each must show in the front face, and the invariants still hold.
TEST(RandomDrag, ScatteredSmallCutsKeepEveryHoleInTheFrontFace) {
    Drag drag(0.f);
    std::mt19937 rng(99u);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    for (int i = 0; i < 250 && !::testing::Test::HasFatalFailure(); ++i) {
        drag.SetDiameter(0.04f + unit(rng) * 0.14f);
        const jd::Vector2 p(2.f + unit(rng) * 1.5f, 3.f + unit(rng) * 1.5f);  // over 3 x 3 blocks
        drag.Touch(CarvePhase::Began, p);
        if (i % 3 == 0)
            drag.Touch(CarvePhase::Moved, p + jd::Vector2(0.1f + unit(rng) * 0.1f, unit(rng) * 0.1f));
        drag.CheckArea();
        drag.CheckBoundsAndSeams();
    }
}

TEST(RandomDrag, AreaBoundsAndSeamsHoldAfterEveryCut) {
    RunDrag(0.f, true);
}

// With simplification the area drifts by design; bounds and seams must still hold.
TEST(RandomDrag, SimplifiedGroundKeepsBoundsAndSeams) {
    RunDrag(2.f, false);
}

}  // namespace
}  // namespace game
