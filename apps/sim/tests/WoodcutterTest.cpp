// The woodcutter bot on the in-process network and the virtual clock: real game worlds in which it fells
// trees, picks up their logs and drags them onto the campfire through the input model and pointer
// events, and the report's account of what that did to the world.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <engine/Json.h>
#include <engine/Log.h>
#include <engine/World.h>
#include <platform/Analytics.h>
#include <platform/PlatformService.h>

#include "Enviroment/Fireplace.h"
#include "Enviroment/Tree.h"
#include "Peer.h"
#include "Player/InventorySlotUI.h"
#include "Runner.h"
#include "Scenario.h"

namespace {

sim::RunResult RunScenario(const std::string& text,
                           std::function<void(double, const std::vector<sim::Peer*>&)> afterFrame = {}) {
    ew::Logger::SetConsole(false);
    std::string error;
    auto sc = sim::ParseScenario(text, &error);
    EXPECT_TRUE(sc) << error;
    sim::RunOptions o;
    if (sc) o.scenario = *sc;
    o.afterFrame = std::move(afterFrame);
    return sim::Run(o);
}

const ew::Json& PeerNamed(const ew::Json& report, const std::string& name) {
    for (auto& p : report["peers"])
        if (p["name"] == name) return p;
    static const ew::Json none = ew::Json::object();
    ADD_FAILURE() << "no peer " << name;
    return none;
}

int AnalyticsCount(const ew::Json& peer, const std::string& name) {
    int n = 0;
    for (auto& a : peer["analytics"])
        if (a["service"] == platform::AnalyticsServiceA::kName && a.value("name", "") == name) ++n;
    return n;
}

// What a world's campfire holds, counted across levels (what it has burnt and been fed shows as the
// change of this), and the game's own count of logs fed to it.
struct FireNow {
    bool exists = false;
    double energy = 0;
    int logsFed = 0;
};
FireNow ReadFire(ew::World& w) {
    FireNow f;
    ew::World::Scope scope(w);
    if (Fireplace* fire = Fireplace::Instance()) {
        f.exists = true;
        f.energy = fire->currentFuel;
        for (int l = 0; l < fire->_Level; ++l) f.energy += Fireplace::ParamsForLevel(l).maxFuel;
    }
    for (auto& a : w.Service<platform::PlatformService>().analyticsLog().entries())
        if (a.service == platform::AnalyticsServiceA::kName && a.name == "put_logs_fire") ++f.logsFed;
    return f;
}

// The world's campfire burns 0.5 fuel a second; a dry log adds 15.
constexpr double kBurn = 0.5, kLog = 15, kFrame = 1.0 / 30;

TEST(RunnerWoodcutter, FellsATreeAndItsLogsRaiseTheFire) {
    // Frame by frame: every rise of the fire's fuel comes in a frame in which the game fed it logs, by
    // 15 a log less that frame's burning.
    struct Rise {
        double t, by;
        int logs;
    };
    std::vector<Rise> unexplained;
    double risen = 0;
    bool seen = false;
    FireNow last;
    // The logs leave the pack through the slot widget's own drag (the widget is dragging in between).
    int dragFrames = 0;
    auto watch = [&](double now, const std::vector<sim::Peer*>& peers) {
        {
            ew::World::Scope scope(peers[0]->world());
            for (InventorySlotUI* w : peers[0]->world().FindObjectsOfType<InventorySlotUI>())
                if (w->isDragging && w->_Name == "Firewood") ++dragFrames;
        }
        FireNow f = ReadFire(peers[0]->world());
        if (!f.exists) return;
        if (seen) {
            double d = f.energy - last.energy;
            int logs = f.logsFed - last.logsFed;
            if (d > 1e-3) risen += d;
            if ((d > 1e-3 || logs > 0) &&
                std::fabs(d - (logs * kLog - kBurn * kFrame)) > kBurn * kFrame + 1e-3)
                unexplained.push_back({now, d, logs});
        }
        seen = true;
        last = f;
    };
    auto r = RunScenario(R"({"seconds": 90, "seed": 1, "peers": [{"name": "solo", "steps": [
        {"at": 1, "do": "solo"}, {"at": 2, "do": "woodcutter", "carry": 2}]}]})",
                         watch);
    ASSERT_EQ(r.exitCode, 0) << r.report["errors"].dump(1);
    const ew::Json& p = PeerNamed(r.report, "solo");
    const ew::Json& bot = p["woodcutter"];
    const ew::Json& g = p["gathering"];
    EXPECT_EQ(p["steps"][1]["result"], "ok") << p["steps"][1].dump();

    // A tree came down, in the world and by the bot's axe.
    EXPECT_GE(g["trees"]["cut"].get<int>(), 1);
    EXPECT_EQ(g["trees"]["cut"], bot["treesFelled"]);
    EXPECT_EQ(AnalyticsCount(p, "cutdown_tree"), g["trees"]["cut"].get<int>());
    // Its logs went into the inventory: one grant per pickup tap that got one.
    const int picked = bot["logsPickedUp"].get<int>();
    EXPECT_GE(picked, 2);
    EXPECT_EQ(AnalyticsCount(p, "take_firewood"), picked);
    // Dragged onto the fire, every one of them went in, and the fire rose by 15 for each.
    const int fed = g["fire"]["logsFed"].get<int>();
    EXPECT_GE(fed, 2);
    EXPECT_EQ(fed, bot["logsDragged"].get<int>());
    EXPECT_GE(dragFrames, fed);
    EXPECT_TRUE(unexplained.empty()) << "a rise at " << unexplained[0].t << " s by " << unexplained[0].by
                                     << " with " << unexplained[0].logs << " logs fed";
    EXPECT_LE(risen, fed * kLog + 1e-3);
    EXPECT_GE(risen, fed * (kLog - kBurn * kFrame) - 1e-3);
    EXPECT_NEAR(g["fire"]["fuelAdded"].get<double>(), risen, 1e-2);
    EXPECT_GE(g["fire"]["levelUps"].size(), 1u);  // 60 to start with, + 45 passes the first 100

    // What is left in the pack: the axe in hand and the dry logs not yet fed.
    const ew::Json& inv = p["players"][0]["inventory"];
    EXPECT_EQ(inv["equipped"], "Axe");
    int logsHeld = 0;
    for (auto& s : inv["stacks"])
        if (s["id"] == "Firewood") {
            EXPECT_EQ(s["wet"], false);
            logsHeld += s["amount"].get<int>();
        }
    EXPECT_EQ(logsHeld, picked - fed);

    // It fells no tree while it rains (a tree hit just before the rain still falls in it).
    for (auto& shower : g["rain"]["showers"]) {
        double from = shower["start"].get<double>() + Tree::FALL_TIME + 0.1;
        double to = shower["end"].is_null() ? 1e9 : shower["end"].get<double>();
        for (auto& a : p["analytics"])
            if (a["service"] == platform::AnalyticsServiceA::kName && a.value("name", "") == "cutdown_tree") {
                double t = a["time"].get<double>();
                EXPECT_FALSE(t > from && t < to) << "a tree fell at " << t << " s in the rain from " << from;
            }
    }
}

