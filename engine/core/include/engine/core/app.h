#pragma once
// Application facts the game reads: where its data lives, its version, whether this is a
// development build. Set once at start-up by main() (or by a test), read anywhere.
#include <string>

namespace jd::app {

// The persistent data directory (no trailing slash). Defaults to $XDG_DATA_HOME/juicydig or
// ~/.local/share/juicydig; SetPersistentDataPath overrides it (command line, tests). The folder is
// created on first use.
const std::string& PersistentDataPath();
void SetPersistentDataPath(const std::string& path);

const std::string& Version();
void SetVersion(const std::string& version);

// Development aids (debug keys, log lines) are always compiled in; this flag only tells the
// places that ask (the publisher bridge's mute) whether this is a development build.
bool IsDevelopmentBuild();
void SetDevelopmentBuild(bool development);

// Frame pacing: -1 means "platform default"; the window honours it.
int TargetFrameRate();
void SetTargetFrameRate(int fps);
int VSyncCount();
void SetVSyncCount(int count);

}  // namespace jd::app
