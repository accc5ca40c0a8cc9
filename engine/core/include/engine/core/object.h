#pragma once
// Objects of the scene (nodes and components) and the weak handles between them.
//
// Every object owns a slot in one process-wide table; a handle (Ref<T>) is the slot index and the
// slot's generation. When the object is freed (at the end of the frame in which it was destroyed)
// the generation moves on, so every handle to it reads empty from then on. Handles are cheap to
// copy and never dangle; a raw pointer from Get() is valid for the length of a call.
#include <cstdint>
#include <type_traits>

namespace jd {

class Object;

namespace detail {
Object* ResolveSlot(uint32_t index, uint32_t generation);
uint32_t AllocateSlot(Object* object, uint32_t* generation);
void FreeSlot(uint32_t index);
}  // namespace detail

class Object {
  public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Marked by Destroy; still usable until the end of the frame, when it is freed.
    bool IsDestroyed() const { return destroyed_; }
    uint32_t SlotIndex() const { return slot_; }
    uint32_t SlotGeneration() const { return generation_; }

  private:
    friend class Scene;
    friend class Node;
    // Gives the slot back before the object is freed: every handle to it reads empty from now on.
    void ReleaseSlot();
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;

  protected:
    bool destroyed_ = false;
};

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) {
        if (object) {
            index_ = object->SlotIndex();
            generation_ = object->SlotGeneration();
        }
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get())) {}

    // The object, or nullptr once it has been freed.
    T* Get() const { return index_ ? static_cast<T*>(detail::ResolveSlot(index_, generation_)) : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }
    void Reset() { index_ = generation_ = 0; }

  private:
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

}  // namespace jd
