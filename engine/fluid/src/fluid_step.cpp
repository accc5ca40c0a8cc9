// One solver step, as a flat pipeline of stages:
//   1. update the collider segment grid for the colliders that changed
//   2. retire particles whose life ran out, then emit
//   3. gather the live particles into scratch arrays
//   4. substeps: gravity, speed cap, predict; sort by neighbour-grid cell and build neighbour lists
//      (and find each particle's nearest wall) at the predicted positions; density passes; cast the
//      motion against the segments; velocity from the motion
//   5. viscosity and bulk drag, write back, life, contacts
// The work is split by the data (strips of grid rows, element-wise ranges), never by the thread
// count, and every order is fixed: the result depends only on the inputs.
#include <engine/fluid/fluid_solver.h>

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define JD_FLUID_WIDE_SCAN 1
#endif

#include "solver_impl.h"

namespace jd::fluid {
namespace {

constexpr int kMaxNeighbours = 64;
constexpr float kFar = 1e15f;     // padding candidate: outside every kernel, and its square stays finite
constexpr int32_t kRowCopy = 16;  // candidates copied per grid row at a fixed count (see FindNeighbours)

#if defined(__SSE2__)
// Points a and b of an interleaved x, y array as (xa, ya, xb, yb).
inline __m128 LoadTwoPoints(const float* xy, int32_t a, int32_t b) {
    return _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(xy + 2 * a))),
                        reinterpret_cast<const __m64*>(xy + 2 * b));
}
#endif

float Kernel(float q) {
    const float t = 1.0f - q;
    return q < 1.0f ? t * t * t : 0.0f;
}

uint32_t Hash(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// The candidates of one grid cell (its 3 x 3 block, copied together) and where the lists go.
struct CellScan {
    const float* __restrict xs;
    const float* __restrict ys;
    const float* __restrict bx;
    const float* __restrict by;
    const int32_t* __restrict bj;
    int32_t m;  // candidate count
    float h2;
    int32_t* __restrict out;
    int32_t* __restrict starts;
    int32_t* __restrict ends;
    int32_t* __restrict counts;
    int32_t sentinel;
    int64_t budget;
    // With a skin, the kernel lists too: the pairs of each list that lie within the kernel, in the
    // same order, as filtering the list later would give them.
    float k2;
    int32_t* __restrict kout;
    int32_t* __restrict kstarts;
    int32_t* __restrict kends;
    int64_t kused;
};

// The candidates left after the wide tests, one at a time, then the list's count and padding;
// returns the new end. Shared by both scan paths, so their lists stay identical.
template <bool Dual>
__attribute__((always_inline)) inline int64_t FinishList(CellScan& c, int32_t i, float xi, float yi,
                                                         int32_t k, int64_t found, int64_t used,
                                                         int64_t limit, int64_t kfound) {
    for (; k < c.m; ++k) {
        const float dx = xi - c.bx[k], dy = yi - c.by[k];
        const float d2 = dx * dx + dy * dy;
        // Branch-free append: the slot is written always, kept only when it is a neighbour.
        c.out[found] = c.bj[k];
        const bool kept = (d2 < c.h2) & (c.bj[k] != i) & (found < limit);
        found += kept;
        if constexpr (Dual) {
            c.kout[kfound] = c.bj[k];
            kfound += kept & (d2 < c.k2);
        }
    }
    // Pad without a branch: three sentinels always, kept up to the next multiple of four.
    c.out[found] = c.out[found + 1] = c.out[found + 2] = c.sentinel;
    const int64_t end = used + ((found - used + 3) & ~int64_t{3});
    c.ends[i] = static_cast<int32_t>(end);
    if constexpr (Dual) {
        const int64_t k0 = c.kused;
        c.counts[i] = static_cast<int32_t>(kfound - k0);
        c.kout[kfound] = c.kout[kfound + 1] = c.kout[kfound + 2] = c.sentinel;
        c.kused = k0 + ((kfound - k0 + 3) & ~int64_t{3});
        c.kstarts[i] = static_cast<int32_t>(k0);
        c.kends[i] = static_cast<int32_t>(c.kused);
    } else {
        c.counts[i] = static_cast<int32_t>(found - used);
    }
    return end;
}

// Lists of particles i0..i1 (one cell) from the cell's candidates, appended at `used`; returns the new
// end. Each list keeps the first kMaxNeighbours neighbours in candidate order, padded to fours with the
// sentinel.
template <bool Dual>
int64_t ScanCell(CellScan& c, int32_t i0, int32_t i1, int64_t used) {
    for (int32_t i = i0; i < i1; ++i) {
        c.starts[i] = c.ends[i] = static_cast<int32_t>(used);
        c.counts[i] = 0;
        if constexpr (Dual) c.kstarts[i] = c.kends[i] = static_cast<int32_t>(c.kused);
        if (used > c.budget) continue;  // out of list space: the rest of this strip sees no neighbours
        const float xi = c.xs[i], yi = c.ys[i];
        int64_t found = used, kfound = c.kused;
        const int64_t limit = used + kMaxNeighbours;
        int32_t k = 0;
#if defined(__SSE2__)
        const __m128 vxi = _mm_set1_ps(xi), vyi = _mm_set1_ps(yi), vh2 = _mm_set1_ps(c.h2);
        const __m128 vk2 = _mm_set1_ps(c.k2);
        const __m128i vi = _mm_set1_epi32(i);
        for (; k + 4 <= c.m && found + 4 <= limit; k += 4) {
            const __m128 dx = _mm_sub_ps(vxi, _mm_loadu_ps(c.bx + k));
            const __m128 dy = _mm_sub_ps(vyi, _mm_loadu_ps(c.by + k));
            const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
            const __m128i js = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.bj + k));
            const __m128 self = _mm_castsi128_ps(_mm_cmpeq_epi32(js, vi));
            const __m128 near = _mm_andnot_ps(self, _mm_cmplt_ps(d2, vh2));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_ps(near));
            for (int b = 0; b < 4; ++b) {
                c.out[found] = c.bj[k + b];
                found += (mask >> b) & 1u;
            }
            if constexpr (Dual) {
                const unsigned kmask =
                    static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(near, _mm_cmplt_ps(d2, vk2))));
                for (int b = 0; b < 4; ++b) {
                    c.kout[kfound] = c.bj[k + b];
                    kfound += (kmask >> b) & 1u;
                }
            }
        }
#endif
        used = FinishList<Dual>(c, i, xi, yi, k, found, used, limit, kfound);
    }
    return used;
}

#if defined(JD_FLUID_WIDE_SCAN)
// For each 8-bit mask, the lanes it selects packed to the front (vpermd indices, one byte each).
struct PackTable {
    uint64_t lanes[256];
    constexpr PackTable() : lanes() {
        for (unsigned m = 0; m < 256; ++m) {
            uint64_t v = 0;
            int at = 0;
            for (unsigned b = 0; b < 8; ++b)
                if (m & (1u << b)) v |= static_cast<uint64_t>(b) << (8 * at++);
            lanes[m] = v;
        }
    }
};
constexpr PackTable kPack;

bool HasWideScan() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

bool HasWideSums() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

// ScanCell eight candidates at a time, on processors that have the instructions. The tests are the
// same float operations in the same order (no fused multiply-add), so the lists are identical.
template <bool Dual>
__attribute__((target("avx2,popcnt"))) int64_t ScanCellWide(CellScan& c, int32_t i0, int32_t i1,
                                                            int64_t used) {
    const __m256 vh2 = _mm256_set1_ps(c.h2), vk2 = _mm256_set1_ps(c.k2);
    for (int32_t i = i0; i < i1; ++i) {
        c.starts[i] = c.ends[i] = static_cast<int32_t>(used);
        c.counts[i] = 0;
        if constexpr (Dual) c.kstarts[i] = c.kends[i] = static_cast<int32_t>(c.kused);
        if (used > c.budget) continue;
        const float xi = c.xs[i], yi = c.ys[i];
        int64_t found = used, kfound = c.kused;
        const int64_t limit = used + kMaxNeighbours;
        int32_t k = 0;
        const __m256 vxi = _mm256_set1_ps(xi), vyi = _mm256_set1_ps(yi);
        const __m256i vi = _mm256_set1_epi32(i);
        for (; k + 8 <= c.m && found + 8 <= limit; k += 8) {
            const __m256 dx = _mm256_sub_ps(vxi, _mm256_loadu_ps(c.bx + k));
            const __m256 dy = _mm256_sub_ps(vyi, _mm256_loadu_ps(c.by + k));
            const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
            const __m256i js = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.bj + k));
            const __m256 self = _mm256_castsi256_ps(_mm256_cmpeq_epi32(js, vi));
            const __m256 near = _mm256_andnot_ps(self, _mm256_cmp_ps(d2, vh2, _CMP_LT_OQ));
            const unsigned mask = static_cast<unsigned>(_mm256_movemask_ps(near));
            const __m256i perm =
                _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kPack.lanes[mask])));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.out + found),
                                _mm256_permutevar8x32_epi32(js, perm));
            found += _mm_popcnt_u32(mask);
            if constexpr (Dual) {
                const unsigned kmask = static_cast<unsigned>(
                    _mm256_movemask_ps(_mm256_and_ps(near, _mm256_cmp_ps(d2, vk2, _CMP_LT_OQ))));
                const __m256i kperm =
                    _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kPack.lanes[kmask])));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.kout + kfound),
                                    _mm256_permutevar8x32_epi32(js, kperm));
                kfound += _mm_popcnt_u32(kmask);
            }
        }
        used = FinishList<Dual>(c, i, xi, yi, k, found, used, limit, kfound);
    }
    return used;
}

