#pragma once
// Peers of a room on the in-process network, all on one virtual clock, each world prepared by the
// benchmark's own function (its scenes and templates) and connected to the room service.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <engine/Clock.h>
#include <engine/World.h>
#include <net/InProcNetwork.h>
#include <net/scene/Network.h>

namespace bench {

struct RoomPeers {
    using Prepare = std::function<void(ew::World&)>;
    explicit RoomPeers(Prepare p) : prepare(std::move(p)) {}

    Prepare prepare;
    ew::VirtualClock clock;
    net::InProcNetwork network{clock};
    std::vector<std::unique_ptr<ew::World>> worlds;

    ew::World& Add(const std::string& name, double frame = 1.0 / 30.0) {
        auto w = std::make_unique<ew::World>(ew::WorldOptions{.name = name, .clock = &clock});
        prepare(*w);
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
        Run(1, frame);
        return *worlds.back();
    }
    void Run(double seconds, double dt) {
        for (double t = 0; t < seconds; t += dt) {
            clock.Advance(dt);
            network.Run();
            for (auto& w : worlds) w->Step();
            network.Run();
        }
    }
};

}  // namespace bench
