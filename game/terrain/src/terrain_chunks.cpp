/*
 * Joins the meshes of terrain blocks into one mesh per square chunk, shown by a child node. Update
 * finds changed blocks by mesh version and refills the chunks near them through the caller's
 * append function, optionally merging untouched blocks into large rectangles first. ShareMeshes
 * and Adopt pass finished chunk meshes from one holder to another. From then on the shared flag
 * makes Update write to a new mesh instead.
 */
#include "game/terrain/terrain_chunks.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene.h"
#include "game/terrain/destructible_block.h"
#include "game/terrain/destructible_terrain.h"

namespace game {

namespace {
// Which corner of its square each of a whole block's four vertices is: bit 0 the right side, bit 1
// the top. False when the four are not one of each.
bool CornerRoles(const jd::Mesh& mesh, int roles[4]) {
    // The extents are copied from these same vertices, so the exact comparisons below are sound
    // without a tolerance.
    const jd::Vector3& a = mesh.vertices[0];
    float loX = a.x, hiX = a.x, loY = a.y, hiY = a.y;
    for (size_t i = 1; i < 4; ++i) {
        const jd::Vector3& p = mesh.vertices[i];
        loX = std::min(loX, p.x);
        hiX = std::max(hiX, p.x);
        loY = std::min(loY, p.y);
        hiY = std::max(hiY, p.y);
    }
    int seen = 0;
    for (int i = 0; i < 4; ++i) {
        const jd::Vector3& p = mesh.vertices[static_cast<size_t>(i)];
        const bool right = p.x == hiX, top = p.y == hiY;
        if ((!right && p.x != loX) || (!top && p.y != loY)) return false;
        roles[i] = (right ? 1 : 0) | (top ? 2 : 0);
        seen |= 1 << roles[i];
    }
    // Four different roles are required. A front of zero width fails too: all its vertices count
    // as right, so roles 0 and 2 never appear.
    return seen == 0xf;
}
}  // namespace

// True when the first four vertices and first six indices form the full square of cell (x, y) and
// no later triangle uses those vertices. AppendWholeBlocks depends on this layout to separate the
// front from the walls.
bool FrontIsWholeSquare(const DestructibleBlock& block, int32_t x, int32_t y, float blockSize) {
    const jd::Mesh* mesh = block.GetMesh();
    const size_t n = mesh ? mesh->vertices.size() : 0;
    // The uv and normals must match the vertices in number because AppendWholeBlocks reads them
    // without checking.
    if (n < 4 || mesh->triangles.size() < 6 || mesh->uv.size() != n || mesh->normals.size() != n)
        return false;
    // The front first (its four corners, two triangles), then the walls on vertices of their own.
    for (size_t t = 0; t < mesh->triangles.size(); ++t)
        if ((mesh->triangles[t] < 4) != (t < 6) || mesh->triangles[t] < 0) return false;
    int roles[4];
    if (!CornerRoles(*mesh, roles)) return false;
    // The square of its own cell, not a sliver left of it.
    const float tolerance = 1e-3f * blockSize;
    for (int i = 0; i < 4; ++i) {
        const jd::Vector3& p = mesh->vertices[static_cast<size_t>(i)];
        // For cell (3, 2) with blocks of 0.5, role 1 (bottom right) must lie at (2.0, 1.0).
        const float cx = (static_cast<float>(x) + static_cast<float>(roles[i] & 1)) * blockSize;
        const float cy = (static_cast<float>(y) + static_cast<float>(roles[i] >> 1)) * blockSize;
        if (std::abs(p.x - cx) > tolerance || std::abs(p.y - cy) > tolerance) return false;
    }
    return true;
}

// Covers cells from x0, y0 up to but not including x1, y1. On return a nonzero entry in whole
// means that the block's front and walls are already in the mesh, so the caller must not append it
// again.
void AppendWholeBlocks(const DestructibleTerrain& terrain, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       std::vector<char>& whole, jd::Mesh& mesh) {
    const int32_t w = x1 - x0, h = y1 - y0;
    whole.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    auto at = [&](int32_t x, int32_t y) -> char& {
        return whole[static_cast<size_t>((x - x0) + w * (y - y0))];
    };
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (const DestructibleBlock* b = terrain.GetBlock(x, y))
                at(x, y) = FrontIsWholeSquare(*b, x, y, terrain.blockSize) ? 1 : 0;
    // 1: whole and not yet in a rectangle; 2: in one.
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            if (at(x, y) != 1) continue;
            // Grows to the right first, then upwards while the complete row is free. Six whole
            // cells in a 3 x 2 area become one rectangle; without the top right one they become a
            // 3 x 1 and a 2 x 1.
            int32_t xe = x + 1;
            while (xe < x1 && at(xe, y) == 1) ++xe;
            int32_t ye = y + 1;
            for (; ye < y1; ++ye) {
                bool row = true;
                for (int32_t k = x; k < xe && row; ++k) row = at(k, ye) == 1;
                if (!row) break;
            }
            for (int32_t yy = y; yy < ye; ++yy)
                for (int32_t k = x; k < xe; ++k) at(k, yy) = 2;
            // Each corner taken from the block at that corner of the rectangle, so the seams with
            // the neighbours are the same numbers; the winding from the first block.
            const jd::Mesh& first = *terrain.GetBlock(x, y)->GetMesh();
            // The result needs no check here or below: marked cells have already passed
            // CornerRoles in FrontIsWholeSquare.
            int firstRoles[4];
            CornerRoles(first, firstRoles);
            const auto base = static_cast<int32_t>(mesh.vertices.size());
            // Corners are added in the first block's vertex order, so its six indices fit the
            // rectangle once base is added. Blocks may order their corners differently, which is
            // why each is looked up by role.
            for (int i = 0; i < 4; ++i) {
                const int role = firstRoles[i];
                const jd::Mesh& corner =
                    *terrain.GetBlock((role & 1) ? xe - 1 : x, (role & 2) ? ye - 1 : y)->GetMesh();
                int roles[4];
                CornerRoles(corner, roles);
                const size_t v = static_cast<size_t>(std::find(roles, roles + 4, role) - roles);
                mesh.vertices.push_back(corner.vertices[v]);
                mesh.uv.push_back(corner.uv[v]);
                mesh.normals.push_back(corner.normals[v]);
            }
            for (size_t t = 0; t < 6; ++t) mesh.triangles.push_back(base + first.triangles[t]);
        }
    // Their walls as they are.
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (at(x, y)) AppendMesh(*terrain.GetBlock(x, y)->GetMesh(), mesh, 4, 6);
}

