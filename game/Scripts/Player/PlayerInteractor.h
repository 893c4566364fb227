#pragma once
// PlayerInteractor: what the local player's attack/use input does, decided late in every frame on the
// owner's peer. Each frame it casts the aim ray from the player's camera through the screen centre:
//   - a swing, when a tool is in hand, the player is not downed, the input is on and at least
//     `attackRate` seconds of game time passed since the last one: along the ray with reach − 1;
//     the revolver fires through the inventory instead;
//   - aim and loot, every frame, along the ray with the full reach: the outline of what is under aim is
//     switched on, the attack button shows the interactive icon while something lootable is aimed at,
//     and with the input on the aimed loot is picked up.
// Reach is `_DetectDistance` in first person and twice that in third person.
//
// Messages it sends: "RPC_RequestChop"(local actor number, damage) to the master on a tree's view
// (axe hits only).
#include <engine/Animator.h>
#include <engine/Camera.h>
#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Matrix4x4.h>
#include <engine/Ref.h>
#include <engine/physics/Physics.h>

#include "Player/PlayerLayers.h"
#include "Player/PlayerSetupLinks.h"

class PlayerMovement;
class PlayerStatus;
class Inventory;
class InputManager;
class PlayerCanvas;
class Outline;
class LootableObject;
namespace ew {
class Collider;
}

class PlayerInteractor : public ew::Component, public PlayerInteractorLink {
  public:
    float _DetectDistance = 3;
    float _SphereRadius = 0.35f;
    int _InteractMask = PlayerLayers::InteractMask;
    ew::Ref<ew::Animator> _Animator;
    ew::Ref<PlayerMovement> _PlayerMovement;
    ew::Ref<PlayerStatus> _PlayerStatus;
    ew::Ref<Inventory> _Inventory;
    ew::Ref<InputManager> _InputManager;
    float attackRate = 0.5f;
    float lastAttackTime = -0.5f;
    ew::Ref<Outline> currentOutline;
    bool isLoot = false;
    ew::Ref<ew::Camera> _cam;

    void SetInputManager(InputManager* input) override;

    // The reach of this frame: `_DetectDistance` in first person, twice that otherwise.
    float Reach() const;
    // The damage a swing with the held kind deals: the axe's damage, 20 for the spear, 0 otherwise.
    int SwingDamage() const;
    // Tries to pick up `loot` into this player's inventory (full backpack, unique items).
    void TryLoot(LootableObject* loot);
    // Allows an immediate swing, re-finds the camera, forgets the outline, shows the attack icon.
    void ResetOnResume();

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

  private:
    void Attack(const ew::Ray& ray, float distance);
    void AimAndLoot(const ew::Ray& ray, float distance);
    void SwitchOutline(Outline* next);
    ew::Camera* FindCamera();
    // The sphere sweep along the aim ray against `_InteractMask` (triggers included), passing through
    // the player's own colliders (its carried tools).
    bool Sweep(const ew::Ray& ray, float distance, ew::RaycastHit& hit);
    bool OwnPart(const ew::Collider* collider) const;
    // The local player's HUD (it knows whether the backpack is full).
    PlayerCanvas* Hud() const;
    int resumeSub_ = 0;
};
