#pragma once
// Chest: a networked chest that opens once, for everybody. A player standing next to it holds the chest
// panel's button (ChestManager) for the hold time; then the master rolls the chest's weighted loot
// table with the world's random numbers and tells everybody to open it ("RPC_Open" with the rolled
// index, buffered). Every peer swings the lid; only the master, while handling that call, spawns the
// chosen loot above the chest, so a player who joins later sees the chest open without a second loot.
//
// The chest's sphere collider is its trigger (radius `interactRadius`): the locally controlled player
// entering it shows the panel for this chest, leaving hides it.
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>

namespace ew {
class Collider;
class Transform;
}  // namespace ew
namespace net {
class NetworkedObject;
}

class Chest : public ew::Component {
  public:
    struct LootEntry {
        std::string templateName;  // template to network-instantiate
        int weight = 1;            // negative weights count as 0
    };

    static constexpr float LOOT_HEIGHT = 0.6f;  // loot height above the chest without a spawn point

    // ---- fields, in declaration order ---------------------------------------------------------------
    ew::Ref<ew::Transform> lid;
    ew::Ref<ew::Transform> lootSpawnPoint;  // without it, LOOT_HEIGHT above the chest
    float interactRadius = 2.5f;            // metres
    float lidOpenAngleX = -95;              // degrees
    float lidOpenTime = 0.35f;              // seconds
    std::vector<LootEntry> loot;
    bool opened = false;

    bool IsOpened() const { return opened; }

    // Asks for the chest to open: the master rolls and broadcasts at once, others ask the master.
    void RequestOpen();
    // A weighted index into `loot` from the world's random numbers; -1 for nothing.
    int RollIndex();
    // The index a draw `r` in [0, total) of the non-negative weights selects (-1 without a positive total).
    int IndexForDraw(int r) const;
    // The sum of the non-negative weights.
    int TotalWeight() const;
    // Master: network-instantiates the loot of `index` above the chest (nothing for a bad index).
    void SpawnLoot(int index);

    // "RPC_Open": opens the chest on this peer, once; the master also spawns the loot.
    void ApplyOpen(int lootIndex);

    bool IsLidOpening() const { return lidRoutine_.running(); }

    net::NetworkedObject* View() const;

    // ---- engine hooks -------------------------------------------------------------------------------
    void Awake() override;
    void OnTriggerEnter(ew::Collider* other) override;
    void OnTriggerExit(ew::Collider* other) override;
    void OnDisable() override;

  private:
    void OnRequestOpenFromMaster();  // "RPC_RequestOpenFromMaster" on the master
    void MasterOpen();
    ew::Routine LidRoutine();
    ew::RoutineHandle lidRoutine_;
};
