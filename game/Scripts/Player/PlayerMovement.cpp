/*
 * Moves the local player's body and drives the matching animation and sounds. ReadInput, late in
 * the frame, stores stick direction, sprint and a jump request; FixedUpdate consumes them in the
 * physics step, where being downed comes first, then disabled input, then the ladder, then
 * ordinary walking. Copies on other peers skip all of that and get their sounds and hand state
 * through the messages registered in Awake. The downed and ladder states also change the
 * rigidbody's constraints or gravity, so each way off a ladder goes through StopClimbing, which
 * restores gravity.
 */
#include "Player/PlayerMovement.h"

#include <cmath>

#include <engine/Input.h>
#include <engine/Log.h>
#include <engine/SceneObject.h>
#include <engine/Time.h>
#include <engine/World.h>
#include <engine/physics/Physics.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Managers/InputManager.h"
#include "Managers/RoomManager.h"
#include "Managers/SettingManager.h"
#include "Player/PlayerCanvas.h"
#include "Player/PlayerStatus.h"

namespace {

constexpr unsigned kFreezeRotation = ew::RigidbodyConstraints::FreezeRotation;
// The vertical axis stays free, so a player downed in mid-air still falls to the ground.
constexpr unsigned kDownedConstraints =
    ew::RigidbodyConstraints::FreezeRotation | ew::RigidbodyConstraints::FreezeHorizontalPosition;

ew::Vector3 Horizontal(ew::Vector3 v) {
    return {v.x, 0, v.z};
}

}  // namespace

// --- identity and helpers ----------------------------------------------------------------------------

net::NetworkedObject* PlayerMovement::View() const {
    return GetComponent<net::NetworkedObject>();
}

bool PlayerMovement::IsLocal() const {
    auto* view = View();
    return view && view->IsMine();
}

bool PlayerMovement::IsDowned() const {
    return _PlayerStatus && _PlayerStatus->_Downed;
}

// Needs a networked view id as well as a joined room; when false, SendInHand applies its change
// locally and the sound methods send nothing.
bool PlayerMovement::InRoom() const {
    auto* view = View();
    return view && view->viewId() != 0 && net::Network::Of(world()).InRoom();
}

// Without a settings manager, sound counts as on.
bool PlayerMovement::SoundOn() const {
    SettingManager* settings = SettingManager::Instance();
    return !settings || settings->_IsSound;
}

// Triggers are ignored, so standing inside a ladder's trigger volume does not count as being on
// the ground.
bool PlayerMovement::IsGrounded() const {
    ew::Vector3 centre = transform().position() + ew::Vector3::up() * GROUND_CHECK_HEIGHT;
    return world().Service<ew::PhysicsWorld>().CheckSphere(centre, GROUND_CHECK_RADIUS, _GroundLayer.value,
                                                           ew::QueryTriggerInteraction::Ignore);
}

// The checks run in priority order: a downed player is reported as downed even in mid-air, and one
// on a ladder is not reported as airborne.
std::string PlayerMovement::MovementState() const {
    if (IsDowned()) return "downed";
    if (IsLocal()) {
        if (isOnLadder) return "ladder";
        if (_DisableInput) return "dragging";
        if (!IsGrounded()) return "airborne";
        float speed = _Rigidbody ? Horizontal(_Rigidbody->velocity).magnitude() : 0.0f;
        if (speed > 0.1f) return _IsSprinting ? "sprinting" : "walking";
        return "idle";
    }
    // A remote copy knows what the owner's animator streams.
    if (!_Animator) return "idle";
    if (_Animator->GetBool("Downed")) return "downed";
    if (_Animator->GetBool("Climb")) return "ladder";
    if (_Animator->GetBool("Jump")) return "airborne";
    float move = _Animator->GetFloat("Move");
    // The midpoint between the two speeds separates the gaits. With speeds of 4 and 7 it lies at
    // 5.5, so a streamed 6 reads as sprinting and 5 as walking.
    if (move > 0.1f) return move > (_MoveSpeed + _SprintSpeed) * 0.5f ? "sprinting" : "walking";
    return "idle";
}

// --- lifecycle ---------------------------------------------------------------------------------------

void PlayerMovement::Awake() {
    // The handlers call the methods that play or apply, not the ones that send, so receiving a
    // message does not send it on again.
    auto* view = View();
    if (!view) return;
    view->RegisterRpc<int>("StepSoundsRPC", net::RpcSender::Owner, [this](int index) { PlayStep(index); });
    view->RegisterRpc<bool>("JumpSoundsRPC", net::RpcSender::Owner,
                            [this](bool grounded) { JumpSounds(grounded); });
    view->RegisterRpc<int>("AttackSoundRPC", net::RpcSender::Owner, [this](int id) { PlayAction(id); });
    view->RegisterRpc<bool>("SetInHandRPC", net::RpcSender::Anyone,
                            [this](bool inHand) { SetInHand(inHand); });
}

