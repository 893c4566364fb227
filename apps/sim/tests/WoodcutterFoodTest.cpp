// The woodcutter keeps itself fed: in a real solo world, once its player is hungry, it eats what it
// carries by tapping the slot, roasts raw meat in the burning fire before eating it, picks up food
// lying about or hunts a duck for its meat, and eats raw meat only when there is no fire to roast it;
// and it opens a chest next to its way.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <engine/Json.h>
#include <engine/Log.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>
#include <platform/Analytics.h>

#include "Enviroment/Chest.h"
#include "Enviroment/Fireplace.h"
#include "Peer.h"
#include "Player/Inventory.h"
#include "Player/PlayerStatus.h"
#include "Runner.h"
#include "Scenario.h"
#include "content/Items.h"

namespace {

struct FoodCase {
    const char* name;
    const char* carried;  // two of these put in the pack (nullptr: nothing)
    const char* lying;    // dropped 6 m from the player (nullptr: nothing)
    float hunger;         // set once the bot plays
    bool fireOut;         // the campfire's fuel taken away
    // What must follow.
    int meals, rawMeals, pickedUp, roasted, ducks;
    const char* eatEvent;  // the analytics event of the meal, or nullptr
    friend void PrintTo(const FoodCase& c, std::ostream* os) { *os << c.name; }
};

class WoodcutterFood : public ::testing::TestWithParam<FoodCase> {};

int Count(const ew::Json& peer, const std::string& name) {
    int n = 0;
    for (auto& a : peer["analytics"])
        if (a["service"] == platform::AnalyticsServiceA::kName && a.value("name", "") == name) ++n;
    return n;
}

TEST_P(WoodcutterFood, AHungryBotEats) {
    const FoodCase& c = GetParam();
    bool set = false;
    float hungerAtEnd = 0, healthAtEnd = 0, lastHunger = -1;
    double ateAt = -1;  // when hunger first jumped up
    int carriedAtEnd = -1;
    auto hook = [&](double now, const std::vector<sim::Peer*>& peers) {
        ew::World& w = peers[0]->world();
        ew::World::Scope scope(w);
        PlayerStatus* status = nullptr;
        Inventory* inv = nullptr;
        for (ew::SceneObject* o : w.FindObjectsWithTag("Player")) {
            auto* view = o->GetComponent<net::NetworkedObject>();
            if (view && view->IsMine()) {
                status = o->GetComponent<PlayerStatus>();
                inv = o->GetComponent<Inventory>();
            }
        }
        if (!status || !inv) return;
        if (!set && now >= 4) {
            set = true;
            status->_Hunger = c.hunger;
            if (c.carried) inv->AddItem(std::make_shared<ItemData>(content::Item(c.carried)), 2);
            if (c.lying) {
                ew::Vector3 at = status->transform().position() + ew::Vector3(6, 0.5f, 0);
                net::Network::Of(w).Instantiate(c.lying, at, ew::Quaternion::identity());
            }
            if (c.fireOut)
                if (Fireplace* fire = Fireplace::Instance()) fire->currentFuel = 0;
        }
        if (c.fireOut)  // kept out: nobody relights it during the run
            if (Fireplace* fire = Fireplace::Instance()) fire->currentFuel = 0;
        if (set && ateAt < 0 && lastHunger >= 0 && status->_Hunger > lastHunger + 50) ateAt = now;
        lastHunger = status->_Hunger;
        hungerAtEnd = status->_Hunger;
        healthAtEnd = status->_Health;
        carriedAtEnd = 0;
        for (auto& s : inv->slots)
            if (s && s->item && c.carried && s->item->itemName == c.carried) carriedAtEnd += s->amount;
    };
    ew::Logger::SetConsole(false);
    std::string error;
    auto sc = sim::ParseScenario(R"({"seconds": 40, "seed": 1, "peers": [{"name": "solo", "steps": [
        {"at": 1, "do": "solo"}, {"at": 2, "do": "woodcutter"}]}]})",
                                 &error);
    ASSERT_TRUE(sc) << error;
    sim::RunOptions o;
    o.scenario = *sc;
    o.afterFrame = hook;
    auto r = sim::Run(o);
    ASSERT_TRUE(set);
    ASSERT_EQ(r.exitCode, 0) << r.report["errors"].dump(1);
    const ew::Json& p = r.report["peers"][0];
    const ew::Json& bot = p["woodcutter"];
    EXPECT_EQ(bot["mealsEaten"], c.meals) << bot.dump();
    EXPECT_EQ(bot["rawMeals"], c.rawMeals) << bot.dump();
    EXPECT_EQ(bot["foodPickedUp"], c.pickedUp) << bot.dump();
    EXPECT_EQ(bot["meatRoasted"], c.roasted) << bot.dump();
    EXPECT_EQ(bot["ducksKilled"], c.ducks) << bot.dump();
    if (c.eatEvent) {
        EXPECT_EQ(Count(p, c.eatEvent), c.meals - c.rawMeals);
    }
    if (c.meals > 0) {
        // A meal feeds 100 or more: far above where it started, whatever was walked off since.
        EXPECT_GT(hungerAtEnd, c.hunger + 60);
        // Raw meat hurts by 10; a roasted one does not.
        EXPECT_FLOAT_EQ(healthAtEnd, 100.0f - 10.0f * c.rawMeals);
        if (c.carried) {
            EXPECT_EQ(carriedAtEnd, 2 - c.meals);
        }
        // It goes on working after the meal: the tap on the slot widget, which is still there with the
        // second unit, does not leave its swings stuck on the HUD.
        ASSERT_GE(ateAt, 0);
        int felledAfter = 0;
        for (auto& a : p["analytics"])
            if (a["service"] == platform::AnalyticsServiceA::kName && a.value("name", "") == "cutdown_tree" &&
                a["time"].get<double>() > ateAt)
                ++felledAfter;
        EXPECT_GE(felledAfter, 1) << "ate at " << ateAt;
    } else {
        EXPECT_LT(hungerAtEnd, c.hunger);  // only walked off
        if (c.carried) {
            EXPECT_EQ(carriedAtEnd, 2);
        }
    }
    // The report shows the hunger it fell to.
    EXPECT_LE(p["status"]["minHunger"].get<double>(), c.hunger + 1e-3);
    EXPECT_EQ(p["status"]["timesDowned"], 0);
    std::string steps = p["steps"].dump();
    EXPECT_EQ(p["steps"][1]["result"], "ok") << steps;
}

