#pragma once
// The palette: the level kit's pieces, as nodes to drop into a level. The list is data
// (assets/editor/palette.json): a piece is a node written out there, or one copied from a shipped
// level ("from", "node"), with the parent it goes under and the sibling it goes before.
#include <string>
#include <vector>

#include "game/editor/json_tree.h"
#include "game/editor/level_document.h"

namespace game::editor {

struct Piece {
    std::string name;
    std::string parent = ".";
    std::string before;      // the sibling it is put in front of, when the level has it
    std::string sourcePath;  // where a copied piece was in its level ("" for a written one)
    Json node;
};

// False with *error naming the file and the piece on a malformed list or a missing source node.
bool LoadPalette(const std::string& path, std::vector<Piece>& out, std::string* error);
const Piece* FindPiece(const std::vector<Piece>& palette, const std::string& name);

// Adds a piece as one step of undo. params: an object; "at": [x, y] places it (its z is kept),
// "name" names it, and any other member sets that field of its first component.
bool AddPiece(LevelDocument& doc, const Piece& piece, const Json& params, std::string* added,
              std::string* error);

}  // namespace game::editor
