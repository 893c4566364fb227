#include "Enviroment/Bed.h"

#include <string>

#include <engine/Log.h>
#include <engine/SceneObject.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/DayNightCycle.h"

namespace {
constexpr const char* kActivate = "RPC_ActivateBed";
}

net::NetworkedObject* Bed::View() const {
    return GetComponent<net::NetworkedObject>();
}

void Bed::Awake() {
    if (auto* view = View())
        view->RegisterRpc(kActivate, net::RpcSender::Anyone, [this] { OnActivateRequest(); });
}

void Bed::Activate() {
    auto& network = net::Network::Of(world());
    auto* view = View();
    if (!network.InRoom() || network.IsMasterClient() || !view || view->viewId() == 0) {
        RaiseOnMaster();
        return;
    }
    view->Rpc(kActivate, net::Target::ToMaster);
}

void Bed::OnActivateRequest() {
    auto* view = View();
    if (!view || !net::Network::Of(world()).IsMasterClient()) return;
    // Only the player who built the bed (or whoever controls it now) may have it counted.
    const int sender = view->currentRpc().sender;
    if (sender != view->creatorActor() && sender != view->ownerActor()) {
        ew::Log::Warning("[Bed] Ignored an activation from actor " + std::to_string(sender) +
                         ", who did not place the bed");
        return;
    }
    RaiseOnMaster();
}

void Bed::RaiseOnMaster() {
    if (activated_) return;  // a bed counts once
    auto& network = net::Network::Of(world());
    if (network.InRoom() && !network.IsMasterClient()) return;
    DayNightCycle* clock = DayNightCycle::Instance();
    if (!clock) return;
    activated_ = true;
    const int next = clock->nightMultiplier + 1;
    auto* view = clock->GetComponent<net::NetworkedObject>();
    if (!view || view->viewId() == 0 || !view->Rpc("SetNightMultiplier", net::Target::ToAllBuffered, next))
        clock->SetNightMultiplier(next);
}
