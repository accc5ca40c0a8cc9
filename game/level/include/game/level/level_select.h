#pragma once
// The level select: a screen over the game with a grid of the catalogue's levels, each with its
// number and best stars; levels past the furthest reached are locked. Choosing one plays it (it
// becomes the saved level). Opened by its button in the in-game top bar; built on first opening.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/object.h"

namespace game {

class LevelSelect : public jd::Behaviour {
public:
    jd::Ref<jd::Node> openButton;  // a Button; shown while the screen is closed
    int32_t columns = 5;

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;

    void Open();
    void Close();
    bool IsOpen() const { return open_; }
    // Plays the level at this 0-based index, if it is unlocked.
    void Choose(int32_t index);

    // What the grid shows, read from the catalogue and the save.
    int32_t LevelCount() const;
    int32_t FurthestReached() const;  // 0-based index of the last unlocked level
    int32_t BestStars(int32_t index) const;

private:
    void Build();
    void Refresh();

    struct Tile {
        jd::Ref<jd::Node> node;
        std::vector<jd::Ref<jd::Node>> stars;  // three; each shows a star or an outline
        jd::Ref<jd::Node> lock;
        jd::Ref<jd::Node> number;
    };
    jd::Ref<jd::Node> screen_;
    std::vector<Tile> tiles_;
    bool open_ = false;
};

}  // namespace game
