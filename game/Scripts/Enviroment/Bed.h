#pragma once
// Bed: a placed bed raises the clock's night multiplier by one, so every later counted day adds one more
// to the day number.
//
// Activate() is called by the placing routine when the bed is confirmed. The master sends
// "SetNightMultiplier" (the clock's current multiplier + 1) to all, buffered, on the clock. A bed placed
// by another player asks the master with "RPC_ActivateBed", so every bed counts whoever placed it; the
// master counts each bed once. A bed restored from a save is placed but not activated again.
#include <engine/Component.h>

namespace net {
class NetworkedObject;
}

class Bed : public ew::Component {
  public:
    void Activate();

    // Whether this bed has raised the multiplier (on the master).
    bool activated() const { return activated_; }

    void Awake() override;

  private:
    void RaiseOnMaster();
    void OnActivateRequest();
    net::NetworkedObject* View() const;
    bool activated_ = false;
};
