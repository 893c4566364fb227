// The runner on the in-process network and the virtual clock: real game worlds driven through the
// menu and the input model, and the report that comes out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <engine/Json.h>
#include <engine/Log.h>
#include <engine/UI.h>
#include <engine/World.h>

#include "MenuDriver.h"
#include "Peer.h"
#include "Runner.h"
#include "Scenario.h"

namespace {

// A scenario that does not parse records a test failure with the parser's message, and the caller
// gets an empty scenario instead of a dereferenced empty result. It has to be EXPECT: the ASSERT
// macros return without a value, which a function returning a Scenario cannot do.
sim::Scenario Parse(const std::string& text) {
    std::string error;
    auto sc = sim::ParseScenario(text, &error);
    EXPECT_TRUE(sc) << error;
    return sc ? *sc : sim::Scenario{};
}

// Runs the scenario text to its end and hands back the exit code and the report. `expectSolo` is
// passed on as the runner's `expectSoloGame`; the tests that end in a solo game and want exit code
// 0 set it. `afterFrame` may be left empty; when it is given, it sees the live peers during the
// run, which the report alone cannot offer.
sim::RunResult RunScenario(const std::string& text, bool expectSolo = false,
                           std::function<void(double, const std::vector<sim::Peer*>&)> afterFrame = {}) {
    // Nothing in these tests turns the console back on, so it stays quiet for the tests that
    // follow in the same process.
    ew::Logger::SetConsole(false);
    sim::RunOptions o;
    o.scenario = Parse(text);
    o.expectSoloGame = expectSolo;
    o.afterFrame = std::move(afterFrame);
    return sim::Run(o);
}

// A file that cannot be opened gives an empty string, not an error here; the trouble then shows in
// whatever uses the text.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The result refers into `report`, so the report must outlive it: the tests keep the RunResult in
// a local and pass its member, never a temporary. An unknown name records a failure and gives an
// empty object.
const ew::Json& PeerNamed(const ew::Json& report, const std::string& name) {
    for (auto& p : report["peers"])
        if (p["name"] == name) return p;
    // Static, because the function returns a reference: a plain local would be gone by the time
    // the caller reads it.
    static const ew::Json none = ew::Json::object();
    ADD_FAILURE() << "no peer " << name;
    return none;
}

// Serves both as the message of a failed check and as text to search, so a test can look for a
// peer's or a step's name without knowing the shape of the entries.
std::string Errors(const ew::Json& report) {
    return report["errors"].dump(1);
}

// Compares the whole text of a log line, not a part of it, so the colour tags and the spaces
// inside them belong to `line`.
bool LogHas(const ew::Json& peer, const std::string& line) {
    return std::any_of(peer["log"].begin(), peer["log"].end(),
                       [&](const ew::Json& l) { return l["text"] == line; });
}

// The peer's network events as one line: "event(detail) event ...".
std::string Events(const ew::Json& peer, const std::vector<std::string>& only = {}) {
    // Events stay in the order the report holds them, so comparing the line checks the sequence as
    // well as the set. An event without a detail is written without parentheses.
    std::string out;
    for (auto& e : peer["events"]) {
        // An empty `only` keeps everything. With {"joinedRoom"}, the events "connected
        // joinedRoom(x) leftRoom" come out as "joinedRoom(x)".
        if (!only.empty() && std::find(only.begin(), only.end(), e["event"].get<std::string>()) == only.end())
            continue;
        if (!out.empty()) out += " ";
        out += e["event"].get<std::string>();
        if (e.contains("detail")) out += "(" + e["detail"].get<std::string>() + ")";
    }
    return out;
}

// Finds the nth step (from 0) with this action; `nth` is counted down on matching steps alone,
// because && skips the decrement for the others. For nth = 1 the first match compares 1 with 0 and
// leaves 0, and the second match is returned. The pointer leads into the report; a missing step
// records a failure and gives null.
const ew::Json* Step(const ew::Json& peer, const std::string& action, int nth = 0) {
    for (auto& s : peer["steps"])
        if (s["do"] == action && nth-- == 0) return &s;
    ADD_FAILURE() << "no step " << action;
    return nullptr;
}

bool HasAnalytics(const ew::Json& peer, const std::string& name, const std::string& key,
                  const std::string& value) {
    // `value` with a default copes with a missing key, but throws on something that is not an
    // object, so the is_object test has to come before it. A missing parameter reads as "", so
    // asking for an empty value would also match entries that lack the key.
    return std::any_of(peer["analytics"].begin(), peer["analytics"].end(), [&](const ew::Json& a) {
        return a.value("name", "") == name && a["params"].is_object() && a["params"].value(key, "") == value;
    });
}

// ---- solo ---------------------------------------------------------------------------------------

TEST(RunnerSolo, StartsFromTheMenuWithOneDisconnect) {
    auto r = RunScenario(R"({"seconds": 8, "peers": [{"name": "solo", "steps": [{"at": 1, "do": "solo"}]}]})",
                         true);
    // ASSERT rather than EXPECT: after a failed run the checks below would only add follow-on
    // mismatches, while this one prints the run's own errors.
    ASSERT_EQ(r.exitCode, 0) << Errors(r.report);
    const ew::Json& p = PeerNamed(r.report, "solo");
    EXPECT_EQ(p["room"], "Solo");
    EXPECT_EQ(p["scene"], "GameScene");
    EXPECT_EQ(p["isMaster"], true);
    EXPECT_EQ(p["actorNumber"], 1);
    EXPECT_EQ(p["connection"]["offlineMode"], true);
    EXPECT_EQ(p["steps"][0]["result"], "ok");
    // The menu reached the lobby first; the solo start's own disconnect is the only one, then offline
    // mode is connected at once and holds the room "Solo".
    EXPECT_EQ(Events(p),
              "sceneLoaded(MainMenu) connected joinedLobby disconnected(client disconnect) connected "
              "createdRoom(Solo) joinedRoom(\"Solo\" as actor 1) sceneLoaded(GameScene)");
    EXPECT_TRUE(LogHas(p, "<color=red> Room Manager : Connecting... </color>"));
    EXPECT_TRUE(HasAnalytics(p, "GameMode", "mode", "singleplayer")) << p["analytics"].dump(1);
    ASSERT_EQ(p["players"].size(), 1u);
    EXPECT_EQ(p["players"][0]["local"], true);
    EXPECT_TRUE(p["state"].is_object());
}

TEST(RunnerSolo, AirplaneModeStillPlaysAndConnectFailuresAreNotErrors) {
    // Longer than the 30 checks of the connection watch: the solo game stays where it is.
    auto r = RunScenario(
        R"({"seconds": 40, "network": "offline", "peers": [{"name": "solo", "steps": [{"at": 1, "do": "solo"}]}]})",
        true);
    // Connecting fails in this run, yet the exit code is 0: a failed connection shows up among the
    // peer's events, not in the report's errors. The single disconnect expected below is that
    // failed attempt, where the online run has the one of the solo start.
    ASSERT_EQ(r.exitCode, 0) << Errors(r.report);
    const ew::Json& p = PeerNamed(r.report, "solo");
    EXPECT_EQ(p["room"], "Solo");
    EXPECT_EQ(p["scene"], "GameScene");
    EXPECT_EQ(p["connection"]["deviceOnline"], false);
    // The menu's connection attempt fails; offline mode needs no network.
    EXPECT_EQ(Events(p),
              "sceneLoaded(MainMenu) disconnected(connect failed: network unreachable) connected "
              "createdRoom(Solo) joinedRoom(\"Solo\" as actor 1) sceneLoaded(GameScene)");
}

TEST(RunnerSolo, ARunIsRepeatable) {
    // The seed is written out and both runs use the same text, with a walk and a jump in it so
    // that movement is compared too, not just the start of the game.
    const char* text =
        R"({"seconds": 6, "seed": 3, "peers": [{"name": "solo", "steps": [{"at": 1, "do": "solo"},
                          {"at": 4, "do": "moveTo", "to": [2, 2]}, {"at": 4.5, "do": "jump"}]}]})";
    auto a = RunScenario(text, true);
    auto b = RunScenario(text, true);
    // The one field allowed to differ between the runs. Everything else is compared as dumped
    // text, so a changed digit in a position or an event in another order fails the test.
    a.report.erase("wallSeconds");
    b.report.erase("wallSeconds");
    EXPECT_EQ(ew::JsonDump(a.report), ew::JsonDump(b.report));
}

