/*
 * Passes a seed pack's request on to the spawners of one kind. SpawnRPC sends the type number,
 * each receiving peer runs Spawn with it, and Spawn walks the list that RegisterSpawner filled.
 * Spawners reach the manager through the singleton, so Awake has to claim it before they register.
 */
#include "Enviroment/SeedManager.h"

#include <algorithm>

#include <engine/SceneObject.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/SeedSpawner.h"

net::NetworkedObject* SeedManager::View() const {
    return GetComponent<net::NetworkedObject>();
}

void SeedManager::Awake() {
    // A manager already on its way out does not count, so its replacement can take over.
    if (SeedManager* other = Instance(); other && other != this && !other->gameObject()->destroying()) {
        world().Destroy(gameObject());
        return;
    }
    SetInstance(this);
    if (auto* view = View())
        // Any player opens seed packs.
        view->RegisterRpc<int>("SpawnRPC", net::RpcSender::Anyone, [this](int type) { Spawn(type); });
}

void SeedManager::OnDestroy() {
    // A duplicate destroyed by Awake also passes here and must leave the surviving manager
    // registered.
    if (Instance() == this) SetInstance(nullptr);
}

void SeedManager::RegisterSpawner(SeedSpawner* spawner) {
    if (!spawner) return;
    std::vector<ew::Ref<SeedSpawner>>* list = nullptr;
    if (spawner->Type == SeedType::Berry)
        list = &_BerrySeeds;
    else if (spawner->Type == SeedType::Flower)
        list = &_FlowerSeeds;
    if (!list) return;
    if (std::any_of(list->begin(), list->end(), [&](const auto& s) { return s.get() == spawner; })) return;
    list->emplace_back(spawner);
}

void SeedManager::SpawnRPC(int seedTypeInt) {
    auto* view = View();
    if (view && view->viewId() != 0 && net::Network::Of(world()).InRoom())
        view->Rpc("SpawnRPC", net::Target::ToAllBuffered, seedTypeInt);
    else
        Spawn(seedTypeInt);
}

void SeedManager::Spawn(int seedTypeInt) {
    std::vector<ew::Ref<SeedSpawner>>* list = nullptr;
    if (seedTypeInt == static_cast<int>(SeedType::Berry))
        list = &_BerrySeeds;
    else if (seedTypeInt == static_cast<int>(SeedType::Flower))
        list = &_FlowerSeeds;
    if (!list) return;
    auto& network = net::Network::Of(world());
    const bool master = network.InRoom() && network.IsMasterClient();
    for (const auto& ref : *list) {
        SeedSpawner* spawner = ref.get();
        if (!spawner) continue;
        // The marks go first because SpawnSeed skips collected points; in the other order, picked
        // berries would not come back.
        if (master) spawner->DisableCollect();
        spawner->SpawnSeed();
    }
}
