/*
 * Keeps one process-wide list of fed key codes; a key reads as down from its feeding until the
 * list is cleared.
 */
#include "game/core/debug_keys.h"

#include <algorithm>
#include <vector>

namespace game {
namespace {
std::vector<int>& Keys() {
    static std::vector<int> keys;
    return keys;
}
}  // namespace

bool DebugKeyDown(int key) {
    auto& k = Keys();
    return std::find(k.begin(), k.end(), key) != k.end();
}
void FeedDebugKey(int key) { Keys().push_back(key); }
void ClearDebugKeys() { Keys().clear(); }

}  // namespace game