// For each 4-bit mask, the byte shuffle that packs the 32-bit lanes it selects to the front.
struct PackTable4 {
    alignas(16) uint8_t bytes[16][16];
    constexpr PackTable4() : bytes() {
        for (unsigned m = 0; m < 16; ++m) {
            unsigned at = 0;
            for (unsigned b = 0; b < 4; ++b) {
                if (!(m & (1u << b))) continue;
                for (unsigned q = 0; q < 4; ++q) bytes[m][4 * at + q] = static_cast<uint8_t>(4 * b + q);
                ++at;
            }
            for (; at < 4; ++at)
                for (unsigned q = 0; q < 4; ++q) bytes[m][4 * at + q] = 0x80;
        }
    }
};
constexpr PackTable4 kPack4;

// The kernel lists of particles i0..i1 from their skin lists, kept at `used` on: the same test in
// the same order as the plain path, the kept entries packed with one shuffle and one store.
__attribute__((target("avx2,popcnt"))) int64_t KeepWithinWide(
    int32_t i0, int32_t i1, const int32_t* __restrict from, const int32_t* __restrict froms,
    const int32_t* __restrict frome, const float* __restrict xyp, float h2, int32_t sentinel,
    int32_t* __restrict out, int32_t* __restrict starts, int32_t* __restrict ends, int32_t* __restrict counts,
    int64_t used) {
    const __m128 vh2 = _mm_set1_ps(h2);
    for (int32_t i = i0; i < i1; ++i) {
        const int32_t k1 = frome[i];
        const __m128 vxi = _mm_set1_ps(xyp[2 * i]), vyi = _mm_set1_ps(xyp[2 * i + 1]);
        const int64_t k0 = used;
        int64_t found = k0;
        for (int32_t k = froms[i]; k < k1; k += 4) {
            const __m128i js = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
            const __m128 p01 = LoadTwoPoints(xyp, from[k], from[k + 1]);
            const __m128 p23 = LoadTwoPoints(xyp, from[k + 2], from[k + 3]);
            const __m128 dx = _mm_sub_ps(vxi, _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128 dy = _mm_sub_ps(vyi, _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1)));
            const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_ps(_mm_cmplt_ps(d2, vh2)));
            const __m128i pick = _mm_load_si128(reinterpret_cast<const __m128i*>(kPack4.bytes[mask]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + found), _mm_shuffle_epi8(js, pick));
            found += _mm_popcnt_u32(mask);
        }
        counts[i] = static_cast<int32_t>(found - k0);
        out[found] = out[found + 1] = out[found + 2] = sentinel;
        used = k0 + ((found - k0 + 3) & ~int64_t{3});
        starts[i] = static_cast<int32_t>(k0);
        ends[i] = static_cast<int32_t>(used);
    }
    return used;
}
#else
bool HasWideScan() {
    return false;
}
bool HasWideSums() {
    return false;
}
template <bool Dual>
int64_t ScanCellWide(CellScan& c, int32_t i0, int32_t i1, int64_t used) {
    return ScanCell<Dual>(c, i0, i1, used);
}
#endif
// One density projection, split in two so that several independent particles' sums can be taken
// before any of them moves its neighbours.
struct DensityPass {
    struct Sums {
        float c, sgx, sgy, sg2;
        alignas(16) float g[2 * (kMaxNeighbours + 4)];  // kernel gradients, x and y interleaved
    };
    float* __restrict xy;  // positions, x and y interleaved: one load and one store per neighbour
    const int32_t* __restrict nb;
    const int32_t* __restrict ns;
    const int32_t* __restrict ne;
    const float* __restrict wallNx;
    const float* __restrict wallNy;
    const float* __restrict wallOff;
    float wallShare;
    float invH, invRho0, eps, omega, cohesion;

    // Density and kernel gradients of particle i at the current positions; the list is padded to
    // fours with the far sentinel, which adds nothing.
    void Sum(int32_t i, Sums& o) const {
        const int32_t k0 = ns[i], k1 = ne[i];
        const float xi = xy[2 * i], yi = xy[2 * i + 1];
        float rho = 1.0f, sgx = 0.0f, sgy = 0.0f, sg2 = 0.0f;
#if defined(__SSE2__)
        // Four neighbours at a time. Lanes past the kernel get t = 0 and add nothing; a coincident
        // pair has no direction and adds only to the density.
        const __m128 vxi = _mm_set1_ps(xi), vyi = _mm_set1_ps(yi);
        const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), tiny = _mm_set1_ps(1e-12f);
        const __m128 vinvH = _mm_set1_ps(invH), vg = _mm_set1_ps(-3.0f * invH);
        __m128 vr = zero, vsx = zero, vsy = zero, vs2 = zero;
        for (int32_t k = k0; k < k1; k += 4) {
            const __m128 p01 = LoadTwoPoints(xy, nb[k], nb[k + 1]);
            const __m128 p23 = LoadTwoPoints(xy, nb[k + 2], nb[k + 3]);
            const __m128 dx = _mm_sub_ps(vxi, _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128 dy = _mm_sub_ps(vyi, _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1)));
            const __m128 d =
                _mm_sqrt_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), tiny));
            const __m128 t = _mm_max_ps(_mm_sub_ps(one, _mm_mul_ps(d, vinvH)), zero);
            const __m128 t2 = _mm_mul_ps(t, t);
            vr = _mm_add_ps(vr, _mm_mul_ps(t2, t));
            const __m128 g = _mm_div_ps(_mm_mul_ps(vg, t2), d);
            const __m128 gx = _mm_mul_ps(g, dx), gy = _mm_mul_ps(g, dy);
            vsx = _mm_add_ps(vsx, gx);
            vsy = _mm_add_ps(vsy, gy);
            vs2 = _mm_add_ps(vs2, _mm_add_ps(_mm_mul_ps(gx, gx), _mm_mul_ps(gy, gy)));
            _mm_store_ps(o.g + 2 * (k - k0), _mm_unpacklo_ps(gx, gy));
            _mm_store_ps(o.g + 2 * (k - k0) + 4, _mm_unpackhi_ps(gx, gy));
        }
        alignas(16) float lane[4][4];
        _mm_store_ps(lane[0], vr);
        _mm_store_ps(lane[1], vsx);
        _mm_store_ps(lane[2], vsy);
        _mm_store_ps(lane[3], vs2);
        rho += (lane[0][0] + lane[0][1]) + (lane[0][2] + lane[0][3]);
        sgx = (lane[1][0] + lane[1][1]) + (lane[1][2] + lane[1][3]);
        sgy = (lane[2][0] + lane[2][1]) + (lane[2][2] + lane[2][3]);
        sg2 = (lane[3][0] + lane[3][1]) + (lane[3][2] + lane[3][3]);
#else
        // The same operations lane by lane, summed in the same order: the same bits as above.
        float lr[4] = {}, lx[4] = {}, ly[4] = {}, l2[4] = {};
        const float vg = -3.0f * invH;
        for (int32_t k = k0; k < k1; k += 4) {
            for (int b = 0; b < 4; ++b) {
                const int32_t j = nb[k + b];
                const float dx = xi - xy[2 * j], dy = yi - xy[2 * j + 1];
                const float d = std::sqrt(std::max(dx * dx + dy * dy, 1e-12f));
                const float t = std::max(1.0f - d * invH, 0.0f);
                const float t2 = t * t;
                lr[b] += t2 * t;
                // Gradient of the kernel with respect to x_i: points from i towards j.
                const float g = (vg * t2) / d;
                const float gxk = g * dx, gyk = g * dy;
                lx[b] += gxk;
                ly[b] += gyk;
                l2[b] += gxk * gxk + gyk * gyk;
                o.g[2 * (k - k0 + b)] = gxk;
                o.g[2 * (k - k0 + b) + 1] = gyk;
            }
        }
        rho += (lr[0] + lr[1]) + (lr[2] + lr[3]);
        sgx = (lx[0] + lx[1]) + (lx[2] + lx[3]);
        sgy = (ly[0] + ly[1]) + (ly[2] + ly[3]);
        sg2 = (l2[0] + l2[1]) + (l2[2] + l2[3]);
#endif
        Finish(i, xi, yi, rho, sgx, sgy, sg2, o);
    }

