/*
 * Turns option text and output paths into a yes or no plus one error line, and leaves printing and
 * exiting to the caller. The range checks all go through one integer parser and drop the parsed
 * number, since only its validity matters here. The output checks run in turn and stop at the
 * first failure, so the error describes a single problem. Folders made along the way stay on disk
 * even if a later check fails.
 */
#include "app/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace app {
namespace {

constexpr long long kMaxSide = 16384;  // pixels of a window side
constexpr long long kMaxFrame = 2147483647;

}  // namespace

bool ParseInteger(const char* text, long long lo, long long hi, long long& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtoll reports overflow through errno but never clears it, so an old ERANGE would reject a
    // good number.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno == ERANGE || !end || *end != '\0' || end == text) return false;
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

bool CheckRunOptionValue(const std::string& option, const char* value, std::string& error) {
    long long n = 0;
    if (option == "--screenshot-frame" || option == "--screenshot-every") {
        if (ParseInteger(value, 1, kMaxFrame, n)) return true;
        error = "bad " + option + " (a frame count from 1 to " + std::to_string(kMaxFrame) + ")";
        return false;
    }
    if (option == "--size") {
        const std::string v = value ? value : "";
        // Splits at the first x: "1280x720" gives 1280 and 720, while "1280x720x2" leaves "720x2"
        // for the second parse, which rejects it.
        const auto x = v.find('x');
        long long w = 0, h = 0;
        if (x != std::string::npos && ParseInteger(v.substr(0, x).c_str(), 1, kMaxSide, w) &&
            ParseInteger(v.substr(x + 1).c_str(), 1, kMaxSide, h))
            return true;
        error = "bad --size (WxH, each side from 1 to " + std::to_string(kMaxSide) + ")";
        return false;
    }
    // Options not named above pass without a look at their value.
    return true;
}

bool PrepareOutputFolder(const std::string& dir, const std::string& option, std::string& error) {
    if (dir.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec && std::filesystem::is_directory(dir, ec)) return true;
    error = "cannot make the folder " + dir + " for " + option + ": " +
            (ec ? ec.message() : std::string("something else is there"));
    return false;
}

bool CheckOutputFile(const std::string& path, const std::string& option, std::string& error) {
    struct stat st {};
    // lstat looks at a symbolic link itself, so a link is refused even when it points to a regular
    // file.
    const bool existed = ::lstat(path.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode)) {
        error = "cannot write " + path + " for " + option + ": it is not a regular file";
        return false;
    }
    // Opening for append without truncating proves write access and keeps an existing file's
    // contents.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + path + " for " + option + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    if (!existed) ::unlink(path.c_str());
    return true;
}

bool PrepareRunOutputs(const std::string& screenshot, const std::string& pictureDir, const std::string& dirOption,
                       const std::string& record, std::string& error) {
    // A bare name such as "shot.png" has an empty parent path, which PrepareOutputFolder accepts
    // as nothing to make.
    if (!screenshot.empty() &&
        !PrepareOutputFolder(std::filesystem::path(screenshot).parent_path().string(), "--screenshot", error))
        return false;
    if (!PrepareOutputFolder(pictureDir, dirOption, error)) return false;
    return record.empty() || CheckOutputFile(record, "--record", error);
}

}  // namespace app
