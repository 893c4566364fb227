#pragma once
// OrcAnimation: poses an orc's low-poly parts from its animator, on every peer.
//
// The animator's parameters are the orc's state as the master runs it (the bool "Walk" and the float
// "Weapon" stream to the other peers; "Attack", "GetHit" and "Die" are fired where their messages
// arrive). This component turns them into motion: the legs and arms swing while the orc walks (faster
// while it runs at a target with its weapon up), the weapon arm swings down on "Attack", the body jerks
// back on "GetHit", and on "Die" the model is left behind where the orc fell, tips over and sinks away
// while the orc itself leaves the room.
#include <string>

#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>

namespace ew {
class Animator;
class SceneObject;
class Transform;
}  // namespace ew

class OrcAnimation : public ew::Component {
  public:
    static constexpr float SWING_TIME = 0.45f;  // seconds of the weapon arm's blow
    static constexpr float FLINCH_TIME = 0.3f;
    static constexpr float FALL_TIME = 0.8f;  // seconds the fallen model tips over
    static constexpr float SINK_TIME = 1.5f;  // seconds it then takes to sink into the ground

    ew::Ref<ew::Animator> animator;
    ew::Ref<ew::Transform> model;  // the parts' common parent (tips over on death)
    ew::Ref<ew::Transform> legLeft, legRight, armLeft, armRight;  // pivots at hip and shoulder
    float stride = 35;                                            // degrees of a walking leg's swing
    float stepRate = 1.6f;                                        // strides per second while walking

    // ---- engine hooks -------------------------------------------------------------------------------
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void Subscribe();
    void OnTrigger(const std::string& name);
    void LeaveCorpse();

    float phase_ = 0;
    float swing_ = -1;   // time since the blow began; negative when none runs
    float flinch_ = -1;  // time since the hit; negative when none runs
    int triggerHandler_ = 0;
    ew::Ref<ew::Animator> subscribed_;
};

// A fallen orc's model left in the world: tips over, then sinks and is destroyed (local to each peer).
class OrcCorpse : public ew::Component {
  public:
    void Update() override;

  private:
    float t_ = 0;
    ew::Quaternion start_ = ew::Quaternion::identity();
    ew::Vector3 startPos_ = ew::Vector3::zero();
    bool begun_ = false;
};
