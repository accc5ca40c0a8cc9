#pragma once
// The game's sounds, made by code: no sound files ship with the game. They are made on the first
// start and cached in the data folder.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"

namespace game {

// Names of the sounds, as assets: "dig", "splash", "pop", "burst", "tick", "coin", "whoosh",
// "win", "click".
const std::vector<std::string>& GameSoundNames();
// Synthesises one sound; nullptr for an unknown name. The same name gives the same samples.
std::shared_ptr<jd::AudioClip> SynthesizeSound(const std::string& name);
// Every sound in GameSoundNames' order: read from cachePath when it holds the sounds of these
// very sources, else synthesised and written there (empty path: no cache). True when read.
bool LoadGameSounds(const std::string& cachePath, std::vector<std::shared_ptr<jd::AudioClip>>& clips);
// Makes every sound and adds it to Assets<AudioClip> (once; later calls do nothing), through the
// cache in the data folder.
void RegisterGameSounds();

}  // namespace game
