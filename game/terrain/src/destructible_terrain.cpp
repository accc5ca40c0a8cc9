/*
 * Builds a grid of destructible ground blocks and cuts shapes out of them. On waking it derives
 * the scaled sizes, then either copies an earlier build of the same ground from the scene's cache
 * or makes each block from its square, the outline and the cells painted empty. A cut visits the
 * blocks under the clip's bounds, subtracts the clip from their stored outlines and rebuilds them.
 * Block meshes are merged into chunk meshes for drawing in the late update. The static bounds and
 * tolerance have to be set before a block's geometry is rebuilt.
 */
#include "game/terrain/destructible_terrain.h"

#include <algorithm>
#include <cmath>

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "game/terrain/ground_cache.h"

namespace game {

namespace {
// Outline points a block keeps before it simplifies harder: a fresh cut through a block makes a
// few dozen, so only ground cut to ribbons reaches it.
constexpr size_t kBlockPointBudget = 48;
constexpr const char* kChunkName = "Ground Chunk";

// Cell index of a terrain coordinate, truncated toward zero; clamped first so that far-away
// shapes cannot overflow the integer.
int32_t Cell(float coordinate, float blockSize) {
    // Truncation folds the strip just below zero into cell 0: with blocks of 10, -5 gives 0 and
    // -15 gives -1. The overlap test in ExecuteClip then sorts out blocks that are not reached.
    const float cell = std::clamp(coordinate / blockSize, -1.0e9f, 1.0e9f);
    return static_cast<int32_t>(cell);
}
}  // namespace

void DestructibleTerrain::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("material", material);
    v.Field("blockSize", blockSize);
    v.Field("simplifyEpsilonPercent", simplifyEpsilonPercent);
    v.Field("resolutionX", resolutionX, 1, 256);
    v.Field("resolutionY", resolutionY, 1, 256);
    v.Field("depth", depth);
    v.Field("outline", outline);
    v.Field("emptyBlocks", emptyBlocks);
}

// Converts a percentage of the block side to scaled units: 0.5 percent of 20 is 0.1 before
// scaling. A result below one unit becomes 0 and turns simplification off.
int64_t DestructibleTerrain::ComputeEpsilon() const {
    return static_cast<int64_t>(simplifyEpsilonPercent / 100.f * blockSize * VectorEx::float2int64);
}

void DestructibleTerrain::Awake() {
    BlockSimplification::epsilon = ComputeEpsilon();
    blockSizeScaled_ = static_cast<int64_t>(VectorEx::float2int64 * blockSize);
    width_ = static_cast<float>(resolutionX) * blockSize;
    height_ = static_cast<float>(resolutionY) * blockSize;
    // The negated test also catches a NaN block size. Returning here leaves blocks_ empty, which
    // UpdateChunks and ExecuteClip check for.
    if (!(blockSize > 0) || resolutionX < 1 || resolutionY < 1) {
        jd::LogError("DestructibleTerrain: blockSize must be greater than 0 and both resolutions at least 1");
        return;
    }
    Initialize();
}

namespace {
// Whether the block or one around it is painted empty.
bool NextToEmptyCell(const std::vector<char>& empty, int32_t x, int32_t y, int32_t rx, int32_t ry) {
    for (int32_t ex = x - 1; ex <= x + 1; ++ex)
        for (int32_t ey = y - 1; ey <= y + 1; ++ey)
            if (ex >= 0 && ex < rx && ey >= 0 && ey < ry && empty[static_cast<size_t>(ex + rx * ey)])
                return true;
    return false;
}
}  // namespace

