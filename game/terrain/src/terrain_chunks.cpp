#include "game/terrain/terrain_chunks.h"

#include <algorithm>

#include "engine/core/scene.h"
#include "game/terrain/destructible_terrain.h"

namespace game {

void AppendMesh(const jd::Mesh& src, jd::Mesh& dst) {
    const size_t base = dst.vertices.size(), n = src.vertices.size();
    dst.vertices.insert(dst.vertices.end(), src.vertices.begin(), src.vertices.end());
    dst.uv.resize(base);
    dst.normals.resize(base);
    dst.uv.insert(dst.uv.end(), src.uv.begin(),
                  src.uv.begin() + static_cast<std::ptrdiff_t>(std::min(n, src.uv.size())));
    dst.uv.resize(base + n, jd::Vector2(0, 0));
    dst.normals.insert(dst.normals.end(), src.normals.begin(),
                       src.normals.begin() + static_cast<std::ptrdiff_t>(std::min(n, src.normals.size())));
    dst.normals.resize(base + n, jd::Vector3(0, 0, -1));
    const auto shift = static_cast<int32_t>(base);
    const size_t t0 = dst.triangles.size();
    dst.triangles.resize(t0 + src.triangles.size());
    for (size_t i = 0; i < src.triangles.size(); ++i) dst.triangles[t0 + i] = src.triangles[i] + shift;
}

void TerrainChunks::Reset(const DestructibleTerrain& terrain, jd::Scene* scene) {
    const int32_t rx = terrain.resolutionX, ry = terrain.resolutionY;
    for (Chunk& c : chunks_)
        if (jd::Node* n = c.node.Get(); n && scene) scene->Destroy(n);
    chunks_.clear();
    terrain_ = &terrain;
    resolutionX_ = rx;
    resolutionY_ = ry;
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

void TerrainChunks::Show(Chunk& c, jd::Node& parent, const char* nodeName, float z,
                         const jd::AssetRef<jd::Material>& material) {
    if (jd::Node* node = c.node.Get()) {
        if (auto* filter = node->GetComponent<jd::MeshFilter>()) filter->mesh.asset = c.mesh;
        return;
    }
    // In the scene, or with the rest of a ground built ahead outside it.
    jd::Node* node = parent.AdoptChild(std::make_unique<jd::Node>(nodeName));
    node->SetLocalPosition({0, 0, z});
    auto* filter = node->AddComponent<jd::MeshFilter>();
    filter->mesh.name = nodeName;
    filter->mesh.asset = c.mesh;
    node->AddComponent<jd::MeshRenderer>()->sharedMaterial = material;
    c.node = jd::Ref<jd::Node>(node);
}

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
    if (!terrain.IsBuilt()) return false;
    Reset(terrain, parent.GetScene());
    if (meshes.size() != chunks_.size()) return false;
    const int32_t rx = terrain.resolutionX, ry = terrain.resolutionY;
    for (int32_t y = 0; y < ry; ++y)
        for (int32_t x = 0; x < rx; ++x) {
            const DestructibleBlock* b = terrain.GetBlock(x, y);
            versions_[static_cast<size_t>(x + rx * y)] = b && b->GetMesh() ? b->GetMesh()->Version() : 0;
        }
    for (size_t i = 0; i < chunks_.size(); ++i) {
        chunks_[i].mesh = meshes[i];
        chunks_[i].shared = true;
        Show(chunks_[i], parent, nodeName, z, material);
    }
    return true;
}

int TerrainChunks::Update(const DestructibleTerrain& terrain, jd::Node& parent, const char* nodeName, float z,
                          const jd::AssetRef<jd::Material>& material, AppendFn append, const void* user,
                          int32_t reach) {
    if (!terrain.IsBuilt()) return 0;
    const int32_t rx = terrain.resolutionX, ry = terrain.resolutionY;
    if (terrain_ != &terrain || rx != resolutionX_ || ry != resolutionY_) Reset(terrain, parent.GetScene());
    bool any = false;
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
        for (int32_t y = c.y0; y < c.y1; ++y)
            for (int32_t x = c.x0; x < c.x1; ++x)
                if (const DestructibleBlock* b = terrain.GetBlock(x, y)) append(*b, x, y, user, mesh);
        mesh.MarkChanged();
        if (fresh || !c.node.Get()) Show(c, parent, nodeName, z, material);
    }
    return rebuilt;
}

}  // namespace game
