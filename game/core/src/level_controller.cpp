#include "game/core/level_controller.h"

#include <algorithm>

#include "engine/core/scene.h"
#include "game/core/game_controller.h"

namespace game {

void LevelController::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("levelOrder", levelOrder);
    v.Field("levels", levels);
    v.Field("onLevelLoaded", onLevelLoaded);
    v.Field("testLevel", testLevel);
    v.Field("repeatLevelStart", repeatLevelStart);
    v.Field("autoLoad", autoLoad);
    v.Field("loadingType", loadingType);
    v.Field("setCurrentLevelManual", setCurrentLevelManual);
    v.Field("useLevelOrder", useLevelOrder);
}

void LevelController::Awake() {
    Singleton<LevelController>::Awake();
    onLevelLoaded = jd::PlainEvent();
    if (useLevelOrder) SetLevels();
}

void LevelController::Start() {
    _gameController = GameController::Request();
    if (GameController* gc = _gameController.Get())
        gc->onLevelChanged.AddListener(this, [this](int32_t levelIndex) { LevelComplete(levelIndex); });
    if (setCurrentLevelManual > 0 && _gameController)
        _gameController->GetGameData()->level = setCurrentLevelManual - 1;
    if (autoLoad) {
        ClearPreviousLevel();
        GetLevelToLoad(_gameController ? _gameController->GetGameData()->level : 0);
    }
}

void LevelController::SetLevels() {
    levels.clear();
    if (!levelOrder) return;
    for (const auto& level : levelOrder->levelOrder) {
        jd::AssetRef<LevelData> ref;
        ref.asset = level;
        if (level) ref.name = level->levelName;
        levels.push_back(std::move(ref));
    }
}

void LevelController::LevelComplete(int32_t levelIndex) {
    ClearPreviousLevel();
    GetLevelToLoad(levelIndex);
}

void LevelController::GetLevelToLoad(int32_t levelIndex) {
    std::shared_ptr<LevelData> entry;
    if (EntryFor(levelIndex, true, entry)) Load(entry);
}

bool LevelController::PeekLevelToLoad(int32_t levelIndex, std::shared_ptr<LevelData>& out) {
    return EntryFor(levelIndex, false, out);
}

bool LevelController::EntryFor(int32_t levelIndex, bool commit, std::shared_ptr<LevelData>& out) {
    out.reset();
    if (testLevel) {
        out = testLevel.asset;
        return true;
    }
    // Any index is valid input (a save file may hold anything): one inside the catalogue loads that
    // entry; any other, negative ones included, takes the rule for levels past the end.
    if (levelIndex >= 0 && levelIndex < static_cast<int32_t>(levels.size())) {
        out = levels[static_cast<size_t>(levelIndex)].asset;
        return true;
    }
    auto tutorial = [](const jd::AssetRef<LevelData>& l) { return l && l->isTutorialLevel; };
    int32_t tutorials = _tutorialLevelCount;
    if (commit) {
        _tutorialLevelCount += RemoveTutorialLevels();
        tutorials = _tutorialLevelCount;
    } else {
        tutorials += static_cast<int32_t>(std::count_if(levels.begin(), levels.end(), tutorial));
    }
    // The entries that remain once the tutorial levels are out (all of them after a commit).
    std::vector<size_t> remaining;
    for (size_t i = 0; i < levels.size(); ++i)
        if (commit || !tutorial(levels[i])) remaining.push_back(i);
    const auto count = static_cast<int32_t>(remaining.size());
    if (count == 0) return false;  // authoring limit broken: no non-tutorial level to fall back to
    int32_t index = 0;
    if (loadingType == LoadType::StartOver) {
        // 64-bit so that the extreme indices cannot overflow; negative ones wrap from the end.
        const int64_t past = int64_t{levelIndex} - tutorials;
        index = static_cast<int32_t>((past % count + count) % count);
    } else {
        if (!commit) return false;  // drawn at the change itself
        jd::Scene* scene = GetScene();
        index = scene ? scene->GetRandom().Range(0, count) : jd::GlobalRandom().Range(0, count);
    }
    out = levels[remaining[static_cast<size_t>(index)]].asset;
    return true;
}

int32_t LevelController::RemoveTutorialLevels() {
    const size_t before = levels.size();
    std::erase_if(levels, [](const jd::AssetRef<LevelData>& l) { return l && l->isTutorialLevel; });
    return static_cast<int32_t>(before - levels.size());
}

void LevelController::Load(const std::shared_ptr<LevelData>& levelData) {
    currentLevelData_ = levelData;
    StartRoutine(LoadLevel(levelData));
}

jd::Routine LevelController::LoadLevel(std::shared_ptr<LevelData> levelData) {
    currentLevelData_ = levelData;
    jd::Scene* scene = GetScene();
    LevelObject* source = levelData ? levelData->levelObject.Get() : nullptr;
    if (!scene || !source) {
        // A record without its template cannot be built; the level stays empty.
        jd::LogError("Level " + (levelData ? levelData->levelName : std::string("(none)")) +
                     " has no level object");
        co_return;
    }
    jd::Node* root = scene->CreateNode(source->GetNode()->Name());
    currentLevelObject_ = jd::Ref<jd::Node>(root);
    if (std::unique_ptr<jd::Node> built = TakePrepared(levelData, *source))
        scene->AddTree(std::move(built), root);
    else
        scene->Instantiate(*source->GetNode(), root);
    co_await jd::NextFrame();
    onLevelLoaded.Invoke();
}

void LevelController::Update() {
    if (prepared_) prepared_->tree.Step(kPrepareBudgetSeconds);
}

void LevelController::PrepareLevel(int32_t levelIndex) {
    prepared_.reset();
    std::shared_ptr<LevelData> entry;
    jd::Scene* scene = GetScene();
    if (!scene || !PeekLevelToLoad(levelIndex, entry) || !entry) return;
    if (const LevelObject* source = entry->levelObject.Get())
        prepared_ = std::make_unique<Prepared>(*scene, entry, *source);
}

std::unique_ptr<jd::Node> LevelController::TakePrepared(const std::shared_ptr<LevelData>& levelData,
                                                        const LevelObject& source) {
    const std::unique_ptr<Prepared> prepared = std::move(prepared_);
    if (!prepared || prepared->data != levelData || prepared->source != &source ||
        prepared->revision != levelData->revision)
        return nullptr;
    return prepared->tree.Take();
}

void LevelController::ClearPreviousLevel() {
    jd::Node* current = currentLevelObject_.Get();
    if (!current) return;
    // Out of every system at once (nothing of it acts, draws, collides or is found from here on),
    // torn down at the end of the frame and freed over the frames after.
    current->SetActive(false);
    jd::Destroy(current);
    currentLevelObject_.Reset();
    currentLevelData_.reset();
}

}  // namespace game