TEST(RunnerSolo, BotWalksToAPointAndTheRewardedAdPays) {
    auto r = RunScenario(R"({"seconds": 20, "peers": [{"name": "solo", "adPlan": "complete:1", "steps": [
                              {"at": 1, "do": "solo"},
                              {"at": 5, "do": "moveTo", "to": [3, 3], "radius": 0.6},
                              {"at": 6, "do": "showAd", "placement": "AddFuel"}]}]})",
                         true);
    ASSERT_EQ(r.exitCode, 0) << Errors(r.report);
    const ew::Json& p = PeerNamed(r.report, "solo");
    const ew::Json* walk = Step(p, "moveTo");
    ASSERT_TRUE(walk);
    EXPECT_EQ((*walk)["result"], "ok");
    EXPECT_EQ((*walk)["detail"], "arrived");
    // Positions have three parts; the two numbers of the step's "to" are compared with the first
    // and the third, the middle one being left out. The tolerance of 1.0 is wider than the step's
    // radius of 0.6, since "arrived" means near the point and not on it.
    const ew::Json& pos = p["players"][0]["position"];
    EXPECT_NEAR(pos[0].get<double>(), 3, 1.0);
    EXPECT_NEAR(pos[2].get<double>(), 3, 1.0);
    const ew::Json* ad = Step(p, "showAd");
    ASSERT_TRUE(ad);
    EXPECT_EQ((*ad)["detail"], "reward granted");
    EXPECT_TRUE(HasAnalytics(p, "rv_completed", "placement", "AddFuel")) << p["analytics"].dump(1);
}