TEST(RunnerWoodcutter, TwoBotsInARoomFeedTheOneFire) {
    // Both peers' copies of the fire, every frame once both are in the game: the other peer's copy
    // follows the master's by a frame or two (a level-up and its fuel may arrive a frame apart), never
    // for longer.
    int streak = 0, longest = 0;
    double longestAt = 0;
    auto watch = [&](double now, const std::vector<sim::Peer*>& peers) {
        FireNow a = ReadFire(peers[0]->world()), b = ReadFire(peers[1]->world());
        bool apart = now > 20 && std::fabs(a.energy - b.energy) > 2 * kLog + 1;
        streak = apart ? streak + 1 : 0;
        if (streak > longest) {
            longest = streak;
            longestAt = now;
        }
    };
    auto r = RunScenario(R"({"seconds": 150, "seed": 2, "peers": [
        {"name": "a", "steps": [{"at": 1, "do": "createRoom", "room": "Camp"}, {"at": 4, "do": "woodcutter"}]},
        {"name": "b", "steps": [{"at": 2, "do": "joinRoom", "room": "Camp"}, {"at": 6, "do": "woodcutter"}]}]})",
                         watch);
    ASSERT_EQ(r.exitCode, 0) << r.report["errors"].dump(1);
    const ew::Json& a = PeerNamed(r.report, "a");
    const ew::Json& b = PeerNamed(r.report, "b");
    int dragged = 0;
    for (const ew::Json* p : {&a, &b}) {
        const ew::Json& bot = (*p)["woodcutter"];
        EXPECT_GE(bot["treesFelled"].get<int>(), 1) << (*p)["name"];
        EXPECT_GE(bot["logsPickedUp"].get<int>(), 1) << (*p)["name"];
        EXPECT_GE(bot["logsDragged"].get<int>(), 1) << (*p)["name"];
        dragged += bot["logsDragged"].get<int>();
    }
    // One forest and one fire: the master fed every log either of them dragged onto it, and both
    // peers see the same trees down, the same level and the same fuel added.
    EXPECT_EQ(a["isMaster"], true);
    const int fed = a["gathering"]["fire"]["logsFed"].get<int>();
    EXPECT_LE(fed, dragged);
    EXPECT_GE(fed, dragged - 1);  // a log dropped by the other peer in the last frame is still on its way
    EXPECT_EQ(b["gathering"]["fire"]["logsFed"].get<int>(), 0);  // only the master feeds the fire
    EXPECT_EQ(a["gathering"]["trees"], b["gathering"]["trees"]);
    EXPECT_EQ(a["gathering"]["fire"]["level"], b["gathering"]["fire"]["level"]);
    EXPECT_EQ(a["gathering"]["fire"]["levelUps"].size(), b["gathering"]["fire"]["levelUps"].size());
    // 15 a log, less the frame's burning in the frames they went in.
    double addedA = a["gathering"]["fire"]["fuelAdded"].get<double>();
    EXPECT_LE(addedA, fed * kLog + 0.01);
    EXPECT_GE(addedA, fed * (kLog - kBurn * kFrame) - 0.01);
    // The other peer's copy may not have heard of a log fed in the last frame yet.
    double addedB = b["gathering"]["fire"]["fuelAdded"].get<double>();
    EXPECT_LE(addedB, fed * kLog + 0.01);
    EXPECT_GE(addedB, (fed - 1) * (kLog - kBurn * kFrame) - 0.01);
    // The same fuel, unless the last frame's log has not reached the other copy yet.
    double gap = a["gathering"]["fire"]["fuel"].get<double>() - b["gathering"]["fire"]["fuel"].get<double>();
    EXPECT_TRUE(std::fabs(gap) < 0.1 || std::fabs(gap - kLog) < 0.1) << gap;
    EXPECT_LE(longest, 3) << "the two fires differ for " << longest << " frames until " << longestAt << " s";
    // Each peer runs only its own player's inventory.
    for (auto& pl : a["players"]) EXPECT_EQ(pl["inventory"].is_null(), !pl["local"].get<bool>());
}

