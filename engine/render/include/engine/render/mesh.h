#pragma once
// Meshes and the components that show them. A mesh is plain data on the CPU; the renderer
// uploads it when its version changes.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace jd {

class Mesh {
  public:
    std::vector<Vector3> vertices;
    std::vector<Vector2> uv;
    std::vector<Vector3> normals;
    std::vector<int32_t> triangles;  // three indices per triangle
    // Optional per-vertex colours. The rgb multiplies the material; alpha says how much the
    // material's colour tints the vertex (1: fully, 0: the vertex keeps its own colour, as the
    // whites of a creature's eyes do).
    std::vector<Color> colors;

    void Clear();
    void RecalculateNormals();  // area-weighted from the triangles
    void MarkDynamic() { dynamic_ = true; }
    bool IsDynamic() const { return dynamic_; }
    // Call after changing the arrays; the renderer re-uploads on a new version.
    void MarkChanged() { ++version_; }
    uint32_t Version() const { return version_; }

  private:
    bool dynamic_ = false;
    uint32_t version_ = 0;
};

struct Material {
    std::string name;
    Color color{1, 1, 1, 1};
    Color emissionColor{0, 0, 0, 1};
    std::string texture;         // name of a texture asset, empty for none
    Vector2 textureScale{1, 1};  // uv multiplier (tiling)
};

class MeshFilter : public Behaviour {
  public:
    AssetRef<Mesh> mesh;  // a named mesh, or one set from code
    void Visit(FieldVisitor& v) override;
};

class MeshRenderer : public Behaviour {
  public:
    AssetRef<Material> sharedMaterial;
    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    // This renderer's own copy of the material (made on first use); changing it changes no other
    // renderer.
    Material& GetMaterial();
    bool HasOwnMaterial() const { return own_ != nullptr; }
    const Material* EffectiveMaterial() const;

  private:
    std::unique_ptr<Material> own_;
};

void RegisterMeshTypes();

}  // namespace jd