// Distance over the ground: the middle coordinate is ignored, so a difference in height does not
// count as walking. From (0, 7, 0) to (3, 1, 4) it is 5.
double Distance(const ew::Json& a, const ew::Json& b) {
    double dx = a[0].get<double>() - b[0].get<double>(), dz = a[2].get<double>() - b[2].get<double>();
    return std::sqrt(dx * dx + dz * dz);
}

TEST(RunnerSolo, StickAndButtonsReachThePlayer) {
    // The same scenario without the input steps. Its player ends where the other one would have
    // stood, so the distance between the two measures the walk without naming a start position.
    // That relies on two runs being alike apart from their steps.
    const char* still = R"({"seconds": 10, "peers": [{"name": "p", "steps": [{"at": 1, "do": "solo"}]}]})";
    const char* moved = R"({"seconds": 10, "peers": [{"name": "p", "steps": [{"at": 1, "do": "solo"},
        {"at": 4, "do": "stick", "value": [0, 1]}, {"at": 6, "do": "stop"}, {"at": 7, "do": "cameraSwitch"}]}]})";
    auto a = RunScenario(still, true);
    auto b = RunScenario(moved, true);
    ASSERT_EQ(a.exitCode, 0) << Errors(a.report);
    ASSERT_EQ(b.exitCode, 0) << Errors(b.report);
    const ew::Json& pa = PeerNamed(a.report, "p");
    const ew::Json& pb = PeerNamed(b.report, "p");
    ASSERT_EQ(pa["players"].size(), 1u);
    ASSERT_EQ(pb["players"].size(), 1u);
    // Two seconds of walking at 5 m/s, then standing still for the rest of the run.
    double walked = Distance(pa["players"][0]["position"], pb["players"][0]["position"]);
    // The stick is held from 4 to 6 s, which at 5 m/s makes about 10 m; the bounds leave 3 m
    // either way. A stick that never reached the player would give about 0, and a stop without
    // effect about 30 by the end of the run.
    EXPECT_GT(walked, 7.0);
    EXPECT_LT(walked, 13.0);
    // Both runs use the same key, so the camera flag is compared for the same player. The check
    // that it is there comes first and prints the state when the key is not.
    const ew::Json& sa = pa["state"]["player:1001"];
    const ew::Json& sb = pb["state"]["player:1001"];
    ASSERT_TRUE(sa.contains("firstPerson")) << pa["state"].dump(1);
    EXPECT_NE(sa["firstPerson"], sb["firstPerson"]);  // the camera switch button was pressed once
}

