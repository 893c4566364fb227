#include "EconomyWatch.h"

#include <engine/SceneObject.h>
#include <engine/World.h>

#include "Body.h"
#include "Player/Inventory.h"
#include "Player/PlayerCanvas.h"
#include "Traider/Trader.h"

namespace sim {

namespace {
const char* const kHarvest[] = {"Berry", "Carrot"};
constexpr double kLookInterval = 0.25;  // seconds between two looks for the player
}  // namespace

void EconomyWatch::AfterFrame(double now) {
    ew::World::Scope scope(world_);
    // The player is looked for four times a second; its slot row is read every frame (a pack bought and
    // opened at once leaves the row within a frame or two).
    if (!inv_ || now >= nextLook_) {
        nextLook_ = now + kLookInterval;
        ew::SceneObject* player = LocalPlayer(world_);
        inv_ = player ? player->GetComponent<Inventory>() : nullptr;
    }
    Inventory* inv = inv_.get();
    PlayerCanvas* hud = inv ? inv->_CanvasInstance.get() : nullptr;
    if (!hud) return;
    Trader* trader = Trader::Instance();
    Units units{};
    for (const auto& slot : inv->slots)
        if (slot && slot->item)
            for (size_t k = 0; k < std::size(kTracked); ++k)
                if (slot->item->itemName == kTracked[k]) units[k] += slot->amount;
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
    for (size_t k = 0; k < std::size(kTracked); ++k) {
        const int delta = units[k] - units_[k];
        const std::string id = kTracked[k];
        if (delta > 0 && (id == "BerrySeeds" || id == "FlowerSeeds")) seedsBought_ += delta;
        if (delta < 0 && id != "Berry" && id != "Carrot") planted_ += -delta;
        if (delta > 0 && (id == "Berry" || id == "Carrot")) {
            harvested_ += delta;
            harvestedById_[id] += delta;
        }
    }
    units_ = units;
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
