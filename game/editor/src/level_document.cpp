/*
 * Keeps a level as a JSON tree that an editor can search, change, undo, check and save. The node
 * and field edits hand Change a function that works on a copy of the tree; Commit then makes the
 * copy current and puts the old tree on the undo stack. Nodes are addressed by the names below the
 * root, joined with '/', and fields by keys and list positions joined with '.'. Renaming or adding
 * a node also rewrites the component fields that refer to it by path. Build makes real nodes from
 * the tree, and Save writes only a level that Build accepts.
 */
#include "game/editor/level_document.h"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/core/component.h"
#include "engine/core/data_file.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/registry.h"

namespace game::editor {

namespace {

// Empty pieces are kept: "a//b" gives "a", "" and "b", and an empty string gives one empty piece,
// so the result has at least one element.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return out;
}

// Walks down one name at a time through the "children" lists. The root's own name is not part of a
// path. Where siblings share a name the first one is found, which is why AddNode keeps names
// unique under a parent.
Json* FindNodeIn(Json& root, const std::string& path) {
    if (path.empty() || path == ".") return &root;
    Json* node = &root;
    for (const std::string& name : Split(path, '/')) {
        Json* children = node->Find("children");
        if (!children || children->kind != Json::Kind::Array) return nullptr;
        Json* next = nullptr;
        for (Json& c : children->items)
            if (const Json* n = c.Find("name"); n && n->kind == Json::Kind::String && n->text == name) {
                next = &c;
                break;
            }
        if (!next) return nullptr;
        node = next;
    }
    return node;
}

// At most eight digits, so the largest index is 99999999: it fits an int, and the std::stoul and
// std::stoi calls made after this test cannot throw.
bool IsIndex(const std::string& s) {
    return !s.empty() && s.size() < 9 && s.find_first_not_of("0123456789") == std::string::npos;
}

// The slot at a field path, made when missing (objects for keys; a list grows by one at its end).
Json* FieldSlot(Json& value, const std::string& field, bool create) {
    Json* at = &value;
    for (const std::string& key : Split(field, '.')) {
        if (at->kind == Json::Kind::Array && IsIndex(key)) {
            const size_t i = std::stoul(key);
            // With three elements, key "3" appends a null element and goes on into it, while key
            // "4" fails on the next line, so a list never gets a gap.
            if (i == at->items.size() && create) at->items.emplace_back();
            if (i >= at->items.size()) return nullptr;
            at = &at->items[i];
        } else {
            // A null slot becomes an object whatever the key looks like, so a number below a
            // missing field turns into an object key and not a list position.
            if (at->kind == Json::Kind::Null && create) *at = Json::Object();
            if (at->kind != Json::Kind::Object) return nullptr;
            Json* next = at->Find(key);
            if (!next) {
                if (!create) return nullptr;
                next = &at->Set(key, Json());
            }
            at = next;
        }
    }
    return at;
}

// Matches the whole path or a prefix that ends at a '/'. With "A/B" changed to "A/C", "A/B/D"
// becomes "A/C/D" and "A/Bx" stays. Lists and objects are searched through their values; object
// keys are not changed.
void ReplaceReferences(Json& v, const std::string& from, const std::string& to) {
    if (v.kind == Json::Kind::String) {
        if (v.text == from)
            v.text = to;
        else if (v.text.size() > from.size() && v.text.compare(0, from.size(), from) == 0 &&
                 v.text[from.size()] == '/')
            v.text = to + v.text.substr(from.size());
        return;
    }
    for (Json& e : v.items) ReplaceReferences(e, from, to);
}

// The fields of a component type that hold references to nodes (or event bindings, whose targets
// are), as the type's own field description gives them.
class ReferenceFields : public jd::FieldVisitor {
  public:
    std::set<std::string> names;
    void Value(const char*, bool&) override {}
    void Value(const char*, int32_t&) override {}
    void Value(const char*, uint32_t&) override {}
    void Value(const char*, float&) override {}
    void Value(const char*, double&) override {}
    void Value(const char*, std::string&) override {}
    void Value(const char*, jd::Vector2&) override {}
    void Value(const char*, jd::Vector3&) override {}
    void Value(const char*, jd::Vector4&) override {}
    void Value(const char*, jd::Quaternion&) override {}
    void Value(const char*, jd::Color&) override {}
    void Enum(const char*, int&, std::span<const char* const>) override {}
    void Reference(const char* n, jd::RefAccess, const jd::RefType&) override { Mark(n); }
    void Asset(const char*, jd::AssetAccess) override {}
    void EventField(const char* n, jd::EventBase&) override { Mark(n); }
    // A newly created component may have an empty list, which would hide the fields of its
    // elements. Giving it one element lets the visitor see them; the component is thrown away
    // afterwards, so the resize reaches no level data.
    void List(const char* n, jd::ListAccess& list) override {
        Enter(n);
        list.Resize(1);
        list.VisitElement(0, *this);
        --depth_;
    }
    void BeginStruct(const char* n) override { Enter(n); }
    void EndStruct() override { --depth_; }