TEST(RunnerSolo, AdClosedEarlyPaysNothing) {
    // The first closeAd comes 2 s after the ad is shown and ends it; the second, at 8 s, is there
    // to fail. Step's last argument tells the two apart below.
    auto r = RunScenario(R"({"seconds": 10, "peers": [{"name": "p", "adPlan": "close:30", "steps": [
        {"at": 1, "do": "solo"}, {"at": 4, "do": "showAd", "placement": "HealthRewarded"},
        {"at": 6, "do": "closeAd"}, {"at": 8, "do": "closeAd"}]}]})",
                         true);
    EXPECT_EQ(r.exitCode, sim::kExitFailed);  // the second close finds no ad on screen
    const ew::Json& p = PeerNamed(r.report, "p");
    EXPECT_EQ(Step(p, "showAd")->at("detail"), "closed without reward");
    EXPECT_EQ(Step(p, "closeAd", 0)->at("result"), "ok");
    EXPECT_EQ(Step(p, "closeAd", 1)->at("detail"), "no ad on screen");
    EXPECT_TRUE(HasAnalytics(p, "rv_start", "placement", "HealthRewarded"));
    // The start was reported and the completion was not: both are needed to tell an ad cut short
    // from one that never ran.
    EXPECT_FALSE(HasAnalytics(p, "rv_completed", "placement", "HealthRewarded"));
    EXPECT_EQ(p["adsAskedBySteps"]["rewards"], 0);
}

// The peer is given no step that starts a game, so at 1 s it is still in the menu and the jump has
// nobody to act on. The result is "not available" rather than "failed", but the run's exit code is
// the failed one all the same.
TEST(RunnerSolo, PlayerStepsWithoutAPlayerAreNotAvailable) {
    auto r =
        RunScenario(R"({"seconds": 2, "peers": [{"name": "menu", "steps": [{"at": 1, "do": "jump"}]}]})");
    EXPECT_EQ(r.exitCode, sim::kExitFailed);
    const ew::Json& p = PeerNamed(r.report, "menu");
    EXPECT_EQ(p["steps"][0]["result"], "not available");
    EXPECT_EQ(p["steps"][0]["detail"], "no local player in this world");
    EXPECT_NE(Errors(r.report).find("jump"), std::string::npos);
}

// ---- rooms on the in-process network -----------------------------------------------------------

TEST(RunnerRooms, PasswordRoomIsJoinedThroughThePromptAndThePasswordStaysOutOfTheReport) {
    // The wrong password is marked expectFailure, so that step ends as "expected failure" and the
    // run can still exit with 0. The right one is typed with no second joinRoom step: the prompt
    // has to be still usable after the refusal.
    auto r = RunScenario(R"({"seconds": 14, "peers": [
        {"name": "host", "steps": [{"at": 1, "do": "createRoom", "room": "Camp", "password": "ember-7"}],
         "expect": {"inRoom": true, "master": true, "scene": "GameScene", "room": "Camp"}},
        {"name": "guest", "steps": [
            {"at": 3, "do": "joinRoom", "room": "Camp", "password": "nope", "expectFailure": true},
            {"at": 6, "do": "typePassword", "password": "ember-7"}],
         "expect": {"inRoom": true, "master": false, "scene": "GameScene", "room": "Camp"}}]})");
    ASSERT_EQ(r.exitCode, 0) << Errors(r.report);
    const ew::Json& host = PeerNamed(r.report, "host");
    const ew::Json& guest = PeerNamed(r.report, "guest");
    // Actor numbers follow the order of entering, and the guest's refused attempt uses none up: it
    // comes in as 2, not 3.
    EXPECT_EQ(host["actorNumber"], 1);
    EXPECT_EQ(guest["actorNumber"], 2);
    EXPECT_EQ(Step(guest, "joinRoom")->at("result"), "expected failure");
    EXPECT_EQ(Step(guest, "typePassword")->at("result"), "ok");
    EXPECT_TRUE(LogHas(guest, "<color=red> Room Manager : Wrong password! </color>"));
    EXPECT_TRUE(HasAnalytics(guest, "GameMode", "mode", "multiplayer"));
    // The whole report is searched as text, so a password would be found in a step, a log line or
    // a key alike. The wrong password is looked for as well as the right one.
    std::string text = ew::JsonDump(r.report);
    EXPECT_EQ(text.find("ember-7"), std::string::npos);
    EXPECT_EQ(text.find("nope"), std::string::npos);
}

