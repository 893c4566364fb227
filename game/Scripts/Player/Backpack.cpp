/*
 * Shows one backpack object out of a list by level and carries the level from the owner to the
 * other copies. SetSetup sends the stored _UpdateLvl, so change that field before calling it.
 */
#include "Player/Backpack.h"

#include <net/scene/NetworkedObject.h>

net::NetworkedObject* Backpack::View() const {
    return GetComponent<net::NetworkedObject>();
}

void Backpack::Awake() {
    if (auto* view = View())
        view->RegisterRpc<int>("RPC_SetSetup", net::RpcSender::Owner, [this](int l) { RPC_SetSetup(l); });
    Setup();
}

void Backpack::Start() {
    auto* view = View();
    if (view && view->viewId() != 0 && view->IsMine()) SetSetup();
}

void Backpack::SetSetup() {
    auto* view = View();
    if (!view || view->viewId() == 0) {
        Setup();
        return;
    }
    if (!view->IsMine()) return;
    view->Rpc("RPC_SetSetup", net::Target::ToAllBuffered, _UpdateLvl);
}

void Backpack::RPC_SetSetup(int level) {
    _UpdateLvl = level;
    Setup();
}

void Backpack::Setup() {
    // With three objects, level 1 shows the second and hides the others; level 3 hides them all.
    for (int i = 0; i < static_cast<int>(_Backpack.size()); ++i)
        if (_Backpack[i]) _Backpack[i]->SetActive(i == _UpdateLvl);
}