  private:
    // Only the step from depth 0 stores the name. Each Enter needs its matching decrement in List
    // or EndStruct, or later top-level fields would be recorded under a stale name.
    void Enter(const char* n) {
        if (depth_++ == 0) top_ = n;
    }
    // At depth 0 the field names itself. Inside a list "targets" whose elements hold a reference
    // "node", the name recorded is "targets".
    void Mark(const char* n) { names.insert(depth_ == 0 ? std::string(n) : top_); }
    std::string top_;
    int depth_ = 0;
};

// References live in component fields; node names, texts and asset names are left alone.
void ReplaceInComponents(Json& node, const std::string& from, const std::string& to) {
    if (Json* comps = node.Find("components"))
        for (Json& c : comps->items) {
            const Json* type = c.Find("type");
            auto component = type ? jd::TypeRegistry::Get().Create(type->text) : nullptr;
            // A type the registry cannot create has no field description, so its fields are left
            // as they are, even where they hold a matching path.
            if (!component) continue;
            ReferenceFields refs;
            component->Visit(refs);
            // The keys and items of an object run in parallel: items[i] is the value of keys[i].
            for (size_t i = 0; i < c.keys.size(); ++i)
                if (refs.names.count(c.keys[i])) ReplaceReferences(c.items[i], from, to);
        }
    if (Json* children = node.Find("children"))
        for (Json& c : children->items) ReplaceInComponents(c, from, to);
}

// Returns the text from the end of `open` to the next single quote, or an empty string when either
// end is missing.
std::string Between(const std::string& line, const std::string& open) {
    const size_t a = line.find(open);
    if (a == std::string::npos) return "";
    const size_t b = line.find('\'', a + open.size());
    return b == std::string::npos ? "" : line.substr(a + open.size(), b - a - open.size());
}

// The node at a path, or null with the one-line reason.
Json* NodeOrSay(Json& root, const std::string& path, std::string* err) {
    Json* node = FindNodeIn(root, path);
    if (!node && err) *err = "no node at path \"" + path + "\"";
    return node;
}

// The component at an index of the node at a path, or null with the one-line reason.
Json* ComponentOrSay(Json& root, const std::string& path, int component, std::string* err) {
    Json* node = FindNodeIn(root, path);
    Json* comps = node ? node->Find("components") : nullptr;
    // A missing node, a node without components and an index out of range all end here with the
    // same message.
    if (!comps || component < 0 || static_cast<size_t>(component) >= comps->items.size()) {
        if (err) *err = "no component " + std::to_string(component) + " on node \"" + path + "\"";
        return nullptr;
    }
    return &comps->items[static_cast<size_t>(component)];
}

}  // namespace

// Parts that the line does not name stay empty, and the full line is kept beside them.
Issue ParseIssue(const std::string& line) {
    Issue i;
    i.line = line;
    i.node = Between(line, "node '");
    i.component = Between(line, "component '");
    i.field = Between(line, "field '");
    // List positions are written "points[3]" in the line; the editor's paths say "points.3".
    for (size_t at; (at = i.field.find('[')) != std::string::npos;) {
        const size_t close = i.field.find(']', at);
        // "points[3].x" becomes "points" + "." + "3" + ".x". Without a closing bracket the rest of
        // the text is taken as the position. Each pass removes one '[', so the loop ends.
        i.field = i.field.substr(0, at) + "." + i.field.substr(at + 1, close - at - 1) +
                  (close == std::string::npos ? "" : i.field.substr(close + 1));
    }
    return i;
}

