/*
 * Keeps recent ground builds for reuse by terrains whose settings give an equal GroundKey. Keep
 * holds one build per key, ordered from oldest to newest.
 */
#include "game/terrain/ground_cache.h"

#include <algorithm>

#include "game/terrain/destructible_terrain.h"

namespace game {

GroundKey GroundKey::Of(const DestructibleTerrain& t) {
    GroundKey k;
    k.blockSize = t.blockSize;
    k.simplifyEpsilonPercent = t.simplifyEpsilonPercent;
    k.depth = t.depth;
    k.resolutionX = t.resolutionX;
    k.resolutionY = t.resolutionY;
    k.outline = t.outline;
    k.emptyBlocks = t.emptyBlocks;
    return k;
}

const GroundBuild* GroundCache::Find(const GroundKey& key) const {
    // The pointer is borrowed: a later Keep may drop the build, so use FindShared to hold on to
    // it.
    return FindShared(key).get();
}

std::shared_ptr<const GroundBuild> GroundCache::FindShared(const GroundKey& key) const {
    for (size_t i = builds_.size(); i-- > 0;)
        if (builds_[i]->key == key) return builds_[i];
    return nullptr;
}

void GroundCache::Keep(std::shared_ptr<const GroundBuild> build) {
    std::erase_if(builds_, [&](const auto& b) { return b->key == build->key; });
    builds_.push_back(std::move(build));
    // One build is added per call, so removing the oldest is enough.
    if (builds_.size() > kKept) builds_.erase(builds_.begin());
}

}  // namespace game