void PlayerMovement::OnEnable() {
    resumedSub_ = world().Service<RoomManagerEvents>().AppResumed.Add([this] { OnAppResumed(); }, this);
}

void PlayerMovement::OnDisable() {
    world().Service<RoomManagerEvents>().AppResumed.RemoveAll(this);
    resumedSub_ = 0;
}

void PlayerMovement::Start() {
    // Other players' copies stop here, leaving their camera, input and rigidbody set-up untouched.
    if (!IsLocal()) return;
    _CapsuleCollider = GetComponent<ew::CapsuleCollider>();
    _Rigidbody = GetComponent<ew::Rigidbody>();
    if (_Rigidbody) _Rigidbody->SetFreezeRotation(true);
    SwitchToThirdPerson();
    if (!_InputManager) {
        // Fallback for when set-up supplied no input manager: the HUD below this object has one.
        if (auto* canvas = gameObject()->GetComponentInChildren<PlayerCanvas>(true)) {
            _InputManager = canvas->_InputManager;
        }
    }
}

void PlayerMovement::OnAppResumed() {
    if (!IsLocal()) return;
    // Sends the hand state again after a resume, so the peers' copies match it: in hand only with
    // a tool held and the player not downed.
    SendInHand(_Handle != Handle::None && !IsDowned());
}

// --- camera mounts -----------------------------------------------------------------------------------

void PlayerMovement::Mount(ew::Transform* view) {
    if (!_MainCamera || !view) return;
    ew::Transform& cam = _MainCamera->transform();
    cam.SetParent(view, false);
    cam.localPosition = ew::Vector3::zero();
    cam.localRotation = ew::Quaternion::identity();
}

void PlayerMovement::SwitchToFirstPerson() {
    Mount(_FirstPersonView);
}

void PlayerMovement::SwitchToThirdPerson() {
    Mount(_ThirdPersonView);
}

// --- input (late in the frame) -----------------------------------------------------------------------

void PlayerMovement::LateUpdate() {
    ReadInput();
}

void PlayerMovement::ReadInput() {
    // Returning early leaves the last _Input in place. FixedUpdate does not use it while input is
    // disabled or the player is downed.
    if (!IsLocal() || _DisableInput || !_InputManager || IsDowned()) return;
    const InputManager& in = *_InputManager;
    ew::Vector2 stick = in._MoveControl;
    float length = stick.magnitude();
    // Any deflection is full speed: the direction counts, not how far the stick is pushed.
    _Input = length > 0.00001f ? ew::Vector2(stick.x / length, stick.y / length) : ew::Vector2::zero();
    _IsSprinting = in._Sprint;
    // Latched rather than used directly, because frames and physics steps do not run one to one;
    // the request waits until a FixedUpdate spends it.
    if (in._Jump && IsGrounded()) _JumpRequest = true;
    if (in._CameraSwitch) {
        _IsFirstPerson = !_IsFirstPerson;
        if (_IsFirstPerson)
            SwitchToFirstPerson();
        else
            SwitchToThirdPerson();
    }
    if (world().Service<ew::Input>().GetKeyDown(ew::Key::T)) {
        ew::Time& t = world().time;
        // Any scale other than 1 goes back to 1 first: 0.5 becomes 1, and the next press makes it
        // 0.
        t.timeScale = t.timeScale != 1.0f ? 1.0f : 0.0f;
    }
}

// --- physics step ------------------------------------------------------------------------------------

void PlayerMovement::FixedUpdate() {
    if (!IsLocal() || !_Rigidbody) return;
    // SetDownedLocal has already stopped and locked the body, so physics alone moves it from here.
    if (IsDowned()) return;
    if (_DisableInput) {
        ew::Vector3 v = _Rigidbody->velocity;
        // Stops horizontal motion but keeps the vertical speed, so a player who loses input in
        // mid-air goes on falling.
        _Rigidbody->velocity = ew::Vector3(0, v.y, 0);
        if (_Animator) {
            _Animator->SetFloat("Move", 0);
            _Animator->SetBool("Jump", false);
        }
        return;
    }
    // Has to come before Move, which would overwrite the climbing velocity with a walking one.
    if (isOnLadder) {
        LadderMove();
        return;
    }
    Move();
    // Counts only while pushing forward; walking sideways or backwards past a step does not
    // trigger a jump.
    if (_AutoJump && _Input.y > 0.1f && IsGrounded() && StepUpAhead()) _JumpRequest = true;
    if (_JumpRequest) {
        ew::Vector3 v = _Rigidbody->velocity;
        // Replaces the vertical speed instead of adding to it, so the jump is equally strong
        // whatever the body was doing. The horizontal part is what Move has just set.
        _Rigidbody->velocity = ew::Vector3(v.x, _JumpPower, v.z);
        _JumpRequest = false;
    }
    UpdateAnimatorAndSounds();
}

