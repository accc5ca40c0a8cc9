/*
 * Loads a scene beside the running one and swaps it in at the end of a frame. An AsyncSceneLoad
 * advances through Step: collect the preload steps, parse the scene file, run the steps, build the
 * nodes. Work drives Step on a thread, or SceneLoadSystem::Run does so in short slices when there
 * is none. Once the work is finished, Schedule joins the thread and queues Activate, which clears
 * the scene, adds the new nodes and calls the listeners. A load can also be prepared early,
 * offered to the system and claimed later by its path.
 */
#include "game/core/scene_load.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/data_file.h"
#include "engine/core/log.h"

namespace game {
namespace {

std::vector<std::string>& SceneListRef() {
    static std::vector<std::string> list = {"scenes/boot.json", "scenes/main.json"};
    return list;
}

// Atomic because Pace reads it on loader and helper threads while the game may change it.
std::atomic<ThreadPriority> g_priority{ThreadPriority::Normal};

// Guards Providers(), which Collect may read on a loader thread while another provider is being
// added.
std::mutex& ProvidersMutex() {
    static std::mutex m;
    return m;
}
struct Provider {
    PreloadProvider steps;
    PreloadOrder order;
};
std::vector<Provider>& Providers() {
    static std::vector<Provider> p;
    return p;
}

// Helper threads for steps that may run at once, besides the loader thread itself.
constexpr unsigned kMaxPreloadHelpers = 3;

std::vector<SceneLoadedListener>& LoadedListeners() {
    static std::vector<SceneLoadedListener> l;
    return l;
}

}  // namespace

void AddSceneLoadedListener(SceneLoadedListener listener) {
    LoadedListeners().push_back(std::move(listener));
}
void ClearSceneLoadedListeners() {
    LoadedListeners().clear();
}

void SetSceneList(std::vector<std::string> assetPaths) {
    SceneListRef() = std::move(assetPaths);
}
const std::vector<std::string>& SceneList() {
    return SceneListRef();
}

void SetBackgroundLoadingPriority(ThreadPriority priority) {
    g_priority = priority;
}
ThreadPriority BackgroundLoadingPriority() {
    return g_priority;
}

void AddPreloadProvider(PreloadProvider provider, PreloadOrder order) {
    std::lock_guard lock(ProvidersMutex());
    Providers().push_back({std::move(provider), order});
}
void ClearPreloadProviders() {
    std::lock_guard lock(ProvidersMutex());
    Providers().clear();
}

struct AsyncSceneLoad::WorkState {
    enum Stage { Collect, Parse, Preload, Build, Finished } stage = Collect;
    std::vector<PreloadStep> steps;
    std::vector<bool> together;  // per step: may run at once with its Together neighbours
    size_t next = 0;
    bool threaded = false;  // Work() on a thread of its own, so helpers may join in
    nlohmann::json doc;
    std::string file;
    double seconds = 0;  // time spent working, for the log
};

AsyncSceneLoad::AsyncSceneLoad() : work_(std::make_unique<WorkState>()) {}

// The thread works through a raw pointer to this object, so it must end before the members are
// destroyed.
AsyncSceneLoad::~AsyncSceneLoad() {
    if (thread_.joinable()) thread_.join();
}

// With 10 preload steps the total is 12 and the divisor 13, so progress stops at 12/13, about
// 0.92, until Activate sets done_. A total of zero means Collect has not finished yet.
float AsyncSceneLoad::progress() const {
    if (done_) return 1.f;
    const int total = stepsTotal_;
    if (total == 0) return 0.f;
    // One share is kept for the switch to the new scene.
    return static_cast<float>(stepsDone_) / static_cast<float>(total + 1);
}

// After activation the list is no longer walked, so a late listener is called on the spot.
void AsyncSceneLoad::AddCompletedListener(std::function<void(AsyncSceneLoad&)> listener) {
    if (!listener) return;
    if (done_)
        listener(*this);
    else
        completed_.push_back(std::move(listener));
}

// Without a thread the remaining steps run here, on the caller. A second call after a join is
// harmless: thread_ is no longer joinable and workFinished_ ends the loop at once.
void AsyncSceneLoad::WaitForBackgroundWork() {
    if (thread_.joinable()) {
        thread_.join();
        return;
    }
    while (!workFinished_ && Step()) {
    }
}

// The clock is checked after a step, so each call on unfinished work makes progress, and one long
// step can overrun the budget.
void AsyncSceneLoad::StepFor(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!workFinished_ && Step())
        if (std::chrono::steady_clock::now() >= until) break;
}

