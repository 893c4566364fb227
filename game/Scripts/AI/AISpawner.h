#pragma once
// AISpawner: fills fixed places of the forest with wolves (and ducks), more of them as the campfire grows.
//
// Each slot names a place, a creature template and the fire level from which it is filled. On the
// master the spawner fills every allowed slot when it starts, fills newly allowed slots within 2 s of a
// change of the fire's level, and every 30 s (game time) refills the slots whose creature is gone. The
// creatures are network-instantiated; each carries its spawner's name and slot index as instantiation
// data.
//
// A change of master: the new master's slot table starts empty, so before it creates a slot's creature
// it adopts a live creature that a previous master created for that slot (found by that instantiation
// data). Without this every master change would add a second set of wolves.
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Routine.h>

namespace ew {
class Transform;
}
namespace net {
class NetworkedObject;
}
class Fireplace;

class AISpawner : public ew::Component {
  public:
    enum class AIType : int32_t { Wolf = 0, Duck = 1 };

    struct SpawnSlot {
        std::string _name;
        ew::Ref<ew::Transform> point;
        AIType type = AIType::Wolf;
        int levelRequired = 0;
        std::string templateName;  // the creature template; empty: the slot is skipped
        bool spawned = false;
        int viewId = -1;
    };

    static constexpr float CHECK_INTERVAL = 2;  // seconds of game time between fire-level checks

    // ---- fields, in declaration order ---------------------------------------------------------------
    float _RespawnRate = 30;
    std::vector<SpawnSlot> slots;
    ew::Ref<Fireplace> fireplace;
    int _lastFireLevel = -999;

    // ---- operations ---------------------------------------------------------------------------------
    void SpawnAllowedSlots();
    // One pass of the respawn check: clears the slots whose creature is gone and refills.
    void RespawnPass();

    bool IsChecking() const { return checkRoutine_.running(); }

    // ---- engine hooks -------------------------------------------------------------------------------
    void Start() override;

  private:
    bool IsMaster() const;
    int FireLevel() const;
    // The live creature a previous master created for slot `index`, or null.
    net::NetworkedObject* FindSlotCreature(size_t index) const;
    ew::Routine CheckLoop();
    ew::Routine RespawnMissingLoop();

    ew::RoutineHandle checkRoutine_;
    ew::RoutineHandle respawnRoutine_;
};
