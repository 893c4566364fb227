#include "EconomyWatch.h"

#include <engine/SceneObject.h>
#include <engine/World.h>

#include "Body.h"
#include "Player/Inventory.h"
#include "Player/PlayerCanvas.h"
#include "Traider/Trader.h"

namespace sim {

namespace {
const char* const kSeeds[] = {"BerrySeeds", "FlowerSeeds"};
const char* const kPlanted[] = {"BerrySeeds", "FlowerSeeds", "FarmPlot"};
const char* const kHarvest[] = {"Berry", "Carrot"};
constexpr double kLookInterval = 0.25;  // seconds between two looks
}  // namespace

void EconomyWatch::AfterFrame(double now) {
    if (now < nextLook_) return;
    nextLook_ = now + kLookInterval;
    ew::World::Scope scope(world_);
    Trader* trader = Trader::Instance();
    ew::SceneObject* player = LocalPlayer(world_);
    Inventory* inv = player ? player->GetComponent<Inventory>() : nullptr;
    PlayerCanvas* hud = inv ? inv->_CanvasInstance.get() : nullptr;
    if (!hud) return;
    std::map<std::string, int> units;
    for (const auto& slot : inv->slots)
        if (slot && slot->item) units[slot->item->itemName] += slot->amount;
    if (hud != hud_) {
        // A new player (a new game or a continued one): counting starts from what it has now.
        hud_ = hud;
        flowers_ = hud->_FlowersCount;
        units_ = units;
        tradesSeen_ = trader ? trader->trades : 0;
        return;
    }
    if (hud->_FlowersCount > flowers_) flowersPicked_ += hud->_FlowersCount - flowers_;
    flowers_ = hud->_FlowersCount;
    auto delta = [&](const char* id) { return units[id] - units_[id]; };
    for (const char* id : kSeeds)
        if (delta(id) > 0) seedsBought_ += delta(id);
    for (const char* id : kPlanted)
        if (delta(id) < 0) planted_ += -delta(id);
    for (const char* id : kHarvest)
        if (delta(id) > 0) {
            harvested_ += delta(id);
            harvestedById_[id] += delta(id);
        }
    units_ = std::move(units);
    const int seen = trader ? trader->trades : 0;
    if (seen > tradesSeen_) trades_ += seen - tradesSeen_;
    tradesSeen_ = seen;
}

ew::Json EconomyWatch::Report() const {
    ew::Json j = ew::Json::object();
    j["flowersPicked"] = flowersPicked_;
    j["seedsBought"] = seedsBought_;
    j["planted"] = planted_;
    j["harvested"] = harvested_;
    j["trades"] = trades_;
    ew::Json byItem = ew::Json::object();
    for (const char* id : kHarvest) byItem[id] = harvestedOf(id);
    j["harvestedByItem"] = std::move(byItem);
    ew::World::Scope scope(world_);
    Trader* trader = Trader::Instance();
    if (!trader) {
        j["trader"] = nullptr;
        return j;
    }
    ew::Json t = ew::Json::object();
    t["visible"] = trader->Visible();
    if (trader->_TraderMesh && trader->_IsActive) {
        ew::Vector3 p = trader->_TraderMesh->transform().position();
        t["position"] = {p.x, p.y, p.z};
    } else {
        t["position"] = nullptr;
    }
    t["wanted"] = trader->_CurrentItemName;
    j["trader"] = std::move(t);
    return j;
}

}  // namespace sim
