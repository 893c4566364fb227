#pragma once
// PlayerMovement: the local player's walking, sprinting, jumping (with the automatic step-up), ladders,
// first/third person switch, the downed lock and the footstep, jump and action sounds, which are also
// mirrored to the other peers. On remote copies the component is disabled and only its remote calls
// (and the downed lock, run by PlayerStatus on every copy) act.
//
// Frame split: input is read late in the frame from the HUD's InputManager; the body moves in the
// physics step. Positions, rotations and animator values reach the other peers through the template's
// observed state, not through this component.
//
// Remote calls (registered on the player's networked object):
//   "StepSoundsRPC"(int clip)   owner → others   play that footstep clip
//   "JumpSoundsRPC"(bool ground) owner → others  take-off / landing toggle
//   "AttackSoundRPC"(int id)    owner → others   action sound 0 swing, 1 drop, 2 loot, 3 placed
//   "SetInHandRPC"(bool)        any peer → all   the held-item pose (animator layer 1)
#include <optional>
#include <string>
#include <vector>

#include <engine/Animator.h>
#include <engine/Audio.h>
#include <engine/Camera.h>
#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Transform.h>
#include <engine/physics/Collider.h>
#include <engine/physics/LayerMask.h>
#include <engine/physics/Rigidbody.h>

#include "Player/Handle.h"

class PlayerCanvas;
class PlayerStatus;
class InputManager;
namespace net {
class NetworkedObject;
}

class PlayerMovement : public ew::Component {
  public:
    bool _InFireplace = false;  // written by the campfire for the local player
    float _FireRadius = 0;      // the campfire's current radius, written by the campfire
    bool _InHand = false;
    Handle _Handle = Handle::None;  // written by the inventory
    float _MoveSpeed = 5, _SprintSpeed = 8, _RotationSpeed = 10;
    bool _IsFirstPerson = false;
    ew::Ref<ew::Transform> _CameraTransform;  // horizontal forward/right of third-person movement
    ew::Ref<ew::Transform> _FirstPersonView, _ThirdPersonView;  // camera mounts
    ew::Ref<ew::Camera> _MainCamera;
    ew::Ref<ew::Animator> _Animator;
    ew::Ref<PlayerCanvas> _PlayerCanvas;
    ew::Ref<PlayerStatus> _PlayerStatus;
    ew::Ref<InputManager> _InputManager;
    float _JumpPower = 5;
    ew::LayerMask _GroundLayer;
    bool _JumpRequest = false;
    bool _AutoJump = true;
    float _AutoJumpForward = 0.8f, _AutoJumpUp = 1, _AutoJumpDown = 2, _AutoJumpMinStep = 0.25f,
          _AutoJumpMaxStep = 1;
    ew::LayerMask _GroundAutoJumpLayer;
    float climbSpeed = 3;
    bool isOnLadder = false, isClimbing = false;
    ew::Ref<ew::Collider> ladderTrigger;
    bool _DisableInput = false;
    ew::Ref<ew::Rigidbody> _Rigidbody;
    ew::Ref<ew::CapsuleCollider> _CapsuleCollider;
    ew::Vector2 _Input;
    bool _IsSprinting = false;
    float _StepRate = 0.5f;
    float _LastStepTime = 0;
    ew::Ref<ew::AudioSource> _StepSource;
    std::vector<ew::AudioClipPtr> _StepSounds;
    bool _JumpSoundStart = false;
    ew::AudioClipPtr _JumpStartSound, _JumpEndSound;
    ew::Ref<ew::AudioSource> _AttackAudioSource;
    ew::AudioClipPtr _AttackSound, _DropSound, _LootSound, _SetupSound;
    static constexpr float LADDER_REENTER_BLOCK = 0.5f;
    float _ladderReenterUntil = 0;

    // Radius and height above the player's position of the grounded test sphere.
    static constexpr float GROUND_CHECK_RADIUS = 0.3f;
    static constexpr float GROUND_CHECK_HEIGHT = 0.1f;
    // The step-up window is inclusive; heights within a millimetre of its edges count as on the edge, so
    // the rounding of the ray cast cannot move a 0.25 m or 1 m step out of it.
    static constexpr float STEP_EDGE_TOLERANCE = 1e-3f;
    // The step-up cast starts this much above _AutoJumpUp (and is as much longer): the physics treats a
    // ray that starts within its collision margin (4 cm) of a surface as starting inside, so a step
    // exactly _AutoJumpUp high would not be seen from _AutoJumpUp itself.
    static constexpr float STEP_CAST_LIFT = 0.05f;

    // Called on every copy by PlayerStatus when the downed state changes.
    void SetDownedLocal(bool on);
    // The local player's action sounds: 0 swing/hit, 1 item dropped, 2 item picked up, 3 object placed.
    void AttackSound(int id);
    void SwitchToFirstPerson();
    void SwitchToThirdPerson();
    // A sphere of radius 0.3 centred 0.1 above the player's position touches the ground layer (trigger
    // volumes do not count as ground).
    bool IsGrounded() const;
    // Whether the step-up assist would jump now: a surface of the step layer 0.25–1 m above the feet,
    // 0.8 m ahead.
    bool StepUpAhead() const;
    // This copy is the one its peer drives.
    bool IsLocal() const;
    bool IsDowned() const;
    // A word for what the player is doing, for reports: "downed", "ladder", "dragging", "airborne",
    // "sprinting", "walking" or "idle". Remote copies answer from their streamed animator.
    std::string MovementState() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnTriggerEnter(ew::Collider* other) override;
    void OnTriggerExit(ew::Collider* other) override;

  private:
    bool InRoom() const;
    bool SoundOn() const;
    net::NetworkedObject* View() const;
    void Mount(ew::Transform* view);

    void ReadInput();
    void Move();
    void UpdateAnimatorAndSounds();
    void Footstep();
    void JumpSounds(bool grounded);
    void PlayStep(int index);
    void PlayAction(int id);
    void SetInHand(bool inHand);
    void SendInHand(bool inHand);
    void OnAppResumed();

    void EnterLadder(ew::Collider* trigger);
    void StopClimbing();
    void LadderMove();
    void ExitLadder(ew::Vector3 pushDir, bool bottomExit);
    void TurnTowards(ew::Vector3 direction, float factor);

    int resumedSub_ = 0;
    std::optional<bool> sentGrounded_;  // the grounded state the others heard last ("JumpSoundsRPC")
};
