// Loading data files: every kind of authoring error is one line naming file, node path and field,
// and leaves the scene as it was; templates copy with their inner references remapped.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/component.h"
#include "engine/core/data_file.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace jd {
namespace {

enum class Mode { Slow, Fast };

}  // namespace
// A specialisation has to stand in a namespace that encloses the primary template, so the unnamed
// namespace closes before it and opens again after.
template <>
struct EnumNames<Mode> {
    // The order must match the enumerators, since a name's index is its value: "Fast" at index 1
    // loads as Mode::Fast.
    static constexpr const char* values[] = {"Slow", "Fast"};
    static constexpr std::span<const char* const> names{values};
};
namespace {

// A plain struct, not a component. Its own Visit lets a list of them load from a list of objects,
// and errors inside name the element, as in tunings[0].cnt.
struct Tuning {
    float speed = 1;
    int32_t count = 0;
    void Visit(FieldVisitor& v) {
        v.Field("speed", speed);
        v.Field("count", count);
    }
};

// The receiving end of event bindings: its methods are found by the names given in SetUp, and the
// counters show which object was reached.
struct Target : Behaviour {
    int hits = 0;
    int lastArg = 0;
    void Hit() { ++hits; }
    void HitWith(int32_t n) { lastArg = n; }
};

struct Holder : Behaviour {
    float power = 0;
    std::string label;
    Mode mode = Mode::Slow;
    Color tint;
    Vector3 offset{0};
    Ref<Node> other;
    Ref<Target> target;
    std::vector<Ref<Node>> list;
    std::vector<Tuning> tunings;
    PlainEvent onFire;
    IntEvent onCount;
    int32_t capacity = 10;  // sizes an allocation
    // The strings are the keys used in data files, and a key that no visited field has is an
    // error. The base call adds the fields Behaviour itself has.
    void Visit(FieldVisitor& v) override {
        Behaviour::Visit(v);
        // The limits are checked on load, before a bad number can be used as a size; the error
        // text reads "from 0 to 1000".
        v.Field("capacity", capacity, 0, 1000);
        v.Field("power", power);
        v.Field("label", label);
        v.Field("mode", mode);
        v.Field("tint", tint);
        v.Field("offset", offset);
        v.Field("other", other);
        v.Field("target", target);
        v.Field("list", list);
        v.Field("tunings", tunings);
        v.Field("onFire", onFire);
        v.Field("onCount", onCount);
    }
};

class DataFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // SetUp runs before every test of the fixture while the registry lives on, so registering
        // the same names again has to work.
        auto& r = TypeRegistry::Get();
        r.Register<Holder>("Holder");
        r.Register<Target>("Target").Method("Hit", &Target::Hit).Method("HitWith", &Target::HitWith);
    }
};

// A comes before B yet refers to it, so references can be resolved no earlier than when the whole
// tree is built.
const char* kGood = R"({
  "nodes": [
    { "name": "Level", "children": [
      { "name": "A", "components": [ { "type": "Holder", "power": 2.5, "label": "hi", "mode": "Fast",
          "tint": "#FF800080", "offset": [1, 2, 3], "other": "Level/B", "target": "Level/B",
          "list": ["Level/A", "Level/B"], "tunings": [ { "speed": 3, "count": 4 } ],
          "onFire": [ { "target": "Level/B", "method": "Hit" } ],
          "onCount": [ { "target": "Level/B", "method": "HitWith" } ] } ] },
      { "name": "B", "position": [5, 0, 0], "components": [ { "type": "Target" } ] }
    ] }
  ]
})";