void DestructibleTerrain::Initialize() {
    blocks_.assign(static_cast<size_t>(resolutionX) * static_cast<size_t>(resolutionY), nullptr);
    // CreateBlock gives this rotation and the scale below to each new block, so both have to be
    // ready before the first one. A scale of 0 has no inverse and is kept as 0.
    blockRotation_ = glm::inverse(GetNode()->Rotation());
    const jd::Vector3 scale = GetNode()->LossyScale();
    blockScale_ = {scale.x != 0 ? 1 / scale.x : 0, scale.y != 0 ? 1 / scale.y : 0,
                   scale.z != 0 ? 1 / scale.z : 0};
    // The same ground built before in this scene (a restart, a level played again): copied.
    GroundCache* cache = GetScene() ? &GetScene()->Sys<GroundCache>() : nullptr;
    const GroundKey key = GroundKey::Of(*this);
    if (const GroundBuild* built = cache ? cache->Find(key) : nullptr;
        built && built->blocks.size() == blocks_.size()) {
        for (int32_t x = 0; x < resolutionX; ++x)
            for (int32_t y = 0; y < resolutionY; ++y) {
                DestructibleBlock* block = CreateBlock();
                blocks_[x + resolutionX * y] = block;
                block->Restore(built->blocks[static_cast<size_t>(x + resolutionX * y)]);
            }
        // Leaves the shared bounds on the last block, as the ordinary build does.
        UpdateBlockBounds(resolutionX - 1, resolutionY - 1);
        if (!chunks_.Adopt(*this, *GetNode(), kChunkName, 0.f, material, built->chunkMeshes)) UpdateChunks();
        return;
    }
    const int64_t s = blockSizeScaled_;
    PolygonSet square(1, Polygon(4));
    Polygon shape;
    for (const jd::Vector2& p : outline) shape.push_back(VectorEx::ToVector2i(p));
    // Brings the outline to the counter-clockwise order of the block squares. With fewer than
    // three points it is ignored and the ground starts as the full rectangle.
    if (shape.size() >= 3 && !ClipperLib::Orientation(shape)) std::reverse(shape.begin(), shape.end());
    const bool shaped = shape.size() >= 3;
    PolygonSet inside;
    std::vector<char> empty(blocks_.size(), 0);
    for (const jd::Vector2& cell : emptyBlocks) {
        const auto x = static_cast<int32_t>(std::lround(cell.x)),
                   y = static_cast<int32_t>(std::lround(cell.y));
        if (x >= 0 && x < resolutionX && y >= 0 && y < resolutionY)
            empty[static_cast<size_t>(x + resolutionX * y)] = 1;
    }
    for (int32_t x = 0; x < resolutionX; ++x) {
        for (int32_t y = 0; y < resolutionY; ++y) {
            // Top-left corner first, counter-clockwise with y up.
            square[0][0] = IntPoint(s * x, s * (y + 1));
            square[0][1] = IntPoint(s * x, s * y);
            square[0][2] = IntPoint(s * (x + 1), s * y);
            square[0][3] = IntPoint(s * (x + 1), s * (y + 1));
            DestructibleBlock* block = CreateBlock();
            blocks_[x + resolutionX * y] = block;
            // Has to come before the geometry update, which reads the bounds to tell seams from
            // open edges.
            UpdateBlockBounds(x, y);
            if (!shaped && !NextToEmptyCell(empty, x, y, resolutionX, resolutionY)) {
                block->UpdateGeometryWithMoreVertices(square, width_, height_, depth);
                continue;
            }
            inside = square;
            if (shaped) {
                clipper_.Clear();
                clipper_.AddPaths(square, ClipperLib::ptSubject, true);
                clipper_.AddPath(shape, ClipperLib::ptClip, true);
                inside.clear();
                clipper_.Execute(ClipperLib::ctIntersection, inside, ClipperLib::pftNonZero,
                                 ClipperLib::pftNonZero);
            }
            if (NextToEmptyCell(empty, x, y, resolutionX, resolutionY)) {
                // An empty block and a hair of its neighbours: an edge exactly on the line between
                // blocks would get no collider.
                const int64_t m = static_cast<int64_t>(0.02 * VectorEx::float2int64);
                // With blocks of 1 and cell (2,0) empty, the cut spans x from 1.98 to 3.02. Block
                // (1,0) then ends at 1.98, off its side at 2, so that edge stays in a chain.
                // Neighbouring cells are included because their margin reaches into this block.
                PolygonSet cut;
                for (int32_t ex = x - 1; ex <= x + 1; ++ex)
                    for (int32_t ey = y - 1; ey <= y + 1; ++ey)
                        if (ex >= 0 && ex < resolutionX && ey >= 0 && ey < resolutionY &&
                            empty[static_cast<size_t>(ex + resolutionX * ey)])
                            cut.push_back({IntPoint(s * ex - m, s * (ey + 1) + m),
                                           IntPoint(s * ex - m, s * ey - m),
                                           IntPoint(s * (ex + 1) + m, s * ey - m),
                                           IntPoint(s * (ex + 1) + m, s * (ey + 1) + m)});
                clipper_.Clear();
                clipper_.AddPaths(inside, ClipperLib::ptSubject, true);
                clipper_.AddPaths(cut, ClipperLib::ptClip, true);
                PolygonSet left;
                clipper_.Execute(ClipperLib::ctDifference, left, ClipperLib::pftNonZero,
                                 ClipperLib::pftNonZero);
                inside = std::move(left);
            }
            block->UpdateGeometryWithMoreVertices(inside, width_, height_, depth);
        }
    }
    // Built now, so the ground shows on the level's first frame whenever that frame's late
    // update reaches this terrain.
    UpdateChunks();
    // Stored after the chunks are merged, so that ShareMeshes has them to give. Blocks go in by
    // grid index, the order in which Restore reads them back.
    if (cache) {
        auto build = std::make_shared<GroundBuild>();
        build->key = key;
        build->blocks.reserve(blocks_.size());
        for (const auto& block : blocks_) build->blocks.push_back(block->TakeShape());
        build->chunkMeshes = chunks_.ShareMeshes();
        cache->Keep(std::move(build));
    }
}

// Cuts rebuild only the blocks' own meshes; merging waits until here, so several cuts in one frame
// can share one merge.
void DestructibleTerrain::LateUpdate() {
    UpdateChunks();
}