// Sets the horizontal velocity outright each step and leaves v.y to gravity and jumps. First
// person steers by the body's own axes, third person by the camera's.
void PlayerMovement::Move() {
    ew::Vector3 direction;
    if (_IsFirstPerson) {
        direction = (transform().forward() * _Input.y + transform().right() * _Input.x).normalized();
    } else if (_CameraTransform) {
        // Flattened and normalised again, so a camera tilted steeply down does not slow the walk:
        // its forward axis may have a horizontal part of only 0.5, which is scaled back to 1.
        ew::Vector3 forward = Horizontal(_CameraTransform->forward()).normalized();
        ew::Vector3 right = Horizontal(_CameraTransform->right()).normalized();
        direction = forward * _Input.y + right * _Input.x;
    }
    ew::Vector3 v = _Rigidbody->velocity;
    if (direction.magnitude() > 0.1f) {
        float speed = _IsSprinting ? _SprintSpeed : _MoveSpeed;
        _Rigidbody->velocity = ew::Vector3(direction.x * speed, v.y, direction.z * speed);
        if (!_IsFirstPerson) TurnTowards(direction, time().deltaTime * _RotationSpeed);
    } else {
        _Rigidbody->velocity = ew::Vector3(0, v.y, 0);
    }
}

// The factor is the share of the remaining turn made in this call. At 50 steps a second and a
// speed of 10 it is 0.02 × 10 = 0.2, so a body 90 degrees off is 72 degrees off after one step. A
// direction with almost no horizontal part gives no heading and is skipped.
void PlayerMovement::TurnTowards(ew::Vector3 direction, float factor) {
    ew::Vector3 flat = Horizontal(direction);
    if (flat.sqrMagnitude() < 1e-8f) return;
    ew::Quaternion goal = ew::Quaternion::LookRotation(flat.normalized());
    transform().SetRotation(ew::Quaternion::Slerp(transform().rotation(), goal, factor));
}

bool PlayerMovement::StepUpAhead() const {
    ew::Vector3 feet = transform().position();
    // The cast starts a little above _AutoJumpUp (see STEP_CAST_LIFT) so that a step exactly that high
    // is still seen.
    ew::Vector3 origin =
        feet + ew::Vector3::up() * (_AutoJumpUp + STEP_CAST_LIFT) + transform().forward() * _AutoJumpForward;
    ew::RaycastHit hit;
    // The ray is longer by the same lift, so its lower end stays at _AutoJumpUp − _AutoJumpDown
    // above the feet.
    if (!world().Service<ew::PhysicsWorld>().Raycast(
            origin, ew::Vector3::down(), hit, _AutoJumpDown + STEP_CAST_LIFT, _GroundAutoJumpLayer.value,
            ew::QueryTriggerInteraction::Ignore))
        return false;
    float step = hit.point.y - feet.y;
    // With limits of 0.3 and 1, a 0.5 step triggers the jump while a 1.5 wall or flat ground does
    // not. The tolerance keeps steps lying exactly on a limit inside the range.
    return step >= _AutoJumpMinStep - STEP_EDGE_TOLERANCE && step <= _AutoJumpMaxStep + STEP_EDGE_TOLERANCE;
}

void PlayerMovement::UpdateAnimatorAndSounds() {
    if (!_Animator) return;
    bool grounded = IsGrounded();
    // Reads the velocity Move has just requested, before physics resolves it, so walking against a
    // wall still animates and sounds like walking.
    float speed = Horizontal(_Rigidbody->velocity).magnitude();
    _Animator->SetFloat("Move", speed);
    _Animator->SetBool("Jump", !grounded);
    if (speed != 0 && grounded) Footstep();
    if (InRoom()) {
        if (SoundOn()) JumpSounds(grounded);
        // Only a change of the grounded state reaches the others: their toggle sounds on changes alone, and
        // a copy of the state every physics step (50 a second per player) spent much of a connection's
        // message allowance on nothing.
        if (sentGrounded_ != grounded) {
            // The state is remembered only when the send succeeds, so a failed message is tried
            // again on the next physics step.
            if (auto* view = View(); view && view->Rpc("JumpSoundsRPC", net::Target::ToOthers, grounded))
                sentGrounded_ = grounded;
        }
    }
}

