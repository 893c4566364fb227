// The scenario format: what a good file turns into, and which field a bad one names.
#include <gtest/gtest.h>

#include <string>

#include "Scenario.h"

namespace {

using sim::Action;
using sim::NetworkKind;

// Runs one large document through the parser, then checks the result from the outside in: run
// settings, network, first peer, second peer, collected passwords. The host's steps are written
// with times 3, 1, 1, 9 and must come out as 1, 1, 3, 9, so the indexes used below are positions
// after sorting, not positions in the text.
TEST(Scenario, FullFileReadsEveryPartAndSortsStepsByTime) {
    std::string error;
    auto sc = sim::ParseScenario(R"({
      "seconds": 40, "seed": 7, "frameRate": 60,
      "network": {"server": "wss://rooms.test:7350", "tlsPin": "ab:CD:01", "nameServer": false},
      "peers": [
        {"name": "host", "adPlan": "close:2",
         "steps": [
           {"at": 3, "do": "createRoom", "room": "Camp", "password": "hunter2"},
           {"at": 1, "do": "moveTo", "to": [4, -2], "sprint": true, "radius": 1.5},
           {"at": 1, "do": "moveTo", "to": [1, 2, 3]},
           {"at": 9, "do": "showAd", "placement": "AddFuel"}
         ],
         "expect": {"inRoom": true, "master": false, "scene": "GameScene"}},
        {"steps": [{"at": 5, "do": "joinRoom", "room": "Camp", "password": "hunter2", "timeout": 12},
                   {"at": 6, "do": "typePassword", "password": "other", "expectFailure": true},
                   {"at": 7, "do": "look", "by": [-30, 4.5]}, {"at": 7, "do": "stick", "value": [0.5, -1]}]}
      ]})",
                                 &error);
    // The parse result is dereferenced from here on, so a failed parse has to end the test at this
    // point. The parser's message is printed to show which field it rejected.
    ASSERT_TRUE(sc) << error;
    EXPECT_EQ(sc->seconds, 40);
    EXPECT_EQ(sc->seed, 7u);
    EXPECT_EQ(sc->frameRate, 60);
    // The object form of `network` selects the server kind through its `server` field alone; no
    // separate field names the kind.
    EXPECT_EQ(sc->network.kind, NetworkKind::Server);
    EXPECT_EQ(sc->network.url, "wss://rooms.test:7350");
    // The pin comes back exactly as written, with its colons and mixed case, so code that compares
    // it has to normalize it first. Text that is not hex digits is refused, as the `zz` row of the
    // bad cases shows.
    EXPECT_EQ(sc->network.tlsPin, "ab:CD:01");
    EXPECT_FALSE(sc->network.nameServer);
    ASSERT_EQ(sc->peers.size(), 2u);

    const auto& host = sc->peers[0];
    EXPECT_EQ(host.name, "host");
    EXPECT_EQ(host.adPlan, "close:2");
    ASSERT_EQ(host.steps.size(), 4u);
    // Sorted by time, steps of the same time keep the file's order.
    EXPECT_EQ(host.steps[0].action, Action::MoveTo);
    // Two numbers mean x and z: [4, -2] gives x 4 and z -2 and leaves the height unset. `hasY`
    // carries that difference, since a height of 0 is also a legal value. With three numbers the
    // height sits in the middle, so [1, 2, 3] gives y 2.
    EXPECT_FALSE(host.steps[0].hasY);
    EXPECT_FLOAT_EQ(host.steps[0].target.x, 4);
    EXPECT_FLOAT_EQ(host.steps[0].target.z, -2);
    EXPECT_TRUE(host.steps[0].sprint);
    EXPECT_FLOAT_EQ(host.steps[0].radius, 1.5f);
    EXPECT_TRUE(host.steps[1].hasY);
    EXPECT_FLOAT_EQ(host.steps[1].target.y, 2);
    // This step names no radius, so it gets the default of 0.5. The value 1.5 from the step before
    // it must not carry over.
    EXPECT_FLOAT_EQ(host.steps[1].radius, 0.5f);
    EXPECT_EQ(host.steps[2].action, Action::CreateRoom);
    EXPECT_EQ(host.steps[2].room, "Camp");
    EXPECT_EQ(host.steps[2].password, "hunter2");
    EXPECT_EQ(host.steps[3].placement, "AddFuel");
    EXPECT_EQ(host.expect.inRoom, true);
    // An expectation of false is still an expectation: `master` was given as false and has to be
    // kept as such, while `room`, left out of the file, must read as unset. Mixing the two up
    // would either drop a check or add one nobody asked for.
    EXPECT_EQ(host.expect.master, false);
    EXPECT_EQ(host.expect.scene, "GameScene");
    EXPECT_FALSE(host.expect.room);

    const auto& second = sc->peers[1];
    // The number counts from 1, so the peer at index 1 becomes peer2.
    EXPECT_EQ(second.name, "peer2");  // default names follow the position
    // A peer that names no ad plan gets this one; the host above shows that a given plan replaces
    // it.
    EXPECT_EQ(second.adPlan, "complete:1");
    EXPECT_EQ(second.steps[0].timeout, 12);
    EXPECT_TRUE(second.steps[1].expectFailure);
    // The two numbers of `by` and of `value` land in x and y in that order. The stick's -1 is the
    // end of its permitted range and is accepted, whereas the bad cases refuse a 2.
    EXPECT_FLOAT_EQ(second.steps[2].look.x, -30);
    EXPECT_FLOAT_EQ(second.steps[3].stick.y, -1);

    // The scenario holds three password fields: hunter2 in the host's createRoom, hunter2 again in
    // the second peer's joinRoom, and other in typePassword. Collecting them across peers and
    // actions has to give two entries, because the repeated one is merged.
    auto secrets = sc->Secrets();
    ASSERT_EQ(secrets.size(), 2u);  // each password once
    EXPECT_EQ(secrets[0], "hunter2");
    EXPECT_EQ(secrets[1], "other");
}

