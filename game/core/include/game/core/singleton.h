#pragma once
// Scene singletons: each service type T has one class-wide slot holding its single instance.
//
// - Instance(): finds and registers an active T in the scene when the slot is empty.
// - Request(): never searches; an empty slot is an authoring error of the scene and is logged.
// - ForceRequest(): creates a node with a T when the slot is empty.
// The slot is a weak handle, so a destroyed service reads as absent once it has been freed.
// A second T created while one is registered destroys its own whole node (at the end of the
// frame; the rest of its creation code still runs).
#include <string>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace game {

template <class T>
class Singleton : public jd::Behaviour {
public:
    static T* Instance() {
        if (!slot_) slot_ = jd::Ref<T>(jd::FindObjectOfType<T>());
        return slot_.Get();
    }

    static T* Request() {
        if (!slot_) {
            jd::LogError("There is no instance of " + TypeName() + " in the scene");
            DebugPause();
        }
        return slot_.Get();
    }

    static T* ForceRequest() {
        if (!slot_) {
            jd::Scene* scene = jd::Scene::Active();
            if (!scene) return nullptr;
            T* created = scene->CreateNode()->template AddComponent<T>();
            slot_ = jd::Ref<T>(created);
        }
        return slot_.Get();
    }

    // Runs when the behaviour is created; services that override Awake call this first.
    void Awake() override { Register(); }

protected:
    virtual void Register() {
        T* self = static_cast<T*>(this);
        if (!slot_) {
            slot_ = jd::Ref<T>(self);
        } else if (slot_.Get() != self) {
            jd::Destroy(GetNode());
        }
    }

private:
    static std::string TypeName() {
        if (const jd::TypeInfo* t = jd::TypeRegistry::Get().Find(std::type_index(typeid(T)))) return t->name;
        return jd::SimpleTypeName(typeid(T));
    }
    // The pause for debugging only has effect in an editor; a running game has none.
    static void DebugPause() {}

    static inline jd::Ref<T> slot_;
};

}  // namespace game
