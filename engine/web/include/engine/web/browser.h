#pragma once
// The page the game runs in: its frame loop, its storage and its address. (Its canvas, input and
// clock are the platform's: engine/platform.)
#include <functional>
#include <string>

namespace jd::web {

// The folder `path` lives in the browser's persistent storage: loaded now (StorageReady() turns
// true when it is), written back by FlushStorage() and by itself every few seconds and when the
// page is hidden or closed.
void MountPersistent(const std::string& path);
bool StorageReady();
// Starts writing changed files to storage; `done` (may be empty) runs when they are written.
void FlushStorage(std::function<void()> done = {});
// A folder that lives only in memory (runs that must not touch the saved game).
void MountMemory(const std::string& path);

// A parameter of the page's address (?name=value); empty when absent.
std::string QueryParam(const std::string& name);
// window[name] = value, for the page (and its tests) to read.
void Publish(const std::string& name, const std::string& value);
void PublishNumber(const std::string& name, double value);
// The loading bar of the page (0..1; 1 hides it).
void ShowProgress(float progress);

// Hands the frame loop to the browser: `frame` runs once per display refresh until it returns
// false. Returns at once; the program lives on in the page.
void RunFrames(std::function<bool()> frame);

}  // namespace jd::web
