/*
 * Switches a player copy between driven and displayed, then connects a driven one to its HUD.
 * Start and outside callers both go through IsLocalPlayer, which may run repeatedly; the spawned
 * flag limits the wiring in SpawnCanvas to one successful pass.
 */
#include "Player/PlayerSetup.h"

#include <engine/Log.h>
#include <engine/World.h>
#include <engine/physics/Rigidbody.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/DayNightCycle.h"
#include "Managers/InputManager.h"
#include "Player/PlayerCanvas.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerSetupLinks.h"
#include "Player/PlayerStatus.h"

namespace {

void Enable(ew::Component* c, bool on) {
    if (c) c->SetEnabled(on);
}

}  // namespace

void PlayerSetup::Start() {
    auto* view = GetComponent<net::NetworkedObject>();
    IsLocalPlayer(view && view->IsMine());
}

void PlayerSetup::IsLocalPlayer(bool _active) {
    Enable(_Movement, _active);
    Enable(_Inventory, _active);
    Enable(_Interactor, _active);
    Enable(_PlayerStatus, _active);
    if (_Camera) _Camera->SetActive(_active);
    // A remote copy follows the pose streamed from its owner; a simulated body would fall and push
    // against it.
    if (auto* body = GetComponent<ew::Rigidbody>()) body->isKinematic = !_active;
    // Passing false later neither destroys the HUD nor clears the flag, so a return to true reuses
    // the existing one.
    if (_active && !_IsCanvasSpawned) SpawnCanvas();
}

void PlayerSetup::SpawnCanvas() {
    ew::SceneObject* hud = _PlayerCanvas.empty()
                               ? nullptr
                               : world().Instantiate(_PlayerCanvas, transform().position(),
                                                     ew::Quaternion::identity(), &transform());
    PlayerCanvas* canvas = hud ? hud->GetComponent<PlayerCanvas>() : nullptr;
    // Returning before the flag is set lets the next IsLocalPlayer(true) try again; until then the
    // components stay enabled without a HUD.
    if (!canvas) {
        ew::Log::Error("[Player] No HUD for the local player: template '" + _PlayerCanvas +
                       "' missing or without a PlayerCanvas");
        if (hud) world().Destroy(hud);
        return;
    }
    _CanvasInstance = canvas;

    // The cast gives null for an unset reference or a component that lacks the interface, and the
    // inventory steps are then skipped.
    auto* inventory = dynamic_cast<PlayerInventoryLink*>(_Inventory.get());
    if (inventory) inventory->SetSlotContainer(canvas->slotUIParent);
    canvas->Flowers(0);
    canvas->_Inventory = _Inventory;
    _InputManager = canvas->_InputManager;
    InputManager* input = _InputManager.get();
    if (inventory) {
        inventory->SetHud(canvas, input);
        inventory->StartSetup();
    }

    _IsCanvasSpawned = true;
    if (_Movement) {
        _Movement->_PlayerCanvas = canvas;
        _Movement->_InputManager = _InputManager;
    }
    if (auto* interactor = dynamic_cast<PlayerInteractorLink*>(_Interactor.get()))
        interactor->SetInputManager(input);

    // Bars and skin go in before Setup(), which fills those bars and sends _SkinID to the peers.
    if (_PlayerStatus) {
        _PlayerStatus->_HungerBar = canvas->_EatBar;
        _PlayerStatus->_HealthBar = canvas->_HealthBar;
        _PlayerStatus->_ArmorHeathBar = canvas->_ArmorHeathBar;
        _PlayerStatus->_UIGetHit = canvas->_UIGetHit;
        _PlayerStatus->_SkinID = _skinID;
        // Setup() takes the current health as the maximum, so it must not run again after damage:
        // at 60 of 100 the player would become 60 of 60.
        _PlayerStatus->Setup();
    }

    // The clock shows its hints on the local player's HUD.
    if (DayNightCycle* cycle = DayNightCycle::Instance()) cycle->_PlayerCanvas = canvas;
}
