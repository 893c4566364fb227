#pragma once
// Rigidbody: puts its object (and the colliders on it and below it) under the physics simulation.
//
// - Dynamic (default): moved by gravity, forces and contacts. After each physics step the object's
//   transform is set from the simulation. Setting the transform directly teleports the body at the next
//   step (its velocity is kept).
// - Kinematic (`isKinematic`): follows its transform; it pushes dynamic bodies but is not pushed. Kinematic
//   bodies may be parented to other objects (held tools, logs on a woodpile) and follow their parents.
//
// Fields are read at every physics step, so they may be set at any time. `velocity` and
// `angularVelocity` (radians per second, world space) are written back after each step.
// A rigid body without solid colliders still moves (it has no extent).
#include "engine/Component.h"
#include "engine/Math.h"

namespace ew {

class PhysicsWorld;
namespace physics_detail {
struct BodyState;
}

enum class ForceMode {
    Force,          // newtons, over one step
    Acceleration,   // metres per second², over one step, independent of mass
    Impulse,        // newton-seconds, at once
    VelocityChange  // metres per second, at once, independent of mass
};

// Bit flags for Rigidbody::constraints. Position freezes are along world axes; rotation freezes too.
namespace RigidbodyConstraints {
inline constexpr unsigned None = 0;
inline constexpr unsigned FreezePositionX = 1u << 1;
inline constexpr unsigned FreezePositionY = 1u << 2;
inline constexpr unsigned FreezePositionZ = 1u << 3;
inline constexpr unsigned FreezeRotationX = 1u << 4;
inline constexpr unsigned FreezeRotationY = 1u << 5;
inline constexpr unsigned FreezeRotationZ = 1u << 6;
inline constexpr unsigned FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ;
inline constexpr unsigned FreezeHorizontalPosition = FreezePositionX | FreezePositionZ;
inline constexpr unsigned FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ;
inline constexpr unsigned FreezeAll = FreezePosition | FreezeRotation;
}  // namespace RigidbodyConstraints

class Rigidbody : public Component {
  public:
    float mass = 1.0f;          // kilograms; values <= 0 are treated as 0.001
    float drag = 0.0f;          // linear damping, 0..1 per second fraction
    float angularDrag = 0.05f;  // angular damping
    // Contact friction of the body, multiplied with the other surface's (default 0.5 for every surface).
    // 0 lets a body that is steered by setting its velocity slide along walls instead of sticking to them.
    float friction = 0.5f;
    bool isKinematic = false;
    bool useGravity = true;
    unsigned constraints = RigidbodyConstraints::None;
    Vector3 velocity = Vector3::zero();
    Vector3 angularVelocity = Vector3::zero();  // radians per second

    bool freezeRotation() const {
        return (constraints & RigidbodyConstraints::FreezeRotation) == RigidbodyConstraints::FreezeRotation;
    }
    void SetFreezeRotation(bool on) {
        if (on)
            constraints |= RigidbodyConstraints::FreezeRotation;
        else
            constraints &= ~RigidbodyConstraints::FreezeRotation;
    }

    // Applied at the next physics step. Non-finite vectors are rejected with a warning.
    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    // Moves the body to a pose at the next physics step (the transform changes then). Kinematic bodies
    // sweep there and push what is in the way; dynamic bodies are placed there.
    void MovePosition(Vector3 position);
    void MoveRotation(Quaternion rotation);

    Vector3 position() const;
    Quaternion rotation() const;

    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class PhysicsWorld;
    friend struct physics_detail::BodyState;
    physics_detail::BodyState* state_ = nullptr;
    Vector3 pendingForce_ = Vector3::zero();    // newtons for the next step
    Vector3 pendingImpulse_ = Vector3::zero();  // newton-seconds for the next step
    Vector3 pendingTorque_ = Vector3::zero();
    Vector3 pendingAngularImpulse_ = Vector3::zero();
    bool hasMovePosition_ = false, hasMoveRotation_ = false;
    Vector3 movePosition_;
    Quaternion moveRotation_;
};

}  // namespace ew
