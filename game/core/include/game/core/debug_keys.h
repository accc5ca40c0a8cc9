#pragma once
// The development keys: whether a key went down in this frame. Key codes are lower-case
// characters ('r', 'a', 'd').
namespace game {

bool DebugKeyDown(int key);

// Until the input module is in, keys are fed here (one frame's worth, cleared by the next frame).
void FeedDebugKey(int key);
void ClearDebugKeys();

}  // namespace game
