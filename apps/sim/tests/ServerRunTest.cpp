// emberwood-sim as an operator runs it: the real binary against the real emberwood-server on loopback,
// and its answers to bad input.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <engine/Json.h>

#ifndef EMBERWOOD_SIM_PATH
// The build can define the full path. This fallback has no slash, and execv does not search PATH,
// so it resolves against the current working directory.
#define EMBERWOOD_SIM_PATH "emberwood-sim"
#endif
#ifndef EMBERWOOD_SERVER_PATH
#define EMBERWOOD_SERVER_PATH "emberwood-server"
#endif

namespace {

// Only builds a name and creates nothing. The process id keeps test processes running side by side
// apart; within one process the same name gives the same path, so a second use overwrites the
// first.
std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "sim-" + std::to_string(getpid()) + "-" + name;
}

// A file that cannot be opened reads as an empty string, so a missing report shows up as a failed
// parse or a failed search in the caller.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A plain-ws room service on a free loopback port, stopped with the test.
struct Server {
    pid_t pid = -1;
    int port = 0;
    // If the pipe or the fork fails, or the server exits before naming its port, port stays 0.
    // Tests must therefore check port before they use url().
    Server() {
        int out[2];
        if (pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            close(out[0]);
            // Runs after the fork, so the process id in the name is the child's own and each
            // server gets a data directory named after itself.
            std::string dataDir = TempPath("server");
            // Port 0 lets the system pick a free port, which is why the number has to be read back
            // from the server's output.
            execl(EMBERWOOD_SERVER_PATH, EMBERWOOD_SERVER_PATH, "--no-tls", "--allow-ws", "loopback",
                  "--bind", "127.0.0.1", "--port", "0", "--threads", "1", "--data-dir", dataDir.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers
            // copied from the test process, which would otherwise run or be flushed twice.
            _exit(127);
        }
        // The parent has to drop its copy of the write end. While it stayed open, a server that
        // died early would never give end of file, and the read below would block forever.
        close(out[1]);
        // The server prints its port once it listens; reading blocks until then.
        FILE* f = fdopen(out[0], "r");
        char line[256];
        while (f && fgets(line, sizeof line, f))
            if (const char* p = std::strstr(line, " port ")) {
                // " port " is 6 characters long, so p + 6 points at the first digit: for " port
                // 40123" atoi starts at "40123" and stops at the first character that is not a
                // digit.
                port = std::atoi(p + 6);
                break;
            }
        if (f) fclose(f);
    }
    ~Server() {
        // The guard matters because kill with a pid of -1 signals every process the user may
        // signal. waitpid then reaps the child, so the server is gone before the next test starts.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port); }
};

struct Result {
    // Stays -1 unless the process exited by itself; 127 means the binary could not be executed.
    int exitCode = -1;
    std::string err;
};

// Runs emberwood-sim with `args`; its standard error is kept.
Result RunSim(const std::vector<std::string>& args) {
    // Named before the fork, so that parent and child agree on the path. Each run truncates the
    // same file, and its text is copied into the Result before the next run.
    std::string errFile = TempPath("stderr");
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(EMBERWOOD_SIM_PATH));
        // The pointers refer to the strings in args, which stay alive until execv replaces the
        // process image.
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(EMBERWOOD_SIM_PATH, argv.data());
        _exit(127);
    }
    Result r;
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit status is meaningful only after a normal exit; a run ended by a signal reports -1,
    // which matches none of the codes the tests expect.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ReadAll(errFile);
    return r;
}

// A loopback port that nobody listens on.
int ClosedPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    // Binding to port 0 makes the system assign a free port, and getsockname reads it back. listen
    // is never called, so a connection to that port is refused.
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    close(s);
    return port;
}

