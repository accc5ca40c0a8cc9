#pragma once
// LevelController: the level catalogue, the choice of the catalogue entry for the player's level
// number, and the building of that level under a fresh root node. A scene singleton.
//
// It reloads on every level change or restart of GameController (onLevelChanged) and raises
// onLevelLoaded one frame after each build, when the old level is gone. It attaches to
// GameController on its own first frame, which runs before GameController starts play (see
// GameController::ExecutionOrder), so the first level is built before the first onStart.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "game/core/level_data.h"
#include "game/core/singleton.h"

namespace game {

class GameController;

class LevelController : public Singleton<LevelController> {
  public:
    enum class LoadType { Random = 0, StartOver = 1 };

    // Authored.
    jd::AssetRef<LevelOrder> levelOrder;
    std::vector<jd::AssetRef<LevelData>> levels;
    jd::PlainEvent onLevelLoaded;
    jd::AssetRef<LevelData> testLevel;
    int32_t repeatLevelStart = 0;
    bool autoLoad = true;
    LoadType loadingType = LoadType::StartOver;
    int32_t setCurrentLevelManual = 0;
    bool useLevelOrder = false;

    const std::shared_ptr<LevelData>& CurrentLevelData() const { return currentLevelData_; }
    jd::Node* CurrentLevelObject() const { return currentLevelObject_.Get(); }

    void Visit(jd::FieldVisitor& v) override;
    void Awake() override;
    void Start() override;

    // Internal steps, public for the tests and for authored bindings.
    void SetLevels();
    void LevelComplete(int32_t levelIndex);
    void GetLevelToLoad(int32_t levelIndex);
    int32_t RemoveTutorialLevels();
    void Load(const std::shared_ptr<LevelData>& levelData);
    void ClearPreviousLevel();
    int32_t TutorialLevelCount() const { return _tutorialLevelCount; }

  private:
    jd::Routine LoadLevel(std::shared_ptr<LevelData> levelData);

    jd::Ref<GameController> _gameController;  // fetched on the first frame
    int32_t _tutorialLevelCount = 0;
    std::shared_ptr<LevelData> currentLevelData_;
    jd::Ref<jd::Node> currentLevelObject_;
};

}  // namespace game

template <>
struct jd::EnumNames<game::LevelController::LoadType> {
    static constexpr const char* const values[] = {"Random", "StartOver"};
    static constexpr std::span<const char* const> names{values};
};
