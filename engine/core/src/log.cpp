/*
 * Sends log lines to stderr, to an optional file and to the live LogCapture objects, which record
 * them. LogInfo and LogError both go through LogWrite, which holds one mutex over the shared file
 * handle, quiet flag and capture list. A capture joins that list when constructed and leaves it
 * when destroyed.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace jd {
namespace {
std::mutex g_mutex;
std::FILE* g_file = nullptr;
bool g_quiet = false;
std::vector<LogCapture*> g_captures;
}  // namespace

void LogWrite(LogLevel level, std::string_view line) {
    std::lock_guard lock(g_mutex);
    const char* tag = level == LogLevel::Error ? "[error] " : "[info] ";
    // Quiet mutes stderr alone; the file and the captures still get the line. The explicit length
    // is needed because a string_view need not end in a null character.
    if (!g_quiet) std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(line.size()), line.data());
    if (g_file) {
        std::fprintf(g_file, "%s%.*s\n", tag, static_cast<int>(line.size()), line.data());
        std::fflush(g_file);
    }
    for (LogCapture* c : g_captures) c->lines_.push_back({level, std::string(line)});
}

void LogInfo(std::string_view line) {
    LogWrite(LogLevel::Info, line);
}
void LogError(std::string_view line) {
    LogWrite(LogLevel::Error, line);
}

bool LogOpenFile(const std::string& path) {
    {
        // The inner block must release this lock before LogError below, since LogWrite takes the
        // same non-recursive mutex. An empty path just closes the current file and counts as
        // success.
        std::lock_guard lock(g_mutex);
        if (g_file) std::fclose(g_file);
        g_file = nullptr;
        if (path.empty()) return true;
        g_file = std::fopen(path.c_str(), "a");
        if (g_file) return true;
    }
    LogError("Cannot open log file " + path);
    return false;
}

void LogSetQuiet(bool quiet) {
    std::lock_guard lock(g_mutex);
    g_quiet = quiet;
}

LogCapture::LogCapture() {
    std::lock_guard lock(g_mutex);
    g_captures.push_back(this);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(g_mutex);
    g_captures.erase(std::remove(g_captures.begin(), g_captures.end(), this), g_captures.end());
}

bool LogCapture::Contains(std::string_view text) const {
    return Count(text) > 0;
}

int LogCapture::Count(std::string_view text) const {
    return static_cast<int>(
        std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

int LogCapture::ErrorCount() const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [](const LogLine& l) { return l.level == LogLevel::Error; }));
}

}  // namespace jd
