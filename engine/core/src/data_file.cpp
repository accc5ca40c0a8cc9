/*
 * Turns JSON documents into detached node trees and makes deep copies of such trees. A document is
 * read, its includes are expanded, and a Builder creates the nodes while a JsonReader fills each
 * component through its Visit method. References and event bindings name their targets by path, so
 * they are queued and resolved once every node exists; a tree is handed out only if all of that
 * succeeded. Copies go through TreeCopy, which creates all nodes and components first and then
 * moves the fields over by way of a tape, redirecting references inside the tree. The scene
 * loaders and Instantiate pass the finished trees to Scene::AddTree.
 */
#include "engine/core/data_file.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <variant>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

#ifndef JD_ASSETS_DIR
#define JD_ASSETS_DIR "assets"
#endif

namespace jd {
using nlohmann::json;

namespace {
// Process-wide; AssetPath reads it at each call, so a change affects only paths made afterwards.
std::string g_assetsDir = JD_ASSETS_DIR;

const char* JsonTypeName(const json& j) {
    return j.type_name();
}

// An error line quotes names from the file; a control character in one must not break the line.
std::string OneLine(std::string line) {
    std::string out;
    out.reserve(line.size());
    for (char c : line) {
        // Plain char may be signed, which would make the bytes of UTF-8 text negative and have
        // them escaped as control characters. As unsigned, 0xC3 is 195 and passes through.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) {
            out += c;
        } else {
            static const char* hex = "0123456789abcdef";
            // A newline becomes \n in two visible characters; other control bytes become two hex
            // digits, so a tab (9) reads \x09.
            out += c == '\n' ? std::string("\\n") : std::string("\\x") + hex[u >> 4] + hex[u & 15];
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Reading fields from JSON

struct PendingRef {
    // Reaches into the component that holds the field, so that component has to stay alive until
    // Builder::Resolve has run.
    RefAccess access;
    const RefType* type;
    std::string path;
    // The full error prefix, made while the field is being read: by the time of Resolve the
    // reader's labels are gone.
    std::string where;
};

struct PendingCall {
    // Points at an element of the event's own vector, which must not grow or move between the read
    // and Resolve.
    PersistentCall* call;
    std::string path;
    std::string component;
    std::string where;
};

// Fills a component's fields from JSON as its Visit method names them. The first error sticks:
// from then on Take returns nullptr, so the rest of the visit runs to its end without reading
// more. Nested structs push their JSON object on objects_ and their label on labels_, which lets
// errors name the full field path and lets unknown keys be found per object.
class JsonReader final : public FieldVisitor {
  public:
    JsonReader(std::string& error, std::vector<PendingRef>& refs, std::vector<PendingCall>& calls)
        : error_(error), refs_(refs), calls_(calls) {}

    // Reads a component's fields from obj; where is "file: node 'path': component 'Type'".
    void ReadComponent(Component& c, const json& obj, const std::string& where) {
        where_ = where;
        objects_.clear();
        // The component's own object is the bottom frame. Structs push and pop above it in pairs,
        // so after the visit it is the front and only entry.
        objects_.push_back({&obj, {}});
        c.Visit(*this);
        if (!error_.empty()) return;
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            // The type was read by Builder to create the component and is not a field that Visit
            // asks for, so it would otherwise be reported as unknown.
            if (it.key() == "type") continue;
            if (!objects_.front().used.count(it.key())) {
                Fail(it.key(), "unknown field");
                return;
            }
        }
    }

    void Value(const char* n, bool& v) override {
        if (const json* j = Take(n)) {
            if (!j->is_boolean()) return Wrong(n, "a boolean", *j);
            v = j->get<bool>();
        }
    }
    void Value(const char* n, int32_t& v) override {
        if (const json* j = Take(n)) {
            if (!j->is_number_integer()) return Wrong(n, "an integer", *j);
            // Checked before the conversion, which would wrap a value past the 32-bit range.
            const bool fits = j->is_number_unsigned()
                                  ? j->get<uint64_t>() <= uint64_t{INT32_MAX}
                                  : j->get<int64_t>() >= INT32_MIN && j->get<int64_t>() <= INT32_MAX;
            // Unsigned values have a branch of their own because 18446744073709551615 read as
            // int64_t would turn into -1 and pass the range check. 2147483647 is the largest value
            // accepted, 2147483648 fails.
            if (!fits) return Fail(n, "expected a 32-bit integer, got " + j->dump());
            v = j->get<int32_t>();
        }
    }
    void Value(const char* n, uint32_t& v) override {
        if (const json* j = Take(n)) {
            // The parser stores integers without a minus sign as unsigned, so this one test
            // refuses -1 as well as 1.0, which is stored as floating point.
            if (!j->is_number_unsigned()) return Wrong(n, "a non-negative integer", *j);
            if (j->get<uint64_t>() > UINT32_MAX)
                return Fail(n, "expected a 32-bit integer, got " + j->dump());
            v = j->get<uint32_t>();
        }
    }
    // Checks a value that the caller already holds; both bounds are allowed. It is written as "not
    // inside" so that a NaN, which fails every comparison, is reported too. After an earlier error
    // it stays silent.
    void Limit(const char* n, double value, double lo, double hi) override {
        if (!error_.empty() || (value >= lo && value <= hi)) return;
        auto text = [](double x) {
            std::ostringstream s;
            // The default of 6 digits would print 1234567 as 1.23457e+06, which hides by how much
            // a value misses its limit.
            s << std::setprecision(12) << x;
            return s.str();
        };
        Fail(n, "must be from " + text(lo) + " to " + text(hi) + ", got " + text(value));
    }
    void Value(const char* n, float& v) override {
        if (const json* j = Take(n)) {
            if (!j->is_number()) return Wrong(n, "a number", *j);
            v = j->get<float>();
        }
    }
    void Value(const char* n, double& v) override {
        if (const json* j = Take(n)) {
            if (!j->is_number()) return Wrong(n, "a number", *j);
            v = j->get<double>();
        }
    }
    void Value(const char* n, std::string& v) override {
        if (const json* j = Take(n)) {
            if (!j->is_string()) return Wrong(n, "a string", *j);
            v = j->get<std::string>();
        }
    }
    // Floats writes through a pointer to x, so the vector types must keep their components as
    // consecutive floats in file order.
    void Value(const char* n, Vector2& v) override { Floats(n, &v.x, 2); }
    void Value(const char* n, Vector3& v) override { Floats(n, &v.x, 3); }
    void Value(const char* n, Vector4& v) override { Floats(n, &v.x, 4); }
    // Rotations are written as three Euler angles, not as four quaternion components. They are
    // read into a temporary, so v changes only when all three were numbers.
    void Value(const char* n, Quaternion& v) override {
        Vector3 e(0);
        if (Floats(n, &e.x, 3)) v = QuaternionFromEuler(e);
    }
    void Value(const char* n, Color& v) override {
        const json* j = Take(n);
        if (!j) return;
        if (j->is_string()) {
            const std::string s = j->get<std::string>();
            // Alpha starts at 255, so "#FF8000" gives r 255, g 128, b 0 and full opacity, stored
            // as about (1, 0.5, 0, 1). In the nine-character form the last two digits, from offset
            // 7, replace the alpha.
            unsigned int r = 0, g = 0, b = 0, a = 255;
            const bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                            std::sscanf(s.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3 &&
                            (s.size() == 7 || std::sscanf(s.c_str() + 7, "%2x", &a) == 1);
            if (!ok) return Wrong(n, "a colour (#RRGGBB, #RRGGBBAA or [r, g, b, a])", *j);
            v = {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
            return;
        }
        if (!j->is_array() || (j->size() != 3 && j->size() != 4)) return Wrong(n, "a colour", *j);
        // A list of three numbers leaves the alpha at 1. List entries are stored as given, with 1
        // as full intensity, unlike the 0 to 255 of the hex form.
        float c[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < j->size(); ++i) {
            if (!(*j)[i].is_number()) return Wrong(n, "a colour", *j);
            c[i] = (*j)[i].get<float>();
        }
        v = {c[0], c[1], c[2], c[3]};
    }
    // A name stands for its position in names, so that list has to follow the enum's values from 0
    // without gaps. An integer is stored directly, without going through the names.
    void Enum(const char* n, int& v, std::span<const char* const> names) override {
        const json* j = Take(n);
        if (!j) return;
        if (j->is_number_integer()) {
            v = j->get<int>();
            return;
        }
        if (j->is_string()) {
            const std::string s = j->get<std::string>();
            for (size_t i = 0; i < names.size(); ++i)
                if (s == names[i]) {
                    v = static_cast<int>(i);
                    return;
                }
            std::string all;
            for (auto* nm : names) all += std::string(all.empty() ? "" : ", ") + nm;
            return Fail(n, "unknown value \"" + s + "\" (expected one of: " + all + ")");
        }
        Wrong(n, "an enum name or number", *j);
    }
    // Only notes the reference, since the target node may come later in the file. A null or absent
    // entry queues nothing and leaves the field as it was. The type is kept by address and must
    // therefore live until Resolve.
    void Reference(const char* n, RefAccess ref, const RefType& type) override {
        const json* j = Take(n);
        if (!j || j->is_null()) return;
        if (!j->is_string()) return Wrong(n, "a path", *j);
        refs_.push_back({ref, &type, j->get<std::string>(), FieldWhere(n)});
    }
    void Asset(const char* n, AssetAccess asset) override {
        const json* j = Take(n);
        if (!j || j->is_null()) return;
        if (!j->is_string()) return Wrong(n, "an asset name", *j);
        *asset.name = j->get<std::string>();
        if (!asset.resolve(asset.ref)) Fail(n, "no asset named \"" + *asset.name + "\"");
    }
    // Reads a list of bindings, each with a target path, a method name, an optional argument and
    // an optional component type. The bindings in the file replace those the event already had,
    // but an absent field leaves them alone.
    void EventField(const char* n, EventBase& e) override {
        const json* j = Take(n);
        if (!j) return;
        if (!j->is_array()) return Wrong(n, "a list of bindings", *j);
        auto& calls = e.PersistentCalls();
        calls.clear();
        calls.reserve(j->size());
        for (const json& b : *j) {
            if (!b.is_object() || !b.contains("target") || !b.contains("method") ||
                !b["target"].is_string() || !b["method"].is_string())
                return Fail(n, "a binding needs \"target\" and \"method\" strings");
            PersistentCall call;
            call.method = b["method"].get<std::string>();
            if (b.contains("arg")) {
                const json& a = b["arg"];
                // Integers are tested before numbers in general, because is_number is true for
                // both: 3 is stored as int32_t and 3.0 as float. A registered method runs only if
                // the stored type is exactly its parameter type, so the way a number is written
                // matters.
                if (a.is_boolean())
                    call.arg = a.get<bool>();
                else if (a.is_number_integer())
                    call.arg = a.get<int32_t>();
                else if (a.is_number())
                    call.arg = a.get<float>();
                else if (a.is_string())
                    call.arg = a.get<std::string>();
                else
                    return Fail(n, "a binding's \"arg\" must be a boolean, number or string");
            }
            calls.push_back(std::move(call));
        }
        // A second pass, because the queued entries hold addresses of elements: taken while the
        // vector was still being filled, they would depend on it never reallocating. An empty
        // component name lets Resolve take the first component that has the method.
        for (size_t i = 0; i < calls.size(); ++i) {
            const json& b = (*j)[i];
            calls_.push_back({&calls[i], b["target"].get<std::string>(),
                              b.contains("component") && b["component"].is_string()
                                  ? b["component"].get<std::string>()
                                  : "",
                              FieldWhere(n)});
        }
    }
    // Sizes the list to match the JSON and visits each element under an empty name, which Take
    // answers with element_. Labels carry the index, so the second entry of "points" inside "path"
    // is reported as "path.points[1]".
    void List(const char* n, ListAccess& list) override {
        const json* j = Take(n);
        if (!j) return;
        if (!j->is_array()) return Wrong(n, "a list", *j);
        list.Resize(j->size());
        const std::string base = Label(n);
        for (size_t i = 0; i < j->size() && error_.empty(); ++i) {
            labels_.push_back(base + "[" + std::to_string(i) + "]");
            element_ = &(*j)[i];
            list.VisitElement(i, *this);
            // Cleared in case the element's visit did not take it; a later field with an empty
            // name would otherwise read this stale value.
            element_ = nullptr;
            labels_.pop_back();
        }
    }
    // Pushes a frame and a label in every case, even for an absent or wrong value, because
    // EndStruct pops both without asking. The shared empty object makes the struct's fields look
    // absent, so they keep their defaults.
    void BeginStruct(const char* n) override {
        const json* j = Take(n);
        static const json empty = json::object();
        if (j && !j->is_object()) {
            Wrong(n, "an object", *j);
            j = nullptr;
        }
        labels_.push_back(Label(n));
        objects_.push_back({j ? j : &empty, {}});
    }
    void EndStruct() override {
        // The unknown keys are looked for before the pops, so the message still carries the
        // struct's label: a stray "x" inside "path" is reported as field 'path.x'.
        if (error_.empty()) {
            const json& obj = *objects_.back().obj;
            for (auto it = obj.begin(); it != obj.end(); ++it)
                if (!objects_.back().used.count(it.key())) {
                    Fail(it.key(), "unknown field");
                    break;
                }
        }
        objects_.pop_back();
        labels_.pop_back();
    }

  private:
    struct Frame {
        const json* obj;
        // Keys that Visit asked for and that were present; the keys of obj not in here are the
        // unknown ones.
        std::set<std::string> used;
    };

    // The JSON value for field n: a list element when n is empty, else a key of the current
    // object. nullptr when absent (the field keeps its default) or after an error.
    const json* Take(const char* n) {
        if (!error_.empty()) return nullptr;
        // An element can be taken once. If it is a struct, BeginStruct makes it the current object
        // and its fields then go through the lookup by key below.
        if (!n || !*n) {
            const json* e = element_;
            element_ = nullptr;  // consumed; a struct element pushes it as its object
            return e;
        }
        Frame& f = objects_.back();
        auto it = f.obj->find(n);
        if (it == f.obj->end()) return nullptr;
        f.used.insert(n);
        return &*it;
    }
    // The last entry of labels_ already holds the whole path down to the current struct or
    // element, so only one name has to be added. An empty name stands for the element itself and
    // yields that path unchanged.
    std::string Label(const char* n) const {
        std::string prefix = labels_.empty() ? "" : labels_.back();
        if (!n || !*n) return prefix;
        return prefix.empty() ? n : prefix + "." + n;
    }
    std::string FieldWhere(const char* n) const { return where_ + ": field '" + Label(n) + "'"; }
    void Fail(const std::string& n, const std::string& what) {
        // Only the first error is kept, since later ones may just follow from it. error_ belongs
        // to the Builder, which checks it after each component.
        if (error_.empty()) error_ = FieldWhere(n.c_str()) + ": " + what;
    }
    void Wrong(const char* n, const char* expected, const json& got) {
        Fail(n, std::string("expected ") + expected + ", got " + JsonTypeName(got));
    }
    // Requires exactly count numbers. False means absent as well as wrong, and error_ tells the
    // two apart. Entries are written one by one, so a failure at the third leaves the first two
    // changed; that does no harm because an error discards the whole tree.
    bool Floats(const char* n, float* out, size_t count) {
        const json* j = Take(n);
        if (!j) return false;
        if (!j->is_array() || j->size() != count) {
            Fail(n, "expected a list of " + std::to_string(count) + " numbers, got " + JsonTypeName(*j));
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            if (!(*j)[i].is_number()) {
                Fail(n, "expected a list of " + std::to_string(count) + " numbers");
                return false;
            }
            out[i] = (*j)[i].get<float>();
        }
        return true;
    }

    std::string& error_;
    std::vector<PendingRef>& refs_;
    std::vector<PendingCall>& calls_;
    std::string where_;
    std::vector<Frame> objects_;
    std::vector<std::string> labels_;
    // Set just before a list element is visited and nullptr otherwise.
    const json* element_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Building nodes

struct Builder {
    std::string file;
    std::string error;
    bool single = false;  // a file of one node, whose paths start at it
    // Gathered from all components of all nodes while the trees grow, and used once by Resolve.
    // The entries point into components, so the trees have to stay alive in between.
    std::vector<PendingRef> refs;
    std::vector<PendingCall> calls;

    // An absent key is a success and leaves out at the default the caller put there; false always
    // comes with error set.
    bool Vec(const json& j, const char* key, Vector3& out, const std::string& path) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        if (!it->is_array() || it->size() != 3 || !(*it)[0].is_number() || !(*it)[1].is_number() ||
            !(*it)[2].is_number()) {
            error = file + ": node '" + path + "': field '" + key + "': expected a list of 3 numbers";
            return false;
        }
        out = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
        return true;
    }

    // Creates one node with its components and then, by recursion, its children. On failure it
    // sets error and returns nullptr, and the part built so far is freed on the way out. The depth
    // limit bounds the recursion: a root has depth 1, so a node at exactly kMaxDataFileDepth is
    // accepted and its children are refused.
    std::unique_ptr<Node> Build(const json& j, const std::string& parentPath, int depth = 1) {
        if (depth > kMaxDataFileDepth) {
            error = file + ": node under '" + parentPath + "': nodes are nested deeper than " +
                    std::to_string(kMaxDataFileDepth);
            return nullptr;
        }
        if (!j.is_object()) {
            error = file + ": node under '" + parentPath + "': expected an object, got " + JsonTypeName(j);
            return nullptr;
        }
        std::string name = "New Node";
        if (auto it = j.find("name"); it != j.end()) {
            if (!it->is_string()) {
                error = file + ": node under '" + parentPath + "': field 'name': expected a string";
                return nullptr;
            }
            name = it->get<std::string>();
        }
        // Names joined from the root, such as "Level/Bottle". Here the path serves error messages
        // only.
        const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        static const std::set<std::string> known = {"name",     "tag",   "layer",      "active",  "position",
                                                    "rotation", "scale", "components", "children"};
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!known.count(it.key())) {
                error = file + ": node '" + path + "': field '" + it.key() + "': unknown field";
                return nullptr;
            }
        auto node = std::make_unique<Node>(name);
        // Returns nullptr so that a caller can set the error and leave Build in a single
        // statement.
        auto fieldError = [&](const char* key, const char* what) {
            error = file + ": node '" + path + "': field '" + key + "': " + what;
            return nullptr;
        };
        if (auto it = j.find("tag"); it != j.end()) {
            if (!it->is_string()) return fieldError("tag", "expected a string");
            node->SetTag(it->get<std::string>());
        }
        if (auto it = j.find("layer"); it != j.end()) {
            if (!it->is_number_integer()) return fieldError("layer", "expected an integer");
            node->SetLayer(it->get<int>());
        }
        if (auto it = j.find("active"); it != j.end()) {
            if (!it->is_boolean()) return fieldError("active", "expected a boolean");
            node->SetActive(it->get<bool>());
        }
        // Used for keys that are absent: no offset, no rotation and a scale of 1.
        Vector3 p(0), r(0), s(1);
        if (!Vec(j, "position", p, path) || !Vec(j, "rotation", r, path) || !Vec(j, "scale", s, path))
            return nullptr;
        node->SetLocalPosition(p);
        node->SetLocalEulerAngles(r);
        node->SetLocalScale(s);

        if (auto it = j.find("components"); it != j.end()) {
            if (!it->is_array()) return fieldError("components", "expected a list");
            // Writes to this Builder's error, refs and calls, so whatever it queues outlives the
            // reader.
            JsonReader reader(error, refs, calls);
            for (const json& cj : *it) {
                if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                    return fieldError("components", "each component needs a \"type\" string");
                const std::string type = cj["type"].get<std::string>();
                auto c = TypeRegistry::Get().Create(type);
                if (!c) {
                    error = file + ": node '" + path + "': unknown component '" + type + "'";
                    return nullptr;
                }
                // The node owns the component from here on, so an early return frees it along with
                // the node.
                Component* raw = node->AttachComponent(std::move(c));
                reader.ReadComponent(*raw, cj, file + ": node '" + path + "': component '" + type + "'");
                if (!error.empty()) return nullptr;
            }
        }
        if (auto it = j.find("children"); it != j.end()) {
            if (!it->is_array()) return fieldError("children", "expected a list");
            for (const json& ch : *it) {
                auto child = Build(ch, path, depth + 1);
                if (!child) return nullptr;
                // Adopted only when complete, in file order, which becomes the order of the
                // hierarchy.
                node->AdoptChild(std::move(child));
            }
        }
        return node;
    }

    // Returns nullptr when no node matches. With several roots of the same name, a longer path is
    // tried in each of them until one contains the rest.
    Node* FindPath(const std::vector<std::unique_ptr<Node>>& roots, const std::string& path) {
        // In a file of one node (a template), paths start at that node: "Fluid/Emitter" is its
        // child's child and "." the node itself. A path that starts with the node's own name is
        // still understood.
        if (single && roots.size() == 1) {
            if (path == ".") return roots[0].get();
            if (Node* n = roots[0]->Find(path)) return n;
        }
        // For "Level/Bottle/Ball" the slash is at 5: first is "Level" and "Bottle/Ball" is looked
        // up inside that root. Without a slash substr takes the whole path, which then names a
        // root itself.
        const size_t slash = path.find('/');
        const std::string first = path.substr(0, slash);
        for (auto& r : roots) {
            if (r->Name() != first) continue;
            if (slash == std::string::npos) return r.get();
            if (Node* n = r->Find(std::string_view(path).substr(slash + 1))) return n;
        }
        return nullptr;
    }

    // Turns queued paths into objects. It has to run after the last root is built, because a path
    // may lead to any node of the document. It stops at the first path or type that does not fit,
    // which makes the whole build fail.
    bool Resolve(const std::vector<std::unique_ptr<Node>>& roots) {
        for (auto& r : refs) {
            Node* n = FindPath(roots, r.path);
            if (!n) {
                error = r.where + ": no node at path \"" + r.path + "\"";
                return false;
            }
            // A path names a node, while the field may want a component: the field's type picks
            // the matching object on that node, or nullptr.
            Object* target = r.type->findOnNode(n);
            if (!target) {
                error = r.where + ": node \"" + r.path + "\" has no " + SimpleTypeName(typeid(*n)) +
                        " of the field's type (" + detail::DemangledName(r.type->name) + ")";
                return false;
            }
            r.access.set(r.access.ref, target);
        }
        for (auto& c : calls) {
            Node* n = FindPath(roots, c.path);
            if (!n) {
                error = c.where + ": no node at path \"" + c.path + "\"";
                return false;
            }
            Component* target = nullptr;
            const MethodInfo* info = nullptr;
            // Goes through the components in the order they were attached and stops at the first
            // that has the method. When the binding names a component type, the others are passed
            // over.
            for (size_t i = 0; i < n->ComponentCount() && !info; ++i) {
                Component* comp = n->GetComponentAt(i);
                if (!c.component.empty() && c.component != comp->TypeName()) continue;
                if (const MethodInfo* m = TypeRegistry::Get().FindMethod(comp, c.call->method)) {
                    target = comp;
                    info = m;
                }
            }
            if (!info) {
                error =
                    c.where + ": no component on \"" + c.path + "\" has a method \"" + c.call->method + "\"";
                return false;
            }
            c.call->target = Ref<Component>(target);
            c.call->info = info;
        }
        return true;
    }
};

}  // namespace

namespace {
// Expects a document without includes. An object with a "nodes" key is a scene with any number of
// roots; everything else is taken as a single node, whose paths may start at that node. out is
// emptied first and filled only on success, so a failure leaves it empty.
bool BuildExpanded(const json& doc, const std::string& fileName, std::vector<std::unique_ptr<Node>>& out,
                   std::string* errorOut) {
    out.clear();
    Builder b;
    b.file = fileName;
    std::vector<std::unique_ptr<Node>> roots;
    if (doc.is_object() && doc.contains("nodes")) {
        if (!doc["nodes"].is_array()) {
            b.error = fileName + ": field 'nodes': expected a list";
        } else {
            // A scene document may hold nothing beside its list, so a misspelt or misplaced key at
            // the top is reported instead of being ignored.
            for (auto it = doc.begin(); it != doc.end() && b.error.empty(); ++it)
                if (it.key() != "nodes") b.error = fileName + ": field '" + it.key() + "': unknown field";
            for (const json& n : doc["nodes"]) {
                if (!b.error.empty()) break;
                auto node = b.Build(n, "");
                // Build has set the error whenever it returns nullptr, so leaving the loop leads
                // to the failure branch below and not to a partial scene.
                if (!node) break;
                roots.push_back(std::move(node));
            }
        }
    } else {
        b.single = true;
        if (auto node = b.Build(doc, "")) roots.push_back(std::move(node));
    }
    if (b.error.empty()) b.Resolve(roots);
    if (!b.error.empty()) {
        b.error = OneLine(std::move(b.error));
        LogError(b.error);
        if (errorOut) *errorOut = b.error;
        return false;  // roots and everything built go here
    }
    out = std::move(roots);
    return true;
}
}  // namespace

namespace {
// Fills doc and returns true, or logs the reason, copies it to errorOut if given, and returns
// false.
bool ReadJsonFile(const std::string& path, json& doc, std::string* errorOut) {
    std::ifstream in(path, std::ios::binary);
    std::string error;
    if (!in) {
        error = path + ": cannot open file";
    } else {
        // Sized before it is read: a document takes many times its size in memory.
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0, std::ios::beg);
        // tellg gives -1 when the size cannot be found; that is refused before the cast, which
        // would turn it into a huge number.
        if (size < 0 || static_cast<uint64_t>(size) > kMaxDataFileBytes) {
            error = path + ": the file is larger than " + std::to_string(kMaxDataFileBytes) + " bytes";
        } else {
            std::stringstream ss;
            ss << in.rdbuf();
            // The last argument turns exceptions off: malformed text then gives a discarded value,
            // tested next.
            doc = json::parse(ss.str(), nullptr, false);
            if (doc.is_discarded()) error = path + ": not valid JSON";
        }
    }
    if (error.empty()) return true;
    LogError(error);
    if (errorOut) *errorOut = error;
    return false;
}
}  // namespace

namespace {
// Scene files may include others: an entry { "include": "scenes/x.json" } of the "nodes" list (a
// path in the assets folder) stands for that scene's own nodes, in its place. The included nodes
// join the including scene before anything is resolved, so paths in either file name nodes of the
// other as top-level paths. Includes nest up to kMaxIncludeDepth files deep (which also ends a
// cycle).
constexpr int kMaxIncludeDepth = 4;

// Replaces each include entry by the nodes of the file it names, at the same position, so the
// roots keep their written order. depth is 0 for the outermost file and grows by one per include;
// a file at depth 4 may be included but may not include another. It moves entries out of doc, so
// after a failure doc is not usable.
bool ExpandIncludes(json& doc, const std::string& path, int depth, std::string* errorOut) {
    // Not a scene list, so there is nothing to expand. The document is left as it is for
    // BuildExpanded to judge and report.
    if (!doc.is_object() || !doc.contains("nodes") || !doc["nodes"].is_array()) return true;
    json expanded = json::array();
    std::string error;
    for (json& n : doc["nodes"]) {
        if (!n.is_object() || !n.contains("include")) {
            expanded.push_back(std::move(n));
            continue;
        }
        if (n.size() != 1 || !n["include"].is_string()) {
            error = path + ": an include is { \"include\": \"scenes/NAME.json\" } and nothing else";
        } else if (depth >= kMaxIncludeDepth) {
            error = path + ": includes nest deeper than " + std::to_string(kMaxIncludeDepth) +
                    " files (is there a cycle?)";
        } else {
            const std::string included = AssetPath(n["include"].get<std::string>());
            json inner;
            // The nested call has already logged the error and filled errorOut, so this level only
            // passes the failure on.
            if (!ReadJsonFile(included, inner, errorOut)) return false;
            if (!inner.is_object() || !inner.contains("nodes") || !inner["nodes"].is_array()) {
                error = path + ": included file " + included + " is not a scene ({ \"nodes\": [ ... ] })";
            } else {
                // The inner file is expanded fully before its nodes are spliced in, so no include
                // entry is left among them.
                if (!ExpandIncludes(inner, included, depth + 1, errorOut)) return false;
                for (json& m : inner["nodes"]) expanded.push_back(std::move(m));
            }
        }
        if (!error.empty()) {
            LogError(error);
            if (errorOut) *errorOut = error;
            return false;
        }
    }
    // Assigned after the loop, which still walks the old list.
    doc["nodes"] = std::move(expanded);
    return true;
}
}  // namespace

// Expansion takes a private copy, since doc is const and ExpandIncludes moves nodes out; documents
// without includes skip that copy. Only direct entries of "nodes" count: an "include" key on a
// child node reaches Build and is refused there as an unknown field.
bool BuildNodes(const json& doc, const std::string& fileName, std::vector<std::unique_ptr<Node>>& out,
                std::string* errorOut) {
    const bool includes = doc.is_object() && doc.contains("nodes") && doc["nodes"].is_array() &&
                          std::any_of(doc["nodes"].begin(), doc["nodes"].end(),
                                      [](const json& n) { return n.is_object() && n.contains("include"); });
    if (!includes) return BuildExpanded(doc, fileName, out, errorOut);
    // ExpandIncludes can fail before BuildExpanded gets to empty out, so it is done here as well.
    out.clear();
    json expanded = doc;
    if (!ExpandIncludes(expanded, fileName, 0, errorOut)) return false;
    return BuildExpanded(expanded, fileName, out, errorOut);
}

bool BuildNodesFromFile(const std::string& path, std::vector<std::unique_ptr<Node>>& out,
                        std::string* error) {
    json doc;
    if (!ReadJsonFile(path, doc, error)) return false;
    return BuildNodes(doc, path, out, error);
}

// The whole file is built and resolved before the first AddTree, so a bad file adds nothing to the
// scene. The roots then enter one after another: components of an early root are created while
// later roots are still outside the scene, although references to them are already set.
bool LoadSceneFile(Scene& scene, const std::string& path, std::string* error) {
    std::vector<std::unique_ptr<Node>> roots;
    if (!BuildNodesFromFile(path, roots, error)) return false;
    for (auto& r : roots) scene.AddTree(std::move(r));
    return true;
}

bool LoadSceneJson(Scene& scene, const std::string& text, const std::string& fileName,
                   std::string* errorOut) {
    // Text over the size limit is not parsed at all. It gets the same discarded value that
    // malformed text gives, so one branch handles both and picks the message by size. fileName is
    // used for messages, not opened.
    json doc =
        text.size() > kMaxDataFileBytes ? json(json::value_t::discarded) : json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        const std::string error =
            text.size() > kMaxDataFileBytes
                ? fileName + ": the file is larger than " + std::to_string(kMaxDataFileBytes) + " bytes"
                : fileName + ": not valid JSON";
        LogError(error);
        if (errorOut) *errorOut = error;
        return false;
    }
    std::vector<std::unique_ptr<Node>> roots;
    if (!BuildNodes(doc, fileName, roots, errorOut)) return false;
    for (auto& r : roots) scene.AddTree(std::move(r));
    return true;
}

// Returns nullptr on failure, after logging. The root stays detached in the template and is
// copied, for instance by Scene::Instantiate, whenever an instance is needed. An empty name means
// the node's own name is used.
std::shared_ptr<Template> LoadTemplateFile(const std::string& path, const std::string& name) {
    std::vector<std::unique_ptr<Node>> roots;
    if (!BuildNodesFromFile(path, roots)) return nullptr;
    if (roots.size() != 1) {
        LogError(path + ": a template holds exactly one node");
        return nullptr;
    }
    auto t = std::make_shared<Template>();
    t->name = name.empty() ? roots[0]->Name() : name;
    t->root = std::move(roots[0]);
    return t;
}

// ---------------------------------------------------------------------------------------------
// Cloning: the source's fields are recorded on a tape in visit order, then played back onto the
// fresh copy, whose Visit walks the same fields in the same order.

namespace {
using TapeValue = std::variant<bool, int32_t, uint32_t, float, double, std::string, Vector2, Vector3, Vector4,
                               Quaternion, Color, Object*, const void*, std::vector<PersistentCall>, size_t>;

// Records values without their names, so only order and type link an entry to its field. Each
// field adds one entry, except that a list adds its size followed by its elements and a struct
// adds just its fields. The source's values are read and left unchanged.
class TapeWriter final : public FieldVisitor {
  public:
    explicit TapeWriter(std::vector<TapeValue>& tape) : tape_(tape) {}
    void Value(const char*, bool& v) override { tape_.emplace_back(v); }
    void Value(const char*, int32_t& v) override { tape_.emplace_back(v); }
    void Value(const char*, uint32_t& v) override { tape_.emplace_back(v); }
    void Value(const char*, float& v) override { tape_.emplace_back(v); }
    void Value(const char*, double& v) override { tape_.emplace_back(v); }
    void Value(const char*, std::string& v) override { tape_.emplace_back(v); }
    void Value(const char*, Vector2& v) override { tape_.emplace_back(v); }
    void Value(const char*, Vector3& v) override { tape_.emplace_back(v); }
    void Value(const char*, Vector4& v) override { tape_.emplace_back(v); }
    void Value(const char*, Quaternion& v) override { tape_.emplace_back(v); }
    void Value(const char*, Color& v) override { tape_.emplace_back(v); }
    void Enum(const char*, int& v, std::span<const char* const>) override { tape_.emplace_back(v); }
    void Reference(const char*, RefAccess ref, const RefType&) override {
        tape_.emplace_back(ref.get(ref.ref));
    }
    // Stores the address of the source's reference and not the asset, so the tape has to be played
    // back while the source component still exists.
    void Asset(const char*, AssetAccess a) override { tape_.emplace_back(static_cast<const void*>(a.ref)); }
    void EventField(const char*, EventBase& e) override { tape_.emplace_back(e.PersistentCalls()); }
    void List(const char*, ListAccess& list) override {
        tape_.emplace_back(list.Size());
        for (size_t i = 0; i < list.Size(); ++i) list.VisitElement(i, *this);
    }
    void BeginStruct(const char*) override {}
    void EndStruct() override {}

