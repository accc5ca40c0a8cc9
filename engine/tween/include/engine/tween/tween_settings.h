#pragma once
// Authored tween settings: a scene may carry one to change the ease that tweens get when none is
// set. It applies when it is created and stays in force after it goes.
#include "engine/core/component.h"
#include "engine/tween/ease.h"

namespace jd {

class TweenSettings : public Behaviour {
  public:
    Ease defaultEase = Ease::OutQuad;

    void Visit(FieldVisitor& v) override;
    void Awake() override;
};

void RegisterTweenTypes();

}  // namespace jd
