#pragma once
// The game's sounds, made by code at start-up: no sound files ship with the game.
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
// Makes every sound and adds it to Assets<AudioClip> (once; later calls do nothing).
void RegisterGameSounds();

}  // namespace game
