#pragma once
// Fairy: the character by the flower meadow. By day she stands there and a player who walks up to her
// gets the fairy panel of the HUD (seeds bought with flowers); at night she is replaced by a door table
// and her trigger is off.
//
// The master binds SetNightState to the clock's night and day events and sends "RPC_SetNightState" to
// all. The call is not buffered: a player who joins later takes the state of its own clock when the
// fairy starts, and the master sends the current state again whenever a player enters the room.
#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/SceneObject.h>
#include <net/Client.h>

namespace ew {
class AudioSource;
class Collider;
}  // namespace ew
namespace net {
class NetworkedObject;
}
class DayNightCycle;

class Fairy : public ew::Component, private net::Listener {
  public:
    ew::Ref<ew::SceneObject> _FairyCharacter;
    ew::Ref<ew::SceneObject> _DoorTable;
    ew::Ref<ew::Collider> _Collider;
    ew::Ref<ew::AudioSource> _GreetSound;  // a chime when the panel opens
    // Not read by the logic: whether the local player stands in the trigger, and that player.
    bool _IsPlayerInRange = false;
    ew::Ref<ew::SceneObject> _Player;

    void SetNightState(bool isNight);
    bool shownNight() const { return shownNight_; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnTriggerEnter(ew::Collider* other) override;
    void OnTriggerExit(ew::Collider* other) override;

  private:
    void RPC_SetNightState(bool isNight);
    void Bind(bool on);
    void OnPlayerEnteredRoom(const net::Player& player) override;
    net::NetworkedObject* View() const;

    bool shownNight_ = false;
    ew::Ref<DayNightCycle> boundClock_;
    int nightSub_ = 0, daySub_ = 0;
    net::Client* listening_ = nullptr;
};
