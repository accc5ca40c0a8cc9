/*
 * Takes one input frame per game frame, lets the rest of the engine query it, and converts frames
 * to and from replay files. InputSystem::Run pulls a frame from the current source, either the
 * platform or a replay, keeps it as the current frame and passes it to the recorder if there is
 * one. The functions in jd::input read that stored frame from the active scene, so their answers
 * stay the same until the next Run or SetCurrent.
 */
#include "engine/input/input.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/input/platform_input.h"
#include "engine/platform/events.h"

namespace jd {

namespace {

// Numbers from a replay file, checked before they are converted: an out-of-range value would
// otherwise be converted with undefined results.
struct BadNumber : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Compares as long long before narrowing, so 4294967296 is refused instead of wrapping. A value
// written as 3.0 is refused too, because JSON stores it as a float.
int WholeNumber(const nlohmann::json& j) {
    if (j.is_number_integer()) {
        const auto v = j.get<long long>();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return static_cast<int>(v);
    }
    throw BadNumber("expected a whole number in range, got " + j.dump());
}

// Integers are accepted as well. A value such as 1e300 is a finite double but too large for a
// float, so it is refused.
float FloatNumber(const nlohmann::json& j) {
    if (j.is_number()) {
        const double v = j.get<double>();
        if (std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max())
            return static_cast<float>(v);
    }
    throw BadNumber("expected a number in range, got " + j.dump());
}
// Indexed by TouchPhase, and these strings are also the replay format: reordering or renaming them
// breaks existing files.
constexpr const char* kPhaseNames[] = {"began", "moved", "stationary", "ended", "canceled"};

// The platform source, shared without ownership.
std::shared_ptr<InputSource> PlatformSource() {
    // The empty deleter keeps the shared pointer from destroying the process-wide instance when
    // the last system lets go of it.
    return std::shared_ptr<InputSource>(&PlatformInput::Get(), [](InputSource*) {});
}
}  // namespace

const char* TouchPhaseName(TouchPhase phase) {
    return kPhaseNames[static_cast<int>(phase)];
}

bool TouchPhaseFromName(const std::string& name, TouchPhase* out) {
    for (int i = 0; i < 5; ++i)
        if (name == kPhaseNames[i]) {
            *out = static_cast<TouchPhase>(i);
            return true;
        }
    // Both spellings are read, but only "canceled" is written. For an unknown name the output is
    // left untouched.
    if (name == "cancelled") {
        *out = TouchPhase::Canceled;
        return true;
    }
    return false;
}

// Members that hold their default are left out. An idle frame still adds an empty object, because
// playback goes by frame count and dropping it would make later input arrive early.
std::string ReplayToJson(const std::vector<InputFrame>& frames) {
    nlohmann::json doc;
    doc["version"] = 1;
    nlohmann::json list = nlohmann::json::array();
    for (const InputFrame& f : frames) {
        nlohmann::json jf = nlohmann::json::object();
        if (!f.touches.empty()) {
            nlohmann::json ts = nlohmann::json::array();
            for (const Touch& t : f.touches)
                ts.push_back({{"id", t.fingerId},
                              {"phase", TouchPhaseName(t.phase)},
                              {"x", t.position.x},
                              {"y", t.position.y},
                              {"dx", t.deltaPosition.x},
                              {"dy", t.deltaPosition.y}});
            jf["touches"] = ts;
        }
        // The reader takes these five values by position, so the order must match in
        // ReplayFromJson. A mouse at (0, 0) with no button bits is omitted and reads back the
        // same.
        if (f.mouseHeld || f.mouseDown || f.mouseUp || f.mousePosition != Vector2(0, 0))
            jf["mouse"] = {f.mousePosition.x, f.mousePosition.y, f.mouseHeld, f.mouseDown, f.mouseUp};
        if (!f.keysDown.empty()) jf["keys"] = f.keysDown;
        if (!f.keysHeld.empty()) jf["held"] = f.keysHeld;
        list.push_back(jf);
    }
    doc["frames"] = list;
    return doc.dump(1);
}

// On failure the output is empty, never partly filled, and the reason goes to the error string if
// one was given.
bool ReplayFromJson(const std::string& text, std::vector<InputFrame>& out, std::string* error) {
    out.clear();
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        out.clear();
        return false;
    };
    // Parsing runs with exceptions off, so bad syntax gives a discarded value that the next check
    // catches.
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
                    // The at() calls throw when a member is missing, and the handlers below turn
                    // that into a failed load.
                    t.fingerId = WholeNumber(jt.at("id"));
                    if (!TouchPhaseFromName(jt.at("phase").get<std::string>(), &t.phase))
                        return fail("frame " + std::to_string(i) + ": unknown touch phase");
                    t.position = {FloatNumber(jt.at("x")), FloatNumber(jt.at("y"))};
                    // The deltas are optional and default to 0, so hand-written files can leave
                    // them out.
                    t.deltaPosition = {jt.contains("dx") ? FloatNumber(jt["dx"]) : 0.f,
                                       jt.contains("dy") ? FloatNumber(jt["dy"]) : 0.f};
                    f.touches.push_back(t);
                }
            }
            if (jf.contains("mouse")) {
                const auto& m = jf["mouse"];
                f.mousePosition = {FloatNumber(m.at(0)), FloatNumber(m.at(1))};
                f.mouseHeld = static_cast<unsigned>(WholeNumber(m.at(2)));
                f.mouseDown = static_cast<unsigned>(WholeNumber(m.at(3)));
                f.mouseUp = static_cast<unsigned>(WholeNumber(m.at(4)));
            }
            if (jf.contains("keys"))
                for (const auto& k : jf["keys"]) f.keysDown.push_back(WholeNumber(k));
            if (jf.contains("held"))
                for (const auto& k : jf["held"]) f.keysHeld.push_back(WholeNumber(k));
            out.push_back(std::move(f));
        }
    } catch (const nlohmann::json::exception& e) {
        return fail(std::string("malformed frame: ") + e.what());
    } catch (const BadNumber& e) {
        return fail(std::string("malformed frame: ") + e.what());
    }
    return true;
}

