#include "engine/core/object.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace jd::detail {
namespace {
// Chunks never move, so a lookup needs no lock even while another thread allocates.
constexpr uint32_t kChunkBits = 12;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kMaxChunks = 4096;

struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
};

struct SlotTable {
    std::array<Slot*, kMaxChunks> chunks{};
    uint32_t next = 1;  // slot 0 is the empty handle
    std::vector<uint32_t> freeList;
    std::mutex mutex;
    ~SlotTable() {
        for (Slot* c : chunks) delete[] c;
    }
};

// Never destroyed: objects held by other statics (templates in the asset tables) are freed at
// exit after any function-local table would be gone.
SlotTable& Table() {
    static SlotTable* table = new SlotTable;
    return *table;
}

Slot& At(SlotTable& t, uint32_t index) {
    return t.chunks[index >> kChunkBits][index & (kChunkSize - 1)];
}
}  // namespace

Object* ResolveSlot(uint32_t index, uint32_t generation) {
    SlotTable& t = Table();
    const uint32_t chunk = index >> kChunkBits;
    if (chunk >= kMaxChunks || !t.chunks[chunk]) return nullptr;
    const Slot& s = At(t, index);
    return s.generation == generation ? s.object : nullptr;
}

uint32_t AllocateSlot(Object* object, uint32_t* generation) {
    SlotTable& t = Table();
    std::lock_guard lock(t.mutex);
    uint32_t index;
    if (!t.freeList.empty()) {
        index = t.freeList.back();
        t.freeList.pop_back();
    } else {
        index = t.next++;
        const uint32_t chunk = index >> kChunkBits;
        if (chunk >= kMaxChunks) std::abort();  // over 16 million live objects: a leak, not a game
        if (!t.chunks[chunk]) t.chunks[chunk] = new Slot[kChunkSize];
    }
    Slot& s = At(t, index);
    s.object = object;
    *generation = s.generation;
    return index;
}

void FreeSlot(uint32_t index) {
    SlotTable& t = Table();
    std::lock_guard lock(t.mutex);
    Slot& s = At(t, index);
    s.object = nullptr;
    ++s.generation;
    if (s.generation == 0) s.generation = 1;
    t.freeList.push_back(index);
}

}  // namespace jd::detail

namespace jd {
Object::Object() {
    slot_ = detail::AllocateSlot(this, &generation_);
}
Object::~Object() {
    if (slot_) detail::FreeSlot(slot_);
}
void Object::ReleaseSlot() {
    if (!slot_) return;
    detail::FreeSlot(slot_);
    slot_ = 0;
}
}  // namespace jd
