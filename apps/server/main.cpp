// emberwood-server: the room service (name server, lobby and rooms) on one port.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include <engine/Log.h>

#include "net/WsServer.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

std::string DefaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/emberwood/server";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/emberwood/server";
    return ".";
}
}  // namespace

int main(int argc, char** argv) {
    net::ServerOptions opt;
    opt.dataDir = DefaultDataDir();
    std::string plain = "loopback";
    std::vector<std::string> regions;
    bool noTls = false;

    CLI::App app{"Emberwood room service: name server, lobby and rooms on one WebSocket port"};
    app.add_option("--bind", opt.bindAddress, "address to listen on")->capture_default_str();
    app.add_option("--port", opt.port, "port to listen on (0: pick a free one and print it)")->capture_default_str();
    app.add_option("--threads", opt.threads, "I/O threads (0: one per hardware thread)")->capture_default_str();
    app.add_option("--cert", opt.certFile, "TLS certificate chain (PEM)");
    app.add_option("--key", opt.keyFile, "TLS private key (PEM)");
    app.add_option("--data-dir", opt.dataDir, "where a self-signed certificate is made when none is given")
        ->capture_default_str();
    app.add_flag("--no-tls", noTls, "serve plain ws only");
    app.add_option("--allow-ws", plain, "who may use plain ws: never, loopback or anyone")
        ->check(CLI::IsMember({"never", "loopback", "anyone"}))
        ->capture_default_str();
    app.add_option("--region", regions, "REGION=ADDRESS answered by the name server (\"eu\" is this server)");
    app.add_option("--player-ttl", opt.service.playerTtl, "seconds a dropped player may rejoin")->capture_default_str();
    app.add_option("--empty-room-ttl", opt.service.emptyRoomTtl, "seconds an empty room lives on")->capture_default_str();
    app.add_option("--max-players", opt.service.maxPlayersPerRoom, "cap on players per room")->capture_default_str();
    app.add_option("--max-rooms", opt.service.maxRooms, "rooms at most")->capture_default_str();
    app.add_option("--max-connections", opt.maxConnections, "connections at most")->capture_default_str();
    app.add_option("--max-message", opt.maxMessageBytes, "bytes per message at most")->capture_default_str();
    app.add_option("--max-cache", opt.service.maxCacheEntries, "cached events per room at most")->capture_default_str();
    app.add_option("--send-queue", opt.sendQueueBytes, "bytes queued per client before it counts as too slow")
        ->capture_default_str();
    app.add_option("--rate", opt.service.ratePerSecond, "messages per second per client")->capture_default_str();
    app.add_option("--burst", opt.service.rateBurst, "message burst per client")->capture_default_str();
    app.add_option("--idle-timeout", opt.idleTimeout, "seconds of silence before a client counts as gone")
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    opt.tls = !noTls;
    opt.plain = plain == "never" ? net::PlainPolicy::Never
                : plain == "anyone" ? net::PlainPolicy::Anyone
                                    : net::PlainPolicy::Loopback;
    if (noTls && opt.plain == net::PlainPolicy::Never) {
        std::cerr << "--no-tls with --allow-ws never leaves nothing to serve\n";
        return 2;
    }
    for (auto& r : regions) {
        auto eq = r.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::cerr << "--region wants REGION=ADDRESS, got " << r << "\n";
            return 2;
        }
        opt.service.regions[r.substr(0, eq)] = r.substr(eq + 1);
    }

    ew::Logger::SetConsole(true, ew::LogLevel::Info);
    net::WsServer server(opt);
    std::string error;
    if (!server.Start(&error)) {
        std::cerr << "emberwood-server: " << error << "\n";
        return 1;
    }
    std::printf("listening on %s port %u\n", opt.bindAddress.c_str(), static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.Stop();
    std::printf("stopped\n");
    return 0;
}