#if defined(JD_FLUID_WIDE_SCAN)
    // Sum for two particles at once, i in the low four lanes and j in the high four: the same
    // operations lane by lane as Sum, so the same bits. The shorter list reads the far sentinel past
    // its end, which adds nothing.
    __attribute__((target("avx"))) void Sum2(int32_t i, int32_t j, int32_t si, int32_t sj, Sums& oi,
                                             Sums& oj) const {
        const int32_t ki = ns[i], kj = ns[j];
        const int32_t li = ne[i] - ki, lj = ne[j] - kj;
        const float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
        const __m256 vx0 = _mm256_setr_m128(_mm_set1_ps(xi), _mm_set1_ps(xj));
        const __m256 vy0 = _mm256_setr_m128(_mm_set1_ps(yi), _mm_set1_ps(yj));
        const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps(), tiny = _mm256_set1_ps(1e-12f);
        const __m256 vinvH = _mm256_set1_ps(invH), vg = _mm256_set1_ps(-3.0f * invH);
        __m256 vr = zero, vsx = zero, vsy = zero, vs2 = zero;
        const int32_t len = std::max(li, lj);
        auto pair = [&](const int32_t* list, int32_t k, int32_t l, int32_t sentinel) {
            const int32_t a = k < l ? list[k] : sentinel, b = k < l ? list[k + 1] : sentinel;
            const int32_t c = k < l ? list[k + 2] : sentinel, d = k < l ? list[k + 3] : sentinel;
            const __m128 p01 = LoadTwoPoints(xy, a, b);
            const __m128 p23 = LoadTwoPoints(xy, c, d);
            return std::pair{p01, p23};
        };
        for (int32_t k = 0; k < len; k += 4) {
            const auto [i01, i23] = pair(nb + ki, k, li, si);
            const auto [j01, j23] = pair(nb + kj, k, lj, sj);
            const __m256 p01 = _mm256_setr_m128(i01, j01), p23 = _mm256_setr_m128(i23, j23);
            const __m256 dx = _mm256_sub_ps(vx0, _mm256_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m256 dy = _mm256_sub_ps(vy0, _mm256_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1)));
            const __m256 d = _mm256_sqrt_ps(
                _mm256_max_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), tiny));
            const __m256 t = _mm256_max_ps(_mm256_sub_ps(one, _mm256_mul_ps(d, vinvH)), zero);
            const __m256 t2 = _mm256_mul_ps(t, t);
            vr = _mm256_add_ps(vr, _mm256_mul_ps(t2, t));
            const __m256 g = _mm256_div_ps(_mm256_mul_ps(vg, t2), d);
            const __m256 gx = _mm256_mul_ps(g, dx), gy = _mm256_mul_ps(g, dy);
            vsx = _mm256_add_ps(vsx, gx);
            vsy = _mm256_add_ps(vsy, gy);
            vs2 = _mm256_add_ps(vs2, _mm256_add_ps(_mm256_mul_ps(gx, gx), _mm256_mul_ps(gy, gy)));
            const __m256 lo = _mm256_unpacklo_ps(gx, gy), hi = _mm256_unpackhi_ps(gx, gy);
            if (k < li) {
                _mm_store_ps(oi.g + 2 * k, _mm256_castps256_ps128(lo));
                _mm_store_ps(oi.g + 2 * k + 4, _mm256_castps256_ps128(hi));
            }
            if (k < lj) {
                _mm_store_ps(oj.g + 2 * k, _mm256_extractf128_ps(lo, 1));
                _mm_store_ps(oj.g + 2 * k + 4, _mm256_extractf128_ps(hi, 1));
            }
        }
        alignas(32) float lane[4][8];
        _mm256_store_ps(lane[0], vr);
        _mm256_store_ps(lane[1], vsx);
        _mm256_store_ps(lane[2], vsy);
        _mm256_store_ps(lane[3], vs2);
        for (int side = 0; side < 2; ++side) {
            const float* r = lane[0] + 4 * side;
            const float* sx = lane[1] + 4 * side;
            const float* sy = lane[2] + 4 * side;
            const float* s2 = lane[3] + 4 * side;
            const float rho = 1.0f + ((r[0] + r[1]) + (r[2] + r[3]));
            Finish(side ? j : i, side ? xj : xi, side ? yj : yi, rho, (sx[0] + sx[1]) + (sx[2] + sx[3]),
                   (sy[0] + sy[1]) + (sy[2] + sy[3]), (s2[0] + s2[1]) + (s2[2] + s2[3]), side ? oj : oi);
        }
    }
#endif

    // The walls' share and the constraint, from the neighbours' sums.
    void Finish(int32_t i, float xi, float yi, float rho, float sgx, float sgy, float sg2, Sums& o) const {
        const int32_t k0 = ns[i], k1 = ne[i];
        const float wnx = wallNx[i], wny = wallNy[i];
        float wgx = 0.0f, wgy = 0.0f;
        const bool wall = wnx != 0.0f || wny != 0.0f;
        if (wall) {
            // A wall within the kernel stands in for the fluid it displaces: the particle's
            // neighbours mirrored in it (the particle's own image included) add to its density, so
            // the layer along a wall packs like the bulk instead of climbing it. The images move with
            // this particle alone.
            const float off = wallOff[i], vgw = -3.0f * invH;
            // The neighbours' images four at a time (an image of a neighbour past the wall, or of
            // the far sentinel, adds nothing), then the particle's own.
            float lr[4], lx[4], ly[4];
#if defined(__SSE2__)
            {
                const __m128 vnx = _mm_set1_ps(wnx), vny = _mm_set1_ps(wny), voff = _mm_set1_ps(off);
                const __m128 vxi = _mm_set1_ps(xi), vyi = _mm_set1_ps(yi), two = _mm_set1_ps(2.0f);
                const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), tiny = _mm_set1_ps(1e-12f);
                const __m128 vinvH = _mm_set1_ps(invH), vg = _mm_set1_ps(vgw);
                __m128 vr = zero, vx = zero, vy = zero;
                for (int32_t k = k0; k < k1; k += 4) {
                    const __m128 p01 = LoadTwoPoints(xy, nb[k], nb[k + 1]);
                    const __m128 p23 = LoadTwoPoints(xy, nb[k + 2], nb[k + 3]);
                    const __m128 jx = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
                    const __m128 jy = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
                    const __m128 dj = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vnx, jx), _mm_mul_ps(vny, jy)), voff);
                    const __m128 dj2 = _mm_mul_ps(two, dj);
                    const __m128 dx = _mm_sub_ps(vxi, _mm_sub_ps(jx, _mm_mul_ps(dj2, vnx)));
                    const __m128 dy = _mm_sub_ps(vyi, _mm_sub_ps(jy, _mm_mul_ps(dj2, vny)));
                    const __m128 d =
                        _mm_sqrt_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), tiny));
                    const __m128 t = _mm_and_ps(_mm_cmpgt_ps(dj, zero),
                                                _mm_max_ps(_mm_sub_ps(one, _mm_mul_ps(d, vinvH)), zero));
                    const __m128 t2 = _mm_mul_ps(t, t);
                    vr = _mm_add_ps(vr, _mm_mul_ps(t2, t));
                    const __m128 g = _mm_div_ps(_mm_mul_ps(vg, t2), d);
                    vx = _mm_add_ps(vx, _mm_mul_ps(g, dx));
                    vy = _mm_add_ps(vy, _mm_mul_ps(g, dy));
                }
                _mm_storeu_ps(lr, vr);
                _mm_storeu_ps(lx, vx);
                _mm_storeu_ps(ly, vy);
            }
#else
            for (int b = 0; b < 4; ++b) lr[b] = lx[b] = ly[b] = 0.0f;
            for (int32_t k = k0; k < k1; k += 4) {
                for (int b = 0; b < 4; ++b) {
                    const float jx = xy[2 * nb[k + b]], jy = xy[2 * nb[k + b] + 1];
                    const float dj = (wnx * jx + wny * jy) + off;
                    const float dj2 = 2.0f * dj;
                    const float dx = xi - (jx - dj2 * wnx), dy = yi - (jy - dj2 * wny);
                    const float d = std::sqrt(std::max(dx * dx + dy * dy, 1e-12f));
                    const float t = dj > 0.0f ? std::max(1.0f - d * invH, 0.0f) : 0.0f;
                    const float t2 = t * t;
                    lr[b] += t2 * t;
                    const float g = (vgw * t2) / d;
                    lx[b] += g * dx;
                    ly[b] += g * dy;
                }
            }
#endif
            float wr = (lr[0] + lr[1]) + (lr[2] + lr[3]);
            float wx = (lx[0] + lx[1]) + (lx[2] + lx[3]);
            float wy = (ly[0] + ly[1]) + (ly[2] + ly[3]);
            {
                // The own image, at twice the distance to the wall, moves twice as fast as the particle.
                const float di2 = 2.0f * ((wnx * xi + wny * yi) + off);
                const float dx = di2 * wnx, dy = di2 * wny;
                const float d = std::sqrt(std::max(dx * dx + dy * dy, 1e-12f));
                const float t = std::max(1.0f - d * invH, 0.0f);
                const float t2 = t * t;
                wr += t2 * t;
                const float g = 2.0f * ((vgw * t2) / d);
                wx += g * dx;
                wy += g * dy;
            }
            rho += wallShare * wr;
            wgx = wallShare * wx;
            wgy = wallShare * wy;
        }
        float c = rho * invRho0 - 1.0f;
        if (c < 0.0f) {
            c *= cohesion;
        } else if (wall) {
            // Pushed off a wall it is pressed against, never pulled to one: the surface pull holds
            // particles to each other, not to walls.
            sgx += wgx;
            sgy += wgy;
        }
        o.c = c;
        o.sgx = sgx;
        o.sgy = sgy;
        o.sg2 = sg2;
    }

    // Moves particle i and its neighbours by the projection of the sums taken for it.
    void Apply(int32_t i, const Sums& o) const {
        if (o.c == 0.0f) return;
        const int32_t k0 = ns[i], k1 = ne[i];
        const float denom = (o.sg2 + o.sgx * o.sgx + o.sgy * o.sgy) * invRho0 * invRho0 + eps;
        const float s = -omega * o.c / denom * invRho0;
        xy[2 * i] += s * o.sgx;
        xy[2 * i + 1] += s * o.sgy;
#if defined(__SSE2__)
        // Two neighbours per multiply; each moves with one 8-byte load and store, in list order.
        const __m128 vs = _mm_set1_ps(s);
        for (int32_t k = k0; k < k1; k += 2) {
            const __m128 d = _mm_mul_ps(vs, _mm_load_ps(o.g + 2 * (k - k0)));
            __m64* p0 = reinterpret_cast<__m64*>(xy + 2 * nb[k]);
            _mm_storel_pi(p0, _mm_sub_ps(_mm_loadl_pi(_mm_setzero_ps(), p0), d));
            __m64* p1 = reinterpret_cast<__m64*>(xy + 2 * nb[k + 1]);
            _mm_storel_pi(p1, _mm_sub_ps(_mm_loadl_pi(_mm_setzero_ps(), p1), _mm_movehl_ps(d, d)));
        }
#else
        for (int32_t k = k0; k < k1; ++k) {
            const int32_t j = nb[k];
            xy[2 * j] -= s * o.g[2 * (k - k0)];
            xy[2 * j + 1] -= s * o.g[2 * (k - k0) + 1];
        }
#endif
    }
};
}  // namespace