// A chest next to its way is opened by holding the chest panel, and what fell out goes into the pack.
TEST(RunnerWoodcutterChest, OpensAChestOnTheWayAndTakesWhatFellOut) {
    int openedInWorld = 0;
    auto hook = [&](double, const std::vector<sim::Peer*>& peers) {
        ew::World& w = peers[0]->world();
        ew::World::Scope scope(w);
        openedInWorld = 0;
        for (Chest* c : w.FindObjectsOfType<Chest>())
            if (c->IsOpened()) ++openedInWorld;
    };
    ew::Logger::SetConsole(false);
    std::string error;
    auto sc = sim::ParseScenario(R"({"seconds": 50, "seed": 1, "peers": [{"name": "solo", "steps": [
        {"at": 1, "do": "solo"}, {"at": 2, "do": "woodcutter"}]}]})",
                                 &error);
    ASSERT_TRUE(sc) << error;
    sim::RunOptions o;
    o.scenario = *sc;
    o.afterFrame = hook;
    auto r = sim::Run(o);
    ASSERT_EQ(r.exitCode, 0) << r.report["errors"].dump(1);
    const ew::Json& p = r.report["peers"][0];
    const ew::Json& bot = p["woodcutter"];
    EXPECT_GE(bot["chestsOpened"].get<int>(), 1) << bot.dump();
    EXPECT_EQ(bot["chestsOpened"].get<int>(), openedInWorld);
    // What fell out is in the pack: something that is neither the axe nor firewood.
    const int taken = bot["lootPickedUp"].get<int>() + bot["foodPickedUp"].get<int>();
    EXPECT_GE(taken, 1) << bot.dump();
    int other = 0;
    for (auto& st : p["players"][0]["inventory"]["stacks"])
        if (st["id"] != "Axe" && st["id"] != "Firewood") other += st["amount"].get<int>();
    EXPECT_EQ(other, taken - bot["mealsEaten"].get<int>() - bot["cures"].get<int>());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, WoodcutterFood, ::testing::Values(
    FoodCase{"FriedMeatInThePackIsEaten", "MeatFried", nullptr, 30, false, 1, 0, 0, 0, 0, "ate_fried_meat"},
    FoodCase{"BerriesInThePackAreEaten", "Berry", nullptr, 30, false, 1, 0, 0, 0, 0, "ate_berry"},
    FoodCase{"FoodIsKeptUntilItIsHungry", "MeatFried", nullptr, 80, false, 0, 0, 0, 0, 0, nullptr},
    FoodCase{"RawMeatLyingAboutIsPickedUpRoastedAndEaten", nullptr, "MeatRaw", 30, false, 1, 0, 1, 1, 0, "ate_fried_meat"},
    FoodCase{"WithNothingToEatItHuntsADuckAndRoastsItsMeat", nullptr, nullptr, 30, false, 1, 0, 1, 1, 1, "ate_fried_meat"},
    FoodCase{"RawMeatIsEatenRawWhenStarvingWithTheFireOut", "MeatRaw", nullptr, 5, true, 1, 1, 0, 0, 0, nullptr}),
    [](const ::testing::TestParamInfo<FoodCase>& i) { return std::string(i.param.name); });
// clang-format on

}  // namespace