// Copies src from firstVertex and firstIndex onwards. The indices copied must refer to vertices
// from firstVertex on, or they would point at unrelated vertices in dst.
void AppendMesh(const jd::Mesh& src, jd::Mesh& dst, size_t firstVertex, size_t firstIndex) {
    const size_t base = dst.vertices.size(), end = src.vertices.size(), from = std::min(firstVertex, end);
    dst.vertices.insert(dst.vertices.end(), src.vertices.begin() + static_cast<std::ptrdiff_t>(from),
                        src.vertices.end());
    // Brings uv and normals to the old vertex count first, so the new entries line up with their
    // vertices even if dst had fewer. Missing source values become a zero uv and a normal of (0,
    // 0, -1).
    dst.uv.resize(base);
    dst.normals.resize(base);
    for (size_t i = from; i < end; ++i) {
        dst.uv.push_back(i < src.uv.size() ? src.uv[i] : jd::Vector2(0, 0));
        dst.normals.push_back(i < src.normals.size() ? src.normals[i] : jd::Vector3(0, 0, -1));
    }
    // With 10 vertices in dst and firstVertex 4 the shift is 6, so source index 4 becomes 10, the
    // first vertex added.
    const auto shift = static_cast<int32_t>(base) - static_cast<int32_t>(from);
    for (size_t i = std::min(firstIndex, src.triangles.size()); i < src.triangles.size(); ++i)
        dst.triangles.push_back(src.triangles[i] + shift);
}