TEST_F(DataFileTest, LoadsFieldsReferencesAndBindings) {
    Scene scene;
    ASSERT_TRUE(LoadSceneJson(scene, kGood, "good.json"));
    Node* a = scene.Find("Level/A");
    Node* b = scene.Find("Level/B");
    ASSERT_TRUE(a && b);
    auto* h = a->GetComponent<Holder>();
    EXPECT_FLOAT_EQ(h->power, 2.5f);
    EXPECT_EQ(h->label, "hi");
    EXPECT_EQ(h->mode, Mode::Fast);
    // The second pair of hex digits is green: 80 is 128, or about 0.502 of 255.
    EXPECT_NEAR(h->tint.g, 128 / 255.f, 1e-6);
    EXPECT_EQ(h->offset, Vector3(1, 2, 3));
    EXPECT_EQ(h->other.Get(), b);
    // The file gives a node path, but the field is a Ref<Target>, so the loader takes the
    // component of that type from the node.
    EXPECT_EQ(h->target.Get(), b->GetComponent<Target>());
    ASSERT_EQ(h->list.size(), 2u);
    EXPECT_EQ(h->list[0].Get(), a);
    ASSERT_EQ(h->tunings.size(), 1u);
    EXPECT_EQ(h->tunings[0].count, 4);
    h->onFire.Invoke();
    // The raised value travels through the binding as the method's argument.
    h->onCount.Invoke(7);
    EXPECT_EQ(b->GetComponent<Target>()->hits, 1);
    EXPECT_EQ(b->GetComponent<Target>()->lastArg, 7);
}

TEST_F(DataFileTest, ATemplatesReferencesStartAtItsRoot) {
    // One node in the file: "B" is its child, "." the node itself; the old form naming the root
    // still resolves.
    const char* kTemplate = R"({ "name": "Level 07", "components": [ { "type": "Holder", "other": "." } ],
      "children": [
        { "name": "A", "components": [ { "type": "Holder", "other": "B", "target": "B",
            "list": ["Level 07/B", "B/C"], "onFire": [ { "target": "B", "method": "Hit" } ] } ] },
        { "name": "B", "components": [ { "type": "Target" } ], "children": [ { "name": "C" } ] } ] })";
    Scene scene;
    ASSERT_TRUE(LoadSceneJson(scene, kTemplate, "level_07.json"));
    Node* root = scene.Find("Level 07");
    ASSERT_TRUE(root);
    Node* b = root->Find("B");
    auto* h = root->Find("A")->GetComponent<Holder>();
    EXPECT_EQ(root->GetComponent<Holder>()->other.Get(), root);
    // "B" is written on A but means A's sibling: the path starts at the file's root and not at the
    // node holding the reference.
    EXPECT_EQ(h->other.Get(), b);
    EXPECT_EQ(h->target.Get(), b->GetComponent<Target>());
    ASSERT_EQ(h->list.size(), 2u);
    // "Level 07/B" names the root itself and "B/C" starts below it; both forms may stand in one
    // list.
    EXPECT_EQ(h->list[0].Get(), b);
    EXPECT_EQ(h->list[1].Get(), b->Find("C"));
    h->onFire.Invoke();
    EXPECT_EQ(b->GetComponent<Target>()->hits, 1);
    // The file's only node is "L", so "X" leads nowhere and the load fails.
    EXPECT_FALSE(LoadSceneJson(
        scene, R"({ "name": "L", "components": [ { "type": "Holder", "other": "X" } ] })", "bad.json"));
}