// The file is parsed into a local tree, and the members change only after it proved to be an
// object. A failed load therefore leaves the current level and its history as they were.
bool LevelDocument::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot open file";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    Json root;
    std::string why;
    if (!ParseJson(ss.str(), root, &why) || root.kind != Json::Kind::Object) {
        // The reason is empty when the text parsed well but its top value is not an object, as
        // with a list of nodes.
        if (error) *error = path + ": " + (why.empty() ? "expected one node (a level template)" : why);
        return false;
    }
    path_ = path;
    root_ = std::move(root);
    const std::string& text = ss.str();
    const size_t end = text.find_last_not_of(" \t\r\n");
    // Keeps the white space that follows the last visible character: a file ending in "}" and a
    // newline gives just the newline.
    tail_ = end == std::string::npos ? "" : text.substr(end + 1);
    // The stacks hold whole trees of the level that was open before, so they must not outlive it.
    undo_.clear();
    redo_.clear();
    mergeKey_.clear();
    ++revision_;
    return true;
}

const Json* LevelDocument::FindNode(const std::string& path) const {
    // The cast only allows sharing FindNodeIn, which does not change the tree. The pointer leads
    // into root_, so it should not be held across an edit, an undo or a load.
    return FindNodeIn(const_cast<Json&>(root_), path);
}

std::string LevelDocument::ChildPath(const std::string& parent, const std::string& name) {
    return parent.empty() || parent == "." ? name : parent + "/" + name;
}

// "A/B" gives "A" and "A" gives ".". The root "." also gives ".", so callers must handle the root
// before they ask for its parent.
std::string LevelDocument::ParentPath(const std::string& path) {
    const size_t at = path.rfind('/');
    return at == std::string::npos ? "." : path.substr(0, at);
}

// "Type" means the first component of that type and "Type#2" the second, counted among components
// of the same type. The result is a position in the whole list, or -1. "Type#0" finds nothing,
// since the countdown starts below its goal.
int LevelDocument::FindComponent(const Json& node, const std::string& component) {
    const Json* comps = node.Find("components");
    if (!comps) return -1;
    std::string type = component;
    int nth = 1;
    if (const size_t hash = component.find('#'); hash != std::string::npos) {
        type = component.substr(0, hash);
        if (!IsIndex(component.substr(hash + 1))) return -1;
        nth = std::stoi(component.substr(hash + 1));
    }
    for (size_t i = 0; i < comps->items.size(); ++i) {
        const Json* t = comps->items[i].Find("type");
        // The count goes down only when the type matches, because && stops before the decrement
        // otherwise.
        if (t && t->text == type && --nth == 0) return static_cast<int>(i);
    }
    return -1;
}

// Edits in a row with the same non-empty key share one undo step. If A becomes B and then C under
// one key, only A is on the stack, so a single Undo goes from C back to A.
void LevelDocument::Commit(Json next, const std::string& mergeKey) {
    if (mergeKey.empty() || mergeKey != mergeKey_ || undo_.empty()) undo_.push_back(std::move(root_));
    mergeKey_ = mergeKey;
    root_ = std::move(next);
    // The undone trees follow from a state that this edit has replaced, so they can no longer be
    // redone.
    redo_.clear();
    ++revision_;
}

// The function may fail halfway, after it has already created slots or rewritten references,
// because it works on a copy that is then dropped. The price is a copy and a comparison of the
// whole tree for each edit.
bool LevelDocument::Change(const std::function<bool(Json&, std::string*)>& edit, std::string* error,
                           const std::string& mergeKey) {
    Json next = root_;
    if (!edit(next, error)) return false;
    if (next == root_) return true;  // nothing changed: no step of undo
    Commit(std::move(next), mergeKey);
    return true;
}

