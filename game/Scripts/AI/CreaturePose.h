#pragma once
// CreaturePose: moves a creature's model parts from its animator's parameters, so the walk, the run,
// an attack, a hit, a fright and the death show on every peer without skinned meshes.
//
// Every frame (late, after the behaviour has set the parameters) it reads the walking speed (a float
// parameter, or a bool that stands for a set speed), swings the legs in pairs at a stride that follows
// it, wags the tail, and plays the one-shot motions of the triggers it consumes: "Attack" lunges the
// head, "GetHit" flinches the body, "Scare" rears the body up, "Pecks" dips the head, "Die" lays the
// body on its side for good. Parts keep the pose they were built with as their rest pose.
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>

namespace ew {
class Animator;
class Transform;
}  // namespace ew

class CreaturePose : public ew::Component {
  public:
    struct Leg {
        ew::Ref<ew::Transform> part;  // pivot at the hip
        float phase = 0;              // 0 or 0.5: which pair it swings with
    };

    static constexpr float LUNGE_TIME = 0.35f;
    static constexpr float FLINCH_TIME = 0.3f;
    static constexpr float REAR_TIME = 1.2f;
    static constexpr float PECK_TIME = 0.5f;
    static constexpr float FALL_TIME = 0.6f;

    // ---- fields, set by the template ----------------------------------------------------------------
    ew::Ref<ew::Animator> animator;
    std::vector<Leg> legs;
    ew::Ref<ew::Transform> body;  // rolls over at death, rears, flinches
    ew::Ref<ew::Transform> head;  // lunges and pecks
    ew::Ref<ew::Transform> tail;  // wags
    std::string speedFloat;       // float parameter of the speed in m/s ("Speed"); empty: none
    std::string walkBool;         // bool parameter of walking ("Walk", "Run"); empty: none
    float walkSpeed = 1.5f;       // m/s a set walkBool stands for
    float strideLength = 1.0f;    // metres per full leg cycle
    float legSwing = 30;          // degrees each way at a walk; more at a run
    float runSpeed = 4;           // from this speed on the swing is widest
    float lungeDistance = 0.2f;   // metres the head moves forward in an attack
    float tailWag = 20;           // degrees

    float SpeedNow() const;
    bool IsDead() const { return dieTime_ >= 0; }

    void Start() override;
    void LateUpdate() override;

  private:
    struct Rest {
        ew::Vector3 position;
        ew::Quaternion rotation;
    };
    void Capture();
    static float Bump(float t, float length);  // 0 → 1 → 0 over `length` seconds, 0 outside

    bool captured_ = false;
    std::vector<Rest> legRest_;
    Rest bodyRest_{}, headRest_{}, tailRest_{};
    float cycle_ = 0;
    float clock_ = 0;
    float lungeTime_ = -1, flinchTime_ = -1, rearTime_ = -1, peckTime_ = -1, dieTime_ = -1;
};