TEST_F(DataFileTest, EachAuthoringErrorIsOneLineAndBuildsNothing) {
    struct Case {
        std::string json;
        std::string expected;  // the whole error line
    };
    // Nodes nested far deeper than the limit; the error names the node at the limit.
    std::string deep, limitPath = "N";
    // Opens 9000 nested nodes; the innermost is an empty object and the second loop closes them
    // all, so the text is well formed and depth is the fault.
    for (int i = 0; i < 9000; ++i) deep += R"({"name":"N","children":[)";
    deep += "{}";
    for (int i = 0; i < 9000; ++i) deep += "]}";
    // limitPath starts with one "N" and gains kMaxDataFileDepth - 1 more, so it names the node
    // exactly at the limit. Built from the constant, it follows a change of the limit as long as
    // that stays below 9000.
    for (int i = 1; i < kMaxDataFileDepth; ++i) limitPath += "/N";
    // Some numbers are picked for their edges. 4294967296 is 2 to the 32nd and would wrap to 0,
    // inside capacity's range, so the width must be checked before the range. -2147483649 is one
    // below the smallest 32-bit integer. The key with a newline and a control character must be
    // printed escaped, or the error would not stay on one line.
    const Case cases[] = {
        {R"({"nodes":[{"name":"N","components":[{"type":"Nope"}]}]})",
         "bad.json: node 'N': unknown component 'Nope'"},
        {R"({"nodes":[{"name":"N","components":[{"type":"Holder","powr":1}]}]})",
         "bad.json: node 'N': component 'Holder': field 'powr': unknown field"},
        {R"({"nodes":[{"name":"N","components":[{"type":"Holder","power":"x"}]}]})",
         "bad.json: node 'N': component 'Holder': field 'power': expected a number, got string"},
        {R"({"nodes":[{"name":"N","children":[{"name":"C","components":[{"type":"Holder","other":"N/X"}]}]}]})",
         "bad.json: node 'N/C': component 'Holder': field 'other': no node at path \"N/X\""},
        {R"({"nodes":[{"name":"N","components":[{"type":"Holder","tunings":[{"speed":1,"cnt":2}]}]}]})",
         "bad.json: node 'N': component 'Holder': field 'tunings[0].cnt': unknown field"},
        {R"({"nodes":[{"name":"N","components":[{"type":"Holder","mode":"Medium"}]}]})",
         "bad.json: node 'N': component 'Holder': field 'mode': unknown value \"Medium\" (expected one of: "
         "Slow, Fast)"},
        {R"({"nodes":[{"name":"N","position":[1,2]}]})",
         "bad.json: node 'N': field 'position': expected a list of 3 numbers"},
        {R"({"nodes":[{"name":"N","components":[{"type":"Holder","onFire":[{"target":"N","method":"Missing"}]}]}]})",
         "bad.json: node 'N': component 'Holder': field 'onFire': no component on \"N\" has a method "
         "\"Missing\""},
        {R"({"nodes":[{"name":"N","components":[{"type":"Holder","capacity":100000000}]}]})",
         "bad.json: node 'N': component 'Holder': field 'capacity': must be from 0 to 1000, got 100000000"},
        {R"({"nodes":[{"name":"N","components":[{"type":"Holder","capacity":-1}]}]})",
         "bad.json: node 'N': component 'Holder': field 'capacity': must be from 0 to 1000, got -1"},
        {R"({"nodes":[{"name":"N","components":[{"type":"Holder","capacity":4294967296}]}]})",
         "bad.json: node 'N': component 'Holder': field 'capacity': expected a 32-bit integer, got "
         "4294967296"},
        {R"({"nodes":[{"name":"N","components":[{"type":"Holder","tunings":[{"count":-2147483649}]}]}]})",
         "bad.json: node 'N': component 'Holder': field 'tunings[0].count': expected a 32-bit integer, got "
         "-2147483649"},
        {"{\"nodes\":[{\"name\":\"N\",\"ro\\ntation\\u0001\":1}]}",
         "bad.json: node 'N': field 'ro\\ntation\\x01': unknown field"},
        {R"({"nodes":[)" + deep + "]}", "bad.json: node under '" + limitPath +
                                            "': nodes are nested deeper than " +
                                            std::to_string(kMaxDataFileDepth)},
    };
    for (const Case& c : cases) {
        Scene scene;
        // With one node already there, the final count catches both nodes added by a failed load
        // and nodes it removed.
        scene.CreateNode("existing");
        LogCapture log;
        EXPECT_FALSE(LoadSceneJson(scene, c.json, "bad.json")) << c.expected;
        // An assertion and not an expectation, because the next line reads the first log entry.
        ASSERT_EQ(log.ErrorCount(), 1) << c.expected;
        EXPECT_EQ(log.Lines()[0].text, c.expected);
        EXPECT_EQ(scene.RootCount(), 1u);  // the scene is as it was
    }
}

