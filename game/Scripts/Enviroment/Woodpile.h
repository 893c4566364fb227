#pragma once
// Woodpile: a built woodpile that stacks firewood logs thrown into its trigger (up to columns × layers),
// freezes them in slots and dries them. Picking a stacked log unstacks it and the logs above close the gap.
//
// Every peer whose copy sees a log enter sends "RPC_StackFirewood" to all; stacking is idempotent, so the
// duplicates do nothing. The peer that picks up a stacked log sends "RPC_RemoveFirewood" to all.
#include <vector>

#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Transform.h>

class LootableObject;

class Woodpile : public ew::Component {
  public:
    ew::Ref<ew::Transform> woodSpawnPoint;  // origin and orientation of the stack
    int columns = 3;
    int layers = 3;
    float cellZ = 0.35f;
    float cellY = 0.22f;
    ew::Vector3 logEuler = ew::Vector3::zero();
    std::vector<ew::Ref<LootableObject>> stacked;  // in slot order

    int Capacity() const { return columns * layers; }
    // Local pose of slot i relative to `woodSpawnPoint`.
    ew::Vector3 SlotLocalPosition(int i) const;

    void StackFirewood(LootableObject* loot);   // sends "RPC_StackFirewood"
    void RemoveFirewood(LootableObject* loot);  // sends "RPC_RemoveFirewood"
    // Local only: a stacked log is being destroyed (collected, burnt, …); the stack closes the gap on
    // every peer, also when the picker's copy did not know the log was stacked (a player who joined after
    // it was stacked).
    void OnLogDestroyed(LootableObject* loot);

    void Awake() override;
    void OnTriggerEnter(ew::Collider* other) override;

  private:
    void OnStack(int lootId);
    void OnRemove(int lootId);
    void Reflow();
    // The loot object with that view id; one already being collected only when `evenIfCollected`.
    LootableObject* FindLoot(int lootId, bool evenIfCollected) const;
};
