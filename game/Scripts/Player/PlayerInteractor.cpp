/*
 * Turns the view direction and attack input of the player owned by this peer into swings, chop
 * requests, pickups and outlines. LateUpdate builds one aim ray, offers it to Attack when the rate
 * limit allows, then passes it to AimAndLoot; both find their target through Sweep. Until
 * SetInputManager has supplied an input manager, LateUpdate does nothing. lastAttackTime and
 * currentOutline carry over between frames, and ResetOnResume sets them back when the app resumes.
 */
#include "Player/PlayerInteractor.h"

#include <engine/SceneObject.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Physics.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "AI/CreatureTarget.h"
#include "Enviroment/Flower.h"
#include "Enviroment/LootableObject.h"
#include "Enviroment/Outline.h"
#include "Enviroment/Tree.h"
#include "Managers/InputManager.h"
#include "Managers/RoomManager.h"
#include "Player/Axe.h"
#include "Player/Handle.h"
#include "Player/Inventory.h"
#include "Player/PlayerCanvas.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerSetup.h"
#include "Player/PlayerStatus.h"

namespace {

constexpr int SPEAR_DAMAGE = 20;
// Ids a player carries at most one of.
constexpr const char* UNIQUE_IDS[] = {"Old Flashlight", "Big Flashlight", "Revolver", "Spear"};
// How many of the player's own colliders (carried tools) one aim sweep may pass through.
constexpr int MAX_OWN_HITS = 4;
// Added to every step past an own collider. Without it a hit at distance 0 would leave the origin
// unchanged and repeat the same cast.
constexpr float PASS_THROUGH = 0.01f;

// A tool hanging on a player's bones (someone's bow, say) is in use, not lying loot.
bool CarriedByPlayer(const ew::SceneObject* o) {
    // Starts at the parent, so the object's own tag is not considered, only what it hangs on.
    for (const ew::SceneObject* p = o ? o->parent() : nullptr; p; p = p->parent())
        if (p->tag == "Player") return true;
    return false;
}

bool IsUnique(const std::string& id) {
    for (const char* u : UNIQUE_IDS)
        if (id == u) return true;
    return false;
}

}  // namespace

void PlayerInteractor::SetInputManager(InputManager* input) {
    _InputManager = input;
}

// Fills only the links still empty, so those wired earlier are kept. The movement link must come
// first because FindCamera reads it.
void PlayerInteractor::Start() {
    if (!_PlayerMovement) _PlayerMovement = GetComponent<PlayerMovement>();
    if (!_PlayerStatus) _PlayerStatus = GetComponent<PlayerStatus>();
    if (!_Inventory) _Inventory = GetComponent<Inventory>();
    if (!_Animator) _Animator = GetComponent<ew::Animator>();
    _cam = FindCamera();
}

void PlayerInteractor::OnEnable() {
    // The callback captures `this`, so OnDisable has to remove it with the id stored here.
    resumeSub_ = world().Service<RoomManagerEvents>().AppResumed.Add([this] { ResetOnResume(); });
}

void PlayerInteractor::OnDisable() {
    world().Service<RoomManagerEvents>().AppResumed.Remove(resumeSub_);
    resumeSub_ = 0;
}

// Prefers the movement's camera, then one below the player, and only then the world's main camera,
// which need not belong to this player.
ew::Camera* PlayerInteractor::FindCamera() {
    if (_PlayerMovement && _PlayerMovement->_MainCamera) return _PlayerMovement->_MainCamera;
    if (auto* own = GetComponentInChildren<ew::Camera>()) return own;
    return ew::Camera::main(world());
}

float PlayerInteractor::Reach() const {
    if (_PlayerMovement && _PlayerMovement->_IsFirstPerson) return _DetectDistance;
    return 2 * _DetectDistance;
}

int PlayerInteractor::SwingDamage() const {
    Handle held = _PlayerMovement ? _PlayerMovement->_Handle : Handle::None;
    switch (held) {
        case Handle::Axe:
            // Without an inventory or an axe object the swing still happens but deals 0.
            return _Inventory && _Inventory->_Axe ? _Inventory->_Axe->_DamageValue : 0;
        case Handle::Spear:
            return SPEAR_DAMAGE;
        default:
            return 0;
    }
}

bool PlayerInteractor::OwnPart(const ew::Collider* collider) const {
    for (const ew::SceneObject* o = collider ? collider->gameObject() : nullptr; o; o = o->parent())
        if (o == gameObject()) return true;
    return false;
}

// Casts again from just beyond each own collider. With MAX_OWN_HITS at 4 there are at most five
// casts, so a target behind four own parts is found, while a fifth own part ends the sweep without
// a hit.
bool PlayerInteractor::Sweep(const ew::Ray& ray, float distance, ew::RaycastHit& out) {
    auto& physics = world().Service<ew::PhysicsWorld>();
    ew::Vector3 origin = ray.origin;
    float travelled = 0;
    for (int i = 0; i <= MAX_OWN_HITS && travelled < distance; ++i) {
        ew::RaycastHit hit;
        // Only the remaining distance is cast, so restarts never extend the total reach.
        if (!physics.SphereCast(origin, _SphereRadius, ray.direction, hit, distance - travelled,
                                _InteractMask, ew::QueryTriggerInteraction::Collide))
            return false;
        if (!OwnPart(hit.collider)) {
            out = hit;
            // Makes the distance count from the original origin: an own tool at 0.4 gives a step
            // of 0.41, and a target 1.2 further on is reported at 1.61.
            out.distance += travelled;
            return true;
        }
        // The player's own body parts and carried tools never block its aim: continue past them.
        float step = hit.distance + PASS_THROUGH;
        origin = origin + ray.direction * step;
        travelled += step;
    }
    return false;
}

