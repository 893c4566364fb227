/*
 * Swaps a spot of the scene between a day look and a night look, and opens a HUD panel for the
 * local player while the day trigger is on. Clock events reach SetNightState, which broadcasts the
 * flag; RPC_SetNightState then applies it on each peer and is the one place that changes the look
 * and shownNight_. Start applies the local clock's state before Bind subscribes, and OnDestroy
 * undoes the subscriptions.
 */
#include "Enviroment/Fairy.h"

#include <engine/Audio.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/DayNightCycle.h"
#include "Player/PlayerCanvas.h"
#include "Player/PlayerMovement.h"

namespace {
constexpr const char* kSetNightState = "RPC_SetNightState";

// The HUD of the player whose collider this is, when that player is the local one (only the local
// player has its HUD set).
PlayerCanvas* LocalHudOf(ew::Collider* other) {
    if (!other || !other->gameObject()) return nullptr;
    auto* movement = other->gameObject()->GetComponentInParent<PlayerMovement>();
    return movement ? movement->_PlayerCanvas.get() : nullptr;
}
}  // namespace

net::NetworkedObject* Fairy::View() const {
    return GetComponent<net::NetworkedObject>();
}

void Fairy::Awake() {
    if (auto* view = View())
        view->RegisterRpc<bool>(kSetNightState, net::RpcSender::Master,
                                [this](bool night) { RPC_SetNightState(night); });
}

// Applies the state on this peer alone, without a broadcast; a missing clock counts as day.
void Fairy::Start() {
    DayNightCycle* clock = DayNightCycle::Instance();
    RPC_SetNightState(clock && clock->IsNight());
    Bind(true);
}

void Fairy::OnDestroy() {
    Bind(false);
}

void Fairy::Bind(bool on) {
    if (on) {
        if (DayNightCycle* clock = DayNightCycle::Instance()) {
            // The clock raises these on the master only.
            nightSub_ = clock->OnNightStarted.Add([this] { SetNightState(true); }, this);
            daySub_ = clock->OnDayStarted.Add([this] { SetNightState(false); }, this);
            boundClock_ = clock;
        }
        if (auto* network = world().FindService<net::Network>()) {
            network->client().AddListener(this);
            listening_ = &network->client();
        }
        return;
    }
    // The ids came from the clock bound at the start, so they are removed from that one:
    // Instance() may name another clock by now.
    if (DayNightCycle* clock = boundClock_.get()) {
        clock->OnNightStarted.Remove(nightSub_);
        clock->OnDayStarted.Remove(daySub_);
    }
    boundClock_ = nullptr;
    if (listening_) {
        // The stored client pointer is used only if the network service still exists and still
        // owns that client; otherwise it is just dropped.
        auto* network = world().FindService<net::Network>();
        if (network && &network->client() == listening_) listening_->RemoveListener(this);
        listening_ = nullptr;
    }
}

// Goes to everybody, not just the newcomer; peers that already show this state merely set it
// again.
void Fairy::OnPlayerEnteredRoom(const net::Player&) {
    if (!net::Network::Of(world()).IsMasterClient()) return;
    SetNightState(shownNight_);
}

// Without a view, without a view id or when the call cannot be sent, the state still changes on
// this peer.
void Fairy::SetNightState(bool isNight) {
    auto* view = View();
    if (!view || view->viewId() == 0 || !view->Rpc(kSetNightState, net::Target::ToAll, isNight))
        RPC_SetNightState(isNight);
}

void Fairy::RPC_SetNightState(bool isNight) {
    shownNight_ = isNight;
    if (_FairyCharacter) _FairyCharacter->SetActive(!isNight);
    if (_DoorTable) _DoorTable->SetActive(isNight);
    if (_Collider) _Collider->SetEnabled(!isNight);
}

void Fairy::OnTriggerEnter(ew::Collider* other) {
    PlayerCanvas* hud = LocalHudOf(other);
    if (!hud) return;
    _IsPlayerInRange = true;
    _Player = other->gameObject();
    hud->OpenFairyPanel(true);
    if (_GreetSound) _GreetSound->Play();
}

void Fairy::OnTriggerExit(ew::Collider* other) {
    PlayerCanvas* hud = LocalHudOf(other);
    if (!hud) return;
    _IsPlayerInRange = false;
    _Player = nullptr;
    hud->OpenFairyPanel(false);
}
