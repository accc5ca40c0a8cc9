#pragma once
// Data files: node trees in JSON, and the deep copy that instantiates templates.
//
// A node is { "name", "tag", "layer", "active", "position", "rotation" (Euler degrees), "scale",
// "components": [ { "type": "TypeName", <field>: <value>, ... } ], "children": [ ... ] }.
// A file holds one node (a template) or { "nodes": [ ... ] } (a scene). References to nodes and
// components are paths from the file's top level ("Level/Bottle/Line"); a component reference
// names the node and takes its first component of the field's type. Assets are named. Event
// bindings are [ { "target": PATH, "component": TYPE (optional), "method": NAME, "arg": VALUE } ].
// In a scene file, an entry { "include": "scenes/NAME.json" } of "nodes" stands for that scene
// file's nodes (a path in the assets folder); both files' paths name the combined scene's nodes.
//
// Any authoring error (unknown component or field, wrong value type, unresolved reference or
// asset) gives one error line naming the file, node path and field; nothing is built then. So does
// a file past the limits below, or a field value outside the range its component declares.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/node.h"

namespace jd {

class Scene;

// Limits of a data file: its size on disk, and how deep its nodes nest.
inline constexpr std::size_t kMaxDataFileBytes = std::size_t{16} << 20;
inline constexpr int kMaxDataFileDepth = 100;

// Builds detached node trees (outside any scene; no lifecycle calls). On error returns false,
// fills *error with the line and logs it; out is left empty.
bool BuildNodes(const nlohmann::json& doc, const std::string& fileName,
                std::vector<std::unique_ptr<Node>>& out, std::string* error = nullptr);
bool BuildNodesFromFile(const std::string& path, std::vector<std::unique_ptr<Node>>& out,
                        std::string* error = nullptr);

// Loads a file's nodes into the scene as roots (creating their components). Nothing is added on
// error.
bool LoadSceneFile(Scene& scene, const std::string& path, std::string* error = nullptr);
bool LoadSceneJson(Scene& scene, const std::string& jsonText, const std::string& fileName,
                   std::string* error = nullptr);

// A template: a detached node tree read from a file, instantiated with Scene::Instantiate.
struct Template {
    std::string name;
    std::unique_ptr<Node> root;
};
// Reads a template file holding one node; nullptr (and one error line) on error.
std::shared_ptr<Template> LoadTemplateFile(const std::string& path, const std::string& name = "");

// Deep copy of a node tree. References from inside the tree to inside the tree point to the
// copies; references to anything else are kept. Components must be registered types.
std::unique_ptr<Node> CloneTree(const Node& source);

// The same copy made in slices, for a tree too large to copy within one frame: nodes and
// components first, then their fields once every reference can be remapped. The source must not
// change while the copy is made.
class TreeCopy {
  public:
    using Deadline = std::chrono::steady_clock::time_point;
    explicit TreeCopy(const Node& source);
    ~TreeCopy();
    TreeCopy(const TreeCopy&) = delete;
    TreeCopy& operator=(const TreeCopy&) = delete;

    // Copies until about the deadline; true once the copy is complete.
    bool Step(Deadline until);
    bool Done() const;
    // The finished copy (finished first if need be), detached; empty after the first call.
    std::unique_ptr<Node> Take();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The assets folder (JD_ASSETS_DIR unless overridden) and a path inside it.
const std::string& AssetsDir();
void SetAssetsDir(const std::string& dir);
std::string AssetPath(const std::string& relative);

}  // namespace jd