namespace {
void Pace() {
    if (g_priority.load() < ThreadPriority::Normal) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
}  // namespace

void AsyncSceneLoad::Work() {
    work_->threaded = true;
    while (Step()) Pace();
}

void AsyncSceneLoad::RunTogether(size_t begin, size_t end) {
    // The shared counter hands each index to exactly one thread. It lives on this stack frame, as
    // does take, so every helper must be joined before returning.
    std::atomic<size_t> at{begin};
    auto take = [this, &at, end] {
        for (size_t i; (i = at.fetch_add(1)) < end;) {
            work_->steps[i]();
            ++stepsDone_;
            Pace();
        }
    };
    // hardware_concurrency may return 0; raising it to 1 keeps cores - 1 from wrapping. With 8
    // cores and 3 steps, min(3, 7, 2) starts two helpers, and the calling thread is the third
    // worker. A single step starts none.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t helpers = std::min<size_t>({kMaxPreloadHelpers, cores - 1, end - begin - 1});
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (size_t k = 0; k < helpers; ++k) threads.emplace_back(take);
    take();
    for (auto& t : threads) t.join();
}

// Does one unit of work and returns true while more remains. WorkState has no lock, so only one
// thread at a time may drive this; the helpers in RunTogether merely call steps and count them.
bool AsyncSceneLoad::Step() {
    WorkState& w = *work_;
    const auto t0 = std::chrono::steady_clock::now();
    auto finish = [&] {
        w.stage = WorkState::Finished;
        workSeconds_ = w.seconds;
        // Raised last, so whoever sees the flag finds the other results already in place.
        workFinished_ = true;
    };
    switch (w.stage) {
        case WorkState::Collect: {
            // Works on a copy so that providers run without the mutex held; one that registers
            // another provider would otherwise deadlock.
            std::vector<Provider> providers;
            {
                std::lock_guard lock(ProvidersMutex());
                providers = Providers();
            }
            for (auto& p : providers)
                for (auto& s : p.steps()) {
                    w.steps.push_back(std::move(s));
                    w.together.push_back(p.order == PreloadOrder::Together);
                }
            stepsTotal_ = static_cast<int>(w.steps.size()) + 2;  // the file, the steps, the build
            w.file = jd::AssetPath(path_);
            w.stage = WorkState::Parse;
            break;
        }
        case WorkState::Parse: {
            std::ifstream in(w.file, std::ios::binary);
            if (in) {
                std::stringstream ss;
                ss << in.rdbuf();
                w.doc = nlohmann::json::parse(ss.str(), nullptr, false);
            }
            if (!in || w.doc.is_discarded()) {
                jd::LogError(w.file + (in ? ": not valid JSON" : ": cannot open file"));
                failed_ = true;
                finish();
                return false;
            }
            ++stepsDone_;
            w.stage = WorkState::Preload;
            break;
        }
        case WorkState::Preload:
            if (w.next < w.steps.size() && w.threaded && w.together[w.next]) {
                // Extends over the neighbouring Together steps. Flags yes, yes, no, yes give a
                // pair run at once, then a single step, then a run of one, so an ordered step
                // starts only after everything before it is done.
                size_t end = w.next + 1;
                while (end < w.steps.size() && w.together[end]) ++end;
                RunTogether(w.next, end);
                w.next = end;
            } else if (w.next < w.steps.size()) {
                w.steps[w.next++]();
                ++stepsDone_;
            }
            if (w.next >= w.steps.size()) w.stage = WorkState::Build;
            break;
        case WorkState::Build:
            if (!jd::BuildNodes(w.doc, w.file, roots_))
                failed_ = true;
            else
                ++stepsDone_;
            w.doc = nlohmann::json();
            w.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            finish();
            return false;
        case WorkState::Finished:
            return false;
    }
    w.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return true;
}

void AsyncSceneLoad::Activate(jd::Scene& scene) {
    scene.Clear();
    for (auto& r : roots_) scene.AddTree(std::move(r));
    roots_.clear();
    // Set before the listeners run, so they see a progress of 1, and one that adds another
    // listener has it called directly.
    done_ = true;
    jd::LogInfo("Loaded " + path_ + " in " + std::to_string(static_cast<int>(workSeconds_ * 1000 + 0.5)) +
                " ms (" + std::to_string(stepsTotal_.load()) + " steps)");
    for (auto& l : LoadedListeners()) l(scene, path_);
    auto listeners = std::move(completed_);
    completed_.clear();
    for (auto& l : listeners) l(*this);
}

std::shared_ptr<AsyncSceneLoad> LoadSceneAsync(jd::Scene& scene, int sceneIndex) {
    const auto& list = SceneList();
    if (sceneIndex < 0 || static_cast<size_t>(sceneIndex) >= list.size()) {
        jd::LogError("There is no scene " + std::to_string(sceneIndex) + " in the scene list");
        return nullptr;
    }
    return LoadSceneFileAsync(scene, list[static_cast<size_t>(sceneIndex)]);
}

std::shared_ptr<AsyncSceneLoad> LoadSceneFileAsync(jd::Scene& scene, const std::string& assetPath) {
    SceneLoadSystem& loads = scene.Sys<SceneLoadSystem>();
    if (auto prepared = loads.TakeOffered(assetPath)) {
        loads.Track(prepared);
        // A prepared load may already be finished, and scheduling it now lets it swap in at the
        // end of this frame. If it is still working, this does nothing and Run picks it up later.
        // The index assumes that Track appended the load.
        loads.Schedule(scene, loads.loads_.size() - 1);
        return prepared;
    }
    std::shared_ptr<AsyncSceneLoad> load(new AsyncSceneLoad());
    load->path_ = assetPath;
    AsyncSceneLoad* raw = load.get();
    if (loads.Threaded()) load->thread_ = std::thread([raw] { raw->Work(); });
    loads.Track(load);
    return load;
}

// first runs before any step, so providers it registers are still collected. In the browser build
// it runs at once on the caller, and the steps wait until the load is tracked and Run drives them.
std::shared_ptr<AsyncSceneLoad> PrepareSceneFileAsync(const std::string& assetPath,
                                                      std::function<void()> first) {
    std::shared_ptr<AsyncSceneLoad> load(new AsyncSceneLoad());
    load->path_ = assetPath;
#ifdef __EMSCRIPTEN__
    if (first) first();
#else
    AsyncSceneLoad* raw = load.get();
    load->thread_ = std::thread([raw, first = std::move(first)] {
        if (first) first();
        raw->Work();
    });
#endif
    return load;
}

// Finishes the background work only; the swap still goes through Schedule and the end of a frame.
void WaitForPendingLoads(jd::Scene& scene) {
    if (auto* sys = scene.FindSys<SceneLoadSystem>())
        for (auto& l : sys->Loads()) l->WaitForBackgroundWork();
}

void SceneLoadSystem::Offer(std::shared_ptr<AsyncSceneLoad> prepared) {
    if (prepared) offered_.push_back(std::move(prepared));
}

std::shared_ptr<AsyncSceneLoad> SceneLoadSystem::TakeOffered(const std::string& assetPath) {
    for (size_t i = 0; i < offered_.size(); ++i)
        if (offered_[i]->path() == assetPath) {
            auto load = std::move(offered_[i]);
            offered_.erase(offered_.begin() + static_cast<std::ptrdiff_t>(i));
            return load;
        }
    return nullptr;
}

bool SceneLoadSystem::Schedule(jd::Scene& scene, size_t index) {
    AsyncSceneLoad& l = *loads_[index];
    if (l.scheduled_ || !l.workFinished_) return false;
    // The flag can be up while the thread is still returning from Work, so join it before its
    // results are used.
    l.WaitForBackgroundWork();
    // Set for failed loads too, which is what lets Run drop them from the list.
    l.scheduled_ = true;
    if (l.failed_) return true;  // not handled further: the old scene stays
    // The callback shares ownership, so the load lives until Activate even if it leaves loads_
    // first.
    std::shared_ptr<AsyncSceneLoad> keep = loads_[index];
    scene.AtEndOfFrame([keep, &scene] { keep->Activate(scene); });
    return true;
}

void SceneLoadSystem::Run(jd::Phase, jd::Scene& scene, float) {
    for (size_t i = 0; i < loads_.size(); ++i) {
        AsyncSceneLoad& l = *loads_[i];
        // Without a thread, a few milliseconds of the work each frame keep the page responsive.
        if (!l.scheduled_ && !l.workFinished_ && !l.thread_.joinable()) l.StepFor(0.008);
        Schedule(scene, i);
    }
    // A successful load stays listed until Activate has set done_; a failed one goes as soon as it
    // has been scheduled.
    std::erase_if(loads_, [](const std::shared_ptr<AsyncSceneLoad>& l) {
        return l->scheduled_ && (l->done_ || l->failed_);
    });
}

}  // namespace game
