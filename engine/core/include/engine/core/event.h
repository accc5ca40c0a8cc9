#pragma once
// Multicast events. Listeners run synchronously in attach order; a listener added or removed
// while the event is being raised takes effect from the next raise. A listener attached with an
// owner object is skipped once that owner is gone.
//
// Authored bindings ("persistent calls") come from data files: a target component and the name of
// one of its registered methods, with an optional fixed argument; without one, a method that takes
// an argument receives the event's argument. They run after the code listeners.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace jd {

class Component;
class Node;
struct MethodInfo;

using MethodArg = std::variant<std::monostate, int32_t, float, bool, std::string, Vector3, Node*>;

struct PersistentCall {
    Ref<Component> target;
    std::string method;
    MethodArg arg;  // monostate: pass the event's argument, if any
    const MethodInfo* info = nullptr;
};

using ListenerId = uint64_t;

class EventBase {
  public:
    std::vector<PersistentCall>& PersistentCalls() { return persistent_; }
    const std::vector<PersistentCall>& PersistentCalls() const { return persistent_; }

  protected:
    void InvokePersistent(const MethodArg& eventArg) const;
    std::vector<PersistentCall> persistent_;
};

namespace detail {
template <class... A>
MethodArg ToMethodArg(const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return std::monostate{};
    } else {
        return MethodArg(args...);
    }
}
}  // namespace detail

template <class... A>
class Event : public EventBase {
  public:
    using Fn = std::function<void(A...)>;

    ListenerId AddListener(Fn fn) { return Add(std::move(fn), nullptr); }
    ListenerId AddListener(Object* owner, Fn fn) { return Add(std::move(fn), owner); }
    void RemoveListener(ListenerId id) {
        for (auto& l : listeners_)
            if (l.id == id) l.removed = true;
        if (!raising_) Compact();
    }
    void RemoveAllListeners() {
        for (auto& l : listeners_) l.removed = true;
        if (!raising_) Compact();
    }
    size_t ListenerCount() const { return listeners_.size(); }

    void Invoke(A... args) {
        const size_t n = listeners_.size();
        ++raising_;
        for (size_t i = 0; i < n; ++i) {
            const Listener& l = listeners_[i];
            if (l.hasOwner && !l.owner.Get()) continue;
            Fn fn = l.fn;  // a listener may change the list while it runs
            fn(args...);
        }
        --raising_;
        if (!raising_) Compact();
        if (!persistent_.empty()) InvokePersistent(detail::ToMethodArg(args...));
    }

  private:
    struct Listener {
        ListenerId id;
        Fn fn;
        Ref<Object> owner;
        bool hasOwner;
        bool removed;
    };
    ListenerId Add(Fn fn, Object* owner) {
        const ListenerId id = next_++;
        listeners_.push_back({id, std::move(fn), Ref<Object>(owner), owner != nullptr, false});
        return id;
    }
    void Compact() {
        std::erase_if(listeners_, [](const Listener& l) { return l.removed; });
    }
    std::vector<Listener> listeners_;
    ListenerId next_ = 1;
    int raising_ = 0;
};

using PlainEvent = Event<>;
using IntEvent = Event<int32_t>;
using FloatEvent = Event<float>;
using Vector3Event = Event<Vector3>;
using FlagEvent = Event<bool>;
using NodeEvent = Event<Node*>;

}  // namespace jd
