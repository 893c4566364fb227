#pragma once
// KeySpawner: keeps one key for a locked door in the world. On the room's master a loop checks every
// `_checkRate` seconds (the first check at once) whether the key it spawned is gone (never spawned,
// picked up, destroyed) and network-instantiates a new one from `_keyTemplate` at the spawner.
//
// The loop restarts whenever the master changes: only the master runs it. A new master does not know
// the key its predecessor spawned, so its first check spawns another one. In a continued solo world the
// save restores the keys that lay in the world; each spawner takes the restored key of its template as
// the one it spawned (AdoptKey), so it does not spawn a second one beside it. When the door opens, every
// opening peer calls Stopped() ("Stopped_RPC" to all): the spawner stops, and the master removes it.
#include <string>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>
#include <net/Client.h>

namespace net {
class NetworkedObject;
class Client;
}  // namespace net

class KeySpawner : public ew::Component, public net::Listener {
  public:
    // ---- fields, in declaration order ---------------------------------------------------------------
    bool _IsActive = true;               // the spawner works
    float _checkRate = 10;               // seconds between checks
    std::string _keyTemplate;            // template name of the key
    ew::Ref<ew::SceneObject> _spawnKey;  // the key object this peer spawned last
    ew::RoutineHandle _loop;             // the running loop

    // Stops the loop and, on the master of a room while active, starts it again.
    void TryRunLoopIfMaster();
    // Master only, and only while the last spawned key is gone: spawns the key at the spawner.
    void SpawnLoot();
    // The door has opened: tells every peer to stop this spawner.
    void Stopped();
    // A key of `_keyTemplate` restored from the save counts as this spawner's key.
    void AdoptKey(ew::SceneObject* key) { _spawnKey = key; }

    bool IsLooping() const { return _loop.running(); }

    net::NetworkedObject* View() const;

    // ---- room events --------------------------------------------------------------------------------
    void OnMasterClientSwitched(const net::Player& newMaster) override;
    void OnJoinedRoom() override;

    // ---- engine hooks -------------------------------------------------------------------------------
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void ApplyStopped();  // "Stopped_RPC"
    ew::Routine Loop();
    void Listen(bool on);

    net::Client* listening_ = nullptr;
    bool started_ = false;
};