// --- sounds ------------------------------------------------------------------------------------------

void PlayerMovement::Footstep() {
    float now = static_cast<float>(time().time);
    if (now - _LastStepTime < _StepRate) return;
    if (_StepSounds.empty()) return;
    _LastStepTime = now;
    int index = world().random.Range(0, static_cast<int>(_StepSounds.size()));
    if (SoundOn()) PlayStep(index);
    if (InRoom())
        if (auto* view = View()) view->Rpc("StepSoundsRPC", net::Target::ToOthers, index);
}

void PlayerMovement::PlayStep(int index) {
    // The index comes from the network too: anything outside the clip list is ignored.
    if (!_StepSource || index < 0 || index >= static_cast<int>(_StepSounds.size())) return;
    _StepSource->clip = _StepSounds[static_cast<size_t>(index)];
    _StepSource->pitch = world().random.Range(0.9f, 1.1f);
    _StepSource->Play();
}

// _JumpSoundStart remembers that a take-off was heard, so repeated calls are silent: airborne,
// airborne, grounded, grounded plays start, nothing, end, nothing. The flag flips even when the
// clip or source is missing, which keeps the pairing in step.
void PlayerMovement::JumpSounds(bool grounded) {
    ew::AudioClipPtr clip;
    if (!grounded && !_JumpSoundStart) {
        clip = _JumpStartSound;
        _JumpSoundStart = true;
    } else if (grounded && _JumpSoundStart) {
        clip = _JumpEndSound;
        _JumpSoundStart = false;
    } else {
        return;
    }
    if (!_StepSource || !clip) return;
    _StepSource->clip = clip;
    _StepSource->pitch = world().random.Range(0.9f, 1.1f);
    _StepSource->Play();
}

void PlayerMovement::AttackSound(int id) {
    if (!IsLocal()) return;
    // The local sound setting silences this peer only; the message below goes out either way.
    if (SoundOn()) PlayAction(id);
    if (InRoom())
        if (auto* view = View()) view->Rpc("AttackSoundRPC", net::Target::ToOthers, id);
}

void PlayerMovement::PlayAction(int id) {
    if (!_AttackAudioSource) return;
    switch (id) {
        case 0:
            _AttackAudioSource->clip = _AttackSound;
            break;
        case 1:
            _AttackAudioSource->clip = _DropSound;
            break;
        case 2:
            _AttackAudioSource->clip = _LootSound;
            break;
        case 3:
            _AttackAudioSource->clip = _SetupSound;
            break;
        default:
            break;  // replays the current clip
    }
    _AttackAudioSource->pitch = world().random.Range(0.9f, 1.1f);
    _AttackAudioSource->Play();
}

// --- hand state and the downed lock -------------------------------------------------------------------

void PlayerMovement::SetInHand(bool inHand) {
    _InHand = inHand;
    // Layer 1 is switched fully on or off, with no blend in between.
    if (_Animator) _Animator->SetLayerWeight(1, inHand ? 1.0f : 0.0f);
}

void PlayerMovement::SendInHand(bool inHand) {
    auto* view = View();
    if (view && InRoom())
        view->Rpc("SetInHandRPC", net::Target::ToAll, inHand);
    else
        SetInHand(inHand);
}

// Runs on the owner when the player goes down or is revived. Going down clears everything input
// has left behind, since ReadInput no longer updates it while downed.
void PlayerMovement::SetDownedLocal(bool on) {
    _DisableInput = on;
    if (_Animator) _Animator->SetBool("Downed", on);
    SendInHand(!on);
    if (on) {
        _IsSprinting = false;
        _InHand = false;
        _Input = ew::Vector2::zero();
        // A jump latched just before going down would otherwise fire on the first step after
        // revival.
        _JumpRequest = false;
        if (_Rigidbody) {
            _Rigidbody->velocity = ew::Vector3::zero();
            _Rigidbody->angularVelocity = ew::Vector3::zero();
            _Rigidbody->constraints = kDownedConstraints;
        }
        // Leaving the ladder turns gravity back on; without that the locked body would hang in the
        // air.
        if (isOnLadder || isClimbing || ladderTrigger) StopClimbing();
    } else if (_Rigidbody) {
        // Drops the horizontal lock and keeps only the rotation freeze that walking relies on.
        _Rigidbody->constraints = kFreezeRotation;
    }
    if (_PlayerCanvas) _PlayerCanvas->HealthKitActive(on);
}

