#pragma once
// TriggerProxy: sits on the trader's trigger object and forwards colliders that enter it to the trader,
// while the trader exists and is active.
#include <engine/Component.h>
#include <engine/Ref.h>

class Trader;

class TriggerProxy : public ew::Component {
  public:
    ew::Ref<Trader> trader;

    void OnTriggerEnter(ew::Collider* other) override;
};
