/*
 * Keeps spawn points stocked with networked objects from the master. Start launches a routine that
 * waits for mastership, then hands the spawner to the seed manager or fills the points itself.
 * Both filling and regrowth end in SpawnOneSeed, which makes the checks, so a request for an
 * occupied point is harmless. Picking empties a point and marks it collected, which keeps
 * SpawnSeed away from it until DisableCollect.
 */
#include "Enviroment/SeedSpawner.h"

#include <engine/Random.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/NetworkRigidbodyControl.h"
#include "Enviroment/SeedManager.h"

bool SpawnPoint::Empty() const {
    // An object being destroyed already counts as gone, so its point can be refilled before the
    // reference reads null.
    return !_CurerentMesh || _CurerentMesh->destroying();
}

net::NetworkedObject* SeedSpawner::View() const {
    return GetComponent<net::NetworkedObject>();
}

bool SeedSpawner::IsMaster() const {
    auto& network = net::Network::Of(world());
    return network.InRoom() && network.IsMasterClient();
}

void SeedSpawner::Start() {
    StartRoutine(StartUp());
}

ew::Routine SeedSpawner::StartUp() {
    // A peer that becomes master later passes this wait then and runs the rest of the start-up.
    co_await ew::WaitUntil([this] { return IsMaster(); });
    // Its own numbers, drawn from the world's seed and the spawner's id: growing flowers leaves the
    // world's sequence (rain, creatures) as it would be without them.
    auto* view = View();
    // With world seed 10 and view id 7 the generator starts from 10 * 31 + 7 = 317; another id
    // gives another start.
    ew::Random own(world().random.seed() * 31 + static_cast<uint64_t>(view ? view->viewId() : 0));
    co_await ew::WaitSeconds(own.Range(0.5f, 1.0f));
    if (addManager) {
        if (SeedManager* manager = SeedManager::Instance()) manager->RegisterSpawner(this);
        co_return;
    }
    SpawnSeed();
}

void SeedSpawner::SpawnSeed() {
    for (size_t i = 0; i < _SpawnPoints.size(); ++i)
        if (!_SpawnPoints[i]._IsCollect) SpawnOneSeed(static_cast<int>(i));
}

void SeedSpawner::SpawnOneSeed(int id) {
    if (!IsMaster() || id < 0 || id >= static_cast<int>(_SpawnPoints.size())) return;
    SpawnPoint& point = _SpawnPoints[static_cast<size_t>(id)];
    if (!point.Empty() || !point._SpawnPoint || flowerTemplate.empty()) return;
    auto& network = net::Network::Of(world());
    ew::SceneObject* o = network.Instantiate(flowerTemplate, point._SpawnPoint->position(),
                                             point._SpawnPoint->rotation(), net::Scope::Room);
    if (!o) return;
    point._CurerentMesh = o;
    if (Type == SeedType::Berry)
        if (auto* control = o->GetComponent<NetworkRigidbodyControl>())
            if (auto* v = control->GetComponent<net::NetworkedObject>(); v && v->viewId() != 0)
                v->Rpc("SetKinematic", net::Target::ToAllBuffered, true);
    auto* spawned = o->GetComponent<net::NetworkedObject>();
    auto* mine = View();
    // The link travels as a view id, which each receiver looks up in its own world.
    if (spawned && spawned->viewId() != 0 && mine && mine->viewId() != 0)
        spawned->Rpc("RPC_SetSpawner", net::Target::ToAllBuffered, mine->viewId());
}

void SeedSpawner::DisableCollect() {
    for (SpawnPoint& point : _SpawnPoints) point._IsCollect = false;
}

void SeedSpawner::Clear() {
    auto& network = net::Network::Of(world());
    for (SpawnPoint& point : _SpawnPoints) {
        // The collected marks stay as they were, so a later SpawnSeed still skips those points.
        if (!point.Empty()) network.Destroy(point._CurerentMesh.get());
        point._CurerentMesh.reset();
    }
}

int SeedSpawner::PointOf(const ew::SceneObject* object) const {
    // Null would otherwise match the first empty point, whose reference also yields null.
    if (!object) return -1;
    for (size_t i = 0; i < _SpawnPoints.size(); ++i)
        if (_SpawnPoints[i]._CurerentMesh.get() == object) return static_cast<int>(i);
    return -1;
}

void SeedSpawner::OnFlowerPicked(ew::SceneObject* object) {
    if (!IsMaster()) return;
    int id = PointOf(object);
    if (id < 0) return;
    SpawnPoint& point = _SpawnPoints[static_cast<size_t>(id)];
    // Once the point lets go of the flower, a second report of it finds no point and starts no
    // second regrowth.
    point._CurerentMesh.reset();
    point._IsCollect = true;
    StartRoutine(RespawnLater(id));
}

ew::Routine SeedSpawner::RespawnLater(int id) {
    // The point may be filled or mastership lost during the wait; SpawnOneSeed checks both again.
    co_await ew::WaitSeconds(respawnTime);
    // Spawning ignores the collected mark: a picked flower always grows back.
    SpawnOneSeed(id);
}

void SeedSpawner::PickupLoot(ew::SceneObject* object) {
    int id = PointOf(object);
    if (id < 0) return;
    SpawnPoint& point = _SpawnPoints[static_cast<size_t>(id)];
    point._CurerentMesh.reset();
    point._IsCollect = true;
}