bool LevelDocument::SetNodeField(const std::string& path, const std::string& key, Json value,
                                 std::string* error, const std::string& mergeKey) {
    // "components" and "children" are left out on purpose of this list: they change through the
    // component and node methods, not by replacing the whole value.
    static const char* const kKeys[] = {"name", "tag", "layer", "active", "position", "rotation", "scale"};
    bool known = false;
    for (const char* k : kKeys) known = known || key == k;
    if (!known) {
        if (error) *error = "'" + key + "' is not a field of a node";
        return false;
    }
    return Change(
        [&](Json& root, std::string* err) {
            Json* node = NodeOrSay(root, path, err);
            if (!node) return false;
            if (key == "name" && path != "." && value.kind == Json::Kind::String) {
                // The references to a renamed node follow it.
                const std::string renamed = ChildPath(ParentPath(path), value.text);
                // Must run before the name is set, while `path` still finds the node. Renaming
                // "A/B" to "C" turns a reference "A/B/D" into "A/C/D". The root is exempt because
                // its name is no part of a path.
                ReplaceInComponents(root, path, renamed);
                node = FindNodeIn(root, path);
            }
            Json kept = KeepKinds(node->Find(key), std::move(value));
            // A new key would otherwise land after the children, so the object is rebuilt with the
            // key in front of the first "components" or "children". With keys name and components,
            // adding tag gives name, tag, components.
            if (!node->Find(key) && key != "name") {
                // A node's keys stay in the kit's order: name, position, tag, active, layer,
                // rotation, scale, then components and children.
                Json ordered = Json::Object();
                bool placed = false;
                for (size_t i = 0; i < node->keys.size(); ++i) {
                    if (!placed && (node->keys[i] == "components" || node->keys[i] == "children")) {
                        ordered.Set(key, kept);
                        placed = true;
                    }
                    ordered.Set(node->keys[i], node->items[i]);
                }
                // Neither components nor children exist, so the end is the right place.
                if (!placed) ordered.Set(key, kept);
                *node = std::move(ordered);
            } else {
                node->Set(key, std::move(kept));
            }
            return true;
        },
        error, mergeKey);
}

bool LevelDocument::SetField(const std::string& path, int component, const std::string& field, Json value,
                             std::string* error, const std::string& mergeKey) {
    return Change(
        [&](Json& root, std::string* err) {
            Json* comp = ComponentOrSay(root, path, component, err);
            if (!comp) return false;
            // The type decides which fields the component has, so it cannot be swapped under the
            // existing values.
            if (field == "type" || field.empty()) {
                if (err) *err = "a component's type is not a field";
                return false;
            }
            // Missing steps of the path are created on the way. If a later step fails, those go
            // away with the copy that Change drops.
            Json* slot = FieldSlot(*comp, field, true);
            if (!slot) {
                if (err) *err = "no field \"" + field + "\" to set";
                return false;
            }
            // A slot that was just made, or that held null, has no number kind to keep, so the new
            // value goes in as given.
            const bool fresh = slot->kind == Json::Kind::Null;
            *slot = KeepKinds(fresh ? nullptr : slot, std::move(value));
            return true;
        },
        error, mergeKey);
}

// The path is split at its last dot: "points.3" has the owner "points" and the last key "3".
// Removing a list element moves the later ones down by one, so field paths into that list may then
// mean other elements.
bool LevelDocument::RemoveField(const std::string& path, int component, const std::string& field,
                                std::string* error) {
    return Change(
        [&](Json& root, std::string* err) {
            Json* comp = ComponentOrSay(root, path, component, err);
            if (!comp) return false;
            const size_t dot = field.rfind('.');
            // Looked up without creating, so removing a field that is not there reports an error
            // and adds nothing.
            Json* owner = dot == std::string::npos ? comp : FieldSlot(*comp, field.substr(0, dot), false);
            const std::string last = dot == std::string::npos ? field : field.substr(dot + 1);
            if (owner && owner->kind == Json::Kind::Array && IsIndex(last) &&
                std::stoul(last) < owner->items.size()) {
                owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(std::stoul(last)));
                return true;
            }
            if (!owner || last == "type" || !owner->Erase(last)) {
                if (err) *err = "no field \"" + field + "\" to remove";
                return false;
            }
            return true;
        },
        error);
}

