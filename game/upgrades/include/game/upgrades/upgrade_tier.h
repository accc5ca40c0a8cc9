#pragma once
// One step of a tiered upgrade: what it costs to reach from the step below, and what it gives.
#include <cstdint>

#include "engine/core/fields.h"

namespace game {

template <class T>
struct UpgradeTier {
    int32_t Price = 0;  // money to reach this tier from the one below; tier 0's is never charged
    T Value{};          // the upgrade's strength at this tier

    void Visit(jd::FieldVisitor& v) {
        v.Field("Price", Price);
        v.Field("Value", Value);
    }
};

}  // namespace game
