#pragma once
// Scene singletons: each service type T has one slot per scene holding its single instance.
//
// - Instance(): finds and registers an active T in the active scene when the slot is empty.
// - Request(): never searches; an empty slot is an authoring error of the scene and is logged.
// - ForceRequest(): creates a node with a T when the slot is empty.
// The slot is a weak handle, so a destroyed service reads as absent once it has been freed.
// A second T created while one is registered destroys its own whole node (at the end of the
// frame; the rest of its creation code still runs). The slots belong to the scene (its
// SingletonSlots system), so two scenes in one process each have their own services.
#include <string>
#include <typeindex>
#include <unordered_map>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace game {

// The scene's singleton slots, by type.
class SingletonSlots final : public jd::System {
public:
    void Run(jd::Phase, jd::Scene&, float) override {}
    bool RunsIn(jd::Phase) const override { return false; }
    jd::Ref<jd::Object>& Slot(std::type_index type) { return slots_[type]; }

private:
    std::unordered_map<std::type_index, jd::Ref<jd::Object>> slots_;
};

template <class T>
class Singleton : public jd::Behaviour {
public:
    static T* Instance() {
        jd::Scene* scene = jd::Scene::Active();
        if (!scene) return nullptr;
        jd::Ref<jd::Object>& slot = SlotIn(*scene);
        if (!slot) slot = jd::Ref<jd::Object>(scene->FindObjectOfType<T>());
        return static_cast<T*>(slot.Get());
    }

    static T* Request() {
        jd::Scene* scene = jd::Scene::Active();
        T* found = scene ? static_cast<T*>(SlotIn(*scene).Get()) : nullptr;
        if (!found) {
            jd::LogError("There is no instance of " + TypeName() + " in the scene");
            DebugPause();
        }
        return found;
    }

    static T* ForceRequest() {
        jd::Scene* scene = jd::Scene::Active();
        if (!scene) return nullptr;
        jd::Ref<jd::Object>& slot = SlotIn(*scene);
        if (!slot) {
            T* created = scene->CreateNode()->template AddComponent<T>();
            SlotIn(*scene) = jd::Ref<jd::Object>(created);  // the table may have grown meanwhile
            return created;
        }
        return static_cast<T*>(slot.Get());
    }

    // Runs when the behaviour is created; services that override Awake call this first.
    void Awake() override { Register(); }

protected:
    virtual void Register() {
        T* self = static_cast<T*>(this);
        jd::Scene* scene = GetScene();
        if (!scene) return;
        jd::Ref<jd::Object>& slot = SlotIn(*scene);
        if (!slot) {
            slot = jd::Ref<jd::Object>(self);
        } else if (slot.Get() != self) {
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

    static jd::Ref<jd::Object>& SlotIn(jd::Scene& scene) {
        return scene.Sys<SingletonSlots>().Slot(std::type_index(typeid(T)));
    }
};

}  // namespace game