  private:
    std::vector<TapeValue>& tape_;
};

// Plays a tape back onto a component of the same type as the one recorded. Pointers to objects
// inside the copied tree are exchanged for their copies through remap; null and pointers to
// objects outside it stay as they are.
class TapeReader final : public FieldVisitor {
  public:
    TapeReader(const std::vector<TapeValue>& tape, const std::map<Object*, Object*>& remap)
        : tape_(tape), remap_(remap) {}
    // The field keeps its value if the tape has ended or holds another type at this place. The
    // position moves on in either case, so one mismatch does not shift the fields that follow.
    template <class T>
    void Get(T& v) {
        if (pos_ < tape_.size())
            if (auto* p = std::get_if<T>(&tape_[pos_])) v = *p;
        ++pos_;
    }
    void Value(const char*, bool& v) override { Get(v); }
    void Value(const char*, int32_t& v) override { Get(v); }
    void Value(const char*, uint32_t& v) override { Get(v); }
    void Value(const char*, float& v) override { Get(v); }
    void Value(const char*, double& v) override { Get(v); }
    void Value(const char*, std::string& v) override { Get(v); }
    void Value(const char*, Vector2& v) override { Get(v); }
    void Value(const char*, Vector3& v) override { Get(v); }
    void Value(const char*, Vector4& v) override { Get(v); }
    void Value(const char*, Quaternion& v) override { Get(v); }
    void Value(const char*, Color& v) override { Get(v); }
    void Enum(const char*, int& v, std::span<const char* const>) override { Get(v); }
    void Reference(const char*, RefAccess ref, const RefType&) override {
        Object* o = nullptr;
        Get(o);
        if (auto it = remap_.find(o); it != remap_.end()) o = it->second;
        ref.set(ref.ref, o);
    }
    void Asset(const char*, AssetAccess a) override {
        const void* src = nullptr;
        Get(src);
        if (src) a.copyFrom(a.ref, src);
    }
    // The calls are copied whole, with method, argument and resolved entry; only targets inside
    // the tree are changed. The cast holds because a component's entry in remap is always the
    // component created as its copy.
    void EventField(const char*, EventBase& e) override {
        std::vector<PersistentCall> calls;
        Get(calls);
        for (auto& c : calls)
            if (auto it = remap_.find(c.target.Get()); it != remap_.end())
                c.target = Ref<Component>(static_cast<Component*>(it->second));
        e.PersistentCalls() = std::move(calls);
    }
    void List(const char*, ListAccess& list) override {
        // Stays 0 if no size can be read, which gives an empty list.
        size_t n = 0;
        Get(n);
        list.Resize(n);
        for (size_t i = 0; i < n; ++i) list.VisitElement(i, *this);
    }
    void BeginStruct(const char*) override {}
    void EndStruct() override {}

