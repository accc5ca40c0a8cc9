#pragma once
// TarvoPellix: reports level started, completed and failed to the publisher SDK with the 1-based
// level number. Starts and completions go out once per level number for the life of the save
// file (the record keeps what was sent); failures every time. Silent in development builds while
// muteInDebug is set. Not a scene singleton.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/fields.h"

namespace game {

class GameController;

class TarvoPellix : public jd::Behaviour {
  public:
    bool muteInDebug = true;

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;

    void LevelStart(int32_t levelIndex);
    void LevelComplete(int32_t levelIndex);
    void LevelFail(int32_t levelIndex);

  private:
    bool Muted() const;

    jd::Ref<GameController> _gameController;
};

}  // namespace game
