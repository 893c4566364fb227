// emberwood-sim: game worlds without a window — a solo game, bots in rooms on a server, or a scripted
// scenario — and a JSON report of what happened in each of them.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include <engine/Json.h>
#include <engine/Log.h>

#include "src/Runner.h"
#include "src/Scenario.h"

namespace {

// volatile sig_atomic_t is what a signal handler may portably write. main hands its address to the
// run as run.stop, so it has static storage and outlives the run.
volatile std::sig_atomic_t interrupted = 0;
void OnInterrupt(int) {
    interrupted = 1;
}

// Exactly 16,777,216 bytes still pass, since ReadFile compares with "greater than".
constexpr size_t kMaxScenarioBytes = 16u * 1024u * 1024u;
// Bounds --rooms alone and also rooms × players: 200 rooms of 5 make 1000 bots and are accepted,
// 201 rooms of 5 are refused.
constexpr int kMaxBots = 1000;

// Fills `out` only on success and `error` only on failure, so a caller must look at the result
// before using either.
bool ReadFile(const std::string& path, std::string& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::ostringstream ss;
    char buf[65536];
    // The last read usually comes up short and sets the fail state, yet gcount() still tells how
    // much arrived, and the second condition keeps that tail. A file of 70000 bytes gives 65536,
    // then 4464, then 0, which ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        ss.write(buf, in.gcount());
        // Tested after each block, so an oversized or endless input is dropped at most 64 KB past
        // the limit instead of being read into memory whole.
        if (static_cast<size_t>(ss.tellp()) > kMaxScenarioBytes) {
            error = path + ": larger than 16 MB";
            return false;
        }
    }
    out = ss.str();
    return true;
}

// The report file is opened before the run, so that a long run does not end with nowhere to write.
bool OpenReport(const std::string& path, std::ofstream& out) {
    // For standard output the stream stays closed and this still counts as success. WriteReport
    // repeats the same test on the path, and the two must agree.
    if (path.empty() || path == "-") return true;
    // Truncates at once: an earlier report at this path is gone as soon as the run starts, even if
    // the run fails later.
    out.open(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "emberwood-sim: cannot write the report to " << path << ": " << std::strerror(errno)
                  << "\n";
        return false;
    }
    return true;
}

// Returns the run's own exit code whatever happens to the file, so a failed write does not turn a
// good run into a failed one. The report must hold "errors", a numeric "simulatedSeconds" and
// "peers", because they are read here without a check.
int WriteReport(const sim::RunResult& result, const std::string& path, std::ofstream& out) {
    // Text in the report is valid UTF-8 (log lines are); anything else would be replaced, not thrown on.
    std::string text = result.report.dump(2, ' ', false, ew::Json::error_handler_t::replace) + "\n";
    bool toFile = !(path.empty() || path == "-");
    if (toFile) {
        out << text;
        // Closed before the stream is tested: the text may sit in the buffer until then, and an
        // error such as a full disk would show up only at the flush.
        out.close();
        if (!out) {
            // Nothing is lost: the report goes to standard output instead.
            std::cerr << "emberwood-sim: writing the report to " << path
                      << " failed; it follows on standard output\n";
            toFile = false;
        }
    }
    if (!toFile) {
        // Only the report goes to standard output. The summary, errors and verbose lines go to
        // standard error, so the output can be piped straight into a JSON reader.
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    // A short summary for the operator (the report has the details).
    const auto& errors = result.report["errors"];
    std::cerr << "emberwood-sim: " << (result.exitCode == 0 ? "ok" : "FAILED") << " ("
              << result.report["simulatedSeconds"].get<double>() << " s simulated, "
              << result.report["peers"].size() << " peer(s))\n";
    // Prints at most 20 errors; with 23 of them the line after the loop says that 3 more follow in
    // the report.
    for (size_t i = 0; i < errors.size() && i < 20; ++i)
        std::cerr << "  " << errors[i].get<std::string>() << "\n";
    if (errors.size() > 20) std::cerr << "  … and " << errors.size() - 20 << " more (see the report)\n";
    return result.exitCode;
}

// Four hex digits padded with zeros, so 10 becomes "000a". They go into the room names and make it
// unlikely, though with 65536 values not impossible, that two runs on one server use the same
// names.
std::string RunId() {
    std::random_device rd;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(rd() & 0xffff));
    return buf;
}

}  // namespace