void Solver::Impl::ComputeRestDensity() {
    const float s = 2.0f * params.particleRadius;
    const float h = params.kernelScale * s;
    const int reach = static_cast<int>(params.kernelScale) + 1;
    double rho = 0.0, visc = 0.0;
    int count = 0;
    for (int j = -reach; j <= reach; ++j) {
        for (int i = -reach; i <= reach; ++i) {
            const float r = std::sqrt(static_cast<float>(i * i + j * j)) * s;
            rho += Kernel(r / h);
            const float q2 = (r * r) / (h * h);
            if (q2 < 1.0f && (i != 0 || j != 0)) {
                visc += (1.0f - q2) * (1.0f - q2);
                ++count;
            }
        }
    }
    restDensity = static_cast<float>(rho);
    restViscWeight = static_cast<float>(std::max(visc, 1.0));
    restNeighbours = static_cast<float>(std::max(count, 1));
}

void Solver::Step(float dt) {
    Impl& m = *impl_;
    if (!(dt > 0.0f)) return;
    if (m.rebuildSegments || !m.changedColliders.empty() || !m.releasedColliders.empty()) m.UpdateSegments();
    m.Retire();
    m.Emit(dt);
    m.contacts.clear();
    if (!m.active.empty()) {
        m.Gather();
        const float h = dt / static_cast<float>(m.params.substeps);
        m.Predict(h);
        const bool keepLists = m.params.listSkin > 0.0f;
        for (m.substep = 0; m.substep < m.params.substeps; ++m.substep) {
            // Particles move up to a diameter per substep. Without a skin the grid and lists are
            // rebuilt each time at the predicted positions the density pass works on; with one, they
            // are built once per step at the longer reach and each substep only keeps the pairs
            // within the kernel. The end of each substep predicts the next one.
            if (!keepLists || m.substep == 0) {
                m.Sort(h);
                m.FindNeighbours();
            } else {
                m.RefreshLists();
            }
            m.Substep(h);
        }
        m.Viscosity(dt);
        m.WriteBack(dt);
        m.GatherContacts();
    }
    ++m.steps;
}

void Solver::Impl::Retire() {
    const Vec2 lo = params.boundsMin, hi = params.boundsMax;
    const bool bounded = hi.x > lo.x && hi.y > lo.y;
    // Backwards, because a kill moves the last live particle into the freed place.
    for (size_t k = active.size(); k-- > 0;) {
        const int32_t slot = active[k];
        const Vec4& p = pos[slot];
        if (!(life[slot] > 0.0f) || (bounded && !(p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y)))
            Kill(slot);
    }
}

void Solver::Impl::Emit(float dt) {
    const float r = params.particleRadius;
    const float s = 2.0f * r;
    const float maxRun = s * static_cast<float>(params.substeps);  // how far the speed cap lets a row run
    for (int32_t e = 0; e < static_cast<int32_t>(emitters.size()); ++e) {
        Emitter& em = emitters[e];
        if (!em.valid || !em.def.enabled || !(em.def.speed > 0.0f)) continue;
        Vec2 dir = em.def.direction;
        const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y);
        dir = len > 1e-6f ? Vec2{dir.x / len, dir.y / len} : Vec2{0.0f, -1.0f};
        const Vec2 across{-dir.y, dir.x};
        const int count = em.RowSize(r);
        em.travelled += em.def.speed * dt;
        while (em.travelled >= s) {
            if (static_cast<int32_t>(em.particles.size()) + count > em.def.capacity) {
                em.travelled = s;  // full: the next row leaves as soon as there is room, not a burst
                break;
            }
            em.travelled -= s;
            const float run = std::min(em.travelled, maxRun);
            for (int k = 0; k < count; ++k) {
                // A small fixed jitter across the stream keeps rows from stacking into a lattice.
                const float jitter =
                    (static_cast<float>(Hash(em.rows, static_cast<uint32_t>(k)) & 0xFFFF) / 65536.0f - 0.5f) *
                    0.1f * s;
                const float lateral =
                    (static_cast<float>(k) - 0.5f * static_cast<float>(count - 1)) * s + jitter;
                const Vec2 p0{em.def.position.x + across.x * lateral, em.def.position.y + across.y * lateral};
                const Vec2 p1 = segments.Move(p0, {p0.x + dir.x * run, p0.y + dir.y * run}, r);
                Spawn(e, p1, {dir.x * em.def.speed, dir.y * em.def.speed});
            }
            ++em.rows;
        }
    }
}

void Solver::Impl::EvenParts(int32_t n) {
    const int threads = pool.Threads();
    for (int w = 0; w <= threads; ++w) {
        partStart[w] = static_cast<int32_t>(static_cast<int64_t>(n) * w / threads);
        taskBlock[w] = w * kSplit;
    }
}

void Solver::Impl::Gather() {
    const int32_t n = static_cast<int32_t>(active.size());
    EvenParts(n);
    ForRanges([&](int, int32_t k0, int32_t k1) {
        for (int32_t k = k0; k < k1; ++k) {
            const int32_t slot = active[k];
            sortedSlot[k] = slot;
            x[k] = pos[slot].x;
            y[k] = pos[slot].y;
            vx[k] = vel[slot].x;
            vy[k] = vel[slot].y;
        }
    });
}

namespace {

// Gravity, the speed cap and the predicted position of one particle; grows the box by it.
struct Predictor {
    float vmax2, vmax, gx, gy, dt;
    void operator()(float* __restrict x, float* __restrict y, float* __restrict vx, float* __restrict vy,
                    float* __restrict px, float* __restrict py, int32_t i, float* box) const {
        float u = vx[i] + gx, v = vy[i] + gy;
        const float s2 = u * u + v * v;
        if (s2 > vmax2) {
            const float f = vmax / std::sqrt(s2);
            u *= f;
            v *= f;
        }
        vx[i] = u;
        vy[i] = v;
        px[i] = x[i];
        py[i] = y[i];
        x[i] = px[i] + u * dt;
        y[i] = py[i] + v * dt;
        box[0] = std::min(box[0], x[i]);
        box[1] = std::min(box[1], y[i]);
        box[2] = std::max(box[2], x[i]);
        box[3] = std::max(box[3], y[i]);
    }
};

Predictor MakePredictor(const SolverParams& p, float dt) {
    const float vmax = 2.0f * p.particleRadius / dt;
    return {vmax * vmax, vmax, p.gravity.x * dt, p.gravity.y * dt, dt};
}

}  // namespace

void Solver::Impl::Predict(float dt) {
    const Predictor predict = MakePredictor(params, dt);
    // Each part also finds the box of its predicted positions, for the grid of Sort.
    ForRanges([&](int t, int32_t k0, int32_t k1) {
        float box[4] = {kFar, kFar, -kFar, -kFar};
        for (int32_t i = k0; i < k1; ++i)
            predict(x.data(), y.data(), vx.data(), vy.data(), px.data(), py.data(), i, box);
        chunkBox[t] = {box[0], box[1], box[2], box[3]};
    });
}

