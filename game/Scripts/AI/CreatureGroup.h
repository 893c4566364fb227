#pragma once
// CreatureGroup: a place in the forest whose group of creatures appears when a player comes near and
// hides when everybody has left (a duck pond, an orc house). Each kind derives from it and says where its
// members hang on the master and which members a hide leaves alone.
//
// The group is a networked scene object with a trigger sphere. A peer whose own player enters or leaves
// the sphere reports it to the master ("RPC_PlayerEnter" / "RPC_PlayerExit" with its actor number), but
// only once the campfire has reached `_FireplaceLevel`. On the master the first player in shows the
// group, or spawns it when none of it is left; when the last one has left and nobody is within
// `deactivateRadius` any more, the idle members are hidden ("RPC_SetGroupActiveFiltered" to all). A group
// whose members are all dead is refilled 180-300 seconds of game time after the area has emptied.
//
// The show and hide calls are not kept for players who join later, and a late joiner creates every member
// shown; so the master tells each player who joins which of its members are hidden and which are shown.
//
// playersInside, orcViewIds and the routines are kept by the master alone; a new master starts empty.
#include <string>
#include <unordered_set>
#include <vector>

#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <net/Client.h>

#include <net/Value.h>
#include "AI/CreatureAuthority.h"

namespace ew {
class SceneObject;
class SphereCollider;
class Transform;
}  // namespace ew
namespace net {
class NetworkedObject;
}
class Fireplace;

class CreatureGroup : public ew::Component, public net::Listener {
  public:
    struct Spawn {
        ew::Ref<ew::Transform> point;  // where the member appears (position and rotation)
        std::string templateName;      // the template network-instantiated there
    };

    static constexpr float PROXIMITY_INTERVAL = 2;  // seconds of game time between proximity checks

    // ---- fields shared by every group, in declaration order -------------------------------------------
    float deactivateRadius = 40;
    std::vector<Spawn> spawns;
    ew::Ref<ew::SphereCollider> sphereCollider;
    ew::Vector2 respawnDelayRange{180, 300};
    int _FireplaceLevel = 0;
    ew::Ref<Fireplace> _Fireplace;
    std::unordered_set<int> playersInside;
    std::vector<int> orcViewIds;  // view ids of this group's living members (master's copy)
    ew::RoutineHandle proximityCheckCo;
    ew::RoutineHandle respawnCo;

    // ---- entry points of the remote calls -------------------------------------------------------------
    void PlayerEnter(int actor);
    void PlayerExit(int actor);
    void SetGroupActiveFiltered(const net::Array& ids, bool active, bool onlyIfIdle);

    // On the master: the ids of vanished members are dropped, then the group is shown (or spawned).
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
    void OnDestroy() override;
    void OnTriggerEnter(ew::Collider* other) override;
    void OnTriggerExit(ew::Collider* other) override;

    // ---- net::Listener ------------------------------------------------------------------------------
    void OnPlayerEnteredRoom(const net::Player& player) override;

  protected:
    // The parent a spawned member is put under on the master (keeping its world position); null: none.
    virtual ew::Transform* MemberParent() = 0;
    // Whether a hide with onlyIfIdle leaves this member shown, judged on the receiving peer's copy.
    virtual bool StaysShown(ew::SceneObject* member) const = 0;
    // Whether the master leaves the members it keeps shown out of the hide it sends, so every peer hides
    // the same members (for kinds whose busy state only the master's copy knows).
    virtual bool MasterPicksHidden() const { return false; }

  private:
    bool IsMaster() const;
    bool LevelReached() const;
    // Sends the enter/exit of this peer's own player.
    void Report(ew::Collider* other, const char* rpc);
    void DropVanished();
    bool AnyPlayerNear() const;
    ew::Routine ProximityCheck();
    ew::Routine RespawnLater();
    void Listen(bool on);

    CreatureAuthority::Subscription listening_;
};