// Covers the woodcutter step with and without its optional fields, and the limits a peer's counts
// are held against at the end. The first step gives only a time, so what it holds are the
// defaults; the second overrides each of them.
TEST(Scenario, WoodcutterAndCountsToReach) {
    std::string error;
    auto sc = sim::ParseScenario(R"({"seconds": 50, "peers": [
        {"steps": [{"at": 2, "do": "woodcutter"}, {"at": 9, "do": "woodcutter", "carry": 5, "revive": false, "sprint": true}],
         "expect": {"room": "Solo", "atLeast": {"fireLevelUps": 2, "treesCut": 1, "fuelAdded": 7.5},
                    "atMost": {"timesDowned": 0, "orcsDied": 4}}}]})",
                                 &error);
    ASSERT_TRUE(sc) << error;
    const auto& steps = sc->peers[0].steps;
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].action, Action::Woodcutter);
    EXPECT_TRUE(sim::IsPlayerAction(steps[0].action));
    // Defaults: three logs a trip, the rewarded heal when downed, walking.
    EXPECT_EQ(steps[0].carry, 3);
    EXPECT_TRUE(steps[0].revive);
    EXPECT_FALSE(steps[0].sprint);
    EXPECT_EQ(steps[1].carry, 5);
    EXPECT_FALSE(steps[1].revive);
    EXPECT_TRUE(steps[1].sprint);
    const auto& least = sc->peers[0].expect.atLeast;
    // The order is worth checking because a JSON object that sorts its keys would put fuelAdded
    // before treesCut. The limits are held as pairs in a list, so the file's order survives.
    ASSERT_EQ(least.size(), 3u);  // in the file's order
    EXPECT_EQ(least[0], std::make_pair(sim::Tally::FireLevelUps, 2.0));
    EXPECT_EQ(least[1], std::make_pair(sim::Tally::TreesCut, 1.0));
    // Limits are floating-point even for things counted in whole numbers, since fuel can be added
    // in fractions. The value 7.5 is exact in binary, so plain equality works here.
    EXPECT_EQ(least[2], std::make_pair(sim::Tally::FuelAdded, 7.5));
    const auto& most = sc->peers[0].expect.atMost;
    ASSERT_EQ(most.size(), 2u);
    // A limit of 0 has to stay in the list: it means the peer may not go down even once, which is
    // different from having no limit.
    EXPECT_EQ(most[0], std::make_pair(sim::Tally::TimesDowned, 0.0));
    EXPECT_EQ(most[1], std::make_pair(sim::Tally::OrcsDied, 4.0));
    // Each count's name must lead back to the same count, because scenario files refer to counts
    // by name. The list is written by hand, so a count added to the enum is checked here only once
    // it is added to this list too.
    for (auto t : {sim::Tally::TreesCut, sim::Tally::LogsPickedUp, sim::Tally::LogsFed, sim::Tally::FuelAdded,
                   sim::Tally::FireLevel, sim::Tally::FireLevelUps, sim::Tally::RainShowers, sim::Tally::Days,
                   sim::Tally::OrcsDied, sim::Tally::Waves, sim::Tally::TimesDowned, sim::Tally::FuelDrained})
        EXPECT_EQ(sim::TallyFromName(sim::TallyName(t)), t) << sim::TallyName(t);
}

