#pragma once
// SaveWriter: writes save files on a worker thread, so that a save never holds up a frame and
// still reaches the disk as durably as a save on the spot (written beside the old file, flushed,
// renamed over it).
//
// Saves are written one at a time, in the order given. A save given while another is being
// written waits for it; a save given while one is still waiting takes that one's place (the file
// would be replaced at once anyway), so however many saves a frame makes, the disk sees at most
// one flush of the file after the one in progress.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace game {

class SaveWriter {
  public:
    // What writes one file: SaveLoadController::WriteRecord, or a stand-in in the tests.
    using WriteFn = bool (*)(const std::string& path, std::span<const uint8_t> bytes);
    SaveWriter();
    explicit SaveWriter(WriteFn write) : write_(write) {}
    ~SaveWriter();  // writes what is waiting, then stops
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

    // Queues `bytes` for `path` and returns at once.
    void Submit(std::string path, std::vector<uint8_t> bytes);
    // Returns once every save given so far is on the disk (or has failed with its log line).
    void Wait();

    // How many files the worker has written (or tried to); for the tests.
    int Written() const;

  private:
    struct Job {
        std::string path;
        std::vector<uint8_t> bytes;
    };
    void Run();

    WriteFn write_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // a job was queued, or stop
    std::condition_variable idle_;  // a job finished
    std::optional<Job> queued_;
    bool busy_ = false;
    bool stop_ = false;
    int written_ = 0;
    std::thread thread_;  // started with the first save
};

}  // namespace game
