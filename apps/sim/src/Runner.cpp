/*
 * Drives a set of peers through a scenario's frames and turns the outcome into an exit code and a
 * JSON report. The links and peers are built first, and the first start error ends the building
 * and skips the frame loop. Each frame then gives the peers their input, moves the shared clock,
 * runs the in-process network if there is one, steps the worlds and lets the peers look at the
 * result. After the loop the peers settle, their errors join the command's own checks, and the
 * finished report is redacted as the very last step.
 */
#include "Runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>
#include <thread>

#include <engine/Clock.h>
#include <net/InProcNetwork.h>
#include <net/Transport.h>

#include "Link.h"
#include "Peer.h"

namespace sim {

namespace {

void RedactString(std::string& s, const std::vector<std::string>& secrets) {
    for (auto& secret : secrets) {
        // An empty secret would match at every position, so it is skipped.
        if (secret.empty()) continue;
        // The search resumes behind the three asterisks just written. A secret that itself
        // contains asterisks, such as "*", would otherwise match its own replacement forever.
        for (size_t pos = s.find(secret); pos != std::string::npos; pos = s.find(secret, pos + 3))
            s.replace(pos, secret.size(), "***");
    }
}

std::string Secs(double d) {
    std::ostringstream ss;
    ss << d;
    return ss.str();
}

}  // namespace

void Redact(ew::Json& j, const std::vector<std::string>& secrets) {
    if (j.is_string()) {
        RedactString(j.get_ref<std::string&>(), secrets);
    } else if (j.is_array()) {
        for (auto& v : j) Redact(v, secrets);
    } else if (j.is_object()) {
        // Keys of a JSON object cannot be edited in place, so the object is rebuilt under redacted
        // keys and its values are moved across.
        ew::Json out = ew::Json::object();
        for (auto it = j.begin(); it != j.end(); ++it) {
            std::string key = it.key();
            RedactString(key, secrets);
            ew::Json v = std::move(it.value());
            Redact(v, secrets);
            out[key] = std::move(v);
        }
        j = std::move(out);
    }
}

RunResult Run(const RunOptions& o) {
    const Scenario& sc = o.scenario;
    RunResult result;
    ew::Json errors = ew::Json::array();

    ew::VirtualClock clock;
    // The network the peers share. "offline" is an in-process network whose devices never come online:
    // every connection attempt fails at once, as on a device without any network.
    std::unique_ptr<net::InProcNetwork> inproc;
    // Stays null for a real server, and the later checks of this pointer choose between the two
    // kinds of network.
    if (sc.network.kind != NetworkKind::Server) inproc = std::make_unique<net::InProcNetwork>(clock);
    std::vector<std::unique_ptr<Link>> links;
    std::vector<std::unique_ptr<Peer>> peers;  // after the links: peers go first

    std::string startError;
    for (size_t i = 0; i < sc.peers.size() && startError.empty(); ++i) {
        const PeerSetup& setup = sc.peers[i];
        if (inproc) {
            auto& device = inproc->AddDevice();
            links.push_back(std::make_unique<InProcLink>(device));
            if (sc.network.kind == NetworkKind::Offline) links.back()->SetOnline(false);
        } else {
            links.push_back(std::make_unique<SocketLink>(net::DefaultWebSocketTransport()));
        }
        PeerOptions po;
        po.setup = setup;
        // Each peer gets its own seed, repeatable from run to run: with scenario seed 7 the third
        // peer gets 9.
        po.seed = sc.seed + i;
        po.network = sc.network;
        po.clock = &clock;
        po.link = links.back().get();
        if (o.profileRoot)
            po.profile =
                (o.singleProfile && sc.peers.size() == 1) ? *o.profileRoot : *o.profileRoot / setup.name;
        peers.push_back(std::make_unique<Peer>(std::move(po)));
        // The result is not read here: a reason written to startError ends the loop through its
        // condition.
        peers.back()->Start(&startError);
    }

    const double dt = 1.0 / sc.frameRate;
    // A partial frame counts as a whole one: 1.01 s at 50 frames per second is 50.5, so 51 frames
    // run. The small subtraction keeps a product that rounding left a hair above 75 from becoming
    // 76.
    const long frames = static_cast<long>(std::ceil(sc.seconds * sc.frameRate - 1e-9));
    const bool realTime = sc.network.kind == NetworkKind::Server;
    auto wallStart = std::chrono::steady_clock::now();
    long frame = 0;
    double maxLag = 0;  // real time: how far the frame loop fell behind the wall clock at worst
    std::string stoppedEarly;
    if (startError.empty()) {
        std::vector<Peer*> watched;
        for (auto& p : peers) watched.push_back(p.get());
        for (; frame < frames; ++frame) {
            // Times are multiplied out from the frame number, so rounding errors do not add up. At
            // 50 frames per second, frame 0 takes its input at 0 s and is observed at 0.02 s.
            double now = frame * dt;
            for (auto& p : peers) p->BeforeFrame(now);
            if (realTime) {
                // Over real sockets the server and the other side run in real time: the virtual clock
                // follows the wall clock frame by frame (and catches up when a frame took longer).
                auto due = wallStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                           std::chrono::duration<double>((frame + 1) * dt));
                // Negative when the frame is early, which the maximum with 0 ignores. When the due
                // time has already passed, the sleep returns at once and the loop catches up.
                auto late = std::chrono::steady_clock::now() - due;
                maxLag = std::max(maxLag, std::chrono::duration<double>(late).count());
                std::this_thread::sleep_until(due);
            }
            clock.Set((frame + 1) * dt);
            // The network runs on both sides of the world steps, so it also gets a turn after what
            // the worlds did in this frame.
            if (inproc) inproc->Run();
            for (auto& p : peers) p->world().Step();
            if (inproc) inproc->Run();
            for (auto& p : peers) p->AfterFrame(clock.Now());
            if (o.afterFrame) o.afterFrame(clock.Now(), watched);
            if (o.stop && *o.stop) {
                stoppedEarly = "interrupted at " + Secs(clock.Now()) + " s";
                // The break skips the loop's own increment, so the completed frame is counted by
                // hand.
                ++frame;
                break;
            }
            if (o.failFast) {
                // If several peers are fatal in one frame, the last in scenario order is named.
                // Taking the last error relies on a fatal peer having recorded at least one.
                for (auto& p : peers)
                    if (p->fatal())
                        stoppedEarly = "stopped at " + Secs(clock.Now()) + " s: peer " + p->name() +
                                       " cannot go on (" + p->errors().back() + ")";
                if (!stoppedEarly.empty()) {
                    ++frame;
                    break;
                }
            }
        }
        // Also runs after an early stop, and must come before the errors are gathered because
        // settling steps and checking expectations can add some.
        for (auto& p : peers) p->Finish();
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    // The command's own checks.
    bool failed = false;
    for (auto& p : peers) {
        // After a start error the peers never ran a frame, so neither the checks nor their own
        // errors are used.
        if (!startError.empty()) break;
        if (o.expectSoloGame) {
            bool solo = p->InRoom() && p->client().OfflineMode() && p->SceneName() == "GameScene";
            if (!solo)
                errors.push_back("peer " + p->name() + ": the solo game did not start (room \"" +
                                 p->RoomName() + "\", scene \"" + p->SceneName() + "\", connection " +
                                 net::ClientStateName(p->client().State()) + ")");
        }
        if (o.expectAllInGame && !(p->InRoom() && p->SceneName() == "GameScene"))
            errors.push_back("peer " + p->name() + ": not in a room's game scene at the end (room \"" +
                             p->RoomName() + "\", scene \"" + p->SceneName() + "\", connection " +
                             net::ClientStateName(p->client().State()) + ")");
        for (auto& e : p->errors()) errors.push_back("peer " + p->name() + ": " + e);
    }
    if (!startError.empty()) errors.push_back(startError);
    if (!stoppedEarly.empty()) errors.push_back(stoppedEarly);
    failed = !errors.empty();
    // A start error outranks everything else. An interrupted run exits with 1, since its stop
    // message counts as an error.
    result.exitCode = !startError.empty() ? kExitCannotStart : failed ? kExitFailed : kExitOk;

    ew::Json& r = result.report;
    r = ew::Json::object();
    r["command"] = o.command;
    r["ok"] = result.exitCode == kExitOk;
    r["exitCode"] = result.exitCode;
    ew::Json net = ew::Json::object();
    net["kind"] = NetworkKindName(sc.network.kind);
    if (!sc.network.url.empty()) net["url"] = sc.network.url;
    r["network"] = std::move(net);
    r["seed"] = sc.seed;
    r["frameRate"] = sc.frameRate;
    r["seconds"] = sc.seconds;
    r["simulatedSeconds"] = std::round(clock.Now() * 1e6) / 1e6;
    r["frames"] = frame;
    r["realTime"] = realTime;
    r["wallSeconds"] = std::round(wall * 1000) / 1000;
    // Over a real server: a lag near a frame or more means this machine could not keep all the bots in step
    // with real time (their clocks fell behind), so the load it put on the server was lower than asked.
    if (realTime) r["maxLagSeconds"] = std::round(maxLag * 1000) / 1000;
    r["errors"] = std::move(errors);
    ew::Json list = ew::Json::array();
    if (startError.empty())
        for (auto& p : peers) list.push_back(p->Report());
    r["peers"] = std::move(list);

    // Must stay after the last write to the report, because text added later would keep its
    // secrets.
    std::vector<std::string> secrets = sc.Secrets();
    secrets.insert(secrets.end(), o.secrets.begin(), o.secrets.end());
    Redact(r, secrets);
    return result;
}

}  // namespace sim
