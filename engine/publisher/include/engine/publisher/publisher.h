#pragma once
// The publisher's analytics SDK: an API object with a ready listener, an initialisation and the
// level started / completed / failed notices.
//
// Our implementation has nothing to set up: it becomes ready on its first tick after Initialize,
// or once a set delay has passed (real time, counted on the main thread by a system of the active
// scene), and then calls its ready listeners once, on the main thread. Each notice is appended as one JSON
// line
//   {"time":"2026-12-23T15:01:30.120Z","session":"3f2a...","event":"level_started","level":1}
// to analytics.jsonl in the persistent data directory. Notices are fire-and-forget: nothing is
// queued or retried, and a notice made before Initialize is written all the same.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/scene.h"

namespace jd::publisher {

using Parameters = std::map<std::string, std::string>;
using Callback = std::function<void()>;

class Api {
  public:
    // The process-wide API object.
    static Api& Get();

    // Called once, on the main thread, when the SDK is ready. A listener added after that is
    // called on the next tick.
    void AddReadyListener(Callback listener);

    // Starts the SDK. parameters may be null (no parameters); they are accepted and not read.
    // Attaches the ticking system to the active scene.
    void Initialize(const Parameters* parameters);
    bool IsInitialized() const { return initialized_; }
    bool IsReady() const { return ready_; }

    // Level notices with the 1-based level number. onDone (if any) runs at once after the line is
    // written; a level name, if given, is written too.
    void LevelStarted(int64_t level, Callback onDone = {});
    void LevelCompleted(int64_t level, Callback onDone = {}, const std::string* levelName = nullptr);
    void LevelFailed(int64_t level, Callback onDone = {}, const std::string* levelName = nullptr);

    // Main thread: counts real seconds since Initialize and calls the ready listeners when the
    // delay has passed. The system below calls it every frame.
    void Tick(double realSeconds);

    // Seconds from Initialize to ready (default 0: the first tick). A stand-in for a slower SDK.
    void SetReadyDelay(double seconds) { readyDelay_ = seconds; }
    // The file notices go to; empty (the default) means PersistentDataPath()/analytics.jsonl.
    void SetOutputPath(std::string path) { outputPath_ = std::move(path); }
    std::string OutputPath() const;
    const std::string& SessionId() const { return session_; }

    // Back to a fresh, uninitialised SDK with no listeners (tests, a new run in one process).
    void Reset();

  private:
    Api();
    void Write(const char* event, int64_t level, const std::string* levelName);

    std::vector<Callback> readyListeners_;
    bool initialized_ = false;
    bool ready_ = false;
    double sinceInit_ = 0;
    double readyDelay_ = 0;
    std::string outputPath_;
    std::string session_;
    bool writeFailed_ = false;
};

// Ticks the API object once per frame, with the frame's unscaled time, at the start of the frame.
class PublisherSystem : public System {
  public:
    void Run(Phase phase, Scene& scene, float dt) override;
    bool RunsIn(Phase phase) const override { return phase == Phase::Input; }
    int Order() const override { return system_order::kPublisher; }
};

}  // namespace jd::publisher
