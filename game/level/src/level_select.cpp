/*
 * Shows the catalogue as a grid of tiles and starts the level that is tapped. Opening builds the
 * nodes if they do not exist yet, then refreshes them from the save, so progress made since the
 * last opening appears without a rebuild. Tiles are matched to levels by position: entry i of the
 * tile list, the level index i and the label i + 1 belong together. Choosing checks the lock
 * again, closes the screen and hands the index to the game controller.
 */
#include "game/level/level_select.h"

#include <algorithm>
#include <string>

#include "engine/core/assets.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/ui/sprite.h"
#include "engine/ui/widgets.h"
#include "game/core/game_controller.h"
#include "game/core/level_controller.h"

namespace game {

namespace {

const jd::Color kBackdrop{0.08f, 0.1f, 0.2f, 0.94f};
const jd::Color kOpenTile{1.f, 0.62f, 0.16f, 1};
const jd::Color kCurrentTile{0.38f, 0.8f, 0.35f, 1};
const jd::Color kLockedTile{0.34f, 0.36f, 0.46f, 1};

// Equal anchors pin a node of the given size to one point of its parent; anchors from (0, 0) to
// (1, 1) with size zero make it fill the parent.
jd::Node* Widget(jd::Scene& scene, const char* name, jd::Node* parent, jd::Vector2 anchorMin, jd::Vector2 anchorMax,
                 jd::Vector2 position, jd::Vector2 size) {
    jd::Node* n = scene.CreateNode(name, parent);
    auto* r = n->AddComponent<jd::RectNode>();
    r->anchorMin = anchorMin;
    r->anchorMax = anchorMax;
    r->sizeDelta = size;
    r->SetAnchoredPosition(position);
    return n;
}

jd::Image* AddImage(jd::Node* n, const char* sprite, jd::Color color, jd::ImageType type = jd::ImageType::Simple) {
    auto* img = n->AddComponent<jd::Image>();
    img->sprite = jd::AssetRef<jd::Sprite>{sprite, jd::Assets<jd::Sprite>::Find(sprite)};
    img->type = type;
    img->color = color;
    return img;
}

jd::Text* AddText(jd::Node* n, const std::string& text, float size) {
    auto* t = n->AddComponent<jd::Text>();
    t->text = text;
    t->fontSize = size;
    return t;
}

}  // namespace

void LevelSelect::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("openButton", openButton);
    v.Field("columns", columns, 1, 10);
}

void LevelSelect::Start() {
    if (jd::Node* b = openButton.Get())
        if (auto* button = b->GetComponent<jd::Button>()) button->onClick.AddListener(this, [this] { Open(); });
}

int32_t LevelSelect::LevelCount() const {
    const LevelController* lc = LevelController::Instance();
    return lc ? static_cast<int32_t>(lc->levels.size()) : 0;
}

// With saved level 3, completed entries 1 and 5 and twenty levels the result is 5, so the tile
// labelled 6 is the last one open. The result is capped at the last level, and the inner max keeps
// an empty catalogue at 0 instead of -1.
int32_t LevelSelect::FurthestReached() const {
    const GameController* gc = GameController::Instance();
    const GameData* data = gc ? gc->GetGameData() : nullptr;
    if (!data) return 0;
    // The saved level, or the one after the furthest level ever completed.
    int32_t furthest = data->level;
    for (int32_t completed : data->levelEndEventLevels) furthest = std::max(furthest, completed);
    return std::min(furthest, std::max(0, LevelCount() - 1));
}

int32_t LevelSelect::BestStars(int32_t index) const {
    const GameController* gc = GameController::Instance();
    const GameData* data = gc ? gc->GetGameData() : nullptr;
    if (!data) return 0;
    // The key uses the 0-based index, not the number on the tile. No entry means no stars, and the
    // clamp matches the three star nodes.
    return std::clamp(data->UpgradeData.Get("Stars/" + std::to_string(index)).value_or(0), 0, 3);
}

