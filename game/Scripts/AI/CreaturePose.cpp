/*
 * Turns the animator's speed and triggers into offsets from a rest pose that is captured once.
 * LateUpdate advances a walk cycle and a set of one-shot clocks, then writes every part as rest
 * plus offset, so nothing accumulates from frame to frame. A clock below zero means its motion has
 * not started; IsDead reads the death clock, which stills the legs and tail.
 */
#include "AI/CreaturePose.h"

#include <algorithm>
#include <cmath>

#include <engine/Animator.h>
#include <engine/Time.h>
#include <engine/Transform.h>

void CreaturePose::Start() {
    Capture();
}

void CreaturePose::Capture() {
    if (captured_) return;
    captured_ = true;
    auto rest = [](const ew::Ref<ew::Transform>& t) {
        return t ? Rest{t->localPosition, t->localRotation}
                 : Rest{ew::Vector3::zero(), ew::Quaternion::identity()};
    };
    // A leg without a part still gets an entry, which keeps legRest_ and legs aligned by index.
    // Legs must not be added after this point, as LateUpdate indexes both with the same i.
    for (const Leg& leg : legs) legRest_.push_back(rest(leg.part));
    bodyRest_ = rest(body);
    headRest_ = rest(head);
    tailRest_ = rest(tail);
}

float CreaturePose::SpeedNow() const {
    if (!animator) return 0;
    float speed = speedFloat.empty() ? 0 : std::max(0.0f, animator->GetFloat(speedFloat));
    if (!walkBool.empty() && animator->GetBool(walkBool)) speed = std::max(speed, walkSpeed);
    return speed;
}

float CreaturePose::Bump(float t, float length) {
    // Clocks keep counting after their motion ends; the upper bound is what returns the part to
    // rest.
    if (t < 0 || t > length) return 0;
    return std::sin(ew::Mathf::PI * t / length);
}

void CreaturePose::LateUpdate() {
    Capture();
    const float dt = static_cast<float>(time().deltaTime);
    clock_ += dt;
    if (animator) {
        // One-shot motions restart when their trigger comes again.
        if (animator->ConsumeTrigger("Attack")) lungeTime_ = 0;
        if (animator->ConsumeTrigger("GetHit")) flinchTime_ = 0;
        if (animator->ConsumeTrigger("Scare")) rearTime_ = 0;
        if (animator->ConsumeTrigger("Pecks")) peckTime_ = 0;
        // The trigger is consumed first, so a repeated "Die" is used up without restarting the
        // fall.
        if (animator->ConsumeTrigger("Die") && dieTime_ < 0) dieTime_ = 0;
    }
    for (float* t : {&lungeTime_, &flinchTime_, &rearTime_, &peckTime_, &dieTime_})
        if (*t >= 0) *t += dt;

    const float speed = IsDead() ? 0 : SpeedNow();
    // Only the fraction of a cycle is kept. At 1.5 m/s with a 1 m stride, 0.02 s adds 0.03 of a
    // cycle.
    cycle_ = std::fmod(cycle_ + speed * dt / std::max(strideLength, 0.01f), 1.0f);
    // With the default fields the swing is 30 degrees up to 1.5 m/s, 39 at 2.75 and 48 from 4 m/s
    // on.
    const float swing =
        speed <= 0.05f
            ? 0
            : legSwing * (1 + 0.6f * std::clamp((speed - walkSpeed) / std::max(runSpeed - walkSpeed, 0.1f),
                                                0.0f, 1.0f));
    for (size_t i = 0; i < legs.size(); ++i) {
        if (!legs[i].part) continue;
        float a = swing * std::sin(2 * ew::Mathf::PI * (cycle_ + legs[i].phase));
        legs[i].part->localRotation = legRest_[i].rotation * ew::Quaternion::Euler(a, 0, 0);
    }
    if (tail) {
        float wag = tailWag * std::sin(clock_ * (speed > 0.05f ? 14.0f : 5.0f));
        tail->localRotation = tailRest_.rotation * ew::Quaternion::Euler(0, IsDead() ? 0 : wag, 0);
    }
    if (head) {
        float lunge = Bump(lungeTime_, LUNGE_TIME), peck = Bump(peckTime_, PECK_TIME);
        head->localPosition =
            headRest_.position + ew::Vector3(0, -0.5f * lungeDistance * peck, lungeDistance * lunge);
        head->localRotation = headRest_.rotation * ew::Quaternion::Euler(15 * lunge + 40 * peck, 0, 0);
    }
    if (body) {
        // Capped at 1, so the body stays at 90 degrees; 0.3 s into the fall it is at 45.
        float fall = dieTime_ < 0 ? 0 : std::min(dieTime_ / FALL_TIME, 1.0f);
        float rear = Bump(rearTime_, REAR_TIME), flinch = Bump(flinchTime_, FLINCH_TIME);
        // Walking bobs the body a little; rearing lifts the front; death rolls it onto its side.
        float bob = speed > 0.05f ? 0.03f * std::abs(std::sin(2 * ew::Mathf::PI * cycle_)) : 0;
        body->localPosition = bodyRest_.position + ew::Vector3(0, bob + 0.25f * rear, -0.08f * flinch);
        body->localRotation =
            bodyRest_.rotation * ew::Quaternion::Euler(-35 * rear - 10 * flinch, 0, 90 * fall);
    }
}