// Covers the short ways to choose a network: a keyword, nothing at all, or a bare URL. The peers
// are empty objects, which is enough for a valid scenario, as name, steps and expectations may all
// be left out.
TEST(Scenario, NetworkForms) {
    std::string error;
    auto offline = sim::ParseScenario(R"({"seconds": 1, "network": "offline", "peers": [{}]})", &error);
    ASSERT_TRUE(offline) << error;
    EXPECT_EQ(offline->network.kind, NetworkKind::Offline);
    auto inproc = sim::ParseScenario(R"({"seconds": 1, "peers": [{}]})", &error);
    ASSERT_TRUE(inproc) << error;
    EXPECT_EQ(inproc->network.kind, NetworkKind::InProcess);  // the default
    auto url = sim::ParseScenario(R"({"seconds": 1, "network": "ws://127.0.0.1:9", "peers": [{}]})", &error);
    ASSERT_TRUE(url) << error;
    EXPECT_EQ(url->network.kind, NetworkKind::Server);
    // A bare URL has no place to switch the name server off, so it is on. The object form in the
    // full-file test turns it off explicitly.
    EXPECT_TRUE(url->network.nameServer);

    // A path after the port is accepted. The refused forms are a scheme other than ws or wss, an
    // empty host, a user name before the host, a space after the port and a line break inside the
    // host.
    EXPECT_TRUE(sim::ValidServerUrl("wss://host:1/path"));
    EXPECT_FALSE(sim::ValidServerUrl("http://host:1"));
    EXPECT_FALSE(sim::ValidServerUrl("ws://"));
    EXPECT_FALSE(sim::ValidServerUrl("ws://user@host:1"));
    EXPECT_FALSE(sim::ValidServerUrl("ws://host:1 --flag"));
    EXPECT_FALSE(sim::ValidServerUrl("ws://host\n:1"));
}

// One row of the table below: a document with one thing wrong and the beginning of the message it
// must produce.
struct BadCase {
    const char* json;
    const char* error;  // the start of the message: the field it names and why
};

class BadScenario : public ::testing::TestWithParam<BadCase> {};

// Runs once per row. Both checks are non-fatal, so a document that wrongly parses also shows what
// message, if any, came with it.
TEST_P(BadScenario, NamesTheField) {
    std::string error;
    EXPECT_FALSE(sim::ParseScenario(GetParam().json, &error));
    // Only as many characters as the row gives are compared, so a row may stop early and leave the
    // rest of the wording free. For "seconds: missing" the first 16 characters count. A message
    // shorter than the row's text is compared whole and fails.
    EXPECT_EQ(error.substr(0, std::string(GetParam().error).size()), GetParam().error) << error;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fields, BadScenario, ::testing::Values(
    BadCase{R"({"seconds": 5, "peers": [{}])", "not valid JSON"},
    BadCase{R"([1, 2])", "the scenario must be a JSON object"},
    BadCase{R"({"peers": [{}]})", "seconds: missing"},
    BadCase{R"({"seconds": -1, "peers": [{}]})", "seconds: a number from 0.1 to 86400"},
    BadCase{R"({"seconds": 5, "sede": 2, "peers": [{}]})", "sede: unknown field"},
    BadCase{R"({"seconds": 5, "seed": 1.5, "peers": [{}]})", "seed: a whole number"},
    BadCase{R"({"seconds": 5, "seed": -3, "peers": [{}]})", "seed: a whole number ≥ 0"},
    BadCase{R"({"seconds": 5, "frameRate": 1000, "peers": [{}]})", "frameRate: a number from 10 to 240"},
    BadCase{R"({"seconds": 5})", "peers: missing"},
    BadCase{R"({"seconds": 5, "peers": []})", "peers: a non-empty list"},
    BadCase{R"({"seconds": 5, "network": "http://x:1", "peers": [{}]})", "network: \"offline\", \"in-process\" or a ws:// or wss:// URL"},
    BadCase{R"({"seconds": 5, "network": {"server": "ws://h:1", "tlsPin": "zz"}, "peers": [{}]})", "network.tlsPin: hex digits"},
    BadCase{R"({"seconds": 5, "network": {"url": "ws://h:1"}, "peers": [{}]})", "network.url: unknown field"},
    BadCase{R"({"seconds": 5, "peers": [{"name": "../etc"}]})", "peers[0].name: 1 to 32 letters"},
    BadCase{R"({"seconds": 5, "peers": [{"name": "a"}, {"name": "a"}]})", "peers[1].name: \"a\" is used by another peer"},
    BadCase{R"({"seconds": 5, "peers": [{"adPlan": "sometimes"}]})", "peers[0].adPlan: "},
    BadCase{R"({"seconds": 5, "peers": [{"steps": {}}]})", "peers[0].steps: a list"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"do": "solo"}]}]})", "peers[0].steps[0].at: missing"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "solo"}, {"at": 6, "do": "leave"}]}]})", "peers[0].steps[1].at: a number from 0 to the scenario's seconds (5)"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "fly"}]}]})", "peers[0].steps[0].do: unknown action \"fly\""},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "joinRoom", "room": "a", "passwrod": "x"}]}]})", "peers[0].steps[0].passwrod: unknown field"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "leave", "room": "a"}]}]})", "peers[0].steps[0].room: unknown field"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "joinRoom"}]}]})", "peers[0].steps[0].room: missing"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "joinRoom", "room": ""}]}]})", "peers[0].steps[0].room: must not be empty"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "createRoom", "room": "a\u0007"}]}]})", "peers[0].steps[0].room: control characters"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "typePassword"}]}]})", "peers[0].steps[0].password: missing"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "typePassword", "password": 12}]}]})", "peers[0].steps[0].password: a string"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "adPlan", "plan": "complete:x"}]}]})", "peers[0].steps[0].plan: "},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "showAd", "placement": "Free"}]}]})", "peers[0].steps[0].placement: unknown placement \"Free\""},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "moveTo", "to": [1]}]}]})", "peers[0].steps[0].to: [x, z] or [x, y, z]"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "moveTo", "to": [1, 2], "radius": 0}]}]})", "peers[0].steps[0].radius: a number from 0.05"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "stick", "value": [2, 0]}]}]})", "peers[0].steps[0].value: [x, y] with numbers from -1 to 1"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "sprint", "on": "yes"}]}]})", "peers[0].steps[0].on: true or false"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "click"}]}]})", "peers[0].steps[0].object: missing (a string)"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "click", "object": ""}]}]})", "peers[0].steps[0].object: must not be empty"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "click", "object": "A", "room": "b"}]}]})", "peers[0].steps[0].room: unknown field"},
    BadCase{R"({"seconds": 5, "peers": [{"expect": {"scene": 3}}]})", "peers[0].expect.scene: a string"},
    BadCase{R"({"seconds": 5, "peers": [{"expect": {"alive": true}}]})", "peers[0].expect.alive: unknown field"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "woodcutter", "carry": 0}]}]})", "peers[0].steps[0].carry: a number from 1 to 100"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "woodcutter", "carry": 2.5}]}]})", "peers[0].steps[0].carry: a whole number"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "woodcutter", "revive": 1}]}]})", "peers[0].steps[0].revive: true or false"},
    BadCase{R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "woodcutter", "to": [1, 2]}]}]})", "peers[0].steps[0].to: unknown field"},
    BadCase{R"({"seconds": 5, "peers": [{"expect": {"atLeast": 3}}]})", "peers[0].expect.atLeast: an object of counts"},
    BadCase{R"({"seconds": 5, "peers": [{"expect": {"atLeast": {"gold": 3}}}]})", "peers[0].expect.atLeast.gold: unknown count (one of: treesCut,"},
    BadCase{R"({"seconds": 5, "peers": [{"expect": {"atLeast": {"logsFed": -1}}}]})", "peers[0].expect.atLeast.logsFed: a number from 0"},
    BadCase{R"({"seconds": 5, "peers": [{"expect": {"atLeast": {"days": "3"}}}]})", "peers[0].expect.atLeast.days: a number from 0"},
    BadCase{R"({"seconds": 5, "peers": [{"expect": {"atMost": [0]}}]})", "peers[0].expect.atMost: an object of counts"},
    BadCase{R"({"seconds": 5, "peers": [{"expect": {"atMost": {"deaths": 0}}}]})", "peers[0].expect.atMost.deaths: unknown count (one of: treesCut,"}));
