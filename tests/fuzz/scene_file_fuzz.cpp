// libFuzzer entry point for scene files (built by scripts/fuzz, not by the main build). Any input
// either loads or fails with one error line naming the file; whatever loads copies as a template
// and runs a frame.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/data_file.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace {

enum class Kind { Small, Large };

}  // namespace

// A specialisation of a template in jd can't be declared inside the unnamed namespace, so that
// namespace is closed before this and opened again after it.
template <>
struct jd::EnumNames<Kind> {
    // In the order of the enumerators: Small, then Large.
    static constexpr const char* values[] = {"Small", "Large"};
    static constexpr std::span<const char* const> names{values};
};

namespace {

struct Part {
    float weight = 1;
    int32_t slots = 0;
    void Visit(jd::FieldVisitor& v) {
        v.Field("weight", weight);
        v.Field("slots", slots, 0, 64);
    }
};

// Gives Holder's typed reference and its event something to point at; Hit is registered by name in
// the entry point.
struct Target : jd::Behaviour {
    int hits = 0;
    void Hit() { ++hits; }
};

// One of every kind of field, and a number that sizes an allocation.
struct Holder : jd::Behaviour {
    int32_t capacity = 4;
    uint32_t flags = 0;
    float speed = 0;
    double mass = 0;
    bool on = false;
    std::string label;
    jd::Vector2 size{0};
    jd::Vector3 offset{0};
    jd::Vector4 box{0};
    jd::Quaternion turn;
    jd::Color tint;
    Kind kind = Kind::Small;
    jd::Ref<jd::Node> other;
    jd::Ref<Target> target;
    std::vector<jd::Ref<jd::Node>> list;
    std::vector<Part> parts;
    std::vector<int32_t> numbers;
    jd::PlainEvent onFire;
    std::vector<float> buffer;
    void Visit(jd::FieldVisitor& v) override {
        Behaviour::Visit(v);
        // Awake relies on these bounds: a negative capacity cast to size_t would ask for an
        // enormous buffer, while 1000 keeps it small for any input.
        v.Field("capacity", capacity, 0, 1000);
        v.Field("flags", flags);
        v.Field("speed", speed);
        v.Field("mass", mass);
        v.Field("on", on);
        v.Field("label", label);
        v.Field("size", size);
        v.Field("offset", offset);
        v.Field("box", box);
        v.Field("turn", turn);
        v.Field("tint", tint);
        v.Field("kind", kind);
        v.Field("other", other);
        v.Field("target", target);
        v.Field("list", list);
        v.Field("parts", parts);
        v.Field("numbers", numbers);
        v.Field("onFire", onFire);
    }
    void Awake() override { buffer.resize(static_cast<size_t>(capacity)); }
    // Runs whatever the loaded event holds, so bindings are exercised and not just parsed.
    void Update() override { onFire.Invoke(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The registry outlives a single input, so the types are registered once per process, on the
    // first call.
    static const bool registered = [] {
        jd::LogSetQuiet(true);
        auto& r = jd::TypeRegistry::Get();
        r.Register<Holder>("Holder");
        r.Register<Target>("Target").Method("Hit", &Target::Hit);
        return true;
    }();
    (void)registered;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    jd::Scene scene;
    if (!jd::LoadSceneJson(scene, text, "fuzz.json", &error)) {
        // rfind with position 0 matches only at the start, so a name found later in the text
        // counts as a failure too.
        if (error.rfind("fuzz.json", 0) != 0 || error.find('\n') != std::string::npos) {
            std::fprintf(stderr, "not one line naming the file: %s\n", error.c_str());
            std::abort();
        }
        // A failed load must leave no half-built nodes behind.
        if (scene.RootCount() != 0) std::abort();
        return 0;
    }
    // What loads copies as a template and runs.
    std::vector<jd::Node*> top;
    // The roots are collected before the copying starts, so nodes added by Instantiate can't
    // lengthen the walk while it runs.
    for (size_t i = 0; i < scene.RootCount(); ++i) top.push_back(scene.GetRoot(i));
    for (jd::Node* n : top) scene.Instantiate(*n);
    // One frame lets the originals and their copies run together.
    scene.Frame(1.f / 60.f);
    return 0;
}