TEST(SimOnServer, BotsCreateAndJoinAPasswordRoomOverRealSockets) {
    Server server;
    ASSERT_GT(server.port, 0) << "emberwood-server did not start";
    std::string report = TempPath("rooms.json");
    Result r = RunSim({"rooms", "--server", server.url(), "--rooms", "1", "--players", "3", "--seconds", "7",
                       "--password", "s3cret-pw", "--report", report});
    std::string text = ReadAll(report);
    ASSERT_EQ(r.exitCode, 0) << r.err << text.substr(0, 4000);
    // The password given on the command line must not appear anywhere in the report.
    EXPECT_EQ(text.find("s3cret-pw"), std::string::npos);
    auto j = ew::JsonParse(text);
    ASSERT_TRUE(j);
    const ew::Json& peers = (*j)["peers"];
    ASSERT_EQ(peers.size(), 3u);
    std::string room = peers[0]["room"].get<std::string>();
    int masters = 0;
    std::vector<int> actors;
    for (auto& p : peers) {
        EXPECT_EQ(p["room"], room);
        EXPECT_EQ(p["scene"], "GameScene");
        masters += p["isMaster"].get<bool>() ? 1 : 0;
        actors.push_back(p["actorNumber"].get<int>());
    }
    EXPECT_EQ(masters, 1);
    // Compared in peer order, so the first peer holds actor number 1 and the two that join follow
    // as 2 and 3.
    EXPECT_EQ(actors, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(peers[0]["isMaster"], true);  // the creator
    EXPECT_NE(peers[1]["steps"][0]["detail"].get<std::string>().find("through the password prompt"),
              std::string::npos);
    EXPECT_EQ((*j)["realTime"], true);
}

TEST(SimOnServer, ScenarioBotDroppedFromTheServerRejoinsItsRoom) {
    Server server;
    ASSERT_GT(server.port, 0) << "emberwood-server did not start";
    std::string file = TempPath("drop.json");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the simulator opens it.
    std::ofstream(file) << R"({"seconds": 11, "network": ")" << server.url() << R"(", "peers": [
        {"name": "host", "steps": [{"at": 1, "do": "createRoom", "room": "DropCamp"}]},
        {"name": "guest", "steps": [{"at": 2, "do": "joinRoom", "room": "DropCamp"},
                                    {"at": 4, "do": "networkLoss"}, {"at": 6, "do": "networkReturn"}],
         "expect": {"inRoom": true, "room": "DropCamp", "scene": "GameScene", "master": false}}]})";
    std::string report = TempPath("drop-report.json");
    Result r = RunSim({"scenario", file, "--report", report});
    std::string text = ReadAll(report);
    ASSERT_EQ(r.exitCode, 0) << r.err << text.substr(0, 4000);
    auto j = ew::JsonParse(text);
    ASSERT_TRUE(j);
    const ew::Json& guest = (*j)["peers"][1];
    EXPECT_EQ(guest["actorNumber"], 2);  // rejoined as the same member
    // In the game, sent to the menu when the network went, and back in the game after the rejoin.
    std::vector<std::string> events;
    // Connection and lobby events are left out. The others become "event detail", and an event
    // without a detail keeps a trailing space.
    for (auto& e : guest["events"])
        if (e["event"] != "connected" && e["event"] != "joinedLobby")
            events.push_back(e["event"].get<std::string>() + " " + e.value("detail", ""));
    // The whole list is compared, so an extra, missing or reordered event fails too. The network
    // is lost at 4 s and returns at 6 s, hence two joins, both as actor 2.
    EXPECT_EQ(events,
              (std::vector<std::string>{"sceneLoaded MainMenu", "joinedRoom \"DropCamp\" as actor 2",
                                        "sceneLoaded GameScene", "disconnected connection lost: network lost",
                                        "sceneLoaded MainMenu", "joinedRoom \"DropCamp\" as actor 2",
                                        "sceneLoaded GameScene"}))
        << guest["events"].dump(1);
    bool backToMenu = false;
    for (auto& l : guest["log"])
        if (l["text"] == "[Net] Disconnected: connection lost") backToMenu = true;
    EXPECT_TRUE(backToMenu);
}

