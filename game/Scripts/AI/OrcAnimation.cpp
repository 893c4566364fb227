/*
 * Poses the orc's parts each frame from the animator's walk and weapon values and from two timers
 * that its triggers start. OnTrigger sets a timer to zero, Update advances it and sets it back to
 * -1 when the motion is over. A death hands the model to OrcCorpse, which animates and destroys it
 * independently of the orc.
 */
#include "AI/OrcAnimation.h"

#include <cmath>
#include <string>

#include <engine/Animator.h>
#include <engine/SceneObject.h>
#include <engine/Time.h>
#include <engine/Transform.h>
#include <engine/World.h>

void OrcAnimation::Start() {
    Subscribe();
}

void OrcAnimation::Subscribe() {
    // Repeated from Update because the animator may be assigned after Start; subscribed_ keeps the
    // handler from being added twice.
    if (!animator || subscribed_) return;
    subscribed_ = animator;
    triggerHandler_ = animator->triggerFired.Add([this](const std::string& name) { OnTrigger(name); }, this);
}

void OrcAnimation::OnDestroy() {
    if (subscribed_) subscribed_->triggerFired.RemoveAll(this);
}

void OrcAnimation::OnTrigger(const std::string& name) {
    if (name == "Attack")
        swing_ = 0;
    else if (name == "GetHit")
        flinch_ = 0;
    else if (name == "Die")
        LeaveCorpse();
}

void OrcAnimation::Update() {
    if (!animator) return;
    Subscribe();
    const float dt = time().deltaTime;
    const bool walking = animator->GetBool("Walk");
    const float running = animator->GetFloat("Weapon");
    if (walking)
        phase_ += dt * stepRate * (1 + running) * 2 * ew::Mathf::PI;
    else
        phase_ = 0;
    const float leg = walking ? std::sin(phase_) * stride : 0;
    if (legLeft) legLeft->SetLocalEulerAngles({leg, 0, 0});
    if (legRight) legRight->SetLocalEulerAngles({-leg, 0, 0});
    if (armLeft) armLeft->SetLocalEulerAngles({-leg * 0.6f, 0, 0});

    // The weapon arm: raised a little while running at a target, swung from above the head down to the
    // front during a blow.
    float weaponArm = -leg * 0.6f - 30 * running;
    if (swing_ >= 0) {
        swing_ += dt;
        float s = swing_ / SWING_TIME;
        if (s >= 1)
            swing_ = -1;
        else
            weaponArm = s < 0.4f ? -150 * (s / 0.4f) : -150 + 200 * ((s - 0.4f) / 0.6f);
    }
    if (armRight) armRight->SetLocalEulerAngles({weaponArm, 0, 0});

    float lean = 0;
    if (flinch_ >= 0) {
        flinch_ += dt;
        if (flinch_ >= FLINCH_TIME)
            flinch_ = -1;
        else
            lean = -20 * std::sin(flinch_ / FLINCH_TIME * ew::Mathf::PI);
    }
    if (model) model->SetLocalEulerAngles({lean, 0, 0});
}

void OrcAnimation::LeaveCorpse() {
    if (!model) return;
    ew::Transform* m = model.get();
    // Clearing the reference stops Update from posing the corpse and makes a second death trigger
    // do nothing.
    model = nullptr;
    m->SetParent(nullptr, true);
    m->gameObject()->AddComponent<OrcCorpse>();
}

void OrcCorpse::Update() {
    if (!begun_) {
        begun_ = true;
        start_ = transform().rotation();
        startPos_ = transform().position();
    }
    t_ += time().deltaTime;
    // Squaring makes the fall speed up: halfway through, at 0.4 s, the tilt is only 22.5 of 90
    // degrees.
    float fall = std::min(t_ / OrcAnimation::FALL_TIME, 1.0f);
    transform().SetRotation(start_ * ew::Quaternion::Euler(-90 * fall * fall, 0, 0));
    float sink = std::max(0.0f, t_ - OrcAnimation::FALL_TIME) / OrcAnimation::SINK_TIME;
    transform().SetPosition(startPos_ + ew::Vector3::down() * (sink * 0.8f));
    if (sink >= 1) world().Destroy(gameObject());
}