void Solver::Impl::Sort(float dt) {
    const int32_t n = static_cast<int32_t>(active.size());
    float x0 = kFar, y0 = kFar, x1 = -kFar, y1 = -kFar;
    for (int t = 0; t < pool.Threads() * kSplit; ++t) {
        const Box& b = chunkBox[t];
        if (b.x0 > b.x1) continue;  // an empty part
        x0 = std::min(x0, b.x0);
        y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1);
        y1 = std::max(y1, b.y1);
    }
    const float cell = params.kernelScale * 2.0f * params.particleRadius * (1.0f + params.listSkin);
    const float inv = 1.0f / cell;
    const int64_t maxCells = 4096 + 4 * static_cast<int64_t>(pos.size());
    // Cells one neighbour radius wide. When the particles spread over more cells than the scratch
    // holds (a few strays far from the rest), the grid becomes a window around the median particle;
    // particles outside it clamp to its border cells, which keeps neighbours adjacent (exact results,
    // a slower search only for the strays).
    const float spanX = (x1 - x0) * inv + 1.0f, spanY = (y1 - y0) * inv + 1.0f;
    const int64_t side = static_cast<int64_t>(std::sqrt(static_cast<double>(maxCells)));
    if (static_cast<double>(spanX) * spanY <= static_cast<double>(maxCells)) {
        gridX = static_cast<int>(spanX);
        gridY = static_cast<int>(spanY);
    } else if (spanX <= static_cast<float>(side)) {
        gridX = static_cast<int>(spanX);
        gridY = static_cast<int>(maxCells / gridX);
    } else if (spanY <= static_cast<float>(side)) {
        gridY = static_cast<int>(spanY);
        gridX = static_cast<int>(maxCells / gridY);
    } else {
        gridX = gridY = static_cast<int>(side);
    }
    gridX = std::max(gridX, 1);
    gridY = std::max(gridY, 1);
    // A window only when some particle's cell lies past the grid (the cells hold every particle
    // whenever the span fits, however the span rounds).
    const bool windowX = (x1 - x0) * inv >= static_cast<float>(gridX);
    const bool windowY = (y1 - y0) * inv >= static_cast<float>(gridY);
    if (windowX || windowY) {
        // The scratch of the sort is free: use it to find the medians.
        std::copy(x.begin(), x.begin() + n, px2.begin());
        std::copy(y.begin(), y.begin() + n, py2.begin());
        std::nth_element(px2.begin(), px2.begin() + n / 2, px2.begin() + n);
        std::nth_element(py2.begin(), py2.begin() + n / 2, py2.begin() + n);
        if (windowX)
            x0 = std::clamp(px2[n / 2] - 0.5f * cell * static_cast<float>(gridX), x0,
                            x1 - cell * static_cast<float>(gridX - 1));
        if (windowY)
            y0 = std::clamp(py2[n / 2] - 0.5f * cell * static_cast<float>(gridY), y0,
                            y1 - cell * static_cast<float>(gridY - 1));
    }
    const int32_t cells = gridX * gridY;
    const float maxX = static_cast<float>(gridX - 1), maxY = static_cast<float>(gridY - 1);
    // A stable counting sort in parts (the particles in one contiguous range per thread; any split
    // gives the same order): each part counts its particles per cell, every cell's range is cut into
    // the parts' runs in part order, and each part places its particles in its runs in order.
    const int32_t parts = pool.Threads();
    int32_t* __restrict counts = cellCount.data();  // [cell * parts + part], zero between sorts
    int32_t* __restrict fill = cellFill.data();
    pool.Run(parts, [&](int32_t t, int) {
        for (int32_t k = partStart[t]; k < partStart[t + 1]; ++k) {
            // Clamped as floats first, so far strays never overflow the conversion.
            const int cx = static_cast<int>(std::clamp((x[k] - x0) * inv, 0.0f, maxX));
            const int cy = static_cast<int>(std::clamp((y[k] - y0) * inv, 0.0f, maxY));
            const int32_t c = cy * gridX + cx;
            key[k] = c;
            ++counts[c * parts + t];
        }
    });
    // The runs, in two passes over the cells in one contiguous range per thread (the cells of its
    // particles, as far as the old order tells): each range's total, then its runs from the totals
    // of the ranges below it.
    cellStart.resize(static_cast<size_t>(cells) + 1);
    int32_t cellFrom[detail::WorkPool::kMaxThreads + 1];
    cellFrom[0] = 0;
    for (int32_t t = 1; t < parts; ++t)
        cellFrom[t] = partStart[t] < n ? std::clamp(key[partStart[t]], cellFrom[t - 1], cells) : cells;
    cellFrom[parts] = cells;
    int32_t total[detail::WorkPool::kMaxThreads + 1];
    pool.Run(parts, [&](int32_t t, int) {
        int32_t sum = 0;
        for (int32_t e = cellFrom[t] * parts; e < cellFrom[t + 1] * parts; ++e) sum += counts[e];
        total[t] = sum;
    });
    for (int32_t t = 1; t < parts; ++t) total[t] += total[t - 1];
    pool.Run(parts, [&](int32_t t, int) {
        int32_t run = t > 0 ? total[t - 1] : 0;
        for (int32_t c = cellFrom[t]; c < cellFrom[t + 1]; ++c) {
            cellStart[c] = run;
            for (int32_t e = c * parts; e < (c + 1) * parts; ++e) {
                fill[e] = run;
                run += counts[e];
                counts[e] = 0;
            }
        }
    });
    cellStart[cells] = n;
    // The strips of this substep and each thread's part of them, for the rest of the substep. The
    // placement below still runs on the parts the particles had.
    int32_t before[detail::WorkPool::kMaxThreads + 1];
    std::copy(partStart, partStart + parts + 1, before);
    FindStrips();
    // Only the order is placed; the arrays follow it, and the predicted positions are worked out
    // again from the start and the velocity (the same operations, so the same bits) instead of being
    // carried.
    pool.Run(parts, [&](int32_t t, int) {
        for (int32_t k = before[t]; k < before[t + 1]; ++k) {
            const int32_t c = key[k];
            const int32_t at = fill[c * parts + t]++;
            order[at] = k;
            cellKeySorted[at] = c;
        }
    });
    // The gathered arrays go to the other half of the double buffer; the positions are worked out
    // straight into x, y and the interleaved copy of the density pass.
    float* __restrict xyp = xy.data();
    ForRanges([&](int, int32_t a0, int32_t a1) {
        for (int32_t at = a0; at < a1; ++at) {
            const int32_t k = order[at];
            slot2[at] = sortedSlot[k];
            const float sx = px[k], sy = py[k], u = vx[k], v = vy[k];
            px2[at] = sx;
            py2[at] = sy;
            vx2[at] = u;
            vy2[at] = v;
            const float qx = sx + u * dt, qy = sy + v * dt;
            x[at] = qx;
            y[at] = qy;
            xyp[2 * at] = qx;
            xyp[2 * at + 1] = qy;
        }
    });
    std::swap(px2, px);
    std::swap(py2, py);
    std::swap(vx2, vx);
    std::swap(vy2, vy);
    std::swap(slot2, sortedSlot);
}

void Solver::Impl::FindStrips() {
    const int32_t n = static_cast<int32_t>(active.size());
    // About 32 strips for a large pool (so that four threads share them out evenly), none under
    // 128 particles, every strip three rows or more. The last strip takes a short rest.
    const int32_t target = std::max<int32_t>(128, n / 32);
    stripStart.clear();
    stripRegion.clear();
    stripStart.push_back(0);
    const int32_t* cs = cellStart.data();
    int rows = 0;
    for (int row = 0; row < gridY; ++row) {
        ++rows;
        const int32_t end = cs[(row + 1) * gridX];
        if (rows >= 3 && end - stripStart.back() >= target && end < n &&
            static_cast<int32_t>(stripStart.size()) < kMaxStrips) {
            stripStart.push_back(end);
            rows = 0;
        }
    }
    if (rows > 0 && rows < 3 && stripStart.size() > 1)
        stripStart.pop_back();  // a short rest joins the last strip
    stripStart.push_back(n);
    const int32_t strips = static_cast<int32_t>(stripStart.size()) - 1;
    for (int32_t s = 0; s <= strips; ++s)
        stripRegion.push_back(40 * static_cast<int64_t>(stripStart[s]) + s * kStripSlack);
    // Each thread's block: whole pairs of strips, as even in particles as they come.
    const int threads = pool.Threads();
    stripBlock[0] = 0;
    for (int w = 1, b = 0; w < threads; ++w) {
        // The pair boundary nearest to the thread's share, at or after the last block's.
        const int64_t share = static_cast<int64_t>(n) * w / threads;
        auto off = [&](int at) { return std::abs(static_cast<int64_t>(stripStart[at]) - share); };
        while (b + 2 <= strips && off(b + 2) <= off(b)) b += 2;
        stripBlock[w] = b;
    }
    stripBlock[threads] = strips;
    for (int w = 0; w <= threads; ++w) partStart[w] = stripStart[stripBlock[w]];
}