// Destroys the chunk nodes and lays out empty chunks for the terrain's present size; meshes and
// nodes come later from Update or Adopt.
void TerrainChunks::Reset(const DestructibleTerrain& terrain, jd::Scene& scene) {
    const int32_t rx = terrain.resolutionX, ry = terrain.resolutionY;
    for (Chunk& c : chunks_)
        if (jd::Node* n = c.node.Get()) scene.Destroy(n);
    chunks_.clear();
    terrain_ = &terrain;
    resolutionX_ = rx;
    resolutionY_ = ry;
    // Starts from a value other than 0, the version used for a missing mesh, so the next Update
    // also sees empty cells as changed.
    versions_.assign(static_cast<size_t>(rx) * static_cast<size_t>(ry), ~0u);
    for (int32_t y0 = 0; y0 < ry; y0 += kChunkBlocks)
        for (int32_t x0 = 0; x0 < rx; x0 += kChunkBlocks) {
            Chunk c;
            c.x0 = x0;
            c.y0 = y0;
            c.x1 = std::min(rx, x0 + kChunkBlocks);
            c.y1 = std::min(ry, y0 + kChunkBlocks);
            chunks_.push_back(std::move(c));
        }
}

// A node that already exists just gets the mesh; name, z and material take effect when the node is
// created.
void TerrainChunks::Show(Chunk& c, jd::Scene& scene, jd::Node& parent, const char* nodeName, float z,
                         const jd::AssetRef<jd::Material>& material) {
    if (jd::Node* node = c.node.Get()) {
        if (auto* filter = node->GetComponent<jd::MeshFilter>()) filter->mesh.asset = c.mesh;
        return;
    }
    jd::Node* node = scene.CreateNode(nodeName, &parent);
    node->SetLocalPosition({0, 0, z});
    auto* filter = node->AddComponent<jd::MeshFilter>();
    filter->mesh.name = nodeName;
    filter->mesh.asset = c.mesh;
    node->AddComponent<jd::MeshRenderer>()->sharedMaterial = material;
    c.node = jd::Ref<jd::Node>(node);
}

// The meshes come in chunk order, which Adopt relies on, and an entry is null if its chunk hasn't
// been built. This object goes on showing them until an Update needs to change one.
std::vector<std::shared_ptr<jd::Mesh>> TerrainChunks::ShareMeshes() {
    std::vector<std::shared_ptr<jd::Mesh>> out;
    for (Chunk& c : chunks_) {
        c.shared = true;
        out.push_back(c.mesh);
    }
    return out;
}

bool TerrainChunks::Adopt(const DestructibleTerrain& terrain, jd::Node& parent, const char* nodeName, float z,
                          const jd::AssetRef<jd::Material>& material,
                          const std::vector<std::shared_ptr<jd::Mesh>>& meshes) {
    jd::Scene* scene = parent.GetScene();
    if (!scene || !terrain.IsBuilt()) return false;
    Reset(terrain, *scene);
    // Reset has to come first because it sets the chunk count. After a mismatch the chunks are
    // empty and the next Update builds them all.
    if (meshes.size() != chunks_.size()) return false;
    const int32_t rx = terrain.resolutionX, ry = terrain.resolutionY;
    for (int32_t y = 0; y < ry; ++y)
        for (int32_t x = 0; x < rx; ++x) {
            const DestructibleBlock* b = terrain.GetBlock(x, y);
            // Recording the present versions makes the next Update treat the adopted meshes as
            // current, so they must have been made from the same block shapes.
            versions_[static_cast<size_t>(x + rx * y)] = b && b->GetMesh() ? b->GetMesh()->Version() : 0;
        }
    for (size_t i = 0; i < chunks_.size(); ++i) {
        chunks_[i].mesh = meshes[i];
        chunks_[i].shared = true;
        Show(chunks_[i], *scene, parent, nodeName, z, material);
    }
    return true;
}

