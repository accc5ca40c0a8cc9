#pragma once
// The save file: one GameData record in the persistent data folder, at
// PersistentDataPath() + "/" + saveFileName (built anew on every call). Class-wide; main thread.
//
// Saving never loses the old file: the new one is written beside it, flushed, and renamed over it.
// An unreadable file is never deleted: LoadData moves it aside before returning nothing, so the
// caller's usual "nothing loaded: remove, create fresh data, save" keeps the player's old bytes.
// When it cannot be moved aside (a read-only folder), LoadData says so (LoadStatus::KeptInPlace)
// and the caller must neither remove nor replace it.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "game/core/game_data.h"

namespace game {

class SaveLoadController {
  public:
    static inline std::string saveFileName = "TarvoGames.tarvo";

    enum class LoadStatus { Loaded, Missing, SetAside, KeptInPlace };

    // Writes the record, replacing the old file. With no record: an error line, nothing written.
    // A failed write logs one error line and leaves the old file in place.
    static void SaveData(const GameData* gameData);

    // Writes an encoded record to `path` as SaveData does; safe on any thread. A record that would
    // not read back (past the reader's limits) is refused with its error line, and the old file
    // stays. Returns whether the file was replaced.
    static bool WriteRecord(const std::string& path, std::span<const uint8_t> bytes);

    // The saved record, or nothing: "There is no saved file" when the file is missing; one error
    // line when it cannot be read, after which the file has been moved aside (see
    // SetAsideUnreadable), or, when that fails, one more line saying that it stays in place.
    static std::unique_ptr<GameData> LoadData(LoadStatus* status = nullptr);

    // Deletes the save file ("Save Data Deleted."), or logs "there is no gamedata.".
    static void RemoveGameData();

    // Moves the save file to "<path>.unreadable" (".unreadable.1", ... when taken) and logs where it
    // went. LoadData calls it on a read failure. Returns the new path, or empty when there was no
    // file or it could not be moved (an error line then, or, with `error` given, the reason there
    // and no line).
    static std::string SetAsideUnreadable(std::string* error = nullptr);

    static std::string SavePath();
};

}  // namespace game
