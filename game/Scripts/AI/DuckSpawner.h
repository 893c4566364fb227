#pragma once
// DuckSpawner: a pond's group of ducks that appears when a player comes near and hides when all left.
//
// The spawner is a networked scene object with a trigger sphere. A peer whose own player enters or
// leaves the sphere reports it to the master ("RPC_PlayerEnter" / "RPC_PlayerExit" with its actor
// number), but only once the campfire has reached `_FireplaceLevel`. On the master the first player in
// shows the group, or spawns it (children of the spawner) when none is left; when the last one has left
// and nobody is within `deactivateRadius` any more, ducks that are not fleeing are hidden
// ("RPC_SetGroupActiveFiltered" to all). A group whose ducks are all dead is refilled 180-300 seconds of
// game time after the area has emptied.
//
// playersInside, orcViewIds and the routines are kept by the master alone; a new master starts empty.
#include <string>
#include <unordered_set>
#include <vector>

#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <net/Value.h>

namespace ew {
class SphereCollider;
class Transform;
}  // namespace ew
namespace net {
class NetworkedObject;
}
class Fireplace;

class DuckSpawner : public ew::Component {
  public:
    struct Spawn {
        ew::Ref<ew::Transform> point;  // where the duck appears (position and rotation)
        std::string templateName;      // the template network-instantiated there
    };

    static constexpr float PROXIMITY_INTERVAL = 2;  // seconds of game time between proximity checks

    // ---- fields, in declaration order ---------------------------------------------------------------
    float deactivateRadius = 40;
    std::vector<Spawn> spawns;
    ew::Ref<ew::SphereCollider> sphereCollider;
    ew::Vector2 respawnDelayRange{180, 300};
    int _FireplaceLevel = 0;
    ew::Ref<Fireplace> _Fireplace;
    std::unordered_set<int> playersInside;
    std::vector<int> orcViewIds;  // view ids of this spawner's ducks (master's copy)
    ew::RoutineHandle proximityCheckCo;
    ew::RoutineHandle respawnCo;

    // ---- entry points of the remote calls -------------------------------------------------------------
    void PlayerEnter(int actor);
    void PlayerExit(int actor);
    void SetGroupActiveFiltered(const net::Array& ids, bool active, bool onlyIfIdle);

    // On the master: the ids of vanished ducks are dropped, then the group is shown (or spawned).
    void ActivateOrSpawn();
    void SpawnGroup();
    void HideIdle();
    void TryScheduleRespawn();

    bool IsRespawnPending() const { return respawnCo.running(); }
    bool IsProximityCheckRunning() const { return proximityCheckCo.running(); }
    net::NetworkedObject* View() const;

    // ---- engine hooks -------------------------------------------------------------------------------
    void Awake() override;
    void Start() override;
    void OnTriggerEnter(ew::Collider* other) override;
    void OnTriggerExit(ew::Collider* other) override;

  private:
    bool IsMaster() const;
    bool LevelReached() const;
    // Sends the enter/exit of this peer's own player.
    void Report(ew::Collider* other, const char* rpc);
    void DropVanished();
    bool AnyPlayerNear() const;
    ew::Routine ProximityCheck();
    ew::Routine RespawnLater();
};
