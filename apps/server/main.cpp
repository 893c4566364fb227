// emberwood-server: the room service (name server, lobby and rooms) on one port.
#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <thread>

#include <engine/Log.h>

#include "net/WsServer.h"

namespace {
// A volatile sig_atomic_t is what a signal handler may portably write. The handler does nothing
// but set it, and the loop at the end of main polls it.
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) {
    stopRequested = 1;
}

// Seconds and milliseconds come from the same reading of the clock, so they cannot disagree at the
// turn of a second: 1500 ms after the epoch gives 1970-01-01T00:00:01.500Z. gmtime_r fills the
// caller's own tm and not a shared one, so threads that log at the same moment do not mix their
// times.
std::string UtcNow() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[80];
    // The count is of all milliseconds since the epoch; the remainder keeps the part within the
    // second, 1500 giving 500.
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    // tm counts years from 1900 and months from 0, hence the two additions.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

// Tries XDG_DATA_HOME, then the usual place under HOME, then the current directory. A variable
// that is set but empty counts as unset; otherwise an empty HOME would give a path starting at the
// root of the file system.
std::string DefaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/emberwood/server";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.local/share/emberwood/server";
    return ".";
}
}  // namespace

int main(int argc, char** argv) {
    net::ServerOptions opt;
    // Set before the options are declared, because capture_default_str takes the value at that
    // moment for the help text.
    opt.dataDir = DefaultDataDir();
    // Kept as text while parsing and turned into a PlainPolicy further down, once the option's
    // check has limited it to the three words.
    std::string plain = "loopback";
    std::vector<std::string> regions;
    bool noTls = false;
    bool quiet = false;

    CLI::App app{
        "Emberwood room service: name server, lobby and rooms on one WebSocket port.\n"
        "Secure clients (wss) and, where allowed, plain ones (ws) share the port. Without --cert/--key a\n"
        "self-signed certificate is made in the data directory on first start; its SHA-256\n"
        "fingerprint is logged at every start, for clients to pin. Log lines go to stderr.\n"
        "The port also answers plain HTTP GETs: /healthz (200 while it accepts players) and /metrics\n"
        "(Prometheus text format)."};
    const auto positive = CLI::PositiveNumber;
    const auto nonNegative = CLI::NonNegativeNumber;
    app.add_option("--bind", opt.bindAddress, "address to listen on")->capture_default_str();
    app.add_option("--port", opt.port, "port to listen on (0: pick a free one and print it)")
        ->capture_default_str();
    app.add_option("--threads", opt.threads, "I/O threads (0: one per hardware thread)")
        ->check(CLI::Range(0, 1024))
        ->capture_default_str();
    app.add_option("--cert", opt.certFile, "TLS certificate chain (PEM)");
    app.add_option("--key", opt.keyFile, "TLS private key (PEM)");
    app.add_option("--data-dir", opt.dataDir, "where a self-signed certificate is made when none is given")
        ->capture_default_str();
    app.add_flag("--no-tls", noTls, "serve plain ws only");
    app.add_option(
        "--tls-ciphers", opt.tlsCiphers,
        "OpenSSL cipher list of the TLS 1.2 suites offered (default: the forward-secret AES-GCM and "
        "ChaCha20-Poly1305 suites of the common intermediate profile; TLS 1.3 suites are all AEAD)");
    app.add_option("--allow-ws", plain, "who may use plain ws: never, loopback or anyone")
        ->check(CLI::IsMember({"never", "loopback", "anyone"}))
        ->capture_default_str();
    app.add_option("--region", regions, "REGION=ADDRESS answered by the name server (\"eu\" is this server)");
    app.add_option("--player-ttl", opt.service.playerTtl, "seconds a dropped player may rejoin")
        ->check(nonNegative)
        ->capture_default_str();
    app.add_option("--empty-room-ttl", opt.service.emptyRoomTtl, "seconds an empty room lives on")
        ->check(nonNegative)
        ->capture_default_str();
    app.add_option("--max-players", opt.service.maxPlayersPerRoom, "cap on players per room")
        ->check(positive)
        ->capture_default_str();
    app.add_option("--max-rooms", opt.service.maxRooms, "rooms at most")
        ->check(positive)
        ->capture_default_str();
    app.add_option("--max-rooms-per-connection", opt.service.maxRoomsPerConnection,
                   "open rooms one connection may have created at most")
        ->check(positive)
        ->capture_default_str();
    app.add_option("--hash-threads", opt.hashThreads, "threads for password key derivations")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    app.add_option("--max-connections", opt.maxConnections,
                   "connections at most (lowered to what the open-file limit allows, with a warning)")
        ->check(positive)
        ->capture_default_str();
    // Accepts 256 bytes to 16 MiB (16 << 20 = 16777216). Both bounds are written as size_t because
    // CLI::Range takes one type for the two.
    app.add_option("--max-message", opt.maxMessageBytes, "bytes per message at most")
        ->check(CLI::Range(std::size_t{256}, std::size_t{16} << 20))
        ->capture_default_str();
    app.add_option("--max-cache", opt.service.maxCacheEntries, "cached events per room at most")
        ->check(positive)
        ->capture_default_str();
    app.add_option("--max-cache-bytes", opt.service.maxCacheBytes, "bytes of cached events per room at most")
        ->check(positive)
        ->capture_default_str();
    app.add_option("--send-queue", opt.sendQueueBytes, "bytes queued per client before it counts as too slow")
        ->check(positive)
        ->capture_default_str();
    app.add_option("--send-queue-total", opt.sendQueueTotalBytes,
                   "bytes queued for all clients together; beyond it the slowest ones are closed")
        ->check(positive)
        ->capture_default_str();
    app.add_option("--rate", opt.service.ratePerSecond, "messages per second per client")
        ->check(CLI::Range(1.0, 1e7))
        ->capture_default_str();
    app.add_option("--burst", opt.service.rateBurst, "message burst per client")
        ->check(CLI::Range(1.0, 1e7))
        ->capture_default_str();
    app.add_option("--idle-timeout", opt.idleTimeout, "seconds of silence before a client counts as gone")
        ->check(CLI::Range(1.0, 3600.0))
        ->capture_default_str();
    app.add_option(
           "--stats-interval", opt.statsInterval,
           "seconds between log lines of figures: connections, rooms, message rates, relay times (0: none)")
        ->check(CLI::Range(0.0, 86400.0))
        ->capture_default_str();
    app.add_flag("--quiet", quiet, "log warnings and errors only (no line per connection and room)");
    // A reference, so the cluster options below write straight into opt, which the server is built
    // from.
    auto& cl = opt.cluster;
    bool clusterNoVerify = false;
    app.add_option(
        "--cluster", cl.directory,
        "join a cluster: the shared directory, redis://[[USER]:PASSWORD@]HOST:PORT[/DB] or rediss:// "
        "(TLS); rooms of every node show in every lobby, clients are sent to the node holding their "
        "room");
    app.add_option("--advertise", cl.advertise,
                   "with --cluster: how clients reach this node, ws://HOST:PORT or wss://HOST:PORT");
    app.add_option("--cluster-password", cl.password,
                   "directory password (better: the EMBERWOOD_CLUSTER_PASSWORD environment variable, which "
                   "other users cannot see)");
    app.add_option("--cluster-ca", cl.caFile, "directory TLS: CA bundle to verify it with (implies TLS)");
    app.add_option("--cluster-cert", cl.certFile, "directory TLS: client certificate (PEM)");
    app.add_option("--cluster-key", cl.keyFile, "directory TLS: client key (PEM)");
    app.add_flag("--cluster-no-verify", clusterNoVerify, "directory TLS: do not verify its certificate");
    app.add_option("--cluster-prefix", cl.prefix, "key prefix in the directory (clusters sharing one Redis)")
        ->capture_default_str();
    app.add_option("--cluster-ttl", cl.ttlSeconds,
                   "seconds after which a silent node and its rooms leave the directory")
        ->check(CLI::Range(0.5, 600.0))
        ->capture_default_str();
    // Ends main by itself for --help and for values the checks above refuse. What follows tests
    // combinations of options, which no single declaration can see, and exits with 2.
    CLI11_PARSE(app, argc, argv);

    // The command line words these two as refusals while the options hold them as permissions, so
    // they are turned round here. Whatever ServerOptions had by default is overwritten.
    opt.tls = !noTls;
    cl.tlsVerify = !clusterNoVerify;
    // The command line wins: the environment is read only if --cluster-password gave nothing, and
    // a variable that is set but empty is ignored.
    if (cl.password.empty())
        if (const char* pw = std::getenv("EMBERWOOD_CLUSTER_PASSWORD"); pw && *pw) cl.password = pw;
    // The directory and the advertised address are useful only together, so this check and the
    // next one refuse either without the other.
    if (!cl.directory.empty() && cl.advertise.empty()) {
        std::cerr << "--cluster needs --advertise ws[s]://HOST:PORT (how clients reach this node)\n";
        return 2;
    }
    if (cl.directory.empty() && !cl.advertise.empty()) {
        std::cerr << "--advertise only goes with --cluster\n";
        return 2;
    }
    // The option's check leaves "loopback" as the only other word, so the last branch needs no
    // test of its own.
    opt.plain = plain == "never"    ? net::PlainPolicy::Never
                : plain == "anyone" ? net::PlainPolicy::Anyone
                                    : net::PlainPolicy::Loopback;
    // With TLS off and plain connections refused, no client could connect, so the pair is turned
    // down before the server starts.
    if (noTls && opt.plain == net::PlainPolicy::Never) {
        std::cerr << "--no-tls with --allow-ws never leaves nothing to serve\n";
        return 2;
    }
    for (auto& r : regions) {
        // Split at the first equals sign, so later ones stay in the address: "us=HOST:7350" gives
        // the key "us" and the value "HOST:7350". An empty region name is refused, an empty
        // address is not, and when a region is given twice the later one wins.
        auto eq = r.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::cerr << "--region wants REGION=ADDRESS, got " << r << "\n";
            return 2;
        }
        opt.service.regions[r.substr(0, eq)] = r.substr(eq + 1);
    }

    // One line per event, with the UTC time, on stderr.
    ew::Logger::SetConsole(false);
    // The filter below compares levels by order, so --quiet drops whatever ranks under Warning.
    const ew::LogLevel minLevel = quiet ? ew::LogLevel::Warning : ew::LogLevel::Info;
    // The logger belongs to the process and not to main, so the lambda holds its own copy of the
    // level and no reference to a local. The built-in console output was switched off just before,
    // which keeps lines from appearing twice.
    ew::Logger::Process().AddSink([minLevel](const ew::LogLine& line) {
        if (line.level < minLevel) return;
        // The whole line goes out in one call, so lines from different threads do not cut into
        // each other.
        std::fprintf(stderr, "%s %s: %s\n", UtcNow().c_str(), ew::LogLevelName(line.level),
                     line.text.c_str());
    });
    // Before anyone can know the port: a stop asked for right after the "listening" line must still
    // end the server cleanly.
    std::signal(SIGINT, OnSignal);
    // A polite kill takes the same path as Ctrl+C: the flag is set, the loop ends and the server
    // is stopped in order.
    std::signal(SIGTERM, OnSignal);
    // The options have to be final by here, with the regions, the policy and the password all
    // settled above.
    net::WsServer server(opt);
    std::string error;
    // A server that cannot start exits with 1, apart from the 2 used for wrong options.
    if (!server.Start(&error)) {
        std::cerr << "emberwood-server: " << error << "\n";
        return 1;
    }
    const char* plainWho = opt.plain == net::PlainPolicy::Anyone     ? "anyone"
                           : opt.plain == net::PlainPolicy::Loopback ? "loopback"
                                                                     : "nobody";
    // Prints the port the server reports and not opt.port, which is still 0 when a free one was
    // asked for.
    std::printf("listening on %s port %u (%s, plain ws for %s)\n", opt.bindAddress.c_str(),
                static_cast<unsigned>(server.port()), opt.tls ? "wss" : "no TLS", plainWho);
    // Output to a pipe or a file is buffered in blocks, so without the flush a script waiting for
    // this line to learn the port might not see it while the server runs.
    std::fflush(stdout);
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Called from the main thread and not from the signal handler, where little more than setting
    // a flag is allowed. The polling loop notices the flag after one sleep at most, about 100 ms.
    server.Stop();
    std::printf("stopped\n");
    return 0;
}
