/*
 * Swaps a building's materials between preview and original, and makes the building solid once it
 * is placed. The public state calls go through Send, which broadcasts them or applies them
 * locally, and incoming apply calls must pass FromPlacer first. The originals have to be captured
 * before the first swap, because ApplyMaterial overwrites the renderers' slots. Until placement
 * the component also listens to the room's client, so that the master can remove an abandoned
 * preview.
 */
#include "Enviroment/Ghost.h"

#include <engine/Log.h>
#include <engine/SceneObject.h>
#include <engine/World.h>
#include <engine/navigation/NavMesh.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/Minimap.h"

namespace {
constexpr const char* kGetOriginal = "GetOriginalMaterialsRPC";
constexpr const char* kApplyGhost = "ApplyGhostMaterialRPC";
constexpr const char* kApplyInvalid = "ApplyInvalidMaterialRPC";
constexpr const char* kApplyOriginal = "ApplyOriginalMaterialsRPC";
}  // namespace

net::NetworkedObject* Ghost::View() const {
    return GetComponent<net::NetworkedObject>();
}

void Ghost::Awake() {
    auto* view = View();
    if (!view) return;
    // The handlers outlive the component (it removes itself once placed, the object stays): they hold a
    // weak reference and do nothing once it is gone.
    ew::Ref<Ghost> self(this);
    // Wraps an apply method as a handler; the component's existence and the sender are both tested
    // when the call arrives, not at registration.
    auto on = [self](void (Ghost::*apply)()) {
        return [self, apply] {
            Ghost* g = self.get();
            if (g && g->FromPlacer()) (g->*apply)();
        };
    };
    view->RegisterRpc(kGetOriginal, net::RpcSender::Owner, [self] {
        if (Ghost* g = self.get()) g->CaptureOriginalMaterials();
    });
    view->RegisterRpc(kApplyGhost, net::RpcSender::Anyone, on(&Ghost::ApplyGhostMaterial));
    view->RegisterRpc(kApplyInvalid, net::RpcSender::Anyone, on(&Ghost::ApplyInvalidMaterial));
    view->RegisterRpc(kApplyOriginal, net::RpcSender::Anyone, on(&Ghost::ApplyOriginalMaterials));
}

void Ghost::Start() {
    CaptureOriginalMaterials();
    auto& network = net::Network::Of(world());
    auto* view = View();
    if (network.InRoom() && !network.OfflineMode() && view && view->IsMine())
        view->Rpc(kGetOriginal, net::Target::ToOthersBuffered);
    // A placement call handled before Start has already set isPlaced, and then there is no
    // departure left to watch for.
    if (!isPlaced) Listen(true);
}

void Ghost::OnDestroy() {
    Listen(false);
}

bool Ghost::FromPlacer() const {
    auto* view = View();
    if (!view) return true;
    const int sender = view->currentRpc().sender;
    if (sender == view->creatorActor() || sender == view->ownerActor()) return true;
    ew::Log::Warning("[Ghost] Ignored a preview call on '" + gameObject()->name + "' from actor " +
                     std::to_string(sender) + ", who is not placing it");
    return false;
}

void Ghost::Send(const char* name, void (Ghost::*apply)()) {
    auto* view = View();
    // A missing view, a zero id or a refused send all lead to the local call below.
    if (view && view->viewId() != 0 && view->Rpc(name, net::Target::ToAllBuffered)) return;
    (this->*apply)();  // not networked (a level-design object, a test): the preview is local
}

void Ghost::SetGhostState() {
    Send(kApplyGhost, &Ghost::ApplyGhostMaterial);
}

void Ghost::SetInvalidState() {
    Send(kApplyInvalid, &Ghost::ApplyInvalidMaterial);
}

void Ghost::Place() {
    Send(kApplyOriginal, &Ghost::ApplyOriginalMaterials);
}

