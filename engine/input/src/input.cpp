#include "engine/input/input.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/log.h"
#include "engine/input/platform_input.h"
#include "engine/platform/events.h"

namespace jd {

namespace {
constexpr const char* kPhaseNames[] = {"began", "moved", "stationary", "ended", "canceled"};

// The platform source, shared without ownership.
std::shared_ptr<InputSource> PlatformSource() {
    return std::shared_ptr<InputSource>(&PlatformInput::Get(), [](InputSource*) {});
}
}  // namespace

const char* TouchPhaseName(TouchPhase phase) { return kPhaseNames[static_cast<int>(phase)]; }

bool TouchPhaseFromName(const std::string& name, TouchPhase* out) {
    for (int i = 0; i < 5; ++i)
        if (name == kPhaseNames[i]) {
            *out = static_cast<TouchPhase>(i);
            return true;
        }
    if (name == "cancelled") {
        *out = TouchPhase::Canceled;
        return true;
    }
    return false;
}

std::string ReplayToJson(const std::vector<InputFrame>& frames) {
    nlohmann::json doc;
    doc["version"] = 1;
    nlohmann::json list = nlohmann::json::array();
    for (const InputFrame& f : frames) {
        nlohmann::json jf = nlohmann::json::object();
        if (!f.touches.empty()) {
            nlohmann::json ts = nlohmann::json::array();
            for (const Touch& t : f.touches)
                ts.push_back({{"id", t.fingerId}, {"phase", TouchPhaseName(t.phase)}, {"x", t.position.x},
                              {"y", t.position.y}, {"dx", t.deltaPosition.x}, {"dy", t.deltaPosition.y}});
            jf["touches"] = ts;
        }
        if (f.mouseHeld || f.mouseDown || f.mouseUp || f.mousePosition != Vector2(0, 0))
            jf["mouse"] = {f.mousePosition.x, f.mousePosition.y, f.mouseHeld, f.mouseDown, f.mouseUp};
        if (!f.keysDown.empty()) jf["keys"] = f.keysDown;
        if (!f.keysHeld.empty()) jf["held"] = f.keysHeld;
        list.push_back(jf);
    }
    doc["frames"] = list;
    return doc.dump(1);
}

bool ReplayFromJson(const std::string& text, std::vector<InputFrame>& out, std::string* error) {
    out.clear();
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        out.clear();
        return false;
    };
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("frames") || !doc["frames"].is_array())
        return fail("not a replay (no frames list)");
    try {
        for (size_t i = 0; i < doc["frames"].size(); ++i) {
            const auto& jf = doc["frames"][i];
            InputFrame f;
            if (jf.contains("touches")) {
                for (const auto& jt : jf["touches"]) {
                    Touch t;
                    t.fingerId = jt.at("id").get<int>();
                    if (!TouchPhaseFromName(jt.at("phase").get<std::string>(), &t.phase))
                        return fail("frame " + std::to_string(i) + ": unknown touch phase");
                    t.position = {jt.at("x").get<float>(), jt.at("y").get<float>()};
                    t.deltaPosition = {jt.value("dx", 0.f), jt.value("dy", 0.f)};
                    f.touches.push_back(t);
                }
            }
            if (jf.contains("mouse")) {
                const auto& m = jf["mouse"];
                f.mousePosition = {m.at(0).get<float>(), m.at(1).get<float>()};
                f.mouseHeld = m.at(2).get<unsigned>();
                f.mouseDown = m.at(3).get<unsigned>();
                f.mouseUp = m.at(4).get<unsigned>();
            }
            if (jf.contains("keys")) f.keysDown = jf["keys"].get<std::vector<int>>();
            if (jf.contains("held")) f.keysHeld = jf["held"].get<std::vector<int>>();
            out.push_back(std::move(f));
        }
    } catch (const nlohmann::json::exception& e) {
        return fail(std::string("malformed frame: ") + e.what());
    }
    return true;
}

InputRecorder::InputRecorder(std::string path) : path_(std::move(path)) {}

InputRecorder::~InputRecorder() {
    if (!saved_ && !path_.empty()) Save();
}

bool InputRecorder::Save() {
    saved_ = true;
    std::ofstream out(path_);
    if (!out) {
        LogError("Replay: cannot write " + path_);
        return false;
    }
    out << ReplayToJson(frames_) << "\n";
    return bool(out);
}

std::unique_ptr<ReplaySource> ReplaySource::Load(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        LogError("Replay: cannot read " + path);
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<InputFrame> frames;
    std::string error;
    if (!ReplayFromJson(ss.str(), frames, &error)) {
        LogError("Replay: " + path + ": " + error);
        return nullptr;
    }
    return std::make_unique<ReplaySource>(std::move(frames));
}

InputFrame ReplaySource::NextFrame() {
    if (next_ >= frames_.size()) return {};
    return frames_[next_++];
}

InputSystem::InputSystem() : source_(PlatformSource()) {
    // The window's events reach the platform input through the event hook, once per process.
    static const bool connected = [] {
        platform::AddEventListener([](const platform::Event& e) { PlatformInput::Get().HandleEvent(e); });
        return true;
    }();
    (void)connected;
}

void InputSystem::SetSource(std::shared_ptr<InputSource> source) {
    source_ = source ? std::move(source) : PlatformSource();
}

void InputSystem::Run(Phase, Scene&, float) {
    current_ = source_->NextFrame();
    if (recorder_) recorder_->Record(current_);
}

namespace input {
namespace {
const InputFrame kEmpty;
const InputFrame& Cur() {
    Scene* s = Scene::Active();
    InputSystem* sys = s ? s->FindSys<InputSystem>() : nullptr;
    return sys ? sys->Current() : kEmpty;
}
}  // namespace

const InputFrame& Frame() { return Cur(); }
int TouchCount() { return int(Cur().touches.size()); }
const Touch& GetTouch(int index) { return Cur().touches.at(size_t(index)); }
Vector3 MousePosition() {
    const Vector2 p = Cur().mousePosition;
    return {p.x, p.y, 0};
}
bool GetMouseButton(int b) { return b >= 0 && b < 32 && (Cur().mouseHeld >> b) & 1u; }
bool GetMouseButtonDown(int b) { return b >= 0 && b < 32 && (Cur().mouseDown >> b) & 1u; }
bool GetMouseButtonUp(int b) { return b >= 0 && b < 32 && (Cur().mouseUp >> b) & 1u; }
bool GetKeyDown(int code) {
    for (int k : Cur().keysDown)
        if (k == code) return true;
    return false;
}
bool GetKey(int code) {
    for (int k : Cur().keysHeld)
        if (k == code) return true;
    return false;
}
InputSystem& System(Scene& scene) { return scene.Sys<InputSystem>(); }
void RecordTo(Scene& scene, const std::string& path) { System(scene).SetRecorder(std::make_shared<InputRecorder>(path)); }
bool ReplayFrom(Scene& scene, const std::string& path) {
    std::shared_ptr<ReplaySource> replay = ReplaySource::Load(path);
    if (!replay) return false;
    System(scene).SetSource(std::move(replay));
    return true;
}
}  // namespace input

void RegisterInputTypes() {}

}  // namespace jd