TEST(SimOnServer, UnreachableServerFailsWithTheCause) {
    std::string url = "ws://127.0.0.1:" + std::to_string(ClosedPort());
    std::string report = TempPath("unreachable.json");
    Result r = RunSim({"rooms", "--server", url, "--direct", "--rooms", "1", "--players", "2", "--seconds",
                       "30", "--report", report});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("could not connect to " + url + ": connect failed"), std::string::npos) << r.err;
    auto j = ew::JsonParse(ReadAll(report));
    ASSERT_TRUE(j);
    EXPECT_EQ((*j)["ok"], false);
    EXPECT_LT((*j)["simulatedSeconds"].get<double>(), 30.0);  // stopped at the first failure
}

TEST(SimCommandLine, SoloKeepsItsProfileAndContinueWithoutASaveFails) {
    std::string profile = TempPath("profile");
    std::string report = TempPath("solo.json");
    Result first = RunSim({"solo", "--seconds", "4", "--profile", profile, "--report", report});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    std::string lines = ReadAll(profile + "/analytics.jsonl");
    // A plain text match, so field order and spacing count. The outer object is left open in the
    // pattern, so further fields may follow params.
    EXPECT_NE(lines.find(R"({"service":"A","name":"GameMode","params":{"mode":"singleplayer"})"),
              std::string::npos)
        << lines;
    std::string device = ReadAll(profile + "/device-id");
    EXPECT_EQ(device.size(), 33u);  // 32 hex digits and a newline

    Result again = RunSim({"solo", "--seconds", "4", "--profile", profile, "--continue", "--report", report});
    // Exit code 1 is a run that failed, as with the unreachable server; refused input gives 2.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("no saved solo world in this profile"), std::string::npos) << again.err;
    EXPECT_EQ(ReadAll(profile + "/device-id"), device);  // the same device on the second run
}

// A solo world saved while its farm plot grows comes back with the plot where it stood, grown as far as
// it was: the bot crafts and places the plot, saves 11 s into its growth (stage 1: 10 s to 25 s), and the
// continued world shows stage 1 with the seconds it had plus the few of the new run.
TEST(SimCommandLine, AContinuedSoloWorldKeepsItsFarmPlotAndHowFarItHadGrown) {
    const std::string profile = TempPath("farm-profile");
    const std::string save = TempPath("farm-save.json"), cont = TempPath("farm-continue.json");
    // In the place step "at" is a position, while in the other steps it is a time in seconds.
    std::ofstream(save) << R"({"seconds": 41, "network": "offline", "peers": [{"name": "solo", "steps": [
        {"at": 1, "do": "solo"}, {"at": 3, "do": "craft", "recipe": "FarmPlot"}, {"do": "place", "at": [9, 6]},
        {"at": 40, "do": "click", "object": "SaveAD"}]}]})";
    std::ofstream(cont) << R"({"seconds": 8, "network": "offline", "peers": [{"name": "solo", "steps": [
        {"at": 1, "do": "continueSolo"}]}]})";
    auto plotOf = [](const ew::Json& peer) {
        // rfind with position 0 can match only at the start of the key, which makes it a prefix
        // test. The first plot found is returned, or a null value if there is none.
        for (auto& [key, value] : peer["state"].items())
            if (key.rfind("farmPlot:", 0) == 0) return value;
        return ew::Json();
    };
    // The solo peer's part of the report of a run of `file` on the profile (null when it failed).
    auto run = [&](const std::string& file) {
        const std::string report = TempPath("farm-report.json");
        Result r = RunSim({"scenario", file, "--profile", profile, "--report", report});
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda has to
        // return one.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        auto j = ew::JsonParse(ReadAll(report));
        return r.exitCode == 0 && j ? (*j)["peers"][0] : ew::Json();
    };
    const ew::Json before = run(save);
    ASSERT_EQ(before["buildings"].size(), 1u);
    // A plot still at stage 0 here would make the check after the reload unable to tell a restored
    // plot from a fresh one.
    ASSERT_EQ(plotOf(before)["stage"], 1);

    const ew::Json after = run(cont);
    ASSERT_EQ(after["buildings"].size(), 1u);
    EXPECT_EQ(after["buildings"][0]["kind"], "FarmPlot");
    // Only the first and third coordinates are compared; the height is left out.
    for (int axis : {0, 2})
        EXPECT_NEAR(after["buildings"][0]["position"][axis].get<double>(),
                    before["buildings"][0]["position"][axis].get<double>(), 0.01);
    const ew::Json plot = plotOf(after);
    ASSERT_TRUE(plot.is_object()) << after["state"].dump();
    EXPECT_EQ(plot["stage"], 1) << "a fresh plot would show stage 0";
    EXPECT_EQ(plot["growing"], true);
    // Saved 11 s in; the new run restores it a second after its load and runs about 5 s more.
    EXPECT_GE(plot["growthSeconds"].get<int>(), 14);
    // 11 s saved plus about 5 s of new growth is 16, inside 14 to 19. The whole range lies below
    // 25 s, so stage 1 still holds.
    EXPECT_LE(plot["growthSeconds"].get<int>(), 19);
}