InputRecorder::InputRecorder(std::string path) : path_(std::move(path)) {}

InputRecorder::~InputRecorder() {
    // Skipped after an explicit Save, so the file is not written a second time, and for an empty
    // path.
    if (!saved_ && !path_.empty()) Save();
}

bool InputRecorder::Save() {
    // Set before the file is opened, so a failed write is reported once and not tried again by the
    // destructor.
    saved_ = true;
    std::ofstream out(path_);
    if (!out) {
        LogError("Replay: cannot write " + path_);
        return false;
    }
    out << ReplayToJson(frames_) << "\n";
    return bool(out);
}

// Reads and checks the whole file up front, so a malformed frame is found before playback starts
// rather than in the middle of it.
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

// Once the recording has run out, each call returns a default frame with no touches, keys or
// buttons.
InputFrame ReplaySource::NextFrame() {
    if (next_ >= frames_.size()) return {};
    return frames_[next_++];
}

InputSystem::InputSystem() : source_(PlatformSource()) {
    // The window's events reach the platform input through the event hook, once per process.
    static const bool connected = [] {
        // Initialising a static runs this once however many input systems are created. A second
        // listener would feed each window event to the platform input twice.
        platform::AddEventListener([](const platform::Event& e) { PlatformInput::Get().HandleEvent(e); });
        return true;
    }();
    (void)connected;
}

void InputSystem::SetSource(std::shared_ptr<InputSource> source) {
    source_ = source ? std::move(source) : PlatformSource();
}

void InputSystem::Run(Phase, Scene&, float) {
    // The frame is recorded as taken, whichever source it came from, so a replay can itself be
    // recorded. Input set through SetCurrent does not reach the recorder.
    current_ = source_->NextFrame();
    if (recorder_) recorder_->Record(current_);
}

namespace input {
namespace {
// Has static lifetime because Cur returns a reference to it when there is no active scene or no
// input system.
const InputFrame kEmpty;
const InputFrame& Cur() {
    Scene* s = Scene::Active();
    // Looks the system up without creating one, so merely asking for input does not change the
    // scene.
    InputSystem* sys = s ? s->FindSys<InputSystem>() : nullptr;
    return sys ? sys->Current() : kEmpty;
}
}  // namespace

const InputFrame& Frame() {
    return Cur();
}
int TouchCount() {
    return int(Cur().touches.size());
}
const Touch& GetTouch(int index) {
    // Throws std::out_of_range for a bad index. A negative one becomes a huge size_t and fails the
    // same way, so callers should stay below TouchCount.
    return Cur().touches.at(size_t(index));
}
Vector3 MousePosition() {
    const Vector2 p = Cur().mousePosition;
    return {p.x, p.y, 0};
}
bool GetMouseButton(int b) {
    // The range check comes first because shifting a 32-bit value by a negative amount or by 32
    // and more is undefined. With mouseHeld 5 (binary 101), buttons 0 and 2 are held.
    return b >= 0 && b < 32 && (Cur().mouseHeld >> b) & 1u;
}
bool GetMouseButtonDown(int b) {
    return b >= 0 && b < 32 && (Cur().mouseDown >> b) & 1u;
}
bool GetMouseButtonUp(int b) {
    return b >= 0 && b < 32 && (Cur().mouseUp >> b) & 1u;
}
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
InputSystem& System(Scene& scene) {
    return scene.Sys<InputSystem>();
}
void RecordTo(Scene& scene, const std::string& path) {
    // The system holds the only reference, so destroying or replacing the recorder is what writes
    // the file.
    System(scene).SetRecorder(std::make_shared<InputRecorder>(path));
}
bool ReplayFrom(Scene& scene, const std::string& path) {
    std::shared_ptr<ReplaySource> replay = ReplaySource::Load(path);
    // A replay that fails to load leaves the current source in place.
    if (!replay) return false;
    System(scene).SetSource(std::move(replay));
    return true;
}
}  // namespace input

void RegisterInputTypes() {}

}  // namespace jd
