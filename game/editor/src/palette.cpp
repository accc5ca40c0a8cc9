/*
 * Reads a palette of ready-made pieces from a JSON file and adds copies of them to a level. A
 * piece carries its node either written out in the palette or copied from another level by path.
 * LoadPalette brings such a copy's references into the form used by LevelDocument and remembers
 * where it came from. AddPiece applies the caller's settings to a fresh copy and passes it to
 * LevelDocument::AddNode, which picks a free name and moves the references to the new place.
 */
#include "game/editor/palette.h"

#include <fstream>
#include <sstream>

#include "engine/core/data_file.h"

namespace game::editor {

namespace {

bool ReadTree(const std::string& path, Json& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string why;
    if (!in || !ParseJson(ss.str(), out, &why)) {
        if (error) *error = path + ": " + (in ? why : "cannot open file");
        return false;
    }
    return true;
}

// Paths in a shipped level may start with its root's name; a piece's paths start below it.
void DropRootName(Json& v, const std::string& prefix) {
    // The prefix ends in '/', so with "Level/" the text "Level/Cup" becomes "Cup", while "Level"
    // alone stays.
    if (v.kind == Json::Kind::String && v.text.compare(0, prefix.size(), prefix) == 0)
        v.text = v.text.substr(prefix.size());
    for (Json& e : v.items) DropRootName(e, prefix);
}

// Looks at every string in the components, whatever its field, and then does the same for the
// children.
void DropRootNameInComponents(Json& node, const std::string& prefix) {
    if (Json* comps = node.Find("components"))
        for (Json& c : comps->items) DropRootName(c, prefix);
    if (Json* children = node.Find("children"))
        for (Json& c : children->items) DropRootNameInComponents(c, prefix);
}

}  // namespace

bool LoadPalette(const std::string& path, std::vector<Piece>& out, std::string* error) {
    // The list is emptied first and filled as it goes, so after a failure it holds the pieces read
    // before the bad one.
    out.clear();
    Json doc;
    if (!ReadTree(path, doc, error)) return false;
    const Json* pieces = doc.Find("pieces");
    if (!pieces || pieces->kind != Json::Kind::Array) {
        if (error) *error = path + ": field 'pieces': expected a list";
        return false;
    }
    for (const Json& p : pieces->items) {
        Piece piece;
        const Json* name = p.Find("name");
        if (!name || name->kind != Json::Kind::String) {
            if (error) *error = path + ": every piece needs a \"name\"";
            return false;
        }
        piece.name = name->text;
        const std::string where = path + ": piece '" + piece.name + "'";
        if (const Json* parent = p.Find("parent")) piece.parent = parent->text;
        if (const Json* before = p.Find("before")) piece.before = before->text;
        const Json* node = p.Find("node");
        const Json* from = p.Find("from");
        // A node written out here gets no source path, so AddNode takes its references to start at
        // the parent plus the node's name.
        if (node && node->kind == Json::Kind::Object) {
            piece.node = *node;
        } else if (node && node->kind == Json::Kind::String && from && from->kind == Json::Kind::String) {
            LevelDocument source;
            if (!source.Load(jd::AssetPath(from->text), error)) return false;
            const Json* found = source.FindNode(node->text);
            if (!found) {
                if (error) *error = where + ": no node \"" + node->text + "\" in " + from->text;
                return false;
            }
            // Copied because `source` and its tree are gone at the end of this block.
            piece.node = *found;
            // The references inside the copy still use this path; AddNode needs it to point them
            // at the new place. The root's name is dropped just below so that they match it.
            piece.sourcePath = node->text;
            if (const Json* rootName = source.Root().Find("name"))
                DropRootNameInComponents(piece.node, rootName->text + "/");
        } else {
            if (error) *error = where + ": needs a \"node\" (an object, or a path with \"from\")";
            return false;
        }
        out.push_back(std::move(piece));
    }
    return true;
}

// The pointer leads into the vector and holds only until the palette is changed or loaded again.
const Piece* FindPiece(const std::vector<Piece>& palette, const std::string& name) {
    for (const Piece& p : palette)
        if (p.name == name) return &p;
    return nullptr;
}

bool AddPiece(LevelDocument& doc, const Piece& piece, const Json& params, std::string* added,
              std::string* error) {
    // Null counts as no settings; the loop below then has no keys to go through.
    if (params.kind != Json::Kind::Object && params.kind != Json::Kind::Null) {
        if (error) *error = "a piece's settings are an object";
        return false;
    }
    Json node = piece.node;
    for (size_t i = 0; i < params.keys.size(); ++i) {
        const std::string& key = params.keys[i];
        const Json& value = params.items[i];
        if (key == "at") {
            if (value.kind != Json::Kind::Array || value.items.size() != 2 || !value.items[0].IsNumber() ||
                !value.items[1].IsNumber()) {
                if (error) *error = "\"at\" is [x, y]";
                return false;
            }
            Json pos = Json::Array();
            const Json* old = node.Find("position");
            // Only x and y are given, so the depth is kept: [1, 2] on an old [0, 0, 5] gives [1,
            // 2, 5]. Without a full old position it is 0.
            pos.items = {value.items[0], value.items[1],
                         old && old->items.size() == 3 ? old->items[2] : Json::Int(0)};
            node.Set("position", KeepKinds(old, std::move(pos)));
        } else if (key == "name") {
            // This is the wished name; AddNode still adds a number if it is taken.
            node.Set("name", value);
        } else {
            Json* comps = node.Find("components");
            if (!comps || comps->items.empty()) {
                if (error) *error = "the piece '" + piece.name + "' has no component to set '" + key + "' on";
                return false;
            }
            // Settings other than "at" and "name" go to the first component, so the order of
            // components in the palette matters. The key is used whole, not as a dotted path.
            Json& first = comps->items[0];
            first.Set(key, KeepKinds(first.Find(key), value));
        }
    }
    // A level without the piece's usual parent gets it under the root instead.
    const std::string parent = doc.FindNode(piece.parent) ? piece.parent : ".";
    return doc.AddNode(parent, std::move(node), piece.before, added, error, piece.sourcePath);
}

}  // namespace game::editor
