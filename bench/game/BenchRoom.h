#pragma once
// Peers of a room on the in-process network, all on one virtual clock, for the game's benchmarks. Each
// new world is prepared by `prepare` (its scenes and templates), connected and ready after Add().
#include <functional>
#include <memory>
#include <vector>

#include <engine/Clock.h>
#include <engine/World.h>
#include <net/InProcNetwork.h>
#include <net/scene/Network.h>

namespace bench {

struct BenchRoom {
    static constexpr double kFrame = 1.0 / 30.0;

    explicit BenchRoom(std::function<void(ew::World&)> prepareWorld) : prepare(std::move(prepareWorld)) {}

    ew::VirtualClock clock;
    net::InProcNetwork network{clock};
    std::vector<std::unique_ptr<ew::World>> worlds;
    std::function<void(ew::World&)> prepare;

    ew::World& Add(const char* name) {
        auto w = std::make_unique<ew::World>(ew::WorldOptions{.name = name, .clock = &clock});
        if (prepare) prepare(*w);
        net::ClientConfig cfg;
        cfg.clock = &clock;
        cfg.transport = &network.AddDevice();
        net::Network::Of(*w).Configure(cfg);
        net::ConnectSettings s;
        s.server = net::InProcNetwork::kUrl;
        s.useNameServer = false;
        s.userId = name;
        auto& c = net::Network::Of(*w).client();
        c.SetAutomaticallySyncScene(true);
        c.ConnectUsingSettings(s);
        worlds.push_back(std::move(w));
        Run(1, kFrame);
        return *worlds.back();
    }
    void Run(double seconds, double dt = kFrame) {
        for (double t = 0; t < seconds; t += dt) {
            clock.Advance(dt);
            network.Run();
            for (auto& w : worlds) w->Step();
            network.Run();
        }
    }
};

}  // namespace bench
