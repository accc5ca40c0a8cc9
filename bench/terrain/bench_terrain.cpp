// Time per cut on the ground, including simplification, triangulation, mesh and collider
// updates: a circle inside one block and a capsule across four blocks, on fresh ground and on
// ground already cut 200 times. Each iteration times one cut, then puts the touched blocks back
// untimed, so every iteration cuts the same ground. "clipper_only" rows time the clipping
// library's difference alone on the same ground, for comparison; allocs_per_cut counts heap
// allocations inside the timed cut (on fresh ground these include the collider pairs that each
// touched block adds, since an untouched inner block has none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "engine/core/scene.h"
#include "game/terrain/terrain.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace game {
namespace {

using Clock = std::chrono::steady_clock;

struct Ground {
    jd::Scene scene;
    DestructibleTerrain* terrain = nullptr;
    RuntimeCircleClipper* carver = nullptr;
    std::vector<std::pair<int32_t, int32_t>> cells;  // blocks the timed cut touches
    std::vector<PolygonSet> saved;

    Ground() {
        auto node = std::make_unique<jd::Node>("Terrain");
        terrain = node->AddComponent<DestructibleTerrain>();
        terrain->blockSize = 1.f;
        terrain->resolutionX = 8;
        terrain->resolutionY = 8;
        terrain->simplifyEpsilonPercent = 0.5f;
        scene.AddTree(std::move(node));
        auto finger = std::make_unique<jd::Node>("Finger");
        carver = finger->AddComponent<RuntimeCircleClipper>();
        carver->terrain = terrain;
        scene.AddTree(std::move(finger));
    }

    // 200 small cuts, circles and short capsules, scattered over the given rectangle.
    void CutUp(jd::Vector2 lo, jd::Vector2 hi, float diameter, float length) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> ux(lo.x, hi.x), uy(lo.y, hi.y), turn(-3.14159f, 3.14159f);
        const float keep = carver->diameter;
        carver->diameter = diameter;
        carver->Awake();
        for (int i = 0; i < 200; ++i) {
            const jd::Vector2 p(ux(rng), uy(rng));
            if (i % 2 == 0) {
                carver->HandleTouch(CarvePhase::Began, p);
            } else {
                const float a = turn(rng);
                carver->HandleTouch(CarvePhase::Began, p);
                carver->HandleTouch(CarvePhase::Moved, p + length * jd::Vector2(std::cos(a), std::sin(a)));
            }
        }
        carver->diameter = keep;
        carver->Awake();
    }

    void Save() {
        saved.clear();
        for (auto [x, y] : cells) saved.push_back(terrain->GetBlock(x, y)->Polygons());
    }
    // Puts the blocks back as saved (through a full block update).
    void Restore() {
        for (size_t i = 0; i < cells.size(); ++i) {
            terrain->UpdateBlockBounds(cells[i].first, cells[i].second);
            terrain->GetBlock(cells[i].first, cells[i].second)
                ->UpdateGeometryWithMoreVertices(saved[i], terrain->Width(), terrain->Height(),
                                                 terrain->depth);
        }
    }
    double AreaLeft() const {
        double a = 0;
        for (const PolygonSet& s : saved)
            for (const Polygon& p : s) a += ClipperLib::Area(p);
        return a / (1e10 * static_cast<double>(saved.size()));
    }
    // Share of the outlines' area that the front-face triangles leave uncovered.
    double FrontGap() const {
        double outline = 0, front = 0;
        for (auto [x, y] : cells) {
            const DestructibleBlock* b = terrain->GetBlock(x, y);
            for (const Polygon& p : b->Polygons()) outline += ClipperLib::Area(p) / 1e10;
            const jd::Mesh& m = *b->GetMesh();
            for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
                const jd::Vector3 &p = m.vertices[m.triangles[i]], &q = m.vertices[m.triangles[i + 1]],
                                  &r = m.vertices[m.triangles[i + 2]];
                if (p.z != 0 || q.z != 0 || r.z != 0) continue;
                front -= 0.5 * ((double(q.x) - p.x) * (double(r.y) - p.y) -
                                (double(q.y) - p.y) * (double(r.x) - p.x));
            }
        }
        return outline > 0 ? 1.0 - front / outline : 0.0;
    }
    size_t Points() const {
        size_t n = 0;
        for (const PolygonSet& s : saved)
            for (const Polygon& p : s) n += p.size();
        return n;
    }
};