TEST(RunnerRooms, RefusedCreateAndUnlistedRoomFailWithTheirCause) {
    // Two separate failures beside a peer that does well: b asks for a name that a took 2 s
    // earlier, and c waits for a room nobody creates. c starts at 2 s with a timeout of 3, so it
    // gives up at about 5 s, before the run ends at 8.
    auto r = RunScenario(R"({"seconds": 8, "peers": [
        {"name": "a", "steps": [{"at": 1, "do": "createRoom", "room": "Camp"}]},
        {"name": "b", "steps": [{"at": 3, "do": "createRoom", "room": "Camp"}]},
        {"name": "c", "steps": [{"at": 2, "do": "joinRoom", "room": "Nowhere", "timeout": 3}]}]})");
    EXPECT_EQ(r.exitCode, sim::kExitFailed);
    const ew::Json& b = PeerNamed(r.report, "b");
    EXPECT_EQ(Step(b, "createRoom")->at("result"), "failed");
    EXPECT_NE(Step(b, "createRoom")->at("detail").get<std::string>().find("create refused"),
              std::string::npos);
    const ew::Json& c = PeerNamed(r.report, "c");
    EXPECT_EQ(Step(c, "joinRoom")->at("detail"), "room \"Nowhere\" was not listed in the lobby within 3 s");
    std::string errors = Errors(r.report);
    EXPECT_NE(errors.find("peer b: "), std::string::npos);
    EXPECT_NE(errors.find("peer c: "), std::string::npos);
    // a did nothing wrong, so no error may carry its name; a failure belongs to the peer that had
    // it.
    EXPECT_EQ(errors.find("peer a: "), std::string::npos);
}

TEST(RunnerRooms, DroppedPeerGoesToTheMenuAndRejoinsWithinTheWindow) {
    // The guest is without network from 8 to 12 s and has no second joinRoom step, so the way back
    // into the room is the game's own doing. The 40 s leave 28 for it after the network returns.
    auto r = RunScenario(R"({"seconds": 40, "peers": [
        {"name": "host", "steps": [{"at": 1, "do": "createRoom", "room": "Camp"}]},
        {"name": "guest", "steps": [{"at": 3, "do": "joinRoom", "room": "Camp"},
                                    {"at": 8, "do": "networkLoss"}, {"at": 12, "do": "networkReturn"}],
         "expect": {"inRoom": true, "room": "Camp", "scene": "GameScene"}}]})");
    ASSERT_EQ(r.exitCode, 0) << Errors(r.report);
    const ew::Json& guest = PeerNamed(r.report, "guest");
    EXPECT_EQ(guest["actorNumber"], 2);  // the same actor again: a rejoin, not a new member
    // In the game when the network went, back in the menu at once, and in the game again after the rejoin.
    EXPECT_EQ(Events(guest, {"joinedRoom", "disconnected", "sceneLoaded"}),
              "sceneLoaded(MainMenu) joinedRoom(\"Camp\" as actor 2) sceneLoaded(GameScene) "
              "disconnected(connection lost: connection lost) sceneLoaded(MainMenu) joinedRoom(\"Camp\" as "
              "actor 2) "
              "sceneLoaded(GameScene)");
    // The host and the guest, once each: the dropped connection has left no extra entry behind.
    EXPECT_EQ(guest["connection"]["members"].size(), 2u);
}

