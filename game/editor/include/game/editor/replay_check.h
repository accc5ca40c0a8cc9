#pragma once
// Whether the level's solution replay still wins on the level as it stands, checked in a separate
// run of the game (the editor's own binary, headless) so the editor keeps drawing meanwhile.
#include <string>

#include <sys/types.h>

namespace game::editor {

class ReplayCheck {
  public:
    enum class State { Idle, Running, Wins, Loses, Failed };

    ReplayCheck() = default;
    ReplayCheck(const ReplayCheck&) = delete;
    ReplayCheck& operator=(const ReplayCheck&) = delete;
    ~ReplayCheck();

    // Starts a check of the template text (saved as dir/fileName, so the run plays it in its
    // record's place) with the replay; a check still running is dropped.
    bool Start(const std::string& dir, const std::string& fileName, const std::string& text,
               const std::string& replayPath);
    // The state, reaping the run once it has ended.
    State Poll();
    void Stop();

  private:
    pid_t pid_ = -1;
    std::string out_;
    State state_ = State::Idle;
};

}  // namespace game::editor
