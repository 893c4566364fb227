/*
 * Keeps the axe's shown mesh, damage and icon in step with one variant index across the network.
 * Awake applies the index locally, Start has the owner broadcast it, and a copy that receives the
 * call stores the index and runs Setup again. SetSetup sends whatever _UpdateAxe holds, so set
 * that field first.
 */
#include "Player/Axe.h"

#include <string>

#include <engine/Log.h>
#include <engine/SceneObject.h>
#include <net/scene/NetworkedObject.h>

net::NetworkedObject* Axe::View() const {
    return GetComponent<net::NetworkedObject>();
}

void Axe::Awake() {
    if (auto* view = View())
        view->RegisterRpc<int>("RPC_SetSetup", net::RpcSender::Owner, [this](int v) { RPC_SetSetup(v); });
    Setup();
}

void Axe::Start() {
    // A new axe tells every copy (and later joiners) its variant; the inventory re-sends an upgrade.
    auto* view = View();
    if (view && view->viewId() != 0 && view->IsMine()) SetSetup();
}

void Axe::SetSetup() {
    auto* view = View();
    if (!view || view->viewId() == 0) {
        Setup();  // not networked (yet): this copy is the only one
        return;
    }
    if (!view->IsMine()) return;
    view->Rpc("RPC_SetSetup", net::Target::ToAllBuffered, _UpdateAxe);
}

void Axe::RPC_SetSetup(int variant) {
    // Setup would hide every mesh for an index with no entry; with three variants, 3 or -1 leaves
    // the current axe unchanged.
    if (variant < 0 || variant >= static_cast<int>(_Axes.size())) {
        ew::Log::Warning("[Axe] Variant " + std::to_string(variant) + " ignored: the axe has " +
                         std::to_string(_Axes.size()) + " variants");
        return;
    }
    _UpdateAxe = variant;
    Setup();
}

void Axe::Setup() {
    for (int i = 0; i < static_cast<int>(_Axes.size()); ++i) {
        const AxeSetup& a = _Axes[i];
        if (a._Mesh) a._Mesh->SetActive(i == _UpdateAxe);
        if (i == _UpdateAxe) {
            _DamageValue = a._DamageValue;
            _Icon = a._Icon;
        }
    }
}