// clang-format on

}  // namespace

namespace {

// Checks how steps without a time mix with timed ones. The file order is solo at 1, craft Bed,
// place, craft Trap at 200, moveTo at 5. The two untimed steps stay right behind solo, and moveTo
// at 5 moves ahead of Trap at 200, giving solo, Bed, place, moveTo, Trap.
TEST(Scenario, CraftAndPlaceStepsFollowTheStepBeforeThem) {
    std::string error;
    auto sc = sim::ParseScenario(R"({"seconds": 300, "peers": [{"steps": [
        {"at": 1, "do": "solo"}, {"do": "craft", "recipe": "Bed"}, {"do": "place", "at": [3, -4.5]},
        {"at": 200, "do": "craft", "recipe": "Trap"}, {"at": 5, "do": "moveTo", "to": [1, 1]}]}]})",
                                 &error);
    ASSERT_TRUE(sc) << error;
    const auto& steps = sc->peers[0].steps;
    ASSERT_EQ(steps.size(), 5u);
    // In the file's order for the ones that follow; a timed one takes its place by time.
    EXPECT_EQ(steps[1].action, Action::Craft);
    EXPECT_EQ(steps[1].recipe, "Bed");
    EXPECT_TRUE(steps[1].afterPrevious);
    EXPECT_EQ(steps[2].action, Action::Place);
    EXPECT_TRUE(steps[2].afterPrevious);
    // For a place step `at` is the spot, not a time, which is why such a step always follows the
    // one before it. The pair is a point on the ground: `placeAt.y` holds the second number, which
    // is the world's z and not a height.
    EXPECT_FLOAT_EQ(steps[2].placeAt.x, 3);
    EXPECT_FLOAT_EQ(steps[2].placeAt.y, -4.5f);
    EXPECT_EQ(steps[3].action, Action::MoveTo);
    // Craft may follow or be timed: a number in `at` makes it a timed step, so the flag is off
    // here although Bed, the same action, has it on.
    EXPECT_FALSE(steps[4].afterPrevious);
    EXPECT_DOUBLE_EQ(steps[4].at, 200);
    EXPECT_TRUE(sim::IsPlayerAction(Action::Craft));
    EXPECT_TRUE(sim::IsPlayerAction(Action::Place));

    struct Bad {
        const char* step;
        const char* error;
    };
    // The field `at` is read by action, and the messages show it: place demands a pair of numbers,
    // while craft takes only a single number and rejects a pair.
    const Bad bad[] = {
        {R"({"do": "craft"})", "peers[0].steps[0].recipe: missing"},
        {R"({"do": "place"})", "peers[0].steps[0].at: missing"},
        {R"({"do": "place", "at": [1]})", "peers[0].steps[0].at: [x, y]"},
        {R"({"do": "craft", "recipe": "Bed", "at": [1, 2]})", "peers[0].steps[0].at: a number"},
    };
    for (const Bad& b : bad) {
        // The string is shared by all rows; without clearing it, a row that left no message would
        // be judged by the one before.
        error.clear();
        // The row's step becomes the only step of the only peer, so the expected messages all
        // begin with peers[0].steps[0].
        auto none = sim::ParseScenario(
            std::string(R"({"seconds": 9, "peers": [{"steps": [)") + b.step + "]}]}", &error);
        EXPECT_FALSE(none) << b.step;
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix; the rest of the message is free.
        EXPECT_EQ(error.rfind(b.error, 0), 0u) << b.step << " gave: " << error;
    }
}

}  // namespace