// Turns the chosen subcommand's flags into one RunOptions, which the shared tail then runs and
// reports on. Bad input found on the way returns kExitCannotStart before a run begins; otherwise
// the exit status is the run's.
int main(int argc, char** argv) {
    // Writing to a socket or pipe whose other end has closed would otherwise kill the process;
    // ignored, the write fails with an error and the report can still be produced.
    std::signal(SIGPIPE, SIG_IGN);
    CLI::App app{"Emberwood headless runner: game worlds without a window, a JSON report of what happened"};
    // Exactly one subcommand is required, which is why the final else further down can take
    // "scenario" for granted.
    app.require_subcommand(1);
    bool verbose = false;
    app.add_flag("--verbose", verbose, "print every peer's log lines to stderr as they happen");

    // solo
    double soloSeconds = 0;
    uint64_t soloSeed = 1;
    std::string soloProfile, soloReport;
    bool soloContinue = false, soloOffline = false;
    double soloFrameRate = 30;
    auto* solo = app.add_subcommand("solo", "a solo game started from the menu");
    solo->add_option("--seconds", soloSeconds, "seconds of game to run")
        ->required()
        ->check(CLI::Range(0.1, sim::kMaxSeconds));
    solo->add_option("--seed", soloSeed, "seed of the world's random numbers")->capture_default_str();
    solo->add_option("--profile", soloProfile,
                     "profile directory (preferences, save, analytics log); default: in memory");
    solo->add_flag("--continue", soloContinue,
                   "continue the saved world of the profile (through a scripted rewarded ad)");
    solo->add_flag("--offline", soloOffline,
                   "a device without any network (airplane mode) instead of a reachable service");
    solo->add_option("--frame-rate", soloFrameRate, "frames per game second")
        ->check(CLI::Range(sim::kMinFrameRate, sim::kMaxFrameRate))
        ->capture_default_str();
    solo->add_option("--report", soloReport, "write the JSON report here (default: standard output)");
    std::string soloBots;
    solo->add_option(
            "--bots", soloBots,
            "what the player does once in the game: woodcutter (fell trees, feed the fire); default: nothing")
        ->check(CLI::IsMember({"woodcutter"}));

    // rooms
    std::string server, password, roomsReport, tlsPin;
    int rooms = 1, players = 2;
    double roomsSeconds = 0;
    bool direct = false;
    auto* roomsCmd = app.add_subcommand("rooms", "bots over real sockets: R rooms of P players on a server");
    roomsCmd
        ->add_option("--server", server,
                     "the room service: ws://host:port or wss://host:port; several nodes of a cluster as "
                     "URL1,URL2,...: bot i enters through node i mod N")
        ->required();
    roomsCmd->add_option("--rooms", rooms, "rooms")->check(CLI::Range(1, kMaxBots))->capture_default_str();
    roomsCmd->add_option("--players", players, "players per room (the first creates it)")
        ->check(CLI::Range(1, 5))
        ->capture_default_str();
    roomsCmd->add_option("--seconds", roomsSeconds, "seconds to run (real time)")
        ->required()
        ->check(CLI::Range(1.0, sim::kMaxSeconds));
    roomsCmd->add_option("--password", password, "room password (joiners type it in the password prompt)");
    roomsCmd->add_option("--tls-pin", tlsPin, "SHA-256 of a self-signed server certificate (hex)");
    roomsCmd->add_flag("--direct", direct,
                       "talk to the room service directly instead of through its name server");
    roomsCmd->add_option("--report", roomsReport, "write the JSON report here (default: standard output)");
    std::string roomsBots;
    roomsCmd
        ->add_option("--bots", roomsBots,
                     "what every player does once in its room: woodcutter (fell trees, feed the fire); "
                     "default: nothing")
        ->check(CLI::IsMember({"woodcutter"}));

    // scenario
    std::string scenarioFile, scenarioReport, scenarioProfile, scenarioServer;
    auto* scen = app.add_subcommand("scenario", "a JSON scenario (see the README, \"Runner scenarios\")");
    scen->add_option("file", scenarioFile, "the scenario file")->required();
    scen->add_option("--report", scenarioReport, "write the JSON report here (default: standard output)");
    scen->add_option("--profile", scenarioProfile,
                     "profile root: peer NAME keeps its profile in DIR/NAME; default: in memory");
    scen->add_option("--server", scenarioServer,
                     "replace the scenario's network: offline, in-process or a ws/wss URL");

    // Bad flags are bad input (exit status 2, as for a bad scenario); --help is not.
    try {
        // The parser writes into the variables bound above, so they have to live in this scope.
        // --help also arrives as a ParseError, but with exit code 0; the library's other codes are
        // folded into kExitCannotStart.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : sim::kExitCannotStart;
    }
    ew::Logger::SetConsole(false);

    sim::RunOptions run;
    std::string reportPath;
    if (*solo) {
        run.command = "solo";
        sim::Scenario& sc = run.scenario;
        sc.seconds = soloSeconds;
        sc.seed = soloSeed;
        sc.frameRate = soloFrameRate;
        sc.network.kind = soloOffline ? sim::NetworkKind::Offline : sim::NetworkKind::InProcess;
        sim::PeerSetup p;
        p.name = "solo";
        p.adPlan = "complete:1";
        sim::Step s;
        // The start step is at 1 s, or at the end of a shorter run: with --seconds 0.5 it is at
        // 0.5. The woodcutter step is clipped the same way and stays behind it in the list.
        s.at = std::min(1.0, soloSeconds);
        s.action = soloContinue ? sim::Action::ContinueSolo : sim::Action::Solo;
        p.steps.push_back(s);
        if (soloBots == "woodcutter") {
            sim::Step w;
            w.at = std::min(2.0, soloSeconds);
            w.action = sim::Action::Woodcutter;
            p.steps.push_back(w);
        }
        sc.peers.push_back(std::move(p));
        if (!soloProfile.empty()) run.profileRoot = soloProfile;
        // Here --profile names the one peer's own directory, while for a scenario it is a root
        // with a directory for each peer name.
        run.singleProfile = true;
        run.expectSoloGame = true;
        reportPath = soloReport;
    } else if (*roomsCmd) {
        run.command = "rooms";
        std::string why;
        std::vector<std::string> entries;
        // Splits at commas. The "<=" lets a trailing comma yield an empty entry: "a," gives "a"
        // and "", and the validation below refuses the empty one. An empty string also gives one
        // entry, so entries.front() always exists.
        for (std::size_t at = 0; at <= server.size();) {
            const std::size_t comma = std::min(server.find(',', at), server.size());
            entries.push_back(server.substr(at, comma - at));
            at = comma + 1;
        }
        for (auto& e : entries)
            if (!sim::ValidServerUrl(e, &why)) {
                std::cerr << "emberwood-sim rooms: --server: " << (e.empty() ? "an empty entry" : e) << ": "
                          << why << "\n";
                return sim::kExitCannotStart;
            }
        server = entries.front();
        // The option ranges cap the product at 1000 × 5, so it cannot overflow an int before it is
        // compared.
        if (rooms * players > kMaxBots) {
            std::cerr << "emberwood-sim rooms: at most " << kMaxBots << " bots (rooms × players)\n";
            return sim::kExitCannotStart;
        }
        // unsigned char matters: isxdigit is undefined for negative values, which a plain char can
        // hold. Without --tls-pin the loop has nothing to check.
        for (unsigned char c : tlsPin)
            if (!std::isxdigit(c) && c != ':') {
                std::cerr << "emberwood-sim rooms: --tls-pin: hex digits (colons allowed) expected\n";
                return sim::kExitCannotStart;
            }
        sim::Scenario& sc = run.scenario;
        sc.seconds = roomsSeconds;
        sc.network.kind = sim::NetworkKind::Server;
        sc.network.url = server;
        sc.network.tlsPin = tlsPin;
        sc.network.nameServer = !direct;
        const std::string id = RunId();
        for (int r = 0; r < rooms; ++r) {
            const std::string room = "sim-" + id + "-" + std::to_string(r + 1);
            for (int k = 0; k < players; ++k) {
                sim::PeerSetup p;
                p.name = "r" + std::to_string(r + 1) + "p" + std::to_string(k + 1);
                // The number of peers so far is this bot's index across all rooms, so it must be
                // read before the push below. With 2 entries and 3 players, room 1 enters through
                // nodes 0, 1, 0 and room 2 through 1, 0, 1.
                if (entries.size() > 1) p.server = entries[sc.peers.size() % entries.size()];
                sim::Step s;
                s.room = room;
                if (!password.empty()) s.password = password;
                if (k == 0) {
                    s.action = sim::Action::CreateRoom;
                    // Rooms are created 20 ms apart so they do not all hit the server together:
                    // the 51st (r = 50) is due at 2.0 s. Creating may take 30 s, or what is left
                    // of a shorter run.
                    s.at = std::min(1.0 + 0.02 * r, roomsSeconds);
                    s.timeout = std::max(0.0, std::min(30.0, roomsSeconds - s.at));
                } else {
                    // Joiners wait for the room in their lobby list, clicking its entry once it shows.
                    s.action = sim::Action::JoinRoom;
                    // For r = 10 and k = 2 this is 2.4 s, with the creator due at 1.2 s. Unless
                    // the run's end clips it, a joiner starts at least 1.1 s after its creator.
                    s.at = std::min(2.0 + 0.02 * r + 0.1 * k, roomsSeconds);
                    s.timeout = std::max(0.0, roomsSeconds - s.at);
                }
                p.steps.push_back(s);
                if (roomsBots == "woodcutter") {
                    // It waits for its game scene by itself.
                    sim::Step w;
                    w.at = std::min(s.at + 1.0, roomsSeconds);
                    w.action = sim::Action::Woodcutter;
                    p.steps.push_back(w);
                }
                sc.peers.push_back(std::move(p));
            }
        }
        // Kept in run.secrets so that the verbose sink below masks it along with the scenario's
        // own secrets.
        if (!password.empty()) run.secrets.push_back(password);
        run.failFast = true;
        run.expectAllInGame = true;
        reportPath = roomsReport;
    } else {
        run.command = "scenario";
        std::string text, error;
        if (!ReadFile(scenarioFile, text, error)) {
            std::cerr << "emberwood-sim scenario: " << error << "\n";
            return sim::kExitCannotStart;
        }
        auto sc = sim::ParseScenario(text, &error);
        if (!sc) {
            std::cerr << "emberwood-sim scenario: " << scenarioFile << ": " << error << "\n";
            return sim::kExitCannotStart;
        }
        // Applied after parsing, so the file must be a valid scenario by itself even when its
        // network is replaced.
        if (!scenarioServer.empty()) {
            auto n = sim::ParseNetwork(scenarioServer, &error);
            if (!n) {
                std::cerr << "emberwood-sim scenario: --server: " << error << "\n";
                return sim::kExitCannotStart;
            }
            sc->network = *n;
        }
        run.scenario = std::move(*sc);
        if (!scenarioProfile.empty()) run.profileRoot = scenarioProfile;
        reportPath = scenarioReport;
    }

    if (verbose) {
        // Every peer's lines as they happen (each starts with the peer's name), passwords masked.
        std::vector<std::string> secrets = run.scenario.Secrets();
        secrets.insert(secrets.end(), run.secrets.begin(), run.secrets.end());
        // The sink captures its own copy of the secrets, because it goes on being called after
        // this block has ended.
        ew::Logger::Process().AddSink([secrets](const ew::LogLine& line) {
            ew::Json text = line.text;
            sim::Redact(text, secrets);
            std::cerr << ew::LogLevelName(line.level) << " " << text.get<std::string>() << "\n";
        });
    }
    // An interrupt ends the run early; the report is still written (and the run counts as failed).
    run.stop = &interrupted;
    // Installed only now, with run.stop already set; during option parsing and scenario loading an
    // interrupt still simply ends the process.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    std::ofstream reportFile;
    if (!OpenReport(reportPath, reportFile)) return sim::kExitCannotStart;
    sim::RunResult result = sim::Run(run);
    return WriteReport(result, reportPath, reportFile);
}
