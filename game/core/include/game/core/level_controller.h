#pragma once
// LevelController: the level catalogue, the choice of the catalogue entry for the player's level
// number, and the building of that level under a fresh root node. A scene singleton.
//
// It reloads on every level change or restart of GameController (onLevelChanged) and raises
// onLevelLoaded one frame after each build, when the old level is gone. It attaches to
// GameController on its own first frame, which runs before GameController starts play (see
// GameController::ExecutionOrder), so the first level is built before the first onStart.
//
// The screen flow asks for the level a change will load as its fade begins (PrepareLevel): the
// copy is then built over the frames of the fade, outside the scene, a slice a frame, and the
// change takes it into the scene where it would have copied the template. It is used only if the
// change loads the same entry at the same revision; otherwise it is dropped and the level built at
// once as before.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/prepared_tree.h"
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
    // A slice of the level being prepared, if any.
    void Update() override;

    // Starts building ahead the level that a change to levelIndex will load (nothing when that
    // cannot be known yet: a random pick). Replaces any level prepared before.
    void PrepareLevel(int32_t levelIndex);
    // The entry a change to levelIndex would load, without changing the catalogue; false when it
    // cannot be told ahead (a random pick) or there is none.
    bool PeekLevelToLoad(int32_t levelIndex, std::shared_ptr<LevelData>& out);
    bool IsPreparing() const { return prepared_ != nullptr; }
    bool PreparedLevelReady() const { return prepared_ && prepared_->tree.Done(); }

    // Internal steps, public for the tests and for authored bindings.
    void SetLevels();
    void LevelComplete(int32_t levelIndex);
    void GetLevelToLoad(int32_t levelIndex);
    int32_t RemoveTutorialLevels();
    void Load(const std::shared_ptr<LevelData>& levelData);
    void ClearPreviousLevel();
    int32_t TutorialLevelCount() const { return _tutorialLevelCount; }

  private:
    // Work a frame may spend on the level being prepared.
    static constexpr double kPrepareBudgetSeconds = 0.3e-3;

    struct Prepared {
        Prepared(jd::Scene& scene, std::shared_ptr<LevelData> d, const LevelObject& source)
            : data(std::move(d)), source(&source), revision(data->revision), tree(scene, *source.GetNode()) {}
        std::shared_ptr<LevelData> data;  // keeps the template alive while it is copied
        const LevelObject* source;
        uint32_t revision;
        jd::PreparedTree tree;
    };

    jd::Routine LoadLevel(std::shared_ptr<LevelData> levelData);
    // The catalogue rule, shared by the change and the look-ahead; commit removes the tutorial
    // levels and draws the random pick, as a change does.
    bool EntryFor(int32_t levelIndex, bool commit, std::shared_ptr<LevelData>& out);
    // The prepared copy when it is of this entry as it stands now; dropped either way.
    std::unique_ptr<jd::Node> TakePrepared(const std::shared_ptr<LevelData>& levelData,
                                           const LevelObject& source);

    jd::Ref<GameController> _gameController;  // fetched on the first frame
    int32_t _tutorialLevelCount = 0;
    std::shared_ptr<LevelData> currentLevelData_;
    jd::Ref<jd::Node> currentLevelObject_;
    std::unique_ptr<Prepared> prepared_;
};

}  // namespace game

template <>
struct jd::EnumNames<game::LevelController::LoadType> {
    static constexpr const char* const values[] = {"Random", "StartOver"};
    static constexpr std::span<const char* const> names{values};
};