void PlayerInteractor::LateUpdate() {
    if (!_InputManager) return;
    auto* view = GetComponent<net::NetworkedObject>();
    // Copies owned by other peers stop here; a player without a network id is treated as local.
    if (view && view->viewId() != 0 && !view->IsMine()) return;
    if (!_cam) _cam = FindCamera();
    if (!_cam) return;

    const float reach = Reach();
    const ew::Ray ray = _cam->ViewportPointToRay(ew::Vector3(0.5f, 0.5f, 0));

    Handle held = _PlayerMovement ? _PlayerMovement->_Handle : Handle::None;
    bool downed = _PlayerStatus && _PlayerStatus->_Downed;
    double now = time().time;
    // The small tolerance absorbs rounding when the elapsed time falls a hair short of attackRate.
    // The initial lastAttackTime of -0.5 permits a swing at time 0.
    if (held != Handle::None && !downed && _InputManager->_LeftMouse &&
        now - static_cast<double>(lastAttackTime) + 1e-6 >= attackRate) {
        // Stamped before the attack, so a miss uses up the interval too.
        lastAttackTime = static_cast<float>(now);
        // With the default distance of 3, a swing reaches 2 in first person and 5 in third person.
        Attack(ray, reach - 1);
    }
    AimAndLoot(ray, reach);
}

void PlayerInteractor::Attack(const ew::Ray& ray, float distance) {
    if (_Inventory && _Inventory->currentEquippedName == "Revolver") {
        _Inventory->Shoot();
        return;
    }
    // Played before the sweep, so a swing that hits nothing is still seen and heard.
    if (_Animator) _Animator->SetTrigger("Attack");
    if (_PlayerMovement) _PlayerMovement->AttackSound(0);

    ew::RaycastHit hit;
    if (!Sweep(ray, distance, hit) || !hit.collider) return;
    ew::SceneObject* target = hit.collider->gameObject();
    const int damage = SwingDamage();
    // At most one creature takes the swing: a wolf, else a duck, else an orc among the object and its
    // parents; each sends its own damage message.
    if (CreatureTarget* creature = FindCreatureTarget(target, CreatureHitSource::Melee))
        creature->SendHit(CreatureHitSource::Melee, transform().position(), damage);
    Handle held = _PlayerMovement ? _PlayerMovement->_Handle : Handle::None;
    if (held != Handle::Axe) return;
    if (Tree* tree = target->GetComponentInParent<Tree>()) {
        auto* treeView = tree->GetComponent<net::NetworkedObject>();
        // The tree is not changed here: the master receives the request with the damage, and a
        // tree without a network id gets none.
        if (treeView && treeView->viewId() != 0)
            treeView->Rpc("RPC_RequestChop", net::Target::ToMaster, net::Network::Of(world()).LocalActor(),
                          damage);
    }
}

void PlayerInteractor::AimAndLoot(const ew::Ray& ray, float distance) {
    Outline* next = nullptr;
    ew::RaycastHit hit;
    if (Sweep(ray, distance, hit) && hit.collider) {
        ew::SceneObject* target = hit.collider->gameObject();
        LootableObject* loot = target->GetComponentInParent<LootableObject>();
        if (loot && CarriedByPlayer(loot->gameObject())) loot = nullptr;
        Flower* flower = target->GetComponentInParent<Flower>();
        isLoot = loot != nullptr || flower != nullptr;
        // Taken from whatever is under aim, lootable or not, so an outline can light up while
        // isLoot is false.
        next = target->GetComponentInParent<Outline>();
        if (_InputManager->_LeftMouse) {
            // Loot takes precedence when the target also belongs to a flower.
            if (loot)
                TryLoot(loot);
            else if (flower)
                flower->Interact(Hud());
        }
    } else {
        isLoot = false;
    }
    _InputManager->InteractiveButton(isLoot);
    // With nothing hit, `next` is still null, which switches the previous outline off.
    SwitchOutline(next);
}

void PlayerInteractor::SwitchOutline(Outline* next) {
    Outline* current = currentOutline.get();
    // Leaves the highlight alone while the aim stays on the same object.
    if (current == next) return;
    if (current) current->Highlight(false);
    if (next) next->Highlight(true);
    currentOutline = next;
}

PlayerCanvas* PlayerInteractor::Hud() const {
    if (_PlayerMovement && _PlayerMovement->_PlayerCanvas) return _PlayerMovement->_PlayerCanvas;
    if (auto* setup = GetComponent<PlayerSetup>()) return setup->_CanvasInstance;
    return nullptr;
}

void PlayerInteractor::TryLoot(LootableObject* loot) {
    if (!loot) return;
    // Without a HUD the fullness test is skipped and the pickup goes on.
    if (PlayerCanvas* hud = Hud(); hud && hud->_IsFullBackpack) return;
    if (_PlayerMovement) _PlayerMovement->AttackSound(2);
    const std::string& id = loot->itemData.itemName;
    if (IsUnique(id) && _Inventory) {
        // Compares item ids slot by slot, so a second "Spear" stays on the ground while one is
        // carried.
        for (const InventorySlotPtr& slot : _Inventory->slots)
            if (slot && slot->item && slot->item->itemName == id) return;
    }
    if (_Inventory) loot->PickUp(_Inventory);
}

void PlayerInteractor::ResetOnResume() {
    // Game time is at least 0, so now + attackRate already meets the limit and the next swing is
    // not held back.
    lastAttackTime = -attackRate;
    _cam = FindCamera();
    isLoot = false;
    if (currentOutline) currentOutline->Highlight(false);
    currentOutline.reset();
    if (_InputManager) _InputManager->InteractiveButton(false);
}
