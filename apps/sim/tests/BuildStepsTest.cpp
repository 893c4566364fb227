// The craft and place steps in a solo game: the bot gathers, shreds and crafts through the workbench's
// panel, places through the preview, and a spot outside the campfire's zone is refused; the report's
// buildings say what stands where and whether it is placed.
#include <gtest/gtest.h>

#include <string>

#include <engine/Json.h>
#include <engine/Log.h>

#include "Runner.h"
#include "Scenario.h"

namespace {

TEST(BuildSteps, AMapIsCraftedAndARefusedSpotLeavesItAPreview) {
    ew::Logger::SetConsole(false);
    std::string error;
    auto sc = sim::ParseScenario(R"({"seconds": 90, "seed": 1, "peers": [{"name": "solo", "steps": [
        {"at": 1, "do": "solo"}, {"do": "craft", "recipe": "Map"}, {"do": "place", "at": [40, 40]},
        {"do": "craft", "recipe": "Sled"}]}]})",
                                 &error);
    ASSERT_TRUE(sc) << error;
    sim::RunOptions o;
    o.scenario = *sc;
    auto r = sim::Run(o);
    const ew::Json& p = r.report["peers"][0];
    const ew::Json& steps = p["steps"];
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[1]["result"], "ok") << steps[1].dump();
    EXPECT_EQ(steps[1]["detail"], "crafted Map");
    EXPECT_EQ(steps[2]["result"], "failed") << steps[2].dump();
    EXPECT_EQ(steps[2]["detail"].get<std::string>().rfind("refused: Map at ", 0), 0u) << steps[2].dump();
    EXPECT_EQ(steps[3]["result"], "not available") << steps[3].dump();
    EXPECT_EQ(r.exitCode, 1);  // the refusal and the missing recipe are errors of the run

    const ew::Json& buildings = p["buildings"];
    ASSERT_EQ(buildings.size(), 1u) << buildings.dump();
    EXPECT_EQ(buildings[0]["kind"], "Map");
    EXPECT_EQ(buildings[0]["owner"], 1);
    EXPECT_EQ(buildings[0]["placed"], false);
    ASSERT_EQ(buildings[0]["position"].size(), 3u);
    // The bot stands 2.5 m short of the spot, facing it: the preview is at the spot.
    EXPECT_NEAR(buildings[0]["position"][0].get<double>(), 40, 1.0);
    EXPECT_NEAR(buildings[0]["position"][2].get<double>(), 40, 1.0);
}

}  // namespace
