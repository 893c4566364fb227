#pragma once
// A scenario step that plays one part of the economy alone (pickFlowers, buySeeds, plant, harvest,
// trade): first person, then the Economy with that one task, until it has done it once.
#include <string>

#include "Body.h"
#include "Economy.h"
#include "Eyes.h"
#include "Hands.h"
#include "Walker.h"

namespace sim {

class EconomyStep {
  public:
    enum class State { Running, Done, NotAvailable };

    EconomyStep(ew::World& world, unsigned task, bool sprint);
    State Frame(double now);
    void Release() {
        economy_.Release();
        hands_.ReleaseAll();
    }
    // What it did (for the step's detail) or why it cannot.
    std::string Detail() const;

  private:
    int Done() const;
    ew::World& world_;
    unsigned task_;
    Hands hands_;
    Walker walk_;
    Eyes eyes_;
    Economy economy_;
    double lastSwitchTap_ = -10;
    int switchTaps_ = 0;
    std::string missing_;
};

}  // namespace sim
