/*
 * Connects a component to its scene: routines, delayed calls and enabled changes are forwarded to
 * the Scene that holds the component, with the component passed along as owner. Outside a scene
 * most of these calls do nothing, starting a routine logs an error, and the clock falls back to
 * the active scene.
 */
#include "engine/core/component.h"

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace jd {

Component::~Component() = default;

// The flag changes before the scene is told, so the scene reads the new state; setting the same
// value again sends nothing.
void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (Scene* s = GetScene()) s->OnComponentEnabledChanged(this);
}

const char* Component::TypeName() const {
    if (const TypeInfo* t = TypeRegistry::Get().Find(std::type_index(typeid(*this)))) return t->name.c_str();
    return typeid(*this).name();
}

void Component::Visit(FieldVisitor& v) {
    v.Field("enabled", enabled_);
}

// With no scene at all the caller gets a shared default clock whose times stay 0, so the reference
// is valid either way.
const Time& Component::GetTime() const {
    static const Time none{};
    Scene* s = GetScene();
    if (!s) s = Scene::Active();
    return s ? s->GetTime() : none;
}

RoutineId Component::StartRoutine(Routine routine) {
    Scene* s = GetScene();
    if (!s) {
        LogError(std::string("Cannot start a routine on a component outside a scene: ") + TypeName());
        return 0;
    }
    return s->StartRoutine(this, std::move(routine));
}

void Component::StopRoutine(RoutineId id) {
    if (Scene* s = GetScene()) s->StopRoutine(this, id);
}

void Component::StopAllRoutines() {
    if (Scene* s = GetScene()) s->StopRoutines(this);
}

void Component::Invoke(std::function<void()> call, float delaySeconds) {
    if (Scene* s = GetScene()) s->Invoke(this, std::move(call), delaySeconds);
}

// The name is looked up now, so a wrong one is logged here and not after the delay. Only methods
// without an argument qualify.
void Component::Invoke(const std::string& methodName, float delaySeconds) {
    const MethodInfo* m = TypeRegistry::Get().FindMethod(this, methodName);
    if (!m || m->arity != 0) {
        LogError(std::string("Invoke: ") + TypeName() + " has no method " + methodName);
        return;
    }
    Invoke([this, m] { m->call(this, MethodArg{}); }, delaySeconds);
}

void Component::CancelInvoke() {
    if (Scene* s = GetScene()) s->CancelInvokes(this);
}

bool Component::IsInvoking() const {
    Scene* s = GetScene();
    return s && s->IsInvoking(this);
}

// The object's own scene takes precedence over the active one.
void Destroy(Object* object) {
    if (!object) return;
    Scene* s = nullptr;
    if (auto* n = dynamic_cast<Node*>(object)) s = n->GetScene();
    if (auto* c = dynamic_cast<Component*>(object)) s = c->GetScene();
    if (!s) s = Scene::Active();
    if (s) s->Destroy(object);
}

}  // namespace jd
