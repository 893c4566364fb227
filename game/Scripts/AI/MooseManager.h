#pragma once
// MooseManager: sends the moose out at every night start and puts it away at dawn, on the master.
//
// It listens to the clock's night and day starts on every peer but acts only on the master: at night
// it sends "RPC_SpawnNight"(passive) to the master (itself), which activates the moose and starts its
// night; the first night this manager handles is a passive one (the moose only stares). At day start it
// puts the moose away.
#include <engine/Component.h>
#include <engine/Ref.h>

namespace net {
class NetworkedObject;
}
class Fireplace;
class MooseAI;

class MooseManager : public ew::Component {
  public:
    // ---- fields, in declaration order ---------------------------------------------------------------
    ew::Ref<MooseAI> moose;
    ew::Ref<Fireplace> campFire;
    bool firstNight = true;

    // ---- entry points -------------------------------------------------------------------------------
    void RPC_SpawnNight(bool passive);
    void OnNight();
    void OnDay();

    net::NetworkedObject* View() const;

    // ---- engine hooks -------------------------------------------------------------------------------
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    bool IsMaster() const;
    bool subscribed_ = false;
};
