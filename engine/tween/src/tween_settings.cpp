/*
 * Registers a component type whose defaultEase field is passed to tween::SetDefaultEase in Awake;
 * a value set later is not passed on here.
 */
#include "engine/tween/tween_settings.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/tween/tween.h"

namespace jd {

void TweenSettings::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("defaultEase", defaultEase);
}

void TweenSettings::Awake() {
    tween::SetDefaultEase(defaultEase);
}

void RegisterTweenTypes() {
    TypeRegistry::Get().Register<TweenSettings>("TweenSettings");
}

}  // namespace jd
