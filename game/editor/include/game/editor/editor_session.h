#pragma once
// One editing session: the level's document, where it came from (its catalogue record and its
// solution replay), the palette, the selection, and play-tests of the level as it stands.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "game/editor/level_document.h"
#include "game/editor/palette.h"
#include "game/level/level_play.h"

namespace game {
struct LevelData;
}

namespace game::editor {

struct LevelSource {
    int number = 1;            // its place in the main order (1-based); what a play-test stands in for
    std::string record;        // its catalogue record ("" for a file outside the catalogue)
    std::string templatePath;  // the template file
    std::string replayPath;    // its solution replay (may not exist yet)
};

// A level number of the main order, or a template file. False with *error when neither.
bool ResolveLevel(const std::string& arg, LevelSource& out, std::string* error);

class EditorSession {
  public:
    bool Open(const LevelSource& source, std::string* error);
    LevelDocument& Doc() { return doc_; }
    const LevelSource& Source() const { return source_; }
    const std::vector<Piece>& Palette() const { return palette_; }

    const std::string& Selected() const { return selected_; }
    bool Select(const std::string& path, std::string* error);

    // The level as it stands, in the catalogue's place of its record; nullptr and *error when it
    // has an authoring error.
    std::shared_ptr<LevelData> LevelDataNow(std::string* error) const;
    // Plays the level as it stands from a replay (default: its own solution replay).
    PlayOutcome PlayReplay(const std::string& replayPath, PlayOptions options = {}) const;

  private:
    LevelSource source_;
    LevelDocument doc_;
    std::vector<Piece> palette_;
    std::string selected_ = ".";
};

// Runs editor commands, one a line ('#' starts a comment):
//   select PATH            the node the next commands work on ("." the root)
//   set FIELD VALUE        a node field (name, position, ...) or Component.field.path of the
//                          selected node; VALUE is JSON, or a bare word for a string
//   unset Component.field  removes a field (it takes its default)
//   add PIECE [JSON]       a palette piece ({"at": [x, y], field: value, ...}); selects it
//   remove                 removes the selected node
//   move X Y               moves the selected node (its z is kept)
//   undo, redo
//   validate               prints "ok" or the level's error line
//   save [FILE]            writes the level (default: its own file); refused while it has errors
//   play [REPLAY]          plays the level as it stands, prints the outcome as one line of JSON
// Stops at the first command that fails ("SCRIPT:LINE: why" on err): 1; all done: 0.
int RunScript(EditorSession& session, const std::string& text, const std::string& scriptName,
              std::ostream& out, std::ostream& err);

}  // namespace game::editor