void Solver::Impl::FindNeighbours() {
    const int32_t n = static_cast<int32_t>(active.size());
    const bool keepLists = params.listSkin > 0.0f;
    const float kernel = params.kernelScale * 2.0f * params.particleRadius;
    const float h = kernel * (1.0f + params.listSkin);
    const float h2 = h * h, k2 = kernel * kernel;
    const float* __restrict xs = x.data();
    const float* __restrict ys = y.data();
    const int32_t* cs = cellStart.data();
    // The sentinels the lists are padded with, one per strip (the density pass writes to them, so
    // strips worked on at once must not share one): outside every kernel, at rest.
    const int32_t strips = static_cast<int32_t>(stripStart.size()) - 1;
    for (int32_t s = 0; s < strips; ++s) {
        x[n + s] = y[n + s] = kFar;
        vx[n + s] = vy[n + s] = 0.0f;
        xy[2 * (n + s)] = xy[2 * (n + s) + 1] = kFar;
    }
    static const bool wideScan = HasWideScan();
    // Lists kept for the step serve every substep's sweep order.
    const bool mirrored = keepLists || (substep & 1) || substep + 1 == params.substeps;
    auto strip = [&](int32_t s, int worker) {
        Scan& sc = scan[worker];
        float* __restrict bx = sc.x.data();
        float* __restrict by = sc.y.data();
        int32_t* __restrict bj = sc.j.data();
        int64_t used = stripRegion[s];
        const int64_t budget = stripRegion[s + 1] - kMaxNeighbours - 4;
        int32_t* lists = keepLists ? skin.data() : nbr.data();
        int32_t* starts = keepLists ? skinStart.data() : nbrStart.data();
        int32_t* ends = keepLists ? skinEnd.data() : nbrEnd.data();
        CellScan cell{xs,
                      ys,
                      bx,
                      by,
                      bj,
                      0,
                      h2,
                      lists,
                      starts,
                      ends,
                      nbrCount.data(),
                      n + s,
                      budget,
                      k2,
                      nbr.data(),
                      nbrStart.data(),
                      nbrEnd.data(),
                      stripRegion[s]};
        // Cell by cell: the candidates of a cell (its 3 x 3 block, three runs of the sorted order) are
        // copied together once and scanned by each of the cell's particles with the same trip count.
        // The block is padded to whole groups of eight with far candidates, which are never neighbours.
        for (int32_t i0 = stripStart[s]; i0 < stripStart[s + 1];) {
            const int32_t c = cellKeySorted[i0];
            const int32_t i1 = cs[c + 1];
            const int cx = c % gridX, cy = c / gridX;
            const int cxa = std::max(cx - 1, 0), cxb = std::min(cx + 1, gridX - 1);
            int32_t m = 0;
            for (int row = std::max(cy - 1, 0); row <= std::min(cy + 1, gridY - 1); ++row) {
                const int32_t j0 = cs[row * gridX + cxa], j1 = cs[row * gridX + cxb + 1];
                // A row of three cells rarely holds more than sixteen: copy sixteen at a fixed count
                // (the excess is overwritten by the next row or the padding), longer rows in full.
                const int32_t len = j1 - j0, copy = len <= kRowCopy ? kRowCopy : len;
                for (int32_t k = 0; k < copy; ++k) {
                    bx[m + k] = xs[j0 + k];
                    by[m + k] = ys[j0 + k];
                    bj[m + k] = j0 + k;
                }
                m += len;
            }
            for (int32_t k = 0; k < 8; ++k) {
                bx[m + k] = by[m + k] = kFar;
                bj[m + k] = -1;
            }
            m = (m + 7) & ~7;
            cell.m = m;
            if (keepLists)
                used = wideScan ? ScanCellWide<true>(cell, i0, i1, used) : ScanCell<true>(cell, i0, i1, used);
            else
                used =
                    wideScan ? ScanCellWide<false>(cell, i0, i1, used) : ScanCell<false>(cell, i0, i1, used);
            i0 = i1;
        }
        // The mirrored sweep of the strip: rows bottom to top as always, the cells of each row right to
        // left (for the density pass of odd substeps and the viscosity of odd steps).
        if (mirrored) {
            const int32_t i0 = stripStart[s], i1 = stripStart[s + 1];
            int32_t at = i0;
            for (int row = cellKeySorted[i0] / gridX; row <= cellKeySorted[i1 - 1] / gridX; ++row)
                for (int c = (row + 1) * gridX - 1; c >= row * gridX; --c)
                    for (int32_t i = cs[c]; i < cs[c + 1]; ++i) mirror[at++] = i;
        }
        FindWalls(s);
    };
    pool.Run(strips, strip, stripBlock);
}

void Solver::Impl::RefreshLists() {
    const int32_t strips = static_cast<int32_t>(stripStart.size()) - 1;
    pool.Run(
        strips,
        [&](int32_t s, int) {
            KernelLists(s);
            FindWalls(s);
        },
        stripBlock);
}

void Solver::Impl::KernelLists(int32_t s) {
    const float h = params.kernelScale * 2.0f * params.particleRadius;
    const float h2 = h * h;
    const int32_t sentinel = static_cast<int32_t>(active.size()) + s;
    const float* __restrict xs = x.data();
    const float* __restrict ys = y.data();
    const int32_t* __restrict from = skin.data();
    const float* __restrict xyp = xy.data();
    int32_t* __restrict out = nbr.data();
    // The same distance test as the list scan, in list order; the skin lists are padded to fours
    // with the far sentinel, which is never kept. A kernel list is never longer than its skin list,
    // so a strip's kernel lists fit in its part of the list storage.
    int64_t used = stripRegion[s];
#if defined(JD_FLUID_WIDE_SCAN)
    static const bool wide = HasWideScan();
    if (wide) {
        KeepWithinWide(stripStart[s], stripStart[s + 1], from, skinStart.data(), skinEnd.data(), xyp, h2,
                       sentinel, out, nbrStart.data(), nbrEnd.data(), nbrCount.data(), used);
        return;
    }
#endif
    for (int32_t i = stripStart[s]; i < stripStart[s + 1]; ++i) {
        int32_t k = skinStart[i];
        const int32_t k1 = skinEnd[i];
        const float xi = xs[i], yi = ys[i];
        const int64_t k0 = used;
        int64_t found = k0;
#if defined(__SSE2__)
        const __m128 vxi = _mm_set1_ps(xi), vyi = _mm_set1_ps(yi), vh2 = _mm_set1_ps(h2);
        for (; k < k1; k += 4) {
            const int32_t j0 = from[k], j1 = from[k + 1], j2 = from[k + 2], j3 = from[k + 3];
            const __m128 p01 = LoadTwoPoints(xyp, j0, j1);
            const __m128 p23 = LoadTwoPoints(xyp, j2, j3);
            const __m128 dx = _mm_sub_ps(vxi, _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128 dy = _mm_sub_ps(vyi, _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1)));
            const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_ps(_mm_cmplt_ps(d2, vh2)));
            out[found] = j0;
            found += mask & 1u;
            out[found] = j1;
            found += (mask >> 1) & 1u;
            out[found] = j2;
            found += (mask >> 2) & 1u;
            out[found] = j3;
            found += (mask >> 3) & 1u;
        }
#endif
        for (; k < k1; ++k) {
            const int32_t j = from[k];
            const float dx = xi - xs[j], dy = yi - ys[j];
            out[found] = j;
            found += dx * dx + dy * dy < h2;
        }
        nbrCount[i] = static_cast<int32_t>(found - k0);
        out[found] = out[found + 1] = out[found + 2] = sentinel;
        used = k0 + ((found - k0 + 3) & ~int64_t{3});
        nbrStart[i] = static_cast<int32_t>(k0);
        nbrEnd[i] = static_cast<int32_t>(used);
    }
}

void Solver::Impl::FindWalls(int32_t s) {
    // Walls nearer than half a kernel radius add their images to the density (a particle mirrored
    // from further away lies past the kernel).
    const float wallReach = 0.5f * (params.kernelScale * 2.0f * params.particleRadius);
    if (!segments.Empty() && params.wallDensity > 0.0f) {
        for (int32_t i = stripStart[s]; i < stripStart[s + 1]; ++i) {
            if (segments.NothingWithin(x[i], y[i], wallReach)) {
                wallNx[i] = wallNy[i] = 0.0f;  // most particles: one lookup
            } else {
                FindWall(i, wallReach);
            }
        }
    } else {
        for (int32_t i = stripStart[s]; i < stripStart[s + 1]; ++i) wallNx[i] = wallNy[i] = 0.0f;
    }
}

void Solver::Impl::FindWall(int32_t i, float reach) {
    wallNx[i] = wallNy[i] = wallOff[i] = 0.0f;
    const float px0 = x[i], py0 = y[i];
    // The nearest segment (the first of equals, in the grid's fixed order), as the line through its
    // nearest point square to the way to the particle.
    float best = reach * reach, cx = 0.0f, cy = 0.0f;
    bool found = false;
    segments.ForEachInBox(px0 - reach, py0 - reach, px0 + reach, py0 + reach, [&](const detail::Segment& g) {
        const float ex = g.bx - g.ax, ey = g.by - g.ay;
        const float len2 = ex * ex + ey * ey;
        const float t = std::clamp(((px0 - g.ax) * ex + (py0 - g.ay) * ey) / len2, 0.0f, 1.0f);
        const float qx = g.ax + t * ex, qy = g.ay + t * ey;
        const float d2 = (px0 - qx) * (px0 - qx) + (py0 - qy) * (py0 - qy);
        if (d2 < best) {
            best = d2;
            cx = qx;
            cy = qy;
            found = true;
        }
    });
    if (!found || best < 1e-12f) return;
    const float d = std::sqrt(best);
    const float nx = (px0 - cx) / d, ny = (py0 - cy) / d;
    wallNx[i] = nx;
    wallNy[i] = ny;
    wallOff[i] = d - (nx * px0 + ny * py0);
}

namespace {

// The density projections of a set of strips of one colour. Strips of one colour share nothing, so
// their projections can run in any interleaving with the same bits: four strips are taken side by
// side (particle q of each, their sums first, then their moves), which lets four independent chains
// of work overlap where one strip alone would wait on each projection before the next. Within a
// strip the order is fixed: grid order, or with each row's cells taken right to left.
struct StripSweep {
    const DensityPass& pass;
    const int32_t* start;   // strip boundaries
    const int32_t* mirror;  // the sweep order of a mirrored sweep, or nullptr for grid order
    int32_t sentinel;       // the far sentinel of strip 0; strip s has sentinel + s
    bool wide;              // two sums at a time

