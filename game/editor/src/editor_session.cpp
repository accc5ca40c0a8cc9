/*
 * Turns a level number or a file path into the paths a session needs, holds the open document with
 * its palette and selection, and runs text commands on them. ResolveLevel fills a LevelSource and
 * Open loads it; after that, edits go to the document, and LevelDataNow builds new level data from
 * it whenever a play or a scene needs it. RunScript works on the same session, so the changes made
 * before a failing line stay in the document.
 */
#include "game/editor/editor_session.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "engine/core/data_file.h"
#include "game/core/level_data.h"

namespace game::editor {

namespace {

// Parses without exceptions. A missing or malformed file gives a discarded value, which fails the
// is_object checks of the caller, so a broken catalogue reads as an empty one.
nlohmann::json ReadAssetJson(const std::string& relative) {
    std::ifstream in(jd::AssetPath(relative));
    return nlohmann::json::parse(in, nullptr, false);
}

// The carriage return is trimmed too, so a script with Windows line ends works. Blanks inside the
// text stay, and a line of blanks gives "".
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

}  // namespace

bool ResolveLevel(const std::string& arg, LevelSource& out, std::string* error) {
    out = {};
    const auto order = ReadAssetJson("levels/level_order.json");
    const auto levels = ReadAssetJson("levels/levels.json");
    std::vector<std::string> names;
    if (order.is_object() && order.contains("Main") && order["Main"].is_object())
        for (const auto& n : order["Main"].value("levelOrder", nlohmann::json::array()))
            if (n.is_string()) names.push_back(n.get<std::string>());
    // Gives "" for a record that is absent, is not an object or has no template. The number branch
    // reports that as an error; the file branch only sees a name that does not match.
    auto templateOf = [&](const std::string& record) {
        if (!levels.is_object() || !levels.contains(record) || !levels[record].is_object())
            return std::string();
        return levels[record].value("levelObject", std::string());
    };
    // At most six digits count as a number, which keeps stoi within range. A longer run of digits
    // is tried as a file path.
    const bool number =
        !arg.empty() && arg.size() < 7 && arg.find_first_not_of("0123456789") == std::string::npos;
    if (number) {
        const int n = std::stoi(arg);
        if (n < 1 || n > static_cast<int>(names.size())) {
            if (error)
                *error =
                    "no level " + arg + " (the main order has " + std::to_string(names.size()) + " levels)";
            return false;
        }
        out.number = n;
        // The order list is zero-based and the argument one-based: "1" takes names[0].
        out.record = names[static_cast<size_t>(n - 1)];
        const std::string t = templateOf(out.record);
        if (t.empty()) {
            if (error) *error = "level " + arg + " (\"" + out.record + "\") names no template";
            return false;
        }
        out.templatePath = jd::AssetPath("levels/" + t + ".json");
        out.replayPath = jd::AssetPath("replays/" + t + ".json");
        return true;
    }
    if (!std::filesystem::is_regular_file(arg)) {
        if (error) *error = arg + ": neither a level number nor a template file";
        return false;
    }
    out.templatePath = arg;
    const std::string stem = std::filesystem::path(arg).stem().string();
    // The replay is looked up by the file's stem alone, so a level opened from any folder uses the
    // replay of that name in the assets.
    out.replayPath = (std::filesystem::path(jd::AssetPath("replays")) / (stem + ".json")).string();
    // A file of the catalogue plays in its own place; another one in the place of the first level.
    for (size_t i = 0; i < names.size(); ++i)
        if (templateOf(names[i]) == stem) {
            // The search goes on after a match, so when two records share a template the later
            // place is the one used.
            out.number = static_cast<int>(i) + 1;
            out.record = names[i];
        }
    // With no match, number still has its default of 1, which pairs with the first record taken
    // here.
    if (out.record.empty() && !names.empty()) out.record = names[0];
    return true;
}

// The source is replaced before anything is loaded, so after a false return the session no longer
// describes the level it held before.
bool EditorSession::Open(const LevelSource& source, std::string* error) {
    source_ = source;
    if (!doc_.Load(source.templatePath, error)) return false;
    // A path selected in the last level may not exist in this one; the root does.
    selected_ = ".";
    return LoadPalette(jd::AssetPath("editor/palette.json"), palette_, error);
}

bool EditorSession::Select(const std::string& path, std::string* error) {
    const std::string p = path.empty() ? "." : path;
    if (!doc_.FindNode(p)) {
        if (error) *error = "no node at path \"" + p + "\"";
        return false;
    }
    selected_ = p;
    return true;
}

// Starts from a copy of the catalogue record, when there is one, so its other settings hold for
// the edited level too. The name, the level object and the template are then filled in from the
// document.
std::shared_ptr<LevelData> EditorSession::LevelDataNow(std::string* error) const {
    auto root = doc_.Build(error);
    if (!root) return nullptr;
    auto data = std::make_shared<LevelData>();
    // The record is copied by value, so the overrides below do not reach the shared asset.
    if (!source_.record.empty())
        if (auto record = jd::Assets<LevelData>::Find(source_.record)) *data = *record;
    if (data->levelName.empty()) data->levelName = root->Name();
    auto t = std::make_shared<jd::Template>();
    t->name = std::filesystem::path(source_.templatePath).stem().string();
    t->root = std::move(root);
    data->levelObject = jd::Ref<LevelObject>(t->root->GetComponent<LevelObject>());
    if (!data->levelObject) {
        if (error)
            *error = source_.templatePath + ": node '" + t->root->Name() + "': the root needs a LevelObject";
        return nullptr;
    }
    // levelObject refers to a component inside this template's tree, so the data has to own the
    // template for as long as it is used.
    data->levelTemplate = std::move(t);
    return data;
}

// The level data, the level number and the replay path come from the session and replace what the
// caller set; the other options pass through. An authoring error comes back in the outcome without
// a play.
PlayOutcome EditorSession::PlayReplay(const std::string& replayPath, PlayOptions options) const {
    PlayOutcome out;
    options.levelData = LevelDataNow(&out.error);
    if (!options.levelData) return out;
    options.level = source_.number;
    options.replayPath = replayPath.empty() ? source_.replayPath : replayPath;
    return PlayLevel(options);
}

int RunScript(EditorSession& s, const std::string& text, const std::string& scriptName, std::ostream& out,
              std::ostream& err) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    LevelDocument& doc = s.Doc();
    while (std::getline(lines, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        // "set Body.size 3" gives cmd "set", word "Body.size" and tail "3". When no blank is
        // found, substr takes the whole line and the remainder is "".
        const size_t space = line.find_first_of(" \t");
        const std::string cmd = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : Trim(line.substr(space));
        std::string error;
        bool ok = true;
        // Returns false so that a branch can store the reason and clear ok in one expression, also
        // after "||".
        auto fail = [&](const std::string& why) {
            error = why;
            return false;
        };
        // The first word of rest, and what follows it.
        const size_t split = rest.find_first_of(" \t");
        const std::string word = rest.substr(0, split);
        const std::string tail = split == std::string::npos ? "" : Trim(rest.substr(split));
        if (cmd == "select") {
            ok = s.Select(rest, &error);
        } else if (cmd == "set" || cmd == "unset") {
            Json value;
            // The first dot decides the target: "name" is the node's own field, while
            // "Body.extent.width" is field "extent.width" of component "Body".
            const size_t dot = word.find('.');
            if (word.empty()) {
                ok = fail(cmd + " needs a field");
            } else if (cmd == "set" && !ParseValue(tail, value)) {
                ok = fail("bad value for " + word + ": " + tail);
            } else if (dot == std::string::npos) {
                ok = cmd == "set" ? doc.SetNodeField(s.Selected(), word, value, &error)
                                  : fail("a node's own fields cannot be unset");
            } else {
                const Json* node = doc.FindNode(s.Selected());
                const int c = node ? LevelDocument::FindComponent(*node, word.substr(0, dot)) : -1;
                if (c < 0) {
                    ok = fail("node \"" + s.Selected() + "\" has no component " + word.substr(0, dot));
                } else {
                    ok = cmd == "set" ? doc.SetField(s.Selected(), c, word.substr(dot + 1), value, &error)
                                      : doc.RemoveField(s.Selected(), c, word.substr(dot + 1), &error);
                }
            }
        } else if (cmd == "add") {
            const Piece* piece = FindPiece(s.Palette(), word);
            Json params;
            std::string added;
            if (!piece) {
                std::string all;
                for (const Piece& p : s.Palette()) all += (all.empty() ? "" : ", ") + p.name;
                ok = fail("no piece \"" + word + "\" (the palette has: " + all + ")");
            } else if (!tail.empty() && !ParseJson(tail, params)) {
                ok = fail("bad settings for " + word + ": " + tail);
            } else {
                ok = AddPiece(doc, *piece, params, &added, &error) && s.Select(added, &error);
                if (ok) out << "added " << added << "\n";
            }
        } else if (cmd == "remove") {
            // The removed path is gone, so the selection goes back to the root for the commands
            // that follow.
            ok = doc.RemoveNode(s.Selected(), &error) && s.Select(".", &error);
        } else if (cmd == "move") {
            std::istringstream in(rest);
            double x = 0, y = 0;
            const Json* node = doc.FindNode(s.Selected());
            const Json* pos = node ? node->Find("position") : nullptr;
            if (!(in >> x >> y)) {
                ok = fail("move needs X Y");
            } else {
                Json p = Json::Array();
                // A node without a full three-number position has no z to keep and gets 0.
                p.items = {Json::Float(x), Json::Float(y),
                           pos && pos->items.size() == 3 ? pos->items[2] : Json::Int(0)};
                ok = doc.SetNodeField(s.Selected(), "position", p, &error);
            }
        } else if (cmd == "undo" || cmd == "redo") {
            ok = (cmd == "undo" ? doc.Undo() : doc.Redo()) || fail("nothing to " + cmd);
            // Undoing an add, or redoing a removal, can take the selected node away; the root is
            // then selected so that later commands have a node to work on.
            if (ok && !doc.FindNode(s.Selected())) s.Select(".", nullptr);
        } else if (cmd == "validate") {
            const std::string why = doc.Validate();
            // An authoring error is this command's answer and not a failure of it, so the script
            // goes on.
            out << (why.empty() ? "ok" : why) << "\n";
        } else if (cmd == "save") {
            const std::string path = rest.empty() ? doc.Path() : rest;
            ok = doc.Save(path, &error);
            if (ok) out << "saved " << path << "\n";
        } else if (cmd == "play") {
            const PlayOutcome o = s.PlayReplay(rest);
            // Only a level that did not load stops the script. A replay that loses is printed as
            // an outcome like a win.
            if (!o.loaded) ok = fail(o.error.empty() ? "the level did not load" : o.error);
            if (ok) out << OutcomeJson(o) << "\n";
        } else {
            ok = fail("unknown command \"" + cmd + "\"");
        }
        out.flush();
        if (!ok) {
            err << scriptName << ":" << number << ": " << error << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace game::editor
