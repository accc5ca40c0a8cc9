#include "game/core/save_writer.h"

#include "game/core/save_load_controller.h"

namespace game {
namespace {
// The browser build has no threads: there the save is written at once, on the caller's thread.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kWorkerThread = false;
#else
constexpr bool kWorkerThread = true;
#endif
}  // namespace

SaveWriter::SaveWriter() : write_(&SaveLoadController::WriteRecord) {}

SaveWriter::~SaveWriter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SaveWriter::Submit(std::string path, std::vector<uint8_t> bytes) {
    if (!kWorkerThread) {
        write_(path, bytes);
        std::lock_guard lock(mutex_);
        ++written_;
        return;
    }
    {
        std::lock_guard lock(mutex_);
        queued_ = Job{std::move(path), std::move(bytes)};
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
}

void SaveWriter::Wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !queued_ && !busy_; });
}

int SaveWriter::Written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

void SaveWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return queued_ || stop_; });
        // The queued save is written even when stopping: it is the newest record.
        if (!queued_) return;
        Job job = std::move(*queued_);
        queued_.reset();
        busy_ = true;
        lock.unlock();
        write_(job.path, job.bytes);
        lock.lock();
        busy_ = false;
        ++written_;
        idle_.notify_all();
    }
}

}  // namespace game
