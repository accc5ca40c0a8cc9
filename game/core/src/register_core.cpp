/*
 * Makes the core game types known to the engine: behaviours go into the type registry, and asset
 * loaders turn named JSON records into shared objects. The loaders for levels, orders and money
 * tables fetch a record with ReadRecord, read its members through a RecordReader, and return the
 * object only if Finish saw no error, so a half-read one is not handed out. Lookups nest through
 * jd::Assets: an order finds its levels, and a level finds its template. The level catalogue is
 * also offered as preload steps that go through the same lookup.
 */
#include "game/core/register_core.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "engine/core/assets.h"
#include "engine/core/data_file.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "game/core/fps_controller.h"
#include "game/core/game_controller.h"
#include "game/core/level_controller.h"
#include "game/core/level_data.h"
#include "game/core/loading_scene.h"
#include "game/core/money_per_level.h"
#include "game/core/scene_load.h"
#include "game/core/tarvo_pellix.h"

namespace game {
namespace {
using nlohmann::json;

// The record called name in an asset file of records; nullopt (and one error line) if absent.
std::optional<json> ReadRecord(const std::string& relative, const std::string& name) {
    const std::string path = jd::AssetPath(relative);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        jd::LogError(path + ": cannot open file");
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // With exceptions switched off, bad JSON comes back as a discarded value, which the check
    // below turns into an error line.
    json doc = json::parse(ss.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        jd::LogError(path + ": expected an object of records");
        return std::nullopt;
    }
    auto it = doc.find(name);
    if (it == doc.end() || !it->is_object()) {
        jd::LogError(path + ": no record named \"" + name + "\"");
        return std::nullopt;
    }
    // Copies the record out, since doc is destroyed on return.
    return *it;
}

// Reads a record's members with a check of each one's type; unknown members are errors.
class RecordReader {
  public:
    // Only a reference to the record is kept, so the record must outlive the reader; the loaders
    // hold it in a local declared earlier.
    RecordReader(const json& record, std::string where) : record_(record), where_(std::move(where)) {}
    // A missing key is no error and leaves out as it was. After the first failure nothing more is
    // read.
    template <class T>
    void Read(const char* key, T& out) {
        auto it = record_.find(key);
        if (it == record_.end() || !ok_) return;
        seen_.push_back(key);
        try {
            out = it->get<T>();
        } catch (const json::exception&) {
            Fail(std::string("field '") + key + "': wrong type");
        }
    }
    // For members that need checks of their own: hands back the raw value, or null if absent, and
    // still marks the key as known to Finish.
    const json* Take(const char* key) {
        auto it = record_.find(key);
        if (it == record_.end() || !ok_) return nullptr;
        seen_.push_back(key);
        return &*it;
    }
    // Only the first error is logged; ok_ then stays false and turns later reads into no-ops.
    void Fail(const std::string& what) {
        if (ok_) jd::LogError(where_ + ": " + what);
        ok_ = false;
    }
    // Call this after every Read and Take, because a key not asked for by then counts as unknown.
    // A misspelt "levelIndx" is therefore reported here, where Read alone would have quietly kept
    // the default levelIndex.
    bool Finish() {
        for (auto it = record_.begin(); it != record_.end() && ok_; ++it)
            if (std::find(seen_.begin(), seen_.end(), it.key()) == seen_.end())
                Fail("field '" + it.key() + "': unknown field");
        return ok_;
    }

