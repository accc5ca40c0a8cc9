// Save and load of a record with 1,000 logged level events: the encode/decode alone, and the whole
// SaveData/LoadData path including the flushes to disk.
#include <benchmark/benchmark.h>
#include <engine/core/app.h>
#include <engine/core/log.h>
#include <stdlib.h>

#include <game/core/game_data_file.h>
#include <game/core/save_load_controller.h>
#include <filesystem>

namespace {

// Builds the same record on every call: 400 starts, 400 ends and 200 fails make the 1,000 events,
// next to four upgrade entries.
game::GameData ThousandEvents() {
    game::GameData d;
    d.money = 123456;
    d.version = "0.1.0";
    d.level = 400;
    for (const char* name : {"speed", "power", "size", "flow"}) d.UpgradeData.Add(name, 3);
    for (int i = 1; i <= 400; ++i) d.AddLevelEvent(i, game::GameData::EventType::Start);
    for (int i = 1; i <= 400; ++i) d.AddLevelEvent(i, game::GameData::EventType::End);
    for (int i = 1; i <= 200; ++i) d.AddLevelEvent(i, game::GameData::EventType::Fail);
    return d;
}

// Points the persistent data path at a fresh folder for one benchmark. Construct it before any
// SaveData or LoadData call and keep it alive until the last one, since its destructor deletes the
// folder with all its contents.
struct TempFolder {
    std::string path;
    TempFolder() {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/jd_bench_save_XXXXXX";
        path = ::mkdtemp(tmpl);
        jd::app::SetPersistentDataPath(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

void BM_Encode(benchmark::State& state) {
    // Built outside the loop, so only the encoding is timed.
    const game::GameData d = ThousandEvents();
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = game::EncodeGameData(d);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Encode);

void BM_Decode(benchmark::State& state) {
    // Encoded once up front; each iteration decodes these same bytes.
    const auto bytes = game::EncodeGameData(ThousandEvents());
    std::string error;
    for (auto _ : state) {
        auto d = game::DecodeGameData(bytes, error);
        benchmark::DoNotOptimize(d);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_Decode);

void BM_SaveData(benchmark::State& state) {
    TempFolder folder;
    const game::GameData d = ThousandEvents();
    // Every iteration saves the same record into the same folder, so all but the first find an
    // earlier save there.
    for (auto _ : state) game::SaveLoadController::SaveData(&d);
}
BENCHMARK(BM_SaveData)->Unit(benchmark::kMicrosecond);

void BM_LoadData(benchmark::State& state) {
    TempFolder folder;
    const game::GameData d = ThousandEvents();
    // One untimed save gives the loop something to load.
    game::SaveLoadController::SaveData(&d);
    for (auto _ : state) {
        auto loaded = game::SaveLoadController::LoadData();
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadData)->Unit(benchmark::kMicrosecond);

}  // namespace