TEST(RunnerRooms, MasterInAnAdHandsOffToTheNextPlayerAndAPausedMasterToo) {
    // The third player neither shows an ad nor pauses, so it is the peer whose events can tell of
    // both switches. The pause at 16 s comes well after the ad at 8 s, when the guest has become
    // master.
    auto r = RunScenario(R"({"seconds": 24, "peers": [
        {"name": "host", "adPlan": "complete:4", "steps": [
            {"at": 1, "do": "createRoom", "room": "Camp"}, {"at": 8, "do": "showAd", "placement": "AddFuel"}]},
        {"name": "guest", "steps": [{"at": 2, "do": "joinRoom", "room": "Camp"}, {"at": 16, "do": "pause"}]},
        {"name": "third", "steps": [{"at": 3, "do": "joinRoom", "room": "Camp"}],
         "expect": {"inRoom": true, "scene": "GameScene"}}]})");
    ASSERT_EQ(r.exitCode, 0) << Errors(r.report);
    const ew::Json& host = PeerNamed(r.report, "host");
    const ew::Json& third = PeerNamed(r.report, "third");
    EXPECT_EQ(Step(host, "showAd")->at("detail"), "reward granted");
    // The ad moved the master to the lowest other player; the paused master gave it away again.
    std::vector<std::string> switches;
    for (auto& e : third["events"])
        if (e["event"] == "masterSwitched") switches.push_back(e["detail"].get<std::string>());
    // Exactly two: a third would mean that the room went back to the host on its own, for instance
    // when its ad ended.
    ASSERT_EQ(switches.size(), 2u) << third["events"].dump(1);
    EXPECT_EQ(switches[0], "actor 2 (guest)");
    // Either of the other two may take over, so the test only rules out the paused guest.
    EXPECT_NE(switches[1], "actor 2 (guest)");
    EXPECT_EQ(PeerNamed(r.report, "guest")["isMaster"], false);
    EXPECT_TRUE(HasAnalytics(host, "rv_start", "placement", "AddFuel"));
}

TEST(RunnerRooms, LeavingReturnsToTheMenuOnlineFromSoloAndFromARoom) {
    // One run covers both ways out. The solo peer has to give up offline mode and reach the online
    // lobby, the guest has to leave a room that goes on without it; the same checks then hold for
    // both.
    auto r = RunScenario(R"({"seconds": 12, "peers": [
        {"name": "solo", "steps": [{"at": 1, "do": "solo"}, {"at": 6, "do": "leave"}],
         "expect": {"inRoom": false, "scene": "MainMenu"}},
        {"name": "host", "steps": [{"at": 1, "do": "createRoom", "room": "Camp"}]},
        {"name": "guest", "steps": [{"at": 2, "do": "joinRoom", "room": "Camp"}, {"at": 6, "do": "leave"}],
         "expect": {"inRoom": false, "scene": "MainMenu"}}]})");
    ASSERT_EQ(r.exitCode, 0) << Errors(r.report);
    for (const char* name : {"solo", "guest"}) {
        const ew::Json& p = PeerNamed(r.report, name);
        EXPECT_EQ(p["connection"]["state"], "InLobby") << name;
        EXPECT_EQ(p["connection"]["offlineMode"], false) << name;
        // Out of the room and back in the lobby before the menu scene loads.
        std::string events = Events(p);
        // Looks for the sequence anywhere in the line, as the events before it differ between the
        // two peers. Within the sequence nothing may come in between, so a menu loaded before the
        // lobby is joined fails here.
        EXPECT_NE(events.find("sceneLoaded(GameScene) leftRoom connected joinedLobby sceneLoaded(MainMenu)"),
                  std::string::npos)
            << name << ": " << events;
    }
    // The host stays behind alone, which shows that the guest's leaving reached the other side
    // too.
    EXPECT_EQ(PeerNamed(r.report, "host")["connection"]["members"].size(), 1u);
}

TEST(RunnerSolo, ClickNamesWhyAnObjectCannotBeClicked) {
    // Three clicks at the same second, each failing, and each still run and reported: one failed
    // step does not end the peer's list. Step's last argument picks them in the order written.
    auto r = RunScenario(R"({"seconds": 6, "peers": [{"name": "p", "steps": [
        {"at": 1, "do": "solo"},
        {"at": 4, "do": "click", "object": "HealthKitAD"},
        {"at": 4, "do": "click", "object": "SlotRow"},
        {"at": 4, "do": "click", "object": "NoSuchThing"}]}]})");
    EXPECT_EQ(r.exitCode, sim::kExitFailed);
    const ew::Json& p = PeerNamed(r.report, "p");
    // The heal button is hidden while the player stands.
    EXPECT_EQ(Step(p, "click", 0)->at("result"), "failed");
    // A hidden object gets the same words as one that does not exist (the third click), since the
    // search covers active objects alone. SlotRow is found but takes no clicks, and so has its own
    // message.
    EXPECT_EQ(Step(p, "click", 0)->at("detail"), "no active object named \"HealthKitAD\"");
    EXPECT_EQ(Step(p, "click", 0)->at("object"), "HealthKitAD");
    EXPECT_EQ(Step(p, "click", 1)->at("detail"),
              "\"SlotRow\" is not clickable (nothing on it takes a click)");
    EXPECT_EQ(Step(p, "click", 2)->at("detail"), "no active object named \"NoSuchThing\"");
    EXPECT_NE(Errors(r.report).find("step click SlotRow at 4 s: failed"), std::string::npos)
        << Errors(r.report);
}

