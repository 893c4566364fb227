#pragma once
// Game worlds as peers on the in-process network, all on one virtual clock, with the game's content
// registered. Each peer has its own world, network device, in-memory preferences and log capture.
//
//   GameNet net;
//   auto& a = net.AddPeer("a");          // world + network device, connected when the game connects it
//   net.Run(2.0);                        // advance the clock and step network and worlds in turn
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <engine/Clock.h>
#include <engine/Log.h>
#include <engine/World.h>
#include <net/InProcNetwork.h>
#include <net/scene/Network.h>

#include "content/Content.h"

namespace gametest {

struct GamePeer {
    std::string name;
    std::unique_ptr<ew::World> world;
    net::InProcNetwork::Device* device = nullptr;
    std::unique_ptr<ew::LogCapture> log;

    net::Network& network() { return net::Network::Of(*world); }
    net::Client& client() { return network().client(); }
    // Runs `f` with this peer's world current (singletons, logging and Find resolve to it).
    template <class F>
    decltype(auto) In(F&& f) {
        ew::World::Scope scope(*world);
        return f();
    }
};

class GameNet {
  public:
    explicit GameNet(net::InProcNetwork::Options options = {}) : net_(clock, options) {
        ew::Logger::SetConsole(false);
    }

    // A new peer: its world has the game's content registered and its network on its own device of the
    // in-process network. `registerContent` false leaves the world empty (small fixtures).
    GamePeer& AddPeer(const std::string& name, bool registerContent = true) {
        auto p = std::make_unique<GamePeer>();
        p->name = name;
        p->world = std::make_unique<ew::World>(ew::WorldOptions{.name = name, .clock = &clock});
        p->log = std::make_unique<ew::LogCapture>(p->world->logger);
        p->device = &net_.AddDevice();
        if (registerContent) content::RegisterContent(*p->world);
        net::ClientConfig cfg;
        cfg.clock = &clock;
        cfg.transport = p->device;
        p->network().Configure(cfg);
        peers_.push_back(std::move(p));
        return *peers_.back();
    }

    // Settings that reach the in-process service (the game's own connect call can be pointed here).
    static net::ConnectSettings Settings(const std::string& user) {
        net::ConnectSettings s;
        s.server = net::InProcNetwork::kUrl;
        s.useNameServer = false;
        s.userId = user;
        s.nickname = user;
        return s;
    }

    // Advances the shared clock in frames of dt; each frame runs the network, then every world.
    void Run(double seconds, double dt = 1.0 / 30.0) {
        long frames = static_cast<long>(seconds / dt + 0.5);
        for (long i = 0; i < frames; ++i) {
            clock.Advance(dt);
            net_.Run();
            for (auto& p : peers_) p->world->Step();
            net_.Run();
        }
    }
    // Steps until `pred` holds or `limit` seconds pass; returns whether it held.
    template <class Pred>
    bool RunUntil(Pred pred, double limit, double dt = 1.0 / 30.0) {
        for (double t = 0; t < limit; t += dt) {
            if (pred()) return true;
            Run(dt, dt);
        }
        return pred();
    }

    net::InProcNetwork& network() { return net_; }
    std::vector<std::unique_ptr<GamePeer>>& peers() { return peers_; }

    ew::VirtualClock clock;

  private:
    net::InProcNetwork net_;
    std::vector<std::unique_ptr<GamePeer>> peers_;
};

}  // namespace gametest
