/*
 * Translates the game record to and from the binary object graph of the serialization library. One
 * table of member names and kinds drives both directions: the encoder takes its class layout from
 * it, and the decoder walks it to find and check each member. Positions in that table are the
 * shared key, so the table, the pointer slots and the encoder's value list must change together.
 * Decoding is all or nothing: the first member that is missing, doubled or of the wrong type ends
 * it with an error text and no record.
 */
#include "game/core/game_data_file.h"

#include <array>
#include <memory>

#include <engine/serialization/nrbf.h>

namespace game {

// Written into each encoded record as the library of its class; decoding doesn't compare it.
const char* const kGameLibraryName = "JuicyDig, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

namespace {

using jd::nrbf::Graph;
using jd::nrbf::MemberType;
using jd::nrbf::Object;
using jd::nrbf::PrimitiveType;
using jd::nrbf::Value;

// The shapes a member can take; each needs a case in TypeOf and in DecodeGameData.
enum class Kind { Int32, Boolean, String, Map, List };

struct Member {
    const char* name;
    Kind kind;
};

// The order here is the order in the file, and a member's index is also its slot in Fields.
// Inserting one in the middle shifts the indices after it, so the numbers in Fields and the values
// in EncodeGameData have to follow.
constexpr std::array<Member, 15> kMembers = {{
    {"highScore", Kind::Int32},
    {"numberOfSessions", Kind::Int32},
    {"money", Kind::Int32},
    {"playerName", Kind::String},
    {"adsDisabled", Kind::Boolean},
    {"version", Kind::String},
    {"level", Kind::Int32},
    {"stage", Kind::Int32},
    {"audioMuted", Kind::Boolean},
    {"hapticMuted", Kind::Boolean},
    {"AttemptCount", Kind::Int32},
    {"UpgradeData", Kind::Map},
    {"levelStartEventLevels", Kind::List},
    {"levelEndEventLevels", Kind::List},
    {"levelFailEventLevels", Kind::List},
}};

MemberType TypeOf(Kind kind) {
    switch (kind) {
        case Kind::Int32:
            return MemberType::Primitive(PrimitiveType::Int32);
        case Kind::Boolean:
            return MemberType::Primitive(PrimitiveType::Boolean);
        case Kind::String:
            return MemberType::String();
        case Kind::Map:
            return MemberType::SystemClass(jd::nrbf::kStringIntMapClassName);
        case Kind::List:
            return MemberType::SystemClass(jd::nrbf::kIntListClassName);
    }
    return {};
}

// Built on the first call and shared by later encodes. The pointer is to a const layout, so no
// record can alter it for another.
const std::shared_ptr<const jd::nrbf::ClassLayout>& RootLayout() {
    static const auto layout = [] {
        auto l = std::make_shared<jd::nrbf::ClassLayout>();
        l->name = "GameData";
        l->library = kGameLibraryName;
        for (const Member& m : kMembers) {
            l->memberNames.emplace_back(m.name);
            l->memberTypes.push_back(TypeOf(m.kind));
        }
        return std::shared_ptr<const jd::nrbf::ClassLayout>(std::move(l));
    }();
    return layout;
}

// Pointers into a record being decoded, by member position in kMembers.
struct Fields {
    // Each array spans all fifteen positions, and slots of another kind stay null. "level" is
    // member 6 with kind Int32, so ints[6] points to it while bools[6] and strings[6] are null.
    std::array<int32_t*, 15> ints{};
    std::array<bool*, 15> bools{};
    std::array<std::optional<std::string>*, 15> strings{};
    jd::StringIntMap* map = nullptr;
    std::array<jd::IntList*, 15> lists{};