// A file past the size limit is refused before it is read, with one line naming it.
TEST_F(DataFileTest, OversizedFileIsRefusedUnread) {
    const std::string path = ::testing::TempDir() + "jd_oversized_scene.json";
    {
        // The inner block closes the stream, so the whole file is on disk before it is loaded.
        std::ofstream out(path, std::ios::binary);
        out << R"({"nodes":[)";
        // Spaces inside an empty list are valid JSON, so size is the one thing wrong: the padding
        // alone fills the limit and the text around it adds 12 bytes.
        out << std::string(kMaxDataFileBytes, ' ');
        out << "]}";
    }
    Scene scene;
    LogCapture log;
    EXPECT_FALSE(LoadSceneFile(scene, path));
    ASSERT_EQ(log.ErrorCount(), 1);
    EXPECT_EQ(log.Lines()[0].text,
              path + ": the file is larger than " + std::to_string(kMaxDataFileBytes) + " bytes");
    std::remove(path.c_str());
}

// A scene file that includes another: the included nodes take the include's place and both files
// reach each other's nodes by path; a missing file and a cycle are one error line each.
TEST_F(DataFileTest, IncludedSceneFilesJoinTheIncludingScene) {
    // The assets directory is shared by the whole program, so the old value is kept here and put
    // back at the end.
    const std::string was = AssetsDir();
    const std::string dir = ::testing::TempDir() + "jd_include_assets";
    std::filesystem::create_directories(dir + "/scenes");
    SetAssetsDir(dir);
    // The temporary stream is closed at the end of the statement, so each file is complete before
    // a load reads it.
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir + "/scenes/" + name) << text;
    };
    // First points into part.json and Panel points back to Last, so references must wait until
    // both files have been joined.
    write("main.json", R"({"nodes": [
        {"name": "First", "components": [{"type": "Holder", "other": "Panel/Inner"}]},
        {"include": "scenes/part.json"},
        {"name": "Last"}]})");
    write("part.json", R"({"nodes": [
        {"name": "Panel", "components": [{"type": "Holder", "other": "Last"}], "children": [{"name": "Inner"}]}]})");
    write("missing.json", R"({"nodes": [{"include": "scenes/nowhere.json"}]})");
    write("loop.json", R"({"nodes": [{"include": "scenes/loop.json"}]})");
    write("extra.json", R"({"nodes": [{"include": "scenes/part.json", "name": "X"}]})");
    {
        Scene scene;
        ASSERT_TRUE(LoadSceneFile(scene, AssetPath("scenes/main.json")));
        // First, Panel and Last: the include entry leaves no node of its own.
        ASSERT_EQ(scene.RootCount(), 3u);
        EXPECT_EQ(scene.GetRoot(1)->Name(), "Panel");
        EXPECT_EQ(scene.Find("First")->GetComponent<Holder>()->other.Get(), scene.Find("Panel/Inner"));
        EXPECT_EQ(scene.Find("Panel")->GetComponent<Holder>()->other.Get(), scene.Find("Last"));
    }
    const std::string scenes = dir + "/scenes/";
    // The missing file's error names the included file, not the one that includes it. A cycle is
    // found by counting depth: loop.json includes itself until the limit of 4 is passed.
    const std::pair<std::string, std::string> bad[] = {
        {"missing.json", scenes + "nowhere.json: cannot open file"},
        {"loop.json", scenes + "loop.json: includes nest deeper than 4 files (is there a cycle?)"},
        {"extra.json",
         scenes + "extra.json: an include is { \"include\": \"scenes/NAME.json\" } and nothing else"},
    };
    for (const auto& [file, line] : bad) {
        Scene scene;
        LogCapture log;
        EXPECT_FALSE(LoadSceneFile(scene, AssetPath("scenes/" + file))) << file;
        ASSERT_EQ(log.ErrorCount(), 1) << file;
        EXPECT_EQ(log.Lines()[0].text, line);
        EXPECT_EQ(scene.RootCount(), 0u);
    }
    SetAssetsDir(was);
    std::filesystem::remove_all(dir);
}