TEST(SimCommandLine, BadInputIsRefusedWithTheReason) {
    std::string file = TempPath("bad.json");
    std::ofstream(file) << R"({"seconds": 5, "peers": [{"steps": [{"at": 1, "do": "joinRoom"}]}]})";
    Result bad = RunSim({"scenario", file});
    EXPECT_EQ(bad.exitCode, 2);
    // The message locates the fault by index: first peer, first step, and the room that joinRoom
    // needs.
    EXPECT_NE(bad.err.find("peers[0].steps[0].room: missing"), std::string::npos) << bad.err;

    Result missing = RunSim({"scenario", TempPath("does-not-exist.json")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;

    Result url = RunSim({"rooms", "--server", "http://127.0.0.1:1", "--seconds", "2"});
    EXPECT_EQ(url.exitCode, 2);
    EXPECT_NE(url.err.find("a ws:// or wss:// URL expected"), std::string::npos) << url.err;

    // Refused before the run, not after it.
    Result unwritable = RunSim({"solo", "--seconds", "600", "--report", TempPath("no-such-dir") + "/r.json"});
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_NE(unwritable.err.find("cannot write the report to"), std::string::npos) << unwritable.err;
    // With 600 s asked for, the missing word "simulated" shows that the refusal came before any
    // simulating.
    EXPECT_EQ(unwritable.err.find("simulated"), std::string::npos) << unwritable.err;

    Result usage = RunSim({"solo"});  // --seconds is required
    EXPECT_NE(usage.exitCode, 0);
    EXPECT_EQ(usage.exitCode, 2);  // bad input, like a bad scenario
    EXPECT_NE(usage.err.find("--seconds"), std::string::npos) << usage.err;

    Result bots = RunSim({"solo", "--seconds", "4", "--bots", "lumberjack"});
    EXPECT_EQ(bots.exitCode, 2);
    // The message has to name the option whose value was refused.
    EXPECT_NE(bots.err.find("--bots"), std::string::npos) << bots.err;
}

TEST(SimCommandLine, SoloWithTheWoodcutterFeedsTheFire) {
    std::string report = TempPath("woodcutter.json");
    Result r = RunSim({"solo", "--seconds", "40", "--seed", "1", "--bots", "woodcutter", "--report", report});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto j = ew::JsonParse(ReadAll(report));
    ASSERT_TRUE(j);
    const ew::Json& p = (*j)["peers"][0];
    // The woodcutter is the second step of the solo run, so its result is at index 1.
    EXPECT_EQ(p["steps"][1]["do"], "woodcutter");
    EXPECT_EQ(p["steps"][1]["result"], "ok") << p["steps"][1].dump();
    EXPECT_GE(p["woodcutter"]["logsDragged"].get<int>(), 1);
    // Checked beside logsDragged because a log dragged by the bot must also arrive in the fire's
    // own count.
    EXPECT_GE(p["gathering"]["fire"]["logsFed"].get<int>(), 1);
}

}  // namespace