enum class Cut { Capsule4, Circle1 };

void RunCuts(benchmark::State& state, Cut cut, bool cutUp, bool clipperOnly) {
    Ground g;
    // The junction of blocks (3, 3), (3, 4), (4, 3), (4, 4) is at (4, 4); block (5, 5) is
    // centred at (5.5, 5.5).
    if (cut == Cut::Capsule4) {
        g.cells = {{3, 3}, {3, 4}, {4, 3}, {4, 4}};
        if (cutUp) g.CutUp({3.05f, 3.05f}, {4.95f, 4.95f}, 0.18f, 0.2f);
    } else {
        g.cells = {{5, 5}};
        if (cutUp) g.CutUp({5.1f, 5.1f}, {5.9f, 5.9f}, 0.06f, 0.08f);
    }
    g.Save();
    // Aim the carver without cutting: with no terrain it only builds its shape.
    RuntimeCircleClipper& carver = *g.carver;
    carver.terrain = nullptr;
    if (cut == Cut::Capsule4) {
        carver.touchMoveDistance = 0.f;
        carver.HandleTouch(CarvePhase::Began, {3.85f, 3.95f});
        carver.HandleTouch(CarvePhase::Moved, {4.15f, 4.05f});
    } else {
        carver.diameter = 0.6f;
        carver.Awake();
        carver.HandleTouch(CarvePhase::Began, {5.5f, 5.5f});
    }
    const Polygon shape = carver.GetVertices();

    std::vector<double> samples;
    samples.reserve(1 << 16);
    long allocations = 0;
    ClipperLib::Clipper clipper;
    PolygonSet result;
    for (auto _ : state) {
        const long a0 = g_allocations.load(std::memory_order_relaxed);
        const auto t0 = Clock::now();
        if (clipperOnly) {
            for (auto [x, y] : g.cells) {
                result.clear();
                clipper.Clear();
                clipper.AddPaths(g.terrain->GetBlock(x, y)->Polygons(), ClipperLib::ptSubject, true);
                clipper.AddPath(shape, ClipperLib::ptClip, true);
                clipper.Execute(ClipperLib::ctDifference, result, ClipperLib::pftNonZero,
                                ClipperLib::pftNonZero);
                benchmark::DoNotOptimize(result.data());
            }
        } else {
            g.terrain->ExecuteClip(carver);
        }
        const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
        allocations += g_allocations.load(std::memory_order_relaxed) - a0;
        state.SetIterationTime(dt);
        if (samples.size() < samples.capacity()) samples.push_back(dt);
        if (!clipperOnly) {
            g.Restore();
            g.scene.Frame(1.f / 60.f);  // frees the collider pairs that the restore dropped
        }
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) state.counters["median_us"] = samples[samples.size() / 2] * 1e6;
    state.counters["allocs_per_cut"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["ground_points"] = static_cast<double>(g.Points());
    state.counters["ground_left"] = g.AreaLeft();
    state.counters["front_gap"] = g.FrontGap();
}

void Register() {
    struct Row {
        const char* name;
        Cut cut;
        bool cutUp, clipperOnly;
    };
    const Row rows[] = {
        {"capsule_4_blocks/fresh", Cut::Capsule4, false, false},
        {"capsule_4_blocks/cut200", Cut::Capsule4, true, false},
        {"circle_1_block/fresh", Cut::Circle1, false, false},
        {"circle_1_block/cut200", Cut::Circle1, true, false},
        {"capsule_4_blocks/clipper_only_fresh", Cut::Capsule4, false, true},
        {"capsule_4_blocks/clipper_only_cut200", Cut::Capsule4, true, true},
        {"circle_1_block/clipper_only_fresh", Cut::Circle1, false, true},
        {"circle_1_block/clipper_only_cut200", Cut::Circle1, true, true},
    };
    for (const Row& r : rows)
        benchmark::RegisterBenchmark(r.name,
                                     [r](benchmark::State& s) { RunCuts(s, r.cut, r.cutUp, r.clipperOnly); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
}

const int registered = (Register(), 0);

}  // namespace
}  // namespace game