TEST_F(DataFileTest, InstantiateRemapsInnerReferencesAndKeepsOuterOnesAtOnceOrInSlices) {
    Scene scene;
    Node* outside = scene.CreateNode("outside");
    std::vector<std::unique_ptr<Node>> roots;
    // The built tree belongs to `roots` and not to the scene, so it serves as a template that both
    // ways of copying can read.
    ASSERT_TRUE(BuildNodes(nlohmann::json::parse(kGood), "t.json", roots));
    Node& templ = *roots[0];
    auto* h = templ.Find("A")->GetComponent<Holder>();
    // Adds a reference that leaves the template; with A and B from the file the list now has three
    // entries.
    h->list.push_back(Ref<Node>(outside));
    // Enough nodes that a copy in slices takes several.
    for (int i = 0; i < 40; ++i) templ.Find("B")->AdoptChild(std::make_unique<Node>("pad"));

    for (const bool sliced : {false, true}) {
        SCOPED_TRACE(sliced ? "copied in slices" : "copied at once");
        Node* copy = nullptr;
        if (sliced) {
            TreeCopy slices(templ);
            // Starts at 1 to count the finishing call, which returns true and so skips the
            // increment; more than 2 means at least three slices.
            int steps = 1;
            while (!slices.Step(TreeCopy::Deadline{})) ++steps;
            EXPECT_GT(steps, 2);
            // Take hands over the finished copy, and AddTree makes the scene its owner.
            copy = scene.AddTree(slices.Take());
        } else {
            copy = scene.Instantiate(templ);
        }
        Node* a = copy->Find("A");
        Node* b = copy->Find("B");
        auto* hc = a->GetComponent<Holder>();
        EXPECT_NE(hc, h);
        EXPECT_EQ(hc->other.Get(), b);  // sibling reference now points to the copy's sibling
        EXPECT_EQ(hc->target.Get(), b->GetComponent<Target>());
        ASSERT_EQ(hc->list.size(), 3u);
        EXPECT_EQ(hc->list[0].Get(), a);
        EXPECT_EQ(hc->list[2].Get(), outside);  // outside the template: kept
        EXPECT_FLOAT_EQ(hc->tunings[0].speed, 3.f);
        EXPECT_EQ(b->LocalPosition(), Vector3(5, 0, 0));
        hc->onFire.Invoke();
        // Event bindings are remapped like references: the copy's B is hit, and the template's
        // stays at 0 through both rounds.
        EXPECT_EQ(b->GetComponent<Target>()->hits, 1);
        EXPECT_EQ(templ.Find("B")->GetComponent<Target>()->hits, 0);
        EXPECT_EQ(b->ChildCount(), 40u);
    }
}

TEST(Events, ChangesDuringARaiseTakeEffectNextRaise) {
    PlainEvent e;
    std::vector<int> calls;
    // Declared ahead of the first listener, which captures it by reference; its value is known
    // once the second listener has been added.
    ListenerId second = 0;
    e.AddListener([&] {
        calls.push_back(1);
        // Runs again in the second raise, when the listener is already gone, so removing an id
        // twice must do no harm.
        e.RemoveListener(second);
        e.AddListener([&] { calls.push_back(3); });
    });
    second = e.AddListener([&] { calls.push_back(2); });
    e.Invoke();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    calls.clear();
    // This raise adds another listener that pushes 3, but it waits for a third raise, so 3 appears
    // once.
    e.Invoke();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

}  // namespace
}  // namespace jd
