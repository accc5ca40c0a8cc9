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
    if (testLevel) {
        Load(testLevel.asset);
        return;
    }
    // Any index is valid input (a save file may hold anything): one inside the catalogue loads that
    // entry; any other, negative ones included, takes the rule for levels past the end.
    if (levelIndex >= 0 && levelIndex < static_cast<int32_t>(levels.size())) {
        Load(levels[static_cast<size_t>(levelIndex)].asset);
        return;
    }
    _tutorialLevelCount += RemoveTutorialLevels();
    const int32_t count = static_cast<int32_t>(levels.size());
    if (count == 0) return;  // authoring limit broken: no non-tutorial level to fall back to
    int32_t index = 0;
    if (loadingType == LoadType::StartOver) {
        // 64-bit so that the extreme indices cannot overflow; negative ones wrap from the end.
        const int64_t past = int64_t{levelIndex} - _tutorialLevelCount;
        index = static_cast<int32_t>((past % count + count) % count);
    } else {
        jd::Scene* scene = GetScene();
        index = scene ? scene->GetRandom().Range(0, count) : jd::GlobalRandom().Range(0, count);
    }
    Load(levels[static_cast<size_t>(index)].asset);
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
    scene->Instantiate(*source->GetNode(), root);
    co_await jd::NextFrame();
    onLevelLoaded.Invoke();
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