// Counts that must be reached make the run fail with the count, what was asked and what there was; a
// woodcutter that never got to play fails its step.
struct ShortfallCase {
    const char* name;
    const char* scenario;
    const char* error;
    friend void PrintTo(const ShortfallCase& c, std::ostream* os) { *os << c.name; }
};

class WoodcutterShortfall : public ::testing::TestWithParam<ShortfallCase> {};

TEST_P(WoodcutterShortfall, FailsTheRunAndSaysWhy) {
    auto r = RunScenario(GetParam().scenario);
    EXPECT_EQ(r.exitCode, sim::kExitFailed);
    std::string errors = r.report["errors"].dump();
    EXPECT_NE(errors.find(GetParam().error), std::string::npos) << errors;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, WoodcutterShortfall, ::testing::Values(
    ShortfallCase{"NoTreeCutWithoutAWoodcutter",
        R"({"seconds": 6, "peers": [{"name": "solo", "steps": [{"at": 1, "do": "solo"}],
            "expect": {"atLeast": {"treesCut": 1, "fireLevel": 0}}}]})",
        "peer solo: expected treesCut of at least 1, has 0"},
    ShortfallCase{"DaysAreCountedByTheClock",
        R"({"seconds": 6, "peers": [{"name": "solo", "steps": [{"at": 1, "do": "solo"}],
            "expect": {"atLeast": {"days": 2}}}]})",
        "peer solo: expected days of at least 2, has 1"},
    ShortfallCase{"AnUpperBoundThatIsPassed",
        R"({"seconds": 6, "peers": [{"name": "solo", "steps": [{"at": 1, "do": "solo"}],
            "expect": {"atMost": {"days": 0, "timesDowned": 0, "waves": 0}}}]})",
        "peer solo: expected days of at most 0, has 1"},
    ShortfallCase{"AWoodcutterThatNeverPlayed",
        R"({"seconds": 4, "network": "offline", "peers": [{"name": "idle", "steps": [{"at": 1, "do": "woodcutter"}]}]})",
        "peer idle: step woodcutter at 1 s: failed: nothing gathered by the end of the run (last: waiting for the player)"}),
    [](const ::testing::TestParamInfo<ShortfallCase>& i) { return std::string(i.param.name); });
// clang-format on

}  // namespace
