#pragma once
// SeedSpawner: a set of spawn points that the master fills with flowers or berry bushes.
//
// Once this peer is in a room and is its master (and half a second to a second later), a spawner either
// registers with the seed manager (`addManager`: it stays empty until a seed pack of its kind is opened)
// or fills every point that was not collected. Each spawned object is network-instantiated from
// `flowerTemplate` and told its spawner ("RPC_SetSpawner", buffered); a berry is frozen on its point
// ("SetKinematic", buffered).
//
// A picked flower tells the master's spawner (OnFlowerPicked) and grows back after `respawnTime`; a
// picked-up berry empties its point on the picking peer (PickupLoot) and only a new seed pack fills it.
// A point that still holds an object is never filled twice.
//
// Points and the objects they hold are the master's bookkeeping; other peers' copies stay empty.
#include <cstdint>
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>

namespace net {
class NetworkedObject;
}

enum class SeedType : int32_t { Flower = 0, Berry = 1 };

struct SpawnPoint {
    bool _IsCollect = false;                 // the point's object was collected
    ew::Ref<ew::Transform> _SpawnPoint;      // position and rotation of the spawned object
    ew::Ref<ew::SceneObject> _CurerentMesh;  // the object now at the point (empty when gone)

    bool Empty() const;
};

class SeedSpawner : public ew::Component {
  public:
    SeedType Type = SeedType::Flower;
    std::vector<SpawnPoint> _SpawnPoints;
    bool addManager = false;
    std::string flowerTemplate;  // the flower or berry template instantiated at the points
    float respawnTime = 5;       // seconds before a picked flower grows back

    // Fills every point that was not collected.
    void SpawnSeed();
    void Spawn() { SpawnSeed(); }
    // Master only: spawns at point `id` when it is empty.
    void SpawnOneSeed(int id);
    // Clears the collected mark of every point.
    void DisableCollect();
    // Network-destroys every point's object and empties the points.
    void Clear();
    // Master: the flower `object` was picked; its point grows a new one after `respawnTime`.
    void OnFlowerPicked(ew::SceneObject* object);
    // The picking peer: the berry `object` was picked up; its point stays empty.
    void PickupLoot(ew::SceneObject* object);

    // Index of the point holding `object` (-1 when none).
    int PointOf(const ew::SceneObject* object) const;
    net::NetworkedObject* View() const;

    void Start() override;

  private:
    bool IsMaster() const;
    ew::Routine StartUp();
    ew::Routine RespawnLater(int id);
};
