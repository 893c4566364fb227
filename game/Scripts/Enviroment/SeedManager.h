#pragma once
// SeedManager: the scene's register of managed seed spawners, filled by seed packs.
//
// Managed spawners register on the master once it runs their start (so only the master's lists are
// filled). Opening a seed pack sends "SpawnRPC"(type) to all, buffered: 1 for "BerrySeeds", 0 for any
// other pack. Each receiver fills its listed spawners of that type (the master alone has any), clearing
// their collected marks first; points that still hold an object keep it.
//
// One per scene: a second manager destroys its own object.
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/World.h>

class SeedSpawner;
namespace net {
class NetworkedObject;
}

class SeedManager : public ew::Component, public ew::WorldSingleton<SeedManager> {
  public:
    std::vector<ew::Ref<SeedSpawner>> _FlowerSeeds;
    std::vector<ew::Ref<SeedSpawner>> _BerrySeeds;

    // A Berry spawner joins `_BerrySeeds`, a Flower spawner `_FlowerSeeds` (once each).
    void RegisterSpawner(SeedSpawner* spawner);
    // What a seed pack calls: "SpawnRPC"(seedTypeInt) to all, buffered (local without a room).
    void SpawnRPC(int seedTypeInt);
    // Fills every registered spawner of that type (the "SpawnRPC" receiver).
    void Spawn(int seedTypeInt);
    // The seed type of a pack's item id: 1 for "BerrySeeds", 0 for any other.
    static int PackType(const std::string& itemId) { return itemId == "BerrySeeds" ? 1 : 0; }

    net::NetworkedObject* View() const;

    void Awake() override;
    void OnDestroy() override;
};