    // The pointers lead into `d`, which must outlive this object and stay where it is.
    explicit Fields(GameData& d) {
        ints = {&d.highScore,   &d.numberOfSessions,
                &d.money,       nullptr,
                nullptr,        nullptr,
                &d.level,       &d.stage,
                nullptr,        nullptr,
                &d.AttemptCount};
        bools[4] = &d.adsDisabled;
        bools[8] = &d.audioMuted;
        bools[9] = &d.hapticMuted;
        strings[3] = &d.playerName;
        strings[5] = &d.version;
        map = &d.UpgradeData;
        lists[12] = &d.levelStartEventLevels;
        lists[13] = &d.levelEndEventLevels;
        lists[14] = &d.levelFailEventLevels;
    }
};

// Keeps an unset string apart from an empty one: unset becomes a null value, while an empty string
// gets an object of its own with empty text.
Value StringValue(Graph& graph, const std::optional<std::string>& s) {
    if (!s) return Value::Null();
    Object o;
    o.kind = Object::Kind::String;
    o.text = *s;
    return Value::Ref(graph.Add(std::move(o)));
}

}  // namespace

std::vector<uint8_t> EncodeGameData(const GameData& d) {
    Graph graph;
    // An empty root goes in before the strings and collections it refers to; it gets its kind,
    // layout and values once theirs exist.
    graph.root = graph.Add(Object{});
    jd::nrbf::CollectionEncoder collections(graph);
    // In member order; must match kMembers.
    std::vector<Value> values = {
        Value::Int32(d.highScore),
        Value::Int32(d.numberOfSessions),
        Value::Int32(d.money),
        StringValue(graph, d.playerName),
        Value::Boolean(d.adsDisabled),
        StringValue(graph, d.version),
        Value::Int32(d.level),
        Value::Int32(d.stage),
        Value::Boolean(d.audioMuted),
        Value::Boolean(d.hapticMuted),
        Value::Int32(d.AttemptCount),
        Value::Ref(collections.AddMap(d.UpgradeData)),
        Value::Ref(collections.AddList(d.levelStartEventLevels)),
        Value::Ref(collections.AddList(d.levelEndEventLevels)),
        Value::Ref(collections.AddList(d.levelFailEventLevels)),
    };
    Object& root = graph.objects.at(graph.root);
    root.kind = Object::Kind::Class;
    root.layout = RootLayout();
    root.values = std::move(values);
    return jd::nrbf::Write(graph);
}

std::optional<GameData> DecodeGameData(std::span<const uint8_t> bytes, std::string& error) {
    jd::nrbf::ReadResult read = jd::nrbf::Read(bytes);
    if (!read.ok) {
        error = read.error;
        return std::nullopt;
    }
    const Graph& graph = read.graph;
    const Object& root = graph.objects.at(graph.root);
    // The kind is tested first, since only a class object is known to carry a layout. The class
    // name must match exactly.
    if (root.kind != Object::Kind::Class || root.layout->name != "GameData") {
        error = root.kind == Object::Kind::Class
                    ? "the saved object is a " + root.layout->name + ", not a GameData"
                    : "the saved object is not a GameData";
        return std::nullopt;
    }
    // A member named twice would make the record ambiguous.
    for (const Member& m : kMembers) {
        // Counted over the names in the file; the bool from each comparison adds 0 or 1.
        int seen = 0;
        for (const std::string& name : root.layout->memberNames) seen += name == m.name;
        if (seen > 1) {
            error = std::string("GameData member '") + m.name + "' appears twice";
            return std::nullopt;
        }
    }

    GameData data;
    // Decoded values are written through these pointers straight into `data`, which is returned
    // only if every member passes.
    Fields f(data);
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
        const Member& m = kMembers[i];
        // Looked up by name, so the file may hold its members in another order. Members the table
        // doesn't know are ignored.
        int at = root.layout->MemberIndex(m.name);
        if (at < 0) {
            error = std::string("GameData member '") + m.name + "' is missing";
            return std::nullopt;
        }
        // The values run parallel to the layout's member names, so the position of the name is the
        // position of the value.
        const Value& v = root.values[static_cast<std::size_t>(at)];
        auto wrongType = [&](const char* expected) {
            error = std::string("GameData member '") + m.name + "' is not " + expected;
            return std::nullopt;
        };
        switch (m.kind) {
            case Kind::Int32:
                // No conversion is tried: an integer stored with another width is refused even if
                // its value would fit.
                if (!v.Is(PrimitiveType::Int32)) return wrongType("an Int32");
                *f.ints[i] = v.AsInt32();
                break;
            case Kind::Boolean:
                if (!v.Is(PrimitiveType::Boolean)) return wrongType("a Boolean");
                *f.bools[i] = v.AsBoolean();
                break;
            case Kind::String:
                if (v.IsNull()) {
                    // Null is a valid string member and leaves the field unset.
                    f.strings[i]->reset();
                } else {
                    const Object* s = graph.Deref(v);
                    // A reference that leads nowhere and one that leads to another kind of object
                    // are refused alike, before the text is read.
                    if (!s || s->kind != Object::Kind::String) return wrongType("a string");
                    *f.strings[i] = s->text;
                }
                break;
            case Kind::Map: {
                std::string why;
                // The library reports its reason in `why`; the member's name is put in front so
                // that the error tells which collection failed.
                auto map = jd::nrbf::DecodeMap(graph, v, why);
                if (!map) {
                    error = std::string("GameData member '") + m.name + "': " + why;
                    return std::nullopt;
                }
                *f.map = std::move(*map);
                break;
            }
            case Kind::List: {
                std::string why;
                auto list = jd::nrbf::DecodeList(graph, v, why);
                if (!list) {
                    error = std::string("GameData member '") + m.name + "': " + why;
                    return std::nullopt;
                }
                *f.lists[i] = std::move(*list);
                break;
            }
        }
    }
    return data;
}

}  // namespace game