    void Run(int32_t first, int32_t count, int32_t stride) const {
        DensityPass::Sums sums[4];
        for (int32_t g = 0; g < count; g += 4) {
            int32_t s0[4], len[4];
            const int32_t m = std::min<int32_t>(4, count - g);
            int32_t longest = 0;
            for (int32_t k = 0; k < m; ++k) {
                const int32_t s = first + (g + k) * stride;
                s0[k] = start[s];
                len[k] = start[s + 1] - start[s];
                longest = std::max(longest, len[k]);
            }
            for (int32_t q = 0; q < longest; ++q) {
                int32_t idx[4], own[4];
                int32_t live = 0;
                for (int32_t k = 0; k < m; ++k) {
                    if (q < len[k]) {
                        own[live] = sentinel + first + (g + k) * stride;
                        idx[live++] = mirror ? mirror[s0[k] + q] : s0[k] + q;
                    }
                }
                // The sums read positions only, and the particles share no neighbour: any order
                // gives the same sums.
                int32_t k = 0;
#if defined(JD_FLUID_WIDE_SCAN)
                if (wide)
                    for (; k + 2 <= live; k += 2)
                        pass.Sum2(idx[k], idx[k + 1], own[k], own[k + 1], sums[k], sums[k + 1]);
#endif
                for (; k < live; ++k) pass.Sum(idx[k], sums[k]);
                for (k = 0; k < live; ++k) pass.Apply(idx[k], sums[k]);
            }
        }
    }
};

}  // namespace

void Solver::Impl::Substep(float dt) {
    const int32_t n = static_cast<int32_t>(active.size());
    const float r = params.particleRadius;
    const float diameter = 2.0f * r;

    // Density constraints C_i = rho_i / rho0 - 1, projected one particle at a time (Gauss-Seidel).
    // Only compression is corrected in full; a deficit (surface, thin streams) is corrected by the
    // cohesion share, which keeps the surface together without the clumping a full two-sided
    // constraint causes.
    //
    // Strips are swept on their own, every other strip at once (even strips, then odd ones): two
    // strips swept together share nothing, so the result is the same on any number of threads.
    // Odd substeps sweep each row right to left, so that neither side is favoured.
    const float h = params.kernelScale * diameter;
    DensityPass pass;
    float* __restrict xyp = xy.data();  // filled by Sort, the sentinels by FindNeighbours
    pass.xy = xyp;
    pass.nb = nbr.data();
    pass.ns = nbrStart.data();
    pass.ne = nbrEnd.data();
    pass.wallNx = wallNx.data();
    pass.wallNy = wallNy.data();
    pass.wallOff = wallOff.data();
    pass.wallShare = params.wallDensity;
    pass.invH = 1.0f / h;
    pass.invRho0 = 1.0f / restDensity;
    // Softening of the projection: a hundredth of one neighbour's full gradient. Much softer leaves the
    // pool compressed and jittery; none lets lone pairs kick each other apart.
    pass.eps = 0.01f * 9.0f * pass.invH * pass.invH * pass.invRho0 * pass.invRho0;
    pass.omega = params.relaxation;
    pass.cohesion = params.cohesion;
    static const bool wideSums = HasWideSums();
    const StripSweep sweep{pass, stripStart.data(), (substep & 1) ? mirror.data() : nullptr, n, wideSums};
    for (int it = 0; it < params.iterations; ++it) {
        for (int colour = 0; colour < 2; ++colour) {
            // Each thread sweeps the strips of this colour in its block.
            pool.Run(pool.Threads(), [&](int32_t t, int) {
                const int32_t first = stripBlock[t] + colour;
                sweep.Run(first, std::max(0, (stripBlock[t + 1] - first + 1) / 2), 2);
            });
        }
    }

    // Continuous collision: the motion of the substep, capped at one diameter, is cast against the
    // segments from the substep's start, which crossed none.
    // The end of the loop predicts the next substep.
    const bool walls = !segments.Empty();
    const float inv = 1.0f / dt;
    const bool next = substep + 1 < params.substeps;
    const Predictor predict = MakePredictor(params, dt);
    const bool keepLists = params.listSkin > 0.0f;
    // One particle; the loop below does four at a time with the same operations lane by lane.
    auto one = [&](int32_t i, float* box) {
        x[i] = xyp[2 * i];
        y[i] = xyp[2 * i + 1];
        float dx = x[i] - px[i], dy = y[i] - py[i];
        const float d2 = dx * dx + dy * dy;
        if (d2 > diameter * diameter) {
            const float f = diameter / std::sqrt(d2);
            dx *= f;
            dy *= f;
            x[i] = px[i] + dx;
            y[i] = py[i] + dy;
        }
        if (walls && !segments.Clear({px[i], py[i]}, {x[i], y[i]})) {
            const Vec2 b = segments.Move({px[i], py[i]}, {x[i], y[i]}, r);
            x[i] = b.x;
            y[i] = b.y;
        }
        vx[i] = (x[i] - px[i]) * inv;
        vy[i] = (y[i] - py[i]) * inv;
        if (next) {
            predict(x.data(), y.data(), vx.data(), vy.data(), px.data(), py.data(), i, box);
            if (keepLists) {  // no sort before the next substep to fill the density pass's copy
                xyp[2 * i] = x[i];
                xyp[2 * i + 1] = y[i];
            }
        }
    };
    ForRanges([&](int t, int32_t i0, int32_t i1) {
        float box[4] = {kFar, kFar, -kFar, -kFar};
        int32_t i = i0;
#if defined(__SSE2__)
        const __m128 dia = _mm_set1_ps(diameter), dia2 = _mm_set1_ps(diameter * diameter);
        const __m128 vinv = _mm_set1_ps(inv), vmax = _mm_set1_ps(predict.vmax),
                     vmax2 = _mm_set1_ps(predict.vmax2);
        const __m128 gx = _mm_set1_ps(predict.gx), gy = _mm_set1_ps(predict.gy),
                     vdt = _mm_set1_ps(predict.dt);
        __m128 lo_x = _mm_set1_ps(kFar), lo_y = lo_x, hi_x = _mm_set1_ps(-kFar), hi_y = hi_x;
        auto pick = [](__m128 m, __m128 a, __m128 b) {
            return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
        };
        for (; i + 4 <= i1; i += 4) {
            const __m128 a = _mm_loadu_ps(xyp + 2 * i), b = _mm_loadu_ps(xyp + 2 * i + 4);
            __m128 qx = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)),
                   qy = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 sx = _mm_loadu_ps(px.data() + i), sy = _mm_loadu_ps(py.data() + i);
            {
                const __m128 dx = _mm_sub_ps(qx, sx), dy = _mm_sub_ps(qy, sy);
                const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
                const __m128 capped = _mm_cmpgt_ps(d2, dia2);
                if (_mm_movemask_ps(capped)) {
                    const __m128 f = _mm_div_ps(dia, _mm_sqrt_ps(d2));
                    qx = pick(capped, _mm_add_ps(sx, _mm_mul_ps(dx, f)), qx);
                    qy = pick(capped, _mm_add_ps(sy, _mm_mul_ps(dy, f)), qy);
                }
            }
            if (walls) {
                const unsigned clear = segments.ClearLanes(sx, sy, qx, qy);
                if (clear != 0xF) {
                    alignas(16) float cx[4], cy[4], ax[4], ay[4];
                    _mm_store_ps(cx, qx);
                    _mm_store_ps(cy, qy);
                    _mm_store_ps(ax, sx);
                    _mm_store_ps(ay, sy);
                    for (int k = 0; k < 4; ++k) {
                        if ((clear >> k) & 1u || segments.Clear({ax[k], ay[k]}, {cx[k], cy[k]})) continue;
                        const Vec2 m = segments.Move({ax[k], ay[k]}, {cx[k], cy[k]}, r);
                        cx[k] = m.x;
                        cy[k] = m.y;
                    }
                    qx = _mm_load_ps(cx);
                    qy = _mm_load_ps(cy);
                }
            }
            __m128 u = _mm_mul_ps(_mm_sub_ps(qx, sx), vinv), v = _mm_mul_ps(_mm_sub_ps(qy, sy), vinv);
            if (next) {
                u = _mm_add_ps(u, gx);
                v = _mm_add_ps(v, gy);
                const __m128 s2 = _mm_add_ps(_mm_mul_ps(u, u), _mm_mul_ps(v, v));
                const __m128 fast = _mm_cmpgt_ps(s2, vmax2);
                if (_mm_movemask_ps(fast)) {
                    const __m128 f = _mm_div_ps(vmax, _mm_sqrt_ps(s2));
                    u = pick(fast, _mm_mul_ps(u, f), u);
                    v = pick(fast, _mm_mul_ps(v, f), v);
                }
                _mm_storeu_ps(px.data() + i, qx);
                _mm_storeu_ps(py.data() + i, qy);
                qx = _mm_add_ps(qx, _mm_mul_ps(u, vdt));
                qy = _mm_add_ps(qy, _mm_mul_ps(v, vdt));
                lo_x = _mm_min_ps(lo_x, qx);
                lo_y = _mm_min_ps(lo_y, qy);
                hi_x = _mm_max_ps(hi_x, qx);
                hi_y = _mm_max_ps(hi_y, qy);
                if (keepLists) {
                    _mm_storeu_ps(xyp + 2 * i, _mm_unpacklo_ps(qx, qy));
                    _mm_storeu_ps(xyp + 2 * i + 4, _mm_unpackhi_ps(qx, qy));
                }
            }
            _mm_storeu_ps(x.data() + i, qx);
            _mm_storeu_ps(y.data() + i, qy);
            _mm_storeu_ps(vx.data() + i, u);
            _mm_storeu_ps(vy.data() + i, v);
        }
        alignas(16) float l[4][4];
        _mm_store_ps(l[0], lo_x);
        _mm_store_ps(l[1], lo_y);
        _mm_store_ps(l[2], hi_x);
        _mm_store_ps(l[3], hi_y);
        for (int k = 0; k < 4; ++k) {
            box[0] = std::min(box[0], l[0][k]);
            box[1] = std::min(box[1], l[1][k]);
            box[2] = std::max(box[2], l[2][k]);
            box[3] = std::max(box[3], l[3][k]);
        }
#endif
        for (; i < i1; ++i) one(i, box);
        chunkBox[t] = {box[0], box[1], box[2], box[3]};
    });
}