  private:
    const json& record_;
    std::string where_;
    std::vector<std::string> seen_;
    bool ok_ = true;
};

constexpr const char* kLevelsFile = "levels/levels.json";
constexpr const char* kLevelOrderFile = "levels/level_order.json";
constexpr const char* kMoneyFile = "money_per_level.json";

std::shared_ptr<LevelData> LoadLevelData(const std::string& name) {
    auto record = ReadRecord(kLevelsFile, name);
    if (!record) return nullptr;
    auto data = std::make_shared<LevelData>();
    RecordReader r(*record, jd::AssetPath(kLevelsFile) + ": level \"" + name + "\"");
    r.Read("levelName", data->levelName);
    r.Read("levelIndex", data->levelIndex);
    r.Read("isTutorialLevel", data->isTutorialLevel);
    r.Read("starThresholds", data->starThresholds);
    if (const json* obj = r.Take("levelObject")) {
        if (!obj->is_string()) {
            r.Fail("field 'levelObject': expected a template name");
        } else if (auto t = jd::Assets<jd::Template>::Find(obj->get<std::string>())) {
            data->levelTemplate = t;
            // Refers to the component on the template's own root node, not to a copy;
            // LevelController later instantiates from that node.
            data->levelObject = jd::Ref<LevelObject>(t->root->GetComponent<LevelObject>());
            if (!data->levelObject)
                r.Fail("template \"" + t->name + "\" has no LevelObject on its root node");
        } else {
            r.Fail("field 'levelObject': no template named \"" + obj->get<std::string>() + "\"");
        }
    }
    return r.Finish() ? data : nullptr;
}

std::shared_ptr<LevelOrder> LoadLevelOrder(const std::string& name) {
    auto record = ReadRecord(kLevelOrderFile, name);
    if (!record) return nullptr;
    auto order = std::make_shared<LevelOrder>();
    RecordReader r(*record, jd::AssetPath(kLevelOrderFile) + ": order \"" + name + "\"");
    std::vector<std::string> names;
    r.Read("levelOrder", names);
    for (const auto& n : names) {
        auto level = jd::Assets<LevelData>::Find(n);
        if (!level) r.Fail("no level named \"" + n + "\"");
        // A missing level is pushed as null, but Fail has already made sure that Finish rejects
        // the whole order, so the gap does not get out.
        order->levelOrder.push_back(level);
    }
    return r.Finish() ? order : nullptr;
}

std::shared_ptr<MoneyPerLevel> LoadMoneyPerLevel(const std::string& name) {
    auto record = ReadRecord(kMoneyFile, name);
    if (!record) return nullptr;
    auto table = std::make_shared<MoneyPerLevel>();
    RecordReader r(*record, jd::AssetPath(kMoneyFile) + ": table \"" + name + "\"");
    r.Read("money", table->money);
    if (table->money.empty()) r.Fail("field 'money': needs at least one entry");
    return r.Finish() ? table : nullptr;
}

std::shared_ptr<jd::Template> LoadTemplate(const std::string& name) {
    // A bare name is looked up under levels/, while one with a slash is taken from the asset root:
    // "forest" gives levels/forest.json and "props/gate" gives props/gate.json. An extension
    // already present is kept, and the template is still loaded under the name as given.
    const std::string relative = name.find('/') == std::string::npos ? "levels/" + name : name;
    const bool hasExtension = relative.size() > 5 && relative.ends_with(".json");
    return jd::LoadTemplateFile(jd::AssetPath(hasExtension ? relative : relative + ".json"), name);
}

// One preload step per level record: the record and its template are read and built.
std::vector<PreloadStep> LevelCatalogueSteps() {
    std::vector<PreloadStep> steps;
    std::ifstream in(jd::AssetPath(kLevelsFile), std::ios::binary);
    // An unreadable or malformed catalogue just means nothing to preload; ReadRecord reports the
    // problem when a level is looked up.
    if (!in) return steps;
    std::stringstream ss;
    ss << in.rdbuf();
    json doc = json::parse(ss.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return steps;
    // Each step owns a copy of its key, as doc is gone by the time the steps run.
    for (auto it = doc.begin(); it != doc.end(); ++it)
        steps.push_back([name = it.key()] { jd::Assets<LevelData>::Find(name); });
    return steps;
}

}  // namespace

void RegisterCoreTypes() {
    auto& reg = jd::TypeRegistry::Get();
    reg.Register<LevelObject>("LevelObject");
    reg.Register<GameController>("GameController")
        .Method("StartGame", &GameController::StartGame)
        .Method("CompleteGame", &GameController::CompleteGame)
        .Method("LoseGame", &GameController::LoseGame)
        .Method("PauseGame", &GameController::PauseGame)
        .Method("ContinueGame", &GameController::ContinueGame)
        .Method("ResetScore", &GameController::ResetScore)
        .Method("AddMoney", &GameController::AddMoney)
        .Method("IncreaseLevel", &GameController::IncreaseLevel)
        .Method("RestartLevel", &GameController::RestartLevel)
        .Method("DebugIncreaseLevel", &GameController::DebugIncreaseLevel)
        .Method("DebugDecreaseLevel", &GameController::DebugDecreaseLevel)
        .Method("ClearSaveData", &GameController::ClearSaveData);
    reg.Register<LevelController>("LevelController");
    reg.Register<TarvoPellix>("TarvoPellix");
    reg.Register<LoadingScene>("LoadingScene");
    reg.Register<FPSController>("FPSController");

    jd::Assets<LevelData>::SetLoader(&LoadLevelData);
    jd::Assets<LevelOrder>::SetLoader(&LoadLevelOrder);
    jd::Assets<MoneyPerLevel>::SetLoader(&LoadMoneyPerLevel);
    jd::Assets<jd::Template>::SetLoader(&LoadTemplate);

    static bool providerAdded = false;
    // Providers are appended to a list, so without this flag a second call would queue every level
    // twice.
    if (!providerAdded) {
        providerAdded = true;
        // Each level record and its template is read on its own: they can be read at once.
        AddPreloadProvider(&LevelCatalogueSteps, PreloadOrder::Together);
    }
}

}  // namespace game