void LevelSelect::Build() {
    jd::Scene* scene = GetScene();
    // An existing screen is kept, so the number of tiles and the columns stay as they were at the
    // first opening.
    if (!scene || screen_.Get()) return;
    jd::Node* screen = Widget(*scene, "Level Select", GetNode(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
    AddImage(screen, "", kBackdrop);
    screen_ = jd::Ref<jd::Node>(screen);
    jd::Node* title = Widget(*scene, "Title", screen, {0.5f, 1}, {0.5f, 1}, {0, -150}, {800, 120});
    AddText(title, "Levels", 96);
    jd::Node* close = Widget(*scene, "Close", screen, {1, 1}, {1, 1}, {-110, -150}, {120, 120});
    AddImage(close, "panel", {0.85f, 0.3f, 0.35f, 1}, jd::ImageType::Sliced);
    AddText(Widget(*scene, "X", close, {0, 0}, {1, 1}, {0, 0}, {0, 0}), "X", 64);
    close->AddComponent<jd::Button>()->onClick.AddListener(this, [this] { Close(); });

    const int32_t n = LevelCount();
    const float cell = 190, tile = 166;
    // Guards the division and remainder below against zero; the range in Visit does not cover a
    // value set directly in code.
    const int32_t cols = std::max(1, columns);
    // Centres the row: five columns start at -190 * 4 / 2 = -380 and end at 380. Level index 7
    // falls in column 2 of row 1, at x 0 and y -330 - 218.5 = -548.5.
    const float left = -cell * static_cast<float>(cols - 1) * 0.5f;
    tiles_.clear();
    for (int32_t i = 0; i < n; ++i) {
        const float x = left + cell * static_cast<float>(i % cols);
        const float y = -330 - cell * 1.15f * static_cast<float>(i / cols);
        const std::string name = "Level " + std::to_string(i + 1);
        jd::Node* t = Widget(*scene, name.c_str(), screen, {0.5f, 1}, {0.5f, 1}, {x, y}, {tile, tile * 1.1f});
        AddImage(t, "panel", kOpenTile, jd::ImageType::Sliced);
        auto* button = t->AddComponent<jd::Button>();
        button->disabledColor = {1, 1, 1, 1};  // a locked tile shows its own grey
        // i is captured by value, so each button keeps its own index after the loop moves on.
        button->onClick.AddListener(this, [this, i] { Choose(i); });
        Tile entry;
        entry.node = jd::Ref<jd::Node>(t);
        jd::Node* number = Widget(*scene, "Number", t, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 22}, {tile, 90});
        AddText(number, std::to_string(i + 1), 72);
        entry.number = jd::Ref<jd::Node>(number);
        for (int s = 0; s < 3; ++s) {
            jd::Node* star = Widget(*scene, "Star", t, {0.5f, 0.5f}, {0.5f, 0.5f}, {-48.f + 48.f * static_cast<float>(s), -52}, {44, 44});
            AddImage(star, "star_outline", {1, 1, 1, 1});
            entry.stars.emplace_back(star);
        }
        jd::Node* lock = Widget(*scene, "Lock", t, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 4}, {88, 88});
        AddImage(lock, "lock", {0.85f, 0.87f, 0.95f, 1});
        entry.lock = jd::Ref<jd::Node>(lock);
        tiles_.push_back(entry);
    }
}

void LevelSelect::Refresh() {
    const int32_t furthest = FurthestReached();
    const GameController* gc = GameController::Instance();
    // -1 equals no tile index, so without a controller no tile is coloured as current.
    const int32_t current = gc ? gc->GetLevel() : -1;
    for (size_t i = 0; i < tiles_.size(); ++i) {
        const Tile& t = tiles_[i];
        jd::Node* node = t.node.Get();
        if (!node) continue;
        const int32_t index = static_cast<int32_t>(i);
        const bool locked = index > furthest;
        // The lock is tested first: a current level that is locked is shown grey.
        if (auto* img = node->GetComponent<jd::Image>()) img->color = locked ? kLockedTile : index == current ? kCurrentTile : kOpenTile;
        if (auto* button = node->GetComponent<jd::Button>()) button->SetInteractable(!locked);
        if (jd::Node* lock = t.lock.Get()) lock->SetActive(locked);
        if (jd::Node* number = t.number.Get()) number->SetActive(!locked);
        const int32_t stars = locked ? 0 : BestStars(index);
        for (size_t s = 0; s < t.stars.size(); ++s) {
            jd::Node* star = t.stars[s].Get();
            if (!star) continue;
            star->SetActive(!locked);
            if (auto* img = star->GetComponent<jd::Image>()) {
                // With two stars, nodes 0 and 1 are filled and node 2 keeps the outline.
                const char* sprite = static_cast<int32_t>(s) < stars ? "star" : "star_outline";
                img->sprite = jd::AssetRef<jd::Sprite>{sprite, jd::Assets<jd::Sprite>::Find(sprite)};
            }
        }
    }
}

// Build goes first, as Refresh works on the tiles it makes. Calling this while the screen is open
// just refreshes it.
void LevelSelect::Open() {
    Build();
    Refresh();
    if (jd::Node* s = screen_.Get()) s->SetActive(true);
    if (jd::Node* b = openButton.Get()) b->SetActive(false);
    open_ = true;
}

void LevelSelect::Close() {
    if (jd::Node* s = screen_.Get()) s->SetActive(false);
    if (jd::Node* b = openButton.Get()) b->SetActive(true);
    open_ = false;
}

void LevelSelect::Choose(int32_t index) {
    // Repeats the lock check because this can be called without a tile's button. The count is
    // tested too: with an empty catalogue FurthestReached is 0 and would let index 0 through.
    if (index < 0 || index >= LevelCount() || index > FurthestReached()) return;
    Close();
    if (GameController* gc = GameController::Instance()) gc->GoToLevel(index);
}

void RegisterLevelSelect() { jd::TypeRegistry::Get().Register<LevelSelect>("LevelSelect"); }

}  // namespace game