void Ghost::CaptureOriginalMaterials() {
    // Capturing again after a swap would store the preview material as the original, so a list
    // that already matches is kept: 3 renderers with 3 saved lists return here.
    if (!originalMaterials.empty() && originalMaterials.size() == renderers.size()) return;
    originalMaterials.clear();
    originalMaterials.reserve(renderers.size());
    // A missing renderer gets an empty list, so index i means the same renderer in both vectors.
    for (auto& r : renderers) originalMaterials.push_back(r ? r->materials : std::vector<ew::MaterialPtr>{});
}

void Ghost::ApplyMaterial(const ew::MaterialPtr& material) {
    // Covers a preview call that arrives before Start has captured anything.
    if (originalMaterials.empty()) CaptureOriginalMaterials();
    for (auto& r : renderers) {
        if (!r) continue;
        // The number of slots stays the same, so every submesh shows the preview material.
        for (auto& slot : r->materials) slot = material;
    }
}

void Ghost::ApplyGhostMaterial() {
    if (isPlaced) return;
    ApplyMaterial(ghostMaterial);
    _IsInvalid = false;
    if (_Minimap) _Minimap->Ghost(true);
}

void Ghost::ApplyInvalidMaterial() {
    if (isPlaced) return;
    ApplyMaterial(invalidMaterial);
    _IsInvalid = true;
}

void Ghost::ApplyOriginalMaterials() {
    if (isPlaced) return;  // a second confirmation (or its replay) changes nothing
    isPlaced = true;
    Listen(false);
    if (originalMaterials.empty()) CaptureOriginalMaterials();
    // An empty saved list is skipped, which leaves that renderer's current materials alone.
    for (size_t i = 0; i < renderers.size() && i < originalMaterials.size(); ++i)
        if (renderers[i] && !originalMaterials[i].empty()) renderers[i]->materials = originalMaterials[i];
    bool solid = false;
    ew::Bounds area;
    for (auto& c : _Colliders) {
        if (!c) continue;
        c->SetEnabled(true);
        // Triggers are enabled too but block nobody, so they don't count towards the area.
        if (c->isTrigger) continue;
        // The first solid collider replaces the default box, which therefore never adds to the
        // result; later ones only enlarge it.
        if (!solid) area = c->bounds();
        area.Encapsulate(c->bounds());
        solid = true;
    }
    // Creatures find their way around a building that now stands in the way.
    auto* navigation = world().FindService<ew::NavMeshWorld>();
    // With no solid collider the area was never set, so the mesh is left as it is.
    if (solid && navigation && navigation->hasMesh()) navigation->UpdateArea(area);
    if (_Minimap) _Minimap->Ghost(false);
    StartRoutine(RemoveSelfLater());
}

ew::Routine Ghost::RemoveSelfLater() {
    co_await ew::WaitSeconds(REMOVE_DELAY);
    // Passes the component, not its game object, so the building itself remains.
    world().Destroy(this);
}

// ---- the placing player leaving -----------------------------------------------------------------------

void Ghost::Listen(bool on) {
    // listening_ is both the flag and the client registered with, so repeated calls in either
    // direction do nothing.
    if (on && !listening_) {
        auto* network = world().FindService<net::Network>();
        if (!network) return;
        network->client().AddListener(this);
        listening_ = &network->client();
    } else if (!on && listening_) {
        auto* network = world().FindService<net::Network>();
        // The stored client is used only if the network service still exists and still has that
        // same client; otherwise the pointer is just dropped.
        if (network && &network->client() == listening_) listening_->RemoveListener(this);
        listening_ = nullptr;
    }
}

void Ghost::OnPlayerLeftRoom(const net::Player& player) {
    // A player who only dropped may come back within the room's time to live; one who left for good
    // can no longer confirm the preview.
    if (isPlaced || player.inactive) return;
    auto& network = net::Network::Of(world());
    auto* view = View();
    // Only the master acts, so the removal is issued by one peer. The leaver is matched with the
    // creator rather than the current owner, who may be someone else.
    if (!view || !network.IsMasterClient() || player.actor != view->creatorActor()) return;
    ew::Log::Info("[Ghost] '" + gameObject()->name + "' was left unplaced by actor " +
                  std::to_string(player.actor) + "; removed");
    network.Destroy(gameObject());
}