  private:
    const std::vector<TapeValue>& tape_;
    const std::map<Object*, Object*>& remap_;
    size_t pos_ = 0;
};

// Copies a single node: its own attributes and a fresh component for each of the source's, still
// with default fields. Children and field values are left to TreeCopy::Step. It enters every
// object it creates in remap and each pair of components in pairs, in the order the fields are to
// be copied later.
std::unique_ptr<Node> CopyNode(const Node& src, std::map<Object*, Object*>& remap,
                               std::vector<std::pair<Component*, Component*>>& pairs) {
    auto dst = std::make_unique<Node>(src.Name());
    dst->SetTag(src.Tag());
    dst->SetLayer(src.Layer());
    dst->SetActive(src.ActiveSelf());
    dst->SetLocalPosition(src.LocalPosition());
    dst->SetLocalRotation(src.LocalRotation());
    dst->SetLocalScale(src.LocalScale());
    // The const is dropped only because the map's key type is Object*; the source node is looked
    // up by this address, not changed.
    remap[const_cast<Node*>(&src)] = dst.get();
    for (size_t i = 0; i < src.ComponentCount(); ++i) {
        Component* sc = src.GetComponentAt(i);
        const TypeInfo* t = TypeRegistry::Get().Find(std::type_index(typeid(*sc)));
        if (!t) {
            LogError("Cannot copy unregistered component " + detail::DemangledName(typeid(*sc).name()) +
                     " on " + src.Path());
            // Without a registered factory there is no way to create the copy, so this component
            // is left out and the rest of the node is still copied.
            continue;
        }
        Component* dc = dst->AttachComponent(t->create());
        remap[sc] = dc;
        pairs.push_back({sc, dc});
    }
    return dst;
}
}  // namespace

struct TreeCopy::Impl {
    struct Pending {
        const Node* source;
        Node* parent;  // of the copy; nullptr for the root
    };
    std::vector<Pending> nodes;  // still to copy, the next one last (depth first, in order)
    std::unique_ptr<Node> root;
    // From each source node and component to its copy. It must be complete before the first field
    // is played back, because a reference may point to an object later in the tree.
    std::map<Object*, Object*> remap;
    std::vector<std::pair<Component*, Component*>> pairs;  // in hierarchy order
    size_t nextPair = 0;
    // Reused from one component to the next, so its storage does not have to be allocated anew
    // each time.
    std::vector<TapeValue> tape;
};

// Only notes the source's address; the copying happens in Step. The source must therefore stay
// alive, with its nodes and components in place, until the copy is done.
TreeCopy::TreeCopy(const Node& source) : impl_(std::make_unique<Impl>()) {
    impl_->nodes.push_back({&source, nullptr});
}

TreeCopy::~TreeCopy() = default;

bool TreeCopy::Done() const {
    return impl_->nodes.empty() && impl_->nextPair == impl_->pairs.size();
}

// Works in two phases that can each stop and resume: first all nodes with their empty components,
// then the field values. Returns false when the time is up, with the remaining work kept in impl_,
// and true once both phases are through.
bool TreeCopy::Step(Deadline until) {
    Impl& m = *impl_;
    // The clock is read every few items: a node or a component's fields is a microsecond or two.
    constexpr int kBetweenClockReads = 16;
    // Local to the call, so each Step handles at least 16 items, or all that are left, before it
    // can stop. Even a deadline already past thus makes progress.
    int sinceClock = 0;
    auto late = [&] {
        if (++sinceClock < kBetweenClockReads) return false;
        sinceClock = 0;
        return std::chrono::steady_clock::now() >= until;
    };
    while (!m.nodes.empty()) {
        const Impl::Pending at = m.nodes.back();
        m.nodes.pop_back();
        auto copy = CopyNode(*at.source, m.remap, m.pairs);
        Node* raw = copy.get();
        if (at.parent)
            at.parent->AdoptChild(std::move(copy));
        else
            m.root = std::move(copy);
        // Pushed last child first, because the next node is taken from the back. For children A
        // and B the stack gets B, then A, so A and all its descendants are copied before B, and
        // each parent adopts its children in the original order.
        for (size_t i = at.source->ChildCount(); i-- > 0;) m.nodes.push_back({at.source->GetChild(i), raw});
        if (late()) return false;
    }
    // Fields in hierarchy order: a component may read a field of one copied before it.
    while (m.nextPair < m.pairs.size()) {
        auto [src, dst] = m.pairs[m.nextPair++];
        // Each component is recorded and played back on its own, so the tape starts empty and the
        // reader at position 0.
        m.tape.clear();
        TapeWriter w(m.tape);
        src->Visit(w);
        TapeReader r(m.tape, m.remap);
        dst->Visit(r);
        if (late()) return false;
    }
    // Given back now rather than wherever the copy is taken.
    m.remap = {};
    m.pairs = {};
    // Has to go back along with pairs: Done compares the two, and an old index against an empty
    // list would read as unfinished.
    m.nextPair = 0;
    m.tape = {};
    return true;
}

// Finishes whatever is left without a time limit, then gives the root away. A second call finds no
// work and returns an empty pointer.
std::unique_ptr<Node> TreeCopy::Take() {
    Step(Deadline::max());
    return std::move(impl_->root);
}

std::unique_ptr<Node> CloneTree(const Node& source) {
    TreeCopy copy(source);
    return copy.Take();
}

Node* Scene::Instantiate(const Node& source, Node* parent) {
    return AddTree(CloneTree(source), parent);
}

// position and rotation are in world space and replace those of the template's root; its scale is
// kept. For a new root, local and world values are the same, so setting them before AddTree is
// enough and the components are created at the right place.
Node* Scene::Instantiate(const Node& source, const Vector3& position, const Quaternion& rotation,
                         Node* parent) {
    auto copy = CloneTree(source);
    copy->SetLocalPosition(position);
    copy->SetLocalRotation(rotation);
    Node* raw = AddTree(std::move(copy), parent);
    // Under a parent the values set above were taken as local to it. The world setters need the
    // parent's transform, so they can only run once the copy has been attached.
    if (parent) {
        raw->SetPosition(position);
        raw->SetRotation(rotation);
    }
    return raw;
}

const std::string& AssetsDir() {
    return g_assetsDir;
}
void SetAssetsDir(const std::string& dir) {
    g_assetsDir = dir;
}
// Joins the two parts with a slash and does not check that the file exists.
std::string AssetPath(const std::string& relative) {
    return g_assetsDir + "/" + relative;
}

}  // namespace jd
