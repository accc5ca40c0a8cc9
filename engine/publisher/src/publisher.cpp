/*
 * Turns level notices into appended JSON lines and runs the countdown from initialisation to
 * ready. The two paths share only the Api object: a notice goes straight through Write whatever
 * the state, while readiness needs Initialize and then a Tick, which PublisherSystem supplies from
 * its scene. The session id is made with the object and again on Reset, so the lines in between
 * carry the same one.
 */
#include "engine/publisher/publisher.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>

#include "engine/core/app.h"
#include "engine/core/log.h"

namespace jd::publisher {
namespace {

// The 17 bytes hold sixteen zero-padded hex digits and the terminator. The clock goes into the
// seed so that the id does not rest on the random device alone.
std::string NewSessionId() {
    std::random_device rd;
    const uint64_t now = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ now);
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(gen()));
    return buf;
}

std::string UtcNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // The remainder is the part below a second: 1700000000123 ms gives 123, printed as .123Z.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];  // room for any int the compiler can imagine in each field
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

}  // namespace

Api& Api::Get() {
    static Api api;
    return api;
}

Api::Api() : session_(NewSessionId()) {}

void Api::AddReadyListener(Callback listener) {
    if (listener) readyListeners_.push_back(std::move(listener));
}

void Api::Initialize(const Parameters* /*parameters*/) {
    if (initialized_) return;
    initialized_ = true;
    sinceInit_ = 0;
    if (Scene* scene = Scene::Active()) scene->Sys<PublisherSystem>();
}

void Api::Tick(double realSeconds) {
    if (!initialized_) return;
    if (!ready_) {
        sinceInit_ += realSeconds;
        // With a delay of 0.5 and ticks of 0.25, the second tick gets past this, as 0.5 is not
        // below 0.5.
        if (sinceInit_ < readyDelay_) return;
        ready_ = true;
    }
    if (readyListeners_.empty()) return;
    // A listener may add listeners; those wait for the next tick.
    std::vector<Callback> due;
    // The swap also empties the member, so a listener that has been called is not called again on
    // later ticks.
    due.swap(readyListeners_);
    for (auto& l : due) l();
}

std::string Api::OutputPath() const {
    return outputPath_.empty() ? app::PersistentDataPath() + "/analytics.jsonl" : outputPath_;
}

void Api::Write(const char* event, int64_t level, const std::string* levelName) {
    // The ordered type keeps the keys as listed here; the plain one would sort them by name.
    nlohmann::ordered_json line = {
        {"time", UtcNow()}, {"session", session_}, {"event", event}, {"level", level}};
    if (levelName) line["name"] = *levelName;
    const std::string path = OutputPath();
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f) {
        // Only the first failure is logged until Reset; later notices still try the file.
        if (!writeFailed_) LogError("Analytics: cannot write " + path);
        writeFailed_ = true;
        return;
    }
    const std::string text = line.dump() + "\n";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// onDone runs even if the line could not be written, since Write reports nothing back.
void Api::LevelStarted(int64_t level, Callback onDone) {
    Write("level_started", level, nullptr);
    if (onDone) onDone();
}

void Api::LevelCompleted(int64_t level, Callback onDone, const std::string* levelName) {
    Write("level_completed", level, levelName);
    if (onDone) onDone();
}

void Api::LevelFailed(int64_t level, Callback onDone, const std::string* levelName) {
    Write("level_failed", level, levelName);
    if (onDone) onDone();
}

// Does not detach the system from its scene; its ticks return early until Initialize is called
// again.
void Api::Reset() {
    readyListeners_.clear();
    initialized_ = ready_ = false;
    sinceInit_ = 0;
    readyDelay_ = 0;
    outputPath_.clear();
    writeFailed_ = false;
    session_ = NewSessionId();
}

void PublisherSystem::Run(Phase, Scene& scene, float) {
    Api::Get().Tick(scene.GetTime().unscaledDeltaTime);
}

}  // namespace jd::publisher