bool LevelDocument::AddNode(const std::string& parent, Json node, const std::string& before,
                            std::string* added, std::string* error, const std::string& sourcePath) {
    if (node.kind != Json::Kind::Object) {
        if (error) *error = "a node is an object";
        return false;
    }
    return Change(
        [&](Json& root, std::string* err) {
            Json* p = NodeOrSay(root, parent, err);
            if (!p) return false;
            Json* children = p->Find("children");
            // Set returns the stored value, so the pointer leads into the tree and not to the
            // temporary list.
            if (!children) children = &p->Set("children", Json::Array());
            const Json* n = node.Find("name");
            const std::string base = n && n->kind == Json::Kind::String ? n->text : "New Node";
            auto taken = [&](const std::string& name) {
                for (const Json& c : children->items)
                    if (const Json* cn = c.Find("name"); cn && cn->text == name) return true;
                return false;
            };
            std::string name = base;
            // Numbers start at 2: if "Cup" and "Cup 2" are taken, the new node is "Cup 3". A
            // second node of the same name could not be reached by its path.
            for (int k = 2; taken(name); ++k) name = base + " " + std::to_string(k);
            Json copy = node;
            copy.Set("name", Json::Str(name));
            // `from` is where references inside the node now think it lives: the given source
            // path, or else its own name under the parent. A node "Cup" added under "A" as "Cup 2"
            // has "A/Cup/Lid" changed to "A/Cup 2/Lid". Only the copy is rewritten, so references
            // elsewhere keep their target.
            const std::string from = sourcePath.empty() ? ChildPath(parent, base) : sourcePath;
            if (from != ChildPath(parent, name)) ReplaceInComponents(copy, from, ChildPath(parent, name));
            // The end of the list is the default, used when `before` is empty or names no child of
            // this parent.
            size_t at = children->items.size();
            for (size_t i = 0; i < children->items.size(); ++i)
                if (const Json* cn = children->items[i].Find("name");
                    !before.empty() && cn && cn->text == before) {
                    at = i;
                    break;
                }
            children->items.insert(children->items.begin() + static_cast<std::ptrdiff_t>(at),
                                   std::move(copy));
            if (added) *added = ChildPath(parent, name);
            return true;
        },
        error);
}

// The whole subtree goes with the node. References to it in other components are left unchanged.
bool LevelDocument::RemoveNode(const std::string& path, std::string* error) {
    return Change(
        [&](Json& root, std::string* err) {
            // ParentPath gives "." for the root as well, so without this test the root would be
            // searched for among its own children.
            Json* p = path == "." ? nullptr : FindNodeIn(root, ParentPath(path));
            Json* children = p ? p->Find("children") : nullptr;
            const std::string name =
                path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
            if (children)
                for (size_t i = 0; i < children->items.size(); ++i)
                    if (const Json* cn = children->items[i].Find("name"); cn && cn->text == name) {
                        children->items.erase(children->items.begin() + static_cast<std::ptrdiff_t>(i));
                        return true;
                    }
            if (err)
                *err =
                    path == "." ? "the level's root cannot be removed" : "no node at path \"" + path + "\"";
            return false;
        },
        error);
}

bool LevelDocument::Undo() {
    if (undo_.empty()) return false;
    redo_.push_back(std::move(root_));
    root_ = std::move(undo_.back());
    undo_.pop_back();
    // Forgetting the key makes the next edit start its own step, even if it carries the same key
    // as the edit just undone.
    mergeKey_.clear();
    ++revision_;
    return true;
}

bool LevelDocument::Redo() {
    if (redo_.empty()) return false;
    // Pushes to the stack directly, since Commit would clear the steps that are still to be
    // redone.
    undo_.push_back(std::move(root_));
    root_ = std::move(redo_.back());
    redo_.pop_back();
    mergeKey_.clear();
    ++revision_;
    return true;
}

