/*
 * Keeps the player's GameData in one file in the persistent data directory. Saving encodes the
 * data, proves that the bytes decode again, and then replaces the file. Loading tells the caller
 * through LoadStatus whether the file was missing, loaded, moved aside as unreadable, or
 * unreadable and still in place.
 */
#include "game/core/save_load_controller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <engine/core/app.h>
#include <engine/core/log.h>
#include <engine/serialization/file_io.h>

#include "game/core/game_data_file.h"

namespace game {
namespace {

// lstat looks at the directory entry itself, so a symbolic link with no target still counts as
// existing.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string SaveLoadController::SavePath() {
    return jd::app::PersistentDataPath() + "/" + saveFileName;
}

void SaveLoadController::SaveData(const GameData* gameData) {
    if (!gameData) {
        jd::LogError("There is no Game Data to save!");
        return;
    }
    WriteRecord(SavePath(), EncodeGameData(*gameData));
}

// Works from a path and encoded bytes alone because SaveWriter also calls it, on its worker thread
// where there is one.
bool SaveLoadController::WriteRecord(const std::string& path, std::span<const uint8_t> bytes) {
    std::string error;
    // The writer refuses what the reader would refuse: a file that cannot be read back would be
    // set aside on the next start and the player's progress with it.
    if (!DecodeGameData(bytes, error)) {
        jd::LogError("Could not save the game data: the record would not read back: " + error);
        return false;
    }
    if (!jd::ReplaceFileDurably(path, bytes, error)) {
        jd::LogError("Could not save the game data: " + error);
        return false;
    }
    return true;
}

std::unique_ptr<GameData> SaveLoadController::LoadData(LoadStatus* status) {
    LoadStatus ignored;
    LoadStatus& s = status ? *status : ignored;
    const std::string path = SavePath();
    if (!Exists(path)) {
        jd::LogInfo("There is no saved file");
        s = LoadStatus::Missing;
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (jd::ReadWholeFile(path, bytes, error))
        if (auto data = DecodeGameData(bytes, error)) {
            s = LoadStatus::Loaded;
            return std::make_unique<GameData>(std::move(*data));
        }
    jd::LogError("The saved file " + path + " cannot be read: " + error);
    std::string why;
    // An empty result means that the move failed or that the file had already gone. The second
    // check separates the two: a vanished file counts as SetAside, since no old record is left for
    // a new save to overwrite.
    if (!SetAsideUnreadable(&why).empty() || !Exists(path)) {
        s = LoadStatus::SetAside;
        return nullptr;
    }
    jd::LogError("The unreadable save file " + path + " stays where it is (" + why +
                 "); playing on fresh data, not saved until it can be moved aside");
    s = LoadStatus::KeptInPlace;
    return nullptr;
}

void SaveLoadController::RemoveGameData() {
    const std::string path = SavePath();
    if (!Exists(path)) {
        jd::LogInfo("there is no gamedata.");
        return;
    }
    if (::unlink(path.c_str()) != 0) {
        jd::LogError("Could not delete " + path);
        return;
    }
    jd::LogInfo("Save Data Deleted.");
}

// Returns the new path, or an empty string if nothing was moved. With errorOut the caller gets the
// reason and reports it; without it the failure is logged here.
std::string SaveLoadController::SetAsideUnreadable(std::string* errorOut) {
    const std::string path = SavePath();
    if (!Exists(path)) return {};
    std::string error;
    std::string moved = jd::MoveAside(path, ".unreadable", error);
    if (moved.empty()) {
        if (errorOut)
            *errorOut = error;
        else
            jd::LogError("Could not keep the unreadable save file: " + error);
        return {};
    }
    jd::LogInfo("The unreadable save file was kept as " + moved);
    return moved;
}

}  // namespace game