// The click goes through the event system: a button that is switched off or covered is not clicked.
TEST(RunnerClick, OnlyAnInteractableButtonOnTopIsClicked) {
    ew::Logger::SetConsole(false);
    ew::World w;
    ew::World::Scope scope(w);
    auto* canvas = w.CreateObject("ui");
    canvas->AddComponent<ew::Canvas>();
    // Makes a square of 100 by 100 centred on `pos`, measured from the middle of the canvas. At
    // -300 and 300 the squares cover -350 to -250 and 250 to 350 across, so the two places do not
    // overlap and each button can be tested by itself.
    auto box = [&](const char* name, ew::Vector2 pos) {
        auto* o = ew::CreateUIObject(w, name, canvas);
        o->GetComponent<ew::RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, {100, 100});
        o->AddComponent<ew::Image>();
        return o;
    };
    int clicks = 0;
    auto* button = box("Go", {-300, 0})->AddComponent<ew::Button>();
    button->onClick.Add([&] { ++clicks; });
    auto* under = box("Under", {300, 0})->AddComponent<ew::Button>();
    under->onClick.Add([&] { ++clicks; });
    // Same place and size as "Under" and created after it, so it lies on top. It has an image and
    // no button: being drawn over the button is enough to take the click away.
    box("Cover", {300, 0});
    sim::MenuDriver menu(w);

    // Switched off first and on again below, so the same button in the same place gives both
    // answers and only the flag can explain the difference.
    button->interactable = false;
    sim::Outcome o = menu.Click("Go");
    EXPECT_EQ(o.kind, sim::Outcome::Failed);
    EXPECT_EQ(o.detail, "\"Go\" is not interactable");
    o = menu.Click("Under");
    EXPECT_EQ(o.kind, sim::Outcome::Failed);
    EXPECT_EQ(o.detail,
              "\"Under\" could not be clicked: it has no rectangle on screen or something covers it");
    // Both buttons raise the same counter, so 0 proves that neither refused click ran a handler. A
    // wrong outcome text alone would not show that.
    EXPECT_EQ(clicks, 0);
    button->interactable = true;
    o = menu.Click("Go");
    EXPECT_EQ(o.kind, sim::Outcome::Done) << o.detail;
    EXPECT_EQ(clicks, 1);
}

// A player downed by hunger gets up through the HUD's rewarded heal, healed to full health on both peers.
TEST(RunnerRooms, DownedPlayerClicksTheRewardedHealAndIsRevivedOnBothPeers) {
    // Health of b's player as each peer's report shows it in the first frame after it got up again.
    struct Watch {
        // Goes one way, from never downed to downed to revived; `revived` can only follow
        // `downed`, so the player standing at the start is not taken for a revival. A health of -1
        // means that no revival was seen.
        bool downed = false, revived = false;
        double health = -1;
    };
    std::map<std::string, Watch> seen;
    std::string bPlayer;  // "player:<viewId>" of b's own player
    // Runs after the frames of the run and fills the locals above by reference, which live until
    // the checks at the end. A failed ASSERT in here leaves this call only, not the test.
    auto watch = [&](double, const std::vector<sim::Peer*>& peers) {
        ASSERT_EQ(peers.size(), 2u);
        if (bPlayer.empty()) {
            // The second peer has to be b, so the order of the peers in the example file matters.
            // The key is taken from the entry marked local; frames before b has a player are
            // skipped.
            ew::Json state = peers[1]->State();
            for (auto it = state.begin(); it != state.end(); ++it)
                if (it.key().rfind("player:", 0) == 0 && it.value().value("local", false)) bPlayer = it.key();
            if (bPlayer.empty()) return;
        }
        for (sim::Peer* p : peers) {
            Watch& w = seen[p->name()];
            // The first frame after the revival is the one kept. Without this, later hunger hits
            // would overwrite the health that is checked at the end.
            if (w.revived) continue;
            ew::Json state = p->State();
            // A peer may not have its copy of b's player yet; such a frame says nothing about it.
            if (!state.contains(bPlayer)) continue;
            const ew::Json& s = state[bPlayer];
            if (s["downed"] == true) {
                w.downed = true;
            } else if (w.downed) {
                w.revived = true;
                w.health = s["health"].get<double>();
            }
        }
    };
    auto r =
        RunScenario(ReadFile(std::filesystem::path(SIM_EXAMPLES_DIR) / "downed-revive.json"), false, watch);
    ASSERT_EQ(r.exitCode, 0) << Errors(r.report);
    // Without the key the lookups in the loop below would ask for a player that was never found,
    // so the test stops here instead.
    ASSERT_FALSE(bPlayer.empty());
    const ew::Json& b = PeerNamed(r.report, "b");
    EXPECT_EQ(Step(b, "click")->at("result"), "ok");
    EXPECT_TRUE(HasAnalytics(b, "rv_completed", "placement", "HealthRewarded")) << b["analytics"].dump(1);
    for (const char* name : {"a", "b"}) {
        const Watch& w = seen[name];
        EXPECT_TRUE(w.downed) << name;
        EXPECT_TRUE(w.revived) << name;
        // The heal brings it to 100 from 0; still starving, it takes the hunger's hit (5) in that same
        // frame, so the first frame standing shows 95 on both peers.
        EXPECT_EQ(w.health, 100 - 5) << name;
        // Standing at the end on both peers (still hungry, so the health goes down again).
        const ew::Json& s = PeerNamed(r.report, name)["state"][bPlayer];
        EXPECT_EQ(s["downed"], false) << name;
        // No exact number: how far hunger has brought the health down by the end depends on the
        // length of the example.
        EXPECT_GT(s["health"].get<double>(), 0) << name;
    }
}