// Makes new nodes on each call and hands them to the caller; the document keeps no link to them.
// Returns null with the reason when the tree cannot be built or does not give exactly one node.
std::unique_ptr<jd::Node> LevelDocument::Build(std::string* error) const {
    std::vector<std::unique_ptr<jd::Node>> nodes;
    std::string why;
    if (!jd::BuildNodes(ToNlohmann(root_), path_, nodes, &why)) {
        if (error) *error = why;
        return nullptr;
    }
    if (nodes.size() != 1) {
        if (error) *error = path_ + ": expected one node (a level template)";
        return nullptr;
    }
    return std::move(nodes[0]);
}

// Builds the level and throws the nodes away at once. An empty result means the level is valid, so
// it costs as much as a full build.
std::string LevelDocument::Validate() const {
    std::string error;
    Build(&error);
    return error;
}

bool LevelDocument::Save(const std::string& path, std::string* error) const {
    if (const std::string why = Validate(); !why.empty()) {
        if (error) *error = "not saved, the level has an error: " + why;
        return false;
    }
    const std::string text = Text();
    // Written beside the file and moved over it, so a failed write leaves the old file whole.
    const std::string temp = path + ".saving";
    {
        // The inner block closes the stream before the rename. The flush brings write errors, such
        // as a full disk, to light while the old file is still in place.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            std::remove(temp.c_str());
            if (error) *error = path + ": cannot write";
            return false;
        }
    }
    // On POSIX systems rename replaces an existing file in one step, so a reader sees either the
    // old level or the new one.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        if (error) *error = path + ": cannot write";
        return false;
    }
    return true;
}

// JSON comes first, so 3 is a number and true a boolean, while Red Ball becomes a string. Text
// with quotes, brackets or braces that does not parse is refused, as it is more likely broken JSON
// than a bare word.
bool ParseValue(const std::string& text, Json& out) {
    if (ParseJson(text, out)) return true;
    // A bare word (an asset name, a text) is a string.
    if (text.empty() || text.find_first_of("\"[]{}") != std::string::npos) return false;
    out = Json::Str(text);
    return true;
}

// Fits a new value to the number kinds of the old one, so that an edit does not change how
// untouched numbers are written. Without an old value, or where the kinds cannot be matched, the
// new value passes through.
Json KeepKinds(const Json* old, Json value) {
    if (!old) return value;
    if (old->IsNumber() && value.IsNumber()) {
        const double v = value.Number();
        // Equal numbers return the old value itself, with its own kind and text.
        if (v == old->Number()) return *old;
        // An old integer 3 set to 4.0 becomes the integer 4, and set to 2.5 becomes a float. The
        // limit lies just under 2 to the power 53, up to which a double holds every whole number
        // exactly.
        if (old->kind == Json::Kind::Int && std::floor(v) == v && std::fabs(v) < 9e15)
            return Json::Int(static_cast<int64_t>(v));
        // Integers given for a float field become floats, and a float written in another form gets
        // its text made anew.
        if (value.kind == Json::Kind::Int || value.text != FloatText(v)) return Json::Float(v);
        return value;
    }
    if (old->kind == Json::Kind::Array && value.kind == Json::Kind::Array) {
        // Elements are paired by position: old [0, 1.5] and new [0.0, 2] give the integer 0 and
        // the float 2. Elements past the old end stay as given.
        for (size_t i = 0; i < value.items.size() && i < old->items.size(); ++i)
            value.items[i] = KeepKinds(&old->items[i], std::move(value.items[i]));
    } else if (old->kind == Json::Kind::Object && value.kind == Json::Kind::Object) {
        // Members are paired by key, so their order may differ; a key that the old object lacks
        // keeps its new value.
        for (size_t i = 0; i < value.items.size(); ++i)
            value.items[i] = KeepKinds(old->Find(value.keys[i]), std::move(value.items[i]));
    }
    return value;
}

const Json* FindField(const Json& value, const std::string& field) {
    // With `create` false FieldSlot makes nothing, so the tree behind the cast is not changed.
    return FieldSlot(const_cast<Json&>(value), field, false);
}

}  // namespace game::editor