// --- ladders -----------------------------------------------------------------------------------------

void PlayerMovement::OnTriggerEnter(ew::Collider* other) {
    if (!other || !IsLocal() || !other->gameObject()->CompareTag("Ladder")) return;
    // A downed player falls past ladders: climbing would hold the body in the air with gravity off.
    if (isOnLadder || IsDowned()) return;
    // Just after an exit the body may still touch the ladder, and this wait keeps it from being
    // caught again at once.
    if (time().time < _ladderReenterUntil) return;
    EnterLadder(other);
}

void PlayerMovement::OnTriggerExit(ew::Collider* other) {
    // Only the ladder being climbed ends the climb; leaving another one's trigger changes nothing.
    if (other && ladderTrigger && other == ladderTrigger.get()) StopClimbing();
}

void PlayerMovement::EnterLadder(ew::Collider* trigger) {
    ladderTrigger = trigger;
    isOnLadder = true;
    isClimbing = true;
    if (_Rigidbody) {
        // With gravity off, a climber who releases the stick stays at the same height.
        _Rigidbody->useGravity = false;
        _Rigidbody->velocity = ew::Vector3::zero();
    }
    if (_Animator) _Animator->SetBool("Climb", true);
}

void PlayerMovement::StopClimbing() {
    ladderTrigger.reset();
    isOnLadder = false;
    isClimbing = false;
    if (_Rigidbody) _Rigidbody->useGravity = true;
    if (_Animator) _Animator->SetBool("Climb", false);
}

void PlayerMovement::LadderMove() {
    ew::Collider* ladder = ladderTrigger.get();
    // A ladder that is removed or disabled may send no trigger exit, so it is checked on each
    // step; otherwise the player would stay weightless.
    if (!ladder || !ladder->isActiveAndEnabled()) {
        StopClimbing();
        return;
    }
    ew::Vector3 pos = transform().position();
    ew::Vector3 face = Horizontal(ladder->ClosestPoint(pos) - pos);
    // When the closest point lies almost straight above, below or at the body, it gives no
    // heading, so the ladder's negative right axis is used instead.
    if (face.magnitude() < 0.01f) face = Horizontal(ladder->transform().right() * -1.0f);
    face = face.normalized();
    if (face.sqrMagnitude() > 0) TurnTowards(face, time().deltaTime * 10.0f);

    float stickY = _Input.y;
    if (std::fabs(stickY) > 0.1f) {
        // ReadInput normalises the stick, so a diagonal push climbs at about 0.71 of climbSpeed,
        // and a purely sideways one falls in the dead zone and holds still.
        _Rigidbody->velocity = ew::Vector3(0, stickY * climbSpeed, 0);
        isClimbing = true;
        if (_Animator) {
            _Animator->SetBool("Climb", true);
            _Animator->SetFloat("ClimbSpeed", std::fabs(stickY));
        }
    } else {
        _Rigidbody->velocity = ew::Vector3::zero();
        if (_Animator) _Animator->SetFloat("ClimbSpeed", 0);
    }

    ew::Vector3 push = face * -1.0f;
    if (world().Service<ew::Input>().GetKeyDown(ew::Key::Space)) {
        ExitLadder(push, false);
    } else if (stickY < -0.1f && IsGrounded()) {
        // The top exit below triggers slightly early: with the ladder's upper edge at 5, climbing
        // up leaves it from 4.93.
        ExitLadder(push, true);
    } else if (stickY > 0.1f && pos.y >= ladder->bounds().max().y - 0.05f - 0.02f) {
        ExitLadder(push, false);
    }
}

void PlayerMovement::ExitLadder(ew::Vector3 pushDir, bool bottomExit) {
    StopClimbing();
    _ladderReenterUntil = static_cast<float>(time().time) + LADDER_REENTER_BLOCK;
    if (!_Rigidbody) return;
    _Rigidbody->useGravity = true;
    _Rigidbody->velocity = ew::Vector3::zero();
    // Shifts the body 0.45 away from the ladder and 0.25 up, or down for a bottom exit. Facing +x
    // at (1, 4.93, 0), a top exit lands at (0.55, 5.18, 0).
    ew::Vector3 offset =
        pushDir.normalized() * 0.45f + (bottomExit ? ew::Vector3::down() : ew::Vector3::up()) * 0.25f;
    transform().SetPosition(transform().position() + offset);
}
