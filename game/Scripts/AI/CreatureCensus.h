#pragma once
// CreatureCensus: what this peer saw of the world's creatures, by kind, for the runner's report.
//
// One per world (`CreatureCensus::Of(world)`). A creature counts itself spawned when its copy comes
// into being on this peer, and died when its death plays here; the peer that runs a creature's attack
// counts the hit points it sent to players under the attacker's kind (an arrow counts as "Arrow"), and the
// peer that runs a raider's drain counts the fuel it took from the campfire (what the fire lost, not what
// was asked: an empty fire loses nothing). Kinds are the creatures' CreatureKind() names; a kind nobody
// reported reads as zeros.
#include <map>
#include <string>
#include <string_view>

namespace ew {
class World;
}

class CreatureCensus {
  public:
    struct Counts {
        int spawned = 0;
        int died = 0;
        int damageToPlayers = 0;
        double fuelDrained = 0;
    };

    static CreatureCensus& Of(ew::World& world);

    void Spawned(std::string_view kind) { At(kind).spawned += 1; }
    void Died(std::string_view kind) { At(kind).died += 1; }
    void DamagedPlayer(std::string_view kind, int amount) { At(kind).damageToPlayers += amount; }
    void DrainedFuel(std::string_view kind, double amount) { At(kind).fuelDrained += amount; }

    Counts Count(std::string_view kind) const;
    // Every kind reported so far, by name.
    const std::map<std::string, Counts, std::less<>>& kinds() const { return kinds_; }

  private:
    Counts& At(std::string_view kind);
    std::map<std::string, Counts, std::less<>> kinds_;
};
