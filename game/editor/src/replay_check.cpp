/*
 * Plays a replay against a level's text in a second process and tells whether it wins. Start
 * writes the level and a one-line script, then launches the running program again with its output
 * sent to a file. Poll is to be called repeatedly; it does not block, and reads that file once the
 * process has ended. One check runs at a time, and Stop or the destructor ends it.
 */
#include "game/editor/replay_check.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace game::editor {

ReplayCheck::~ReplayCheck() {
    Stop();
}

void ReplayCheck::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    state_ = State::Idle;
}

bool ReplayCheck::Start(const std::string& dir, const std::string& fileName, const std::string& text,
                        const std::string& replayPath) {
    // The files in `dir` are used again, so an earlier process must be gone before they are
    // rewritten.
    Stop();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string level = dir + "/" + fileName, script = dir + "/check.txt";
    out_ = dir + "/check.out";
    std::ofstream(level, std::ios::binary) << text;
    std::ofstream(script) << "play " << replayPath << "\n";
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec || exe.empty()) {
        state_ = State::Failed;
        return false;
    }
    // The game's own binary with fixed arguments, no shell: nothing in the level's text reaches a
    // command line.
    std::vector<std::string> args = {exe, "edit", level, "--headless", "--script", script};
    // These pointers lead into the strings of `args`, which must stay unchanged until the spawn;
    // the list has to end with a null.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // O_TRUNC empties the file, so Poll cannot take an earlier result for this one.
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid_, exe.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0) {
        pid_ = -1;
        state_ = State::Failed;
        return false;
    }
    state_ = State::Running;
    return true;
}

ReplayCheck::State ReplayCheck::Poll() {
    if (pid_ <= 0) return state_;
    int status = 0;
    // WNOHANG makes waitpid return 0 while the process runs, and the state stays Running.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return state_;
    // The process is collected and its number may be given to another one, so Stop must not send a
    // signal to it. Later polls return the stored state.
    pid_ = -1;
    std::ifstream in(out_);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string out = ss.str();
    // Without an outcome line the level was not played, which counts as Failed and not as a loss.
    const bool played = out.find("{\"level\": ") != std::string::npos;
    state_ = !played                                          ? State::Failed
             : out.find("\"won\": true") != std::string::npos ? State::Wins
                                                              : State::Loses;
    return state_;
}

}  // namespace game::editor