void Solver::Impl::Viscosity(float dt) {
    const float c = params.viscosity;
    // Drag, implicit so that any rate is stable, and in proportion to how surrounded a particle is:
    // a pool settles while streams and drops in flight fall freely.
    const float drag = params.damping * dt / restNeighbours;
    const int32_t n = static_cast<int32_t>(active.size());
    const float h = params.kernelScale * 2.0f * params.particleRadius;
    const float invH2 = 1.0f / (h * h);
    const float scale = c / restViscWeight;
    // The share of the neighbours' mean velocity difference taken in one pass, at most: past 2 an
    // in-place pass no longer converges (each particle overshoots further than the one before and the
    // speeds overflow within a step); 1.5 is what the deepest pools measured reach at the defaults.
    constexpr float kMaxShare = 1.5f;
    // In place, one particle after the other in grid order within a strip (a particle sees the new
    // velocities of the neighbours before it, which damps a stream's shear more than a pass over old
    // velocities), every other strip at once as in the density pass: the same bits on any number of
    // threads.
    (void)n;
    const int32_t strips = static_cast<int32_t>(stripStart.size()) - 1;
    // Odd steps take each row right to left, so that neither side is favoured.
    const int32_t* order = (steps & 1) ? mirror.data() : nullptr;
    auto strip = [&](int32_t i0, int32_t i1) {
        for (int32_t at = i0; at < i1; ++at) {
            const int32_t i = order ? order[at] : at;
            const float xi = x[i], yi = y[i], ui = vx[i], vi = vy[i];
            const int32_t k0 = nbrStart[i], k1 = nbrEnd[i];
            // Four lanes, summed in a fixed order; the lists are padded to fours.
            float su, sv, sw;
#if defined(__SSE2__)
            {
                const __m128 vxi = _mm_set1_ps(xi), vyi = _mm_set1_ps(yi), vui = _mm_set1_ps(ui),
                             vvi = _mm_set1_ps(vi);
                const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), vinv = _mm_set1_ps(invH2);
                __m128 au = zero, av = zero, aw = zero;
                for (int32_t k = k0; k < k1; k += 4) {
                    const int32_t j0 = nbr[k], j1 = nbr[k + 1], j2 = nbr[k + 2], j3 = nbr[k + 3];
                    const __m128 dx = _mm_sub_ps(vxi, _mm_setr_ps(x[j0], x[j1], x[j2], x[j3]));
                    const __m128 dy = _mm_sub_ps(vyi, _mm_setr_ps(y[j0], y[j1], y[j2], y[j3]));
                    const __m128 q2 = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), vinv);
                    const __m128 f = _mm_max_ps(_mm_sub_ps(one, q2), zero);
                    const __m128 w = _mm_mul_ps(f, f);
                    au = _mm_add_ps(
                        au, _mm_mul_ps(w, _mm_sub_ps(_mm_setr_ps(vx[j0], vx[j1], vx[j2], vx[j3]), vui)));
                    av = _mm_add_ps(
                        av, _mm_mul_ps(w, _mm_sub_ps(_mm_setr_ps(vy[j0], vy[j1], vy[j2], vy[j3]), vvi)));
                    aw = _mm_add_ps(aw, w);
                }
                alignas(16) float lane[3][4];
                _mm_store_ps(lane[0], au);
                _mm_store_ps(lane[1], av);
                _mm_store_ps(lane[2], aw);
                su = (lane[0][0] + lane[0][1]) + (lane[0][2] + lane[0][3]);
                sv = (lane[1][0] + lane[1][1]) + (lane[1][2] + lane[1][3]);
                sw = (lane[2][0] + lane[2][1]) + (lane[2][2] + lane[2][3]);
            }
#else
            {
                float au[4] = {}, av[4] = {}, aw[4] = {};
                for (int32_t k = k0; k < k1; k += 4) {
                    for (int b = 0; b < 4; ++b) {
                        const int32_t j = nbr[k + b];
                        const float dx = xi - x[j], dy = yi - y[j];
                        const float f = std::max(1.0f - (dx * dx + dy * dy) * invH2, 0.0f);
                        const float w = f * f;
                        au[b] += w * (vx[j] - ui);
                        av[b] += w * (vy[j] - vi);
                        aw[b] += w;
                    }
                }
                su = (au[0] + au[1]) + (au[2] + au[3]);
                sv = (av[0] + av[1]) + (av[2] + av[3]);
                sw = (aw[0] + aw[1]) + (aw[2] + aw[3]);
            }
#endif
            const float keep =
                1.0f / (1.0f + drag * std::min(static_cast<float>(nbrCount[i]), restNeighbours));
            if (scale * sw <= kMaxShare) {
                vx[i] = (ui + scale * su) * keep;
                vy[i] = (vi + scale * sv) * keep;
            } else {
                // Packed much tighter than at rest: the share would carry the particle far past
                // its neighbours' mean.
                const float f = kMaxShare / sw;
                vx[i] = (ui + f * su) * keep;
                vy[i] = (vi + f * sv) * keep;
            }
        }
    };
    for (int colour = 0; colour < 2; ++colour) {
        // Strip 2 t + colour is task t; each thread takes the strips of its block.
        const int32_t count = (strips - colour + 1) / 2;
        int32_t blocks[detail::WorkPool::kMaxThreads + 1];
        for (int w = 0; w <= pool.Threads(); ++w) blocks[w] = std::min(count, stripBlock[w] / 2);
        blocks[pool.Threads()] = count;
        pool.Run(
            count,
            [&](int32_t t, int) {
                const int32_t s = 2 * t + colour;
                strip(stripStart[s], stripStart[s + 1]);
            },
            blocks);
    }
}

void Solver::Impl::WriteBack(float dt) {
    ForRanges([&](int, int32_t i0, int32_t i1) {
        for (int32_t i = i0; i < i1; ++i) {
            const int32_t slot = sortedSlot[i];
            pos[slot] = {x[i], y[i], 0.0f, 0.0f};
            vel[slot] = {vx[i], vy[i], 0.0f, 0.0f};
            life[slot] -= dt;
        }
    });
}

void Solver::Impl::GatherContacts() {
    if (segments.Empty()) return;
    const int32_t n = static_cast<int32_t>(active.size());
    const float r = params.particleRadius;
    const float margin = params.contactMargin;
    const size_t cap = contacts.capacity();
    // In the order of the active list, so the batch does not depend on the grid: each thread
    // gathers one contiguous range of it, and the ranges are joined in order.
    auto gather = [&](int32_t k0, int32_t k1, std::vector<Contact>& out) {
        const size_t limit = std::min(cap, out.capacity());  // a share never allocates
        constexpr int kMaxPerParticle = 8;
        int32_t ids[kMaxPerParticle];
        float gaps[kMaxPerParticle];
        for (int32_t k = k0; k < k1; ++k) {
            const int32_t slot = active[k];
            int m = 0;
            segments.ForEachNear(pos[slot].x, pos[slot].y, [&](const detail::Segment& s) {
                const float gap = detail::SegmentDistance(s, pos[slot].x, pos[slot].y) - r;
                if (gap >= margin) return;
                for (int q = 0; q < m; ++q) {
                    if (ids[q] == s.collider) {
                        gaps[q] = std::min(gaps[q], gap);
                        return;
                    }
                }
                if (m < kMaxPerParticle) {
                    ids[m] = s.collider;
                    gaps[m] = gap;
                    ++m;
                }
            });
            for (int q = 0; q < m && out.size() < limit; ++q)
                out.push_back({std::max(gaps[q], 0.0f), slot, ids[q]});
        }
    };
    const int threads = pool.Threads();
    if (threads == 1) {
        gather(0, n, contacts);
        return;
    }
    pool.Run(threads, [&](int32_t t, int) {
        contactPart[t].clear();
        gather(static_cast<int32_t>(static_cast<int64_t>(n) * t / threads),
               static_cast<int32_t>(static_cast<int64_t>(n) * (t + 1) / threads), contactPart[t]);
    });
    for (int t = 0; t < threads; ++t) {
        const size_t take = std::min(contactPart[t].size(), cap - contacts.size());
        contacts.insert(contacts.end(), contactPart[t].begin(),
                        contactPart[t].begin() + static_cast<std::ptrdiff_t>(take));
    }
}

}  // namespace jd::fluid