// Returns the number of chunks rebuilt. The append function may read blocks up to reach cells away
// from its own, and reach must cover that distance for chunks to follow such changes.
int TerrainChunks::Update(const DestructibleTerrain& terrain, jd::Node& parent, const char* nodeName, float z,
                          const jd::AssetRef<jd::Material>& material, AppendFn append, const void* user,
                          int32_t reach, bool wholeAsRectangles) {
    if (!terrain.IsBuilt()) return 0;
    jd::Scene* scene = parent.GetScene();
    if (!scene) return 0;
    const int32_t rx = terrain.resolutionX, ry = terrain.resolutionY;
    if (terrain_ != &terrain || rx != resolutionX_ || ry != resolutionY_) Reset(terrain, *scene);
    bool any = false;
    // Filled for the whole grid before any chunk is tested, since with reach a chunk also looks at
    // cells of its neighbours.
    changed_.assign(versions_.size(), 0);
    for (int32_t y = 0; y < ry; ++y)
        for (int32_t x = 0; x < rx; ++x) {
            const DestructibleBlock* b = terrain.GetBlock(x, y);
            const uint32_t v = b && b->GetMesh() ? b->GetMesh()->Version() : 0;
            const size_t i = static_cast<size_t>(x + rx * y);
            if (v == versions_[i]) continue;
            versions_[i] = v;
            changed_[i] = 1;
            any = true;
        }
    if (!any) return 0;
    int rebuilt = 0;
    for (Chunk& c : chunks_) {
        bool changed = false;
        // A chunk covering x from 8 to 15 with reach 2 looks at cells 6 to 17; both loops stop at
        // the first change.
        for (int32_t y = std::max(0, c.y0 - reach); y < std::min(ry, c.y1 + reach) && !changed; ++y)
            for (int32_t x = std::max(0, c.x0 - reach); x < std::min(rx, c.x1 + reach) && !changed; ++x)
                changed = changed_[static_cast<size_t>(x + rx * y)] != 0;
        if (!changed) continue;
        ++rebuilt;
        const bool fresh = !c.mesh || c.shared;
        if (fresh) {
            // A kept mesh is never written to: the chunk goes on with one of its own.
            c.mesh = std::make_shared<jd::Mesh>();
            c.mesh->MarkDynamic();
            c.shared = false;
        }
        jd::Mesh& mesh = *c.mesh;
        mesh.Clear();
        // whole_ is a buffer reused between chunks, so it is zeroed when no rectangles are made;
        // otherwise old marks would hide blocks from the loop below.
        if (wholeAsRectangles)
            AppendWholeBlocks(terrain, c.x0, c.y0, c.x1, c.y1, whole_, mesh);
        else
            whole_.assign(static_cast<size_t>(c.x1 - c.x0) * static_cast<size_t>(c.y1 - c.y0), 0);
        for (int32_t y = c.y0; y < c.y1; ++y)
            for (int32_t x = c.x0; x < c.x1; ++x)
                if (const DestructibleBlock* b = terrain.GetBlock(x, y);
                    b && !whole_[static_cast<size_t>((x - c.x0) + (c.x1 - c.x0) * (y - c.y0))])
                    append(*b, x, y, user, mesh);
        mesh.MarkChanged();
        // A mesh refilled in place is already set on its node. Show is needed for a new mesh, or
        // when the node has gone and must be created again.
        if (fresh || !c.node.Get()) Show(c, *scene, parent, nodeName, z, material);
    }
    return rebuilt;
}

}  // namespace game
