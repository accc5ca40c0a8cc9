#pragma once
// The ground is drawn in chunks: square groups of blocks whose meshes are merged into one mesh,
// so that a level's ground costs a few draw calls however it has been dug. A chunk's mesh is
// rebuilt only when one of its blocks has changed.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/render/mesh.h"

namespace game {

class DestructibleBlock;
class DestructibleTerrain;

// Blocks per chunk side.
constexpr int32_t kChunkBlocks = 8;

// Chunk meshes of one terrain, each on a node of its own under a parent node. The caller says how
// a chunk's mesh is made from its blocks (front faces and walls, or the rims).
class TerrainChunks {
  public:
    // Appends what the block at (x, y) adds to its chunk's mesh.
    using AppendFn = void (*)(const DestructibleBlock& block, int32_t x, int32_t y, const void* user,
                              jd::Mesh& mesh);

    // Rebuilds the meshes of the chunks that hold, or lie within reach blocks of, a block that
    // changed since the last call (all of them on the first call, or when the terrain's grid
    // changed); creates the chunk nodes under parent with the given name, local z and material.
    // With wholeAsRectangles, undug blocks side by side are drawn as one rectangle each (see
    // AppendWholeBlocks) and append is called for the others only. Returns the number of chunks
    // rebuilt.
    int Update(const DestructibleTerrain& terrain, jd::Node& parent, const char* nodeName, float z,
               const jd::AssetRef<jd::Material>& material, AppendFn append, const void* user,
               int32_t reach = 0, bool wholeAsRectangles = false);

    // Draws the terrain, as it stands now, with meshes made for the same ground before (one per
    // chunk, in chunk order; never written to: a chunk that changes gets a mesh of its own). False
    // when they do not fit the grid.
    bool Adopt(const DestructibleTerrain& terrain, jd::Node& parent, const char* nodeName, float z,
               const jd::AssetRef<jd::Material>& material,
               const std::vector<std::shared_ptr<jd::Mesh>>& meshes);
    // The chunks' meshes, to be kept as they are now: from here on a chunk that changes draws
    // from a mesh of its own.
    std::vector<std::shared_ptr<jd::Mesh>> ShareMeshes();

    size_t Count() const { return chunks_.size(); }
    const jd::Mesh* GetMesh(size_t i) const { return chunks_[i].mesh.get(); }
    jd::Node* GetNode(size_t i) const { return chunks_[i].node.Get(); }

  private:
    struct Chunk {
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // blocks [x0, x1) × [y0, y1)
        std::shared_ptr<jd::Mesh> mesh;
        bool shared = false;  // the mesh is kept for later builds: not to be written to
        jd::Ref<jd::Node> node;
    };
    void Reset(const DestructibleTerrain& terrain, jd::Scene& scene);
    static void Show(Chunk& c, jd::Scene& scene, jd::Node& parent, const char* nodeName, float z,
                     const jd::AssetRef<jd::Material>& material);
    std::vector<Chunk> chunks_;
    std::vector<uint32_t> versions_;  // of each block's mesh when it was last seen
    std::vector<char> changed_;       // per block, this call
    std::vector<char> whole_;         // per block of the chunk being built
    const DestructibleTerrain* terrain_ = nullptr;
    int32_t resolutionX_ = 0, resolutionY_ = 0;
};

// Whether the block's front is its whole square: its mesh begins with the four corners and their
// two triangles, and the walls (if any) follow on vertices of their own. Undug blocks are, also
// those along the ground's outer edge.
bool FrontIsWholeSquare(const DestructibleBlock& block, int32_t x, int32_t y, float blockSize);

// Appends the fronts of the blocks of [x0, x1) × [y0, y1) that are whole squares as rectangles,
// each as wide and then as tall as the run of such blocks allows, with the blocks' own texture
// coordinates, normals and winding at its corners, and their walls as they are; marks the blocks
// done in whole (per block of the range, row by row). On screen a
// block is two triangles of a few hundred pixels, and the software rasteriser's cost per frame
// follows the triangles and vertices sent, not the pixels.
void AppendWholeBlocks(const DestructibleTerrain& terrain, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       std::vector<char>& whole, jd::Mesh& mesh);

// Appends src to dst from its vertex firstVertex and its index firstIndex on (the indices before
// refer to the vertices before only), indices shifted past dst's vertices; dst gets texture
// coordinates and normals for every vertex (zeros where src has none).
void AppendMesh(const jd::Mesh& src, jd::Mesh& dst, size_t firstVertex = 0, size_t firstIndex = 0);

}  // namespace game