void DestructibleTerrain::UpdateChunks() {
    if (blocks_.empty()) return;
    chunks_.Update(
        *this, *GetNode(), kChunkName, 0.f, material,
        [](const DestructibleBlock& b, int32_t, int32_t, const void*, jd::Mesh& mesh) {
            if (const jd::Mesh* m = b.GetMesh()) AppendMesh(*m, mesh);
        },
        nullptr, 0, true);
}

jd::Vector2 DestructibleTerrain::GetPositionOffset() const {
    const jd::Vector3 p = GetNode()->Position();
    return {p.x, p.y};
}

DestructibleBlock* DestructibleTerrain::CreateBlock() {
    // With a world rotation and scale of none and one: the terrain node's position alone places
    // the block's geometry and colliders in the world.
    jd::Node* node = GetScene()->CreateNode("DestructableBlock", GetNode());
    node->SetLocalRotation(blockRotation_);
    node->SetLocalScale(blockScale_);
    auto* block = node->AddComponent<DestructibleBlock>();
    block->SetMaterial(material);
    // Passes the point limit together with the side length, from which the block derives its
    // coarsest tolerance and its speck size.
    block->SetPointBudget(kBlockPointBudget, blockSizeScaled_);
    // The terrain draws its blocks merged into chunk meshes (a few draw calls for the whole
    // ground); the block's own renderer keeps the material but does not draw.
    if (jd::MeshRenderer* r = block->GetMeshRenderer()) r->SetEnabled(false);
    return block;
}

void DestructibleTerrain::UpdateBlockBounds(int32_t x, int32_t y) {
    const int64_t s = blockSizeScaled_;
    // Sides on the outer border are pushed one block out, so border points lie on no block side.
    const int64_t lx = x == 0 ? -1 : x;
    const int64_t ly = y == 0 ? -1 : y;
    // With 4 columns and a side of 100, column 0 spans -100 to 100 and column 3 spans 300 to 500.
    // Points at x = 0 or 400 then match no side, so the ground's outer edge stays in the chains
    // and gets walls and colliders.
    const int64_t ux = x + 1 == resolutionX ? resolutionX + 1 : x + 1;
    const int64_t uy = y + 1 == resolutionY ? resolutionY + 1 : y + 1;
    BlockSimplification::currentLowerPoint = IntPoint(s * lx, s * ly);
    BlockSimplification::currentUpperPoint = IntPoint(s * ux, s * uy);
}

// Subtracts the clip's polygon from the blocks it overlaps. The clip is expected in terrain
// coordinates, with the origin at the grid's corner. Returns true once a block was rebuilt, even
// if the cut took nothing from it.
bool DestructibleTerrain::ExecuteClip(IClip& clip) {
    if (blocks_.empty()) return false;
    // The tolerance is static, so another terrain may have set it since; it is computed again from
    // this one's settings.
    BlockSimplification::epsilon = ComputeEpsilon();
    const Polygon& vertices = clip.GetVertices();
    const ClipBounds bounds = clip.GetBounds();

    // With blocks of 10, bounds from 25 to 47 give columns 2 to 4. Each end is clamped on one side
    // and checked on the other, so a clip well beyond the grid leaves early.
    const int32_t startX = std::max(0, Cell(bounds.lowerPoint.x, blockSize));
    if (startX > resolutionX - 1) return false;
    const int32_t startY = std::max(0, Cell(bounds.lowerPoint.y, blockSize));
    if (startY > resolutionY - 1) return false;
    const int32_t endX = std::min(resolutionX - 1, Cell(bounds.upperPoint.x, blockSize));
    if (endX < 0) return false;
    const int32_t endY = std::min(resolutionY - 1, Cell(bounds.upperPoint.y, blockSize));
    if (endY < 0) return false;

    bool reached = false;
    for (int32_t x = startX; x <= endX; ++x) {
        for (int32_t y = startY; y <= endY; ++y) {
            const jd::Vector2 centre((static_cast<float>(x) + 0.5f) * blockSize,
                                     (static_cast<float>(y) + 0.5f) * blockSize);
            // The clip's box may cover blocks that its shape does not reach; those are spared the
            // clipping and the rebuild.
            if (!clip.CheckBlockOverlapping(centre, blockSize)) continue;
            DestructibleBlock* block = blocks_[x + resolutionX * y].Get();
            if (!block) continue;
            result_.clear();
            clipper_.Clear();
            // Starts from the outlines left by the last update, so successive cuts add up.
            clipper_.AddPaths(block->Polygons(), ClipperLib::ptSubject, true);
            clipper_.AddPath(vertices, ClipperLib::ptClip, true);
            clipper_.Execute(ClipperLib::ctDifference, result_, ClipperLib::pftNonZero,
                             ClipperLib::pftNonZero);
            UpdateBlockBounds(x, y);
            block->UpdateGeometryWithMoreVertices(result_, width_, height_, depth);
            reached = true;
        }
    }
    return reached;
}

}  // namespace game
