/*
 * Keeps the process-wide application settings in file-local variables behind plain getters and
 * setters. The data folder is the one value worked out on demand: it is chosen from the
 * environment at first use unless a path was set before.
 */
#include "engine/core/app.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef JD_VERSION
#define JD_VERSION "0.1.0"
#endif

namespace jd::app {
namespace {
std::string g_dataPath;
std::string g_version = JD_VERSION;
bool g_development = false;
int g_targetFrameRate = -1;
int g_vsync = 1;

// An empty variable counts as unset. Without either variable the path is relative, so it follows
// the working directory.
std::string DefaultDataPath() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/juicydig";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/juicydig";
    return "juicydig-data";
}
}  // namespace

// Creates the folder on each call; a failure is dropped, so the path comes back even when the
// folder could not be made.
const std::string& PersistentDataPath() {
    if (g_dataPath.empty()) g_dataPath = DefaultDataPath();
    std::error_code ec;
    std::filesystem::create_directories(g_dataPath, ec);
    return g_dataPath;
}

// "/tmp/x//" becomes "/tmp/x", while "/" stays whole. An empty path brings the default back at the
// next read.
void SetPersistentDataPath(const std::string& path) {
    g_dataPath = path;
    while (g_dataPath.size() > 1 && g_dataPath.back() == '/') g_dataPath.pop_back();
}

const std::string& Version() {
    return g_version;
}
void SetVersion(const std::string& version) {
    g_version = version;
}
bool IsDevelopmentBuild() {
    return g_development;
}
void SetDevelopmentBuild(bool development) {
    g_development = development;
}
int TargetFrameRate() {
    return g_targetFrameRate;
}
void SetTargetFrameRate(int fps) {
    g_targetFrameRate = fps;
}
int VSyncCount() {
    return g_vsync;
}
void SetVSyncCount(int count) {
    g_vsync = count;
}

}  // namespace jd::app
