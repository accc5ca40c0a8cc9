#pragma once
// The level being edited: its template file as a JSON tree, every change to it undoable, checked
// by the same reader that loads data files, and saved back in the kit's layout.
//
// Nodes are named by paths of names from the template's root, as references in a template are:
// "." is the root, "Fluid/Emitter" a node under it. Components are named by type, "Type#2" for the
// second of a type on one node. Fields inside a component are paths of keys and list positions:
// "extent.width", "points.3".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/editor/json_tree.h"

namespace jd {
class Node;
}

namespace game::editor {

// The data file's one error line, and what it names (empty when it does not name them).
struct Issue {
    std::string line;
    std::string node;       // the node path as the line writes it (from the root's own name)
    std::string component;  // component type
    std::string field;      // the field's path
};
Issue ParseIssue(const std::string& line);

class LevelDocument {
  public:
    // Reads a template file. False with *error on a missing or malformed file (the tree is only
    // checked by Validate, so a level with authoring errors can still be opened and mended).
    bool Load(const std::string& path, std::string* error);
    const std::string& Path() const { return path_; }

    const Json& Root() const { return root_; }
    // The file's text; what followed the tree in the file (its final newline, or none) is kept.
    std::string Text() const { return WriteJsonValue(root_) + tail_; }
    // Counts every change, undo and redo: views rebuild when it moves.
    uint64_t Revision() const { return revision_; }

    const Json* FindNode(const std::string& path) const;
    static std::string ChildPath(const std::string& parent, const std::string& name);
    static std::string ParentPath(const std::string& path);
    // Index of the component (type or "Type#N") on the node, or -1.
    static int FindComponent(const Json& node, const std::string& component);

    // One change: edits a copy of the tree; nothing changes when it returns false. Changes with the
    // same non-empty merge key in a row are one step of undo (a drag, typing into one field).
    bool Change(const std::function<bool(Json& root, std::string* error)>& edit, std::string* error,
                const std::string& mergeKey = "");
    // Ends the current merge, so the next change is a step of its own.
    void EndMerge() { mergeKey_.clear(); }

    // A node's own field (name, tag, layer, active, position, rotation, scale).
    bool SetNodeField(const std::string& path, const std::string& key, Json value, std::string* error,
                      const std::string& mergeKey = "");
    // A component's field; the value keeps the kind (int or float) and, where its number does not
    // change, the text of the value it replaces.
    bool SetField(const std::string& path, int component, const std::string& field, Json value,
                  std::string* error, const std::string& mergeKey = "");
    bool RemoveField(const std::string& path, int component, const std::string& field, std::string* error);
    // Adds a node under parent (at the end, or before `before` when that child exists); its name is
    // made unique among its siblings, and references inside it to sourcePath (where it was copied
    // from; default: its path under parent by its own name) follow it to its new path. *added: its path.
    bool AddNode(const std::string& parent, Json node, const std::string& before, std::string* added,
                 std::string* error, const std::string& sourcePath = "");
    bool RemoveNode(const std::string& path, std::string* error);

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    bool Undo();
    bool Redo();

    // The data file's error line for the tree as it stands, "" when it loads.
    std::string Validate() const;
    // Builds the tree as the game would (detached nodes); nullptr and *error on an authoring error.
    std::unique_ptr<jd::Node> Build(std::string* error) const;
    // Writes the file; refused (false, *error) while the level has an error.
    bool Save(const std::string& path, std::string* error) const;

  private:
    void Commit(Json next, const std::string& mergeKey);
    std::string path_;
    Json root_;
    std::string tail_ = "\n";
    std::vector<Json> undo_, redo_;
    std::string mergeKey_;
    uint64_t revision_ = 0;
};

// The value for a field, given as text (JSON, or a bare word taken as a string); false when it is
// neither.
bool ParseValue(const std::string& text, Json& out);
// The new value in the kind of the one it replaces (see SetField).
Json KeepKinds(const Json* old, Json value);
// Finds the value at a field path inside a JSON value; nullptr when absent.
const Json* FindField(const Json& value, const std::string& field);

}  // namespace game::editor
