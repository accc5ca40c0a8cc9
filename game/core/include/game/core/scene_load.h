#pragma once
// Scene changes with background loading.
//
// LoadSceneAsync reads and parses a scene file, runs the preload work that modules have added
// (the level catalogue and its templates, meshes, the font atlas, synthesised sounds) and builds
// the scene's detached node trees, all on a background thread. The main thread notices the end
// of that work at the start of a frame and, at the end of that frame, clears the scene and adds
// the built trees (their Awake runs then). Progress is the share of steps done; it reaches 1 only
// when the new scene is in, so a loading screen that polls it is gone by then.
//
// Everything the thread touches must be safe off the main thread: component types are registered
// before the first load (their constructors touch no scene), asset tables lock, the log locks.
//
// Where there are no threads (the browser), the same work runs in steps on the main thread, a
// few milliseconds of it at the start of each frame, so a loading bar still moves.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/scene.h"

namespace game {

// The application's scene list: asset paths, index 0 the boot scene and 1 the main scene.
void SetSceneList(std::vector<std::string> assetPaths);
const std::vector<std::string>& SceneList();

// How eagerly the loader thread works: below Normal it yields between steps.
enum class ThreadPriority { Low, BelowNormal, Normal, High };
void SetBackgroundLoadingPriority(ThreadPriority priority);
ThreadPriority BackgroundLoadingPriority();

// Preload work: a provider is asked on the loader thread at the start of every load and returns
// its steps, each counted once in the progress. Steps must not touch any scene. Steps run in the
// order the providers were added; the steps of a provider added as `Together` do not depend on
// each other and may run at the same time on helper threads of a threaded load (all the steps
// before them are done first, and they are all done before the next one starts).
using PreloadStep = std::function<void()>;
using PreloadProvider = std::function<std::vector<PreloadStep>()>;
enum class PreloadOrder { InTurn, Together };
void AddPreloadProvider(PreloadProvider provider, PreloadOrder order = PreloadOrder::InTurn);
void ClearPreloadProviders();

class AsyncSceneLoad {
  public:
    ~AsyncSceneLoad();
    AsyncSceneLoad(const AsyncSceneLoad&) = delete;
    AsyncSceneLoad& operator=(const AsyncSceneLoad&) = delete;

    // 0 to 1; 1 once the new scene has replaced the old one.
    float progress() const;
    bool isDone() const { return done_; }
    // The file could not be read or built (one error line); the old scene stays.
    bool failed() const { return failed_; }
    const std::string& path() const { return path_; }

    // Called on the main thread right after the new scene is in (or at once if it already is).
    void AddCompletedListener(std::function<void(AsyncSceneLoad&)> listener);

    // Blocks until the background work is over (headless runs use it to stay frame-exact).
    void WaitForBackgroundWork();
    // Runs steps of the work on this thread for about `seconds` (loads without a thread).
    void StepFor(double seconds);

  private:
    friend class SceneLoadSystem;
    friend std::shared_ptr<AsyncSceneLoad> LoadSceneFileAsync(jd::Scene&, const std::string&);
    friend std::shared_ptr<AsyncSceneLoad> PrepareSceneFileAsync(const std::string&, std::function<void()>);
    AsyncSceneLoad();
    void Work();
    bool Step();  // one unit of the work; false once it is all done
    void RunTogether(size_t begin, size_t end);
    void Activate(jd::Scene& scene);
    struct WorkState;

    std::string path_;
    std::thread thread_;
    std::atomic<int> stepsDone_{0};
    std::atomic<int> stepsTotal_{0};  // 0 until the preload steps are known
    std::atomic<bool> workFinished_{false};
    std::atomic<double> workSeconds_{0};
    bool scheduled_ = false;
    bool done_ = false;
    std::atomic<bool> failed_{false};
    std::vector<std::unique_ptr<jd::Node>> roots_;
    std::vector<std::function<void(AsyncSceneLoad&)>> completed_;
    std::unique_ptr<WorkState> work_;
};

// Starts loading the scene at index of the scene list (or the file at an asset path) into scene,
// replacing what it holds. nullptr (and one error line) for an index outside the list.
// A load of that scene offered to the scene (SceneLoadSystem::Offer) is taken over instead of
// starting another; if its work is already over, the switch comes at the end of this frame.
std::shared_ptr<AsyncSceneLoad> LoadSceneAsync(jd::Scene& scene, int sceneIndex);
std::shared_ptr<AsyncSceneLoad> LoadSceneFileAsync(jd::Scene& scene, const std::string& assetPath);

// The background work of a load started before there is a scene to load into, so that it runs
// while the window opens and the boot scene shows: the file read, the preload steps, the node
// trees built. `first` (may be empty) runs on the loader thread before the rest. Nothing else
// happens until a scene is offered the load and asks for that scene; where there are no
// threads, `first` runs at once and the rest in steps once the load is taken over.
std::shared_ptr<AsyncSceneLoad> PrepareSceneFileAsync(const std::string& assetPath,
                                                      std::function<void()> first = {});

// Called on the main thread whenever a load has put its new scene in, before the load's own
// listeners (the command line uses it to apply its test options to the main scene).
using SceneLoadedListener = std::function<void(jd::Scene& scene, const std::string& assetPath)>;
void AddSceneLoadedListener(SceneLoadedListener listener);
void ClearSceneLoadedListeners();

// Waits for the background work of every load the scene has in flight.
void WaitForPendingLoads(jd::Scene& scene);

// Watches the scene's loads in flight; created by the first load.
class SceneLoadSystem : public jd::System {
  public:
    void Run(jd::Phase phase, jd::Scene& scene, float dt) override;
    bool RunsIn(jd::Phase phase) const override { return phase == jd::Phase::Input; }
    int Order() const override { return jd::system_order::kSceneLoads; }

    void Track(std::shared_ptr<AsyncSceneLoad> load) { loads_.push_back(std::move(load)); }
    const std::vector<std::shared_ptr<AsyncSceneLoad>>& Loads() const { return loads_; }
    // Keeps a prepared load (PrepareSceneFileAsync) until a load of its scene is asked for.
    void Offer(std::shared_ptr<AsyncSceneLoad> prepared);
    // The offered load of that asset path, no longer offered; nullptr if there is none.
    std::shared_ptr<AsyncSceneLoad> TakeOffered(const std::string& assetPath);

    // Off: loads of this scene run in steps at the start of its frames instead of on a thread
    // (on by default where the platform has threads).
    void SetThreaded(bool threaded) { threaded_ = threaded; }
    bool Threaded() const { return threaded_; }

  private:
    friend std::shared_ptr<AsyncSceneLoad> LoadSceneFileAsync(jd::Scene&, const std::string&);
    // A load whose work is over is switched in at the end of this frame; false while it works.
    bool Schedule(jd::Scene& scene, size_t index);
    std::vector<std::shared_ptr<AsyncSceneLoad>> loads_;
    std::vector<std::shared_ptr<AsyncSceneLoad>> offered_;
#ifdef __EMSCRIPTEN__
    bool threaded_ = false;
#else
    bool threaded_ = true;
#endif
};

}  // namespace game
