#pragma once
// What a peer's world shows of the economy, watched after every frame: the flowers its player picked
// (rises of the HUD's flower count), the seed packs bought (new "BerrySeeds"/"FlowerSeeds" units), what
// was planted (seed packs opened and farm plots placed: those units leaving the slot row other than by a
// trade), what was harvested (berries and carrots coming in), the trades (panels the trader opened on
// this peer), and the trader as this peer sees it.
#include <array>
#include <iterator>
#include <map>
#include <string>

#include <engine/Json.h>
#include <engine/Ref.h>

class Inventory;

namespace ew {
class World;
}

namespace sim {

class EconomyWatch {
  public:
    explicit EconomyWatch(ew::World& world) : world_(world) {}

    // Reads the player's slot row and HUD after every frame (the counts are differences).
    void AfterFrame(double now);

    // The units counted: seed packs (bought, opened), the farm plot (placed), the crops (harvested).
    static constexpr const char* kTracked[] = {"BerrySeeds", "FlowerSeeds", "FarmPlot", "Berry", "Carrot"};
    // The report's `economy` section: `flowersPicked`, `seedsBought`, `planted`, `harvested`, `trades`
    // and `trader` (`visible`, `position`, `wanted`; null without a trader); beside them
    // `harvestedByItem`, the harvest by item ({"Berry": 4, "Carrot": 2}).
    ew::Json Report() const;

    int flowersPicked() const { return flowersPicked_; }
    int seedsBought() const { return seedsBought_; }
    int planted() const { return planted_; }
    int harvested() const { return harvested_; }
    int trades() const { return trades_; }
    int harvestedOf(const std::string& id) const {
        auto it = harvestedById_.find(id);
        return it == harvestedById_.end() ? 0 : it->second;
    }

  private:
    ew::World& world_;
    const void* hud_ = nullptr;  // the HUD last watched (a new player starts its counts afresh)
    int flowers_ = 0;
    using Units = std::array<int, std::size(kTracked)>;
    Units units_{};
    ew::Ref<Inventory> inv_;
    int tradesSeen_ = 0;
    double nextLook_ = 0;
    int flowersPicked_ = 0, seedsBought_ = 0, planted_ = 0, harvested_ = 0, trades_ = 0;
    std::map<std::string, int> harvestedById_;  // `harvested` by item ("Berry", "Carrot")
};

}  // namespace sim