// ---- the examples -------------------------------------------------------------------------------

// Every scenario file of the examples folder, by name (sorted). Each runs as its own case, so a long
// example has its own time budget.
std::vector<std::string> ExampleFiles() {
    namespace fs = std::filesystem;
    // A directory is listed in no fixed order; sorting keeps the order of the cases the same on
    // every machine. Subfolders are not entered, and a folder that does not exist makes the
    // iterator throw.
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(SIM_EXAMPLES_DIR))
        if (entry.path().extension() == ".json") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The cases below come from the folder's contents, so an example that vanished would just be a
// case fewer. This lower bound notices when the folder runs empty.
TEST(RunnerExamples, TheFolderHasTheExamples) {
    EXPECT_GE(ExampleFiles().size(), 4u);
}

// The parameter is a file name without its folder; the test joins the two.
class RunnerExample : public ::testing::TestWithParam<std::string> {};

// Adding a .json file to the folder is enough to have it run here. It has to exit with 0 without
// `expectSoloGame`, so steps meant to fail need their expectFailure mark.
TEST_P(RunnerExample, RunsAsWritten) {
    auto r = RunScenario(ReadFile(std::filesystem::path(SIM_EXAMPLES_DIR) / GetParam()));
    EXPECT_EQ(r.exitCode, 0) << GetParam() << ": " << Errors(r.report);
}

INSTANTIATE_TEST_SUITE_P(Every, RunnerExample, ::testing::ValuesIn(ExampleFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Case names may hold letters, digits and underscores alone, so
                             // "downed-revive.json" becomes "downed_revive". They must also be
                             // unique: files named a-b.json and a_b.json would clash.
                             std::string name = info.param.substr(0, info.param.rfind('.'));
                             // The cast matters: isalnum is undefined for negative values, which a
                             // plain char can have for letters outside ASCII.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// ---- report ------------------------------------------------------------------------------------

TEST(RunnerReport, RedactReplacesSecretsInValuesAndKeys) {
    // Covers a secret inside a longer string, twice in one string, as a key, and beside values
    // that must stay as they are.
    ew::Json j = *ew::JsonParse(R"({"a": "x-pw-y pw", "pw": [1, "pwpw", {"k": "no"}], "n": 5})");
    sim::Redact(j, {"pw"});
    // Each occurrence becomes three stars, so "pwpw" gives six. The renamed key keeps its place
    // and its value, and the number and the nested "no" are untouched.
    EXPECT_EQ(ew::JsonDump(j), R"({"a":"x-***-y ***","***":[1,"******",{"k":"no"}],"n":5})");
}

}  // namespace
