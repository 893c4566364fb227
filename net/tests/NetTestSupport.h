/*
 * Puts several clients and one service on an in-process network in a single thread, where time
 * moves when a test pumps it. A test asks the fixture for peers, calls their clients through
 * operator->, and lets Pump carry messages between network and peers while it advances the shared
 * clock. What comes back reaches a peer's recorder as callbacks, is kept as short text lines and
 * is compared as text. The service's answers arrive during a pump, so a test must pump after a
 * request before it looks at the outcome.
 */
#pragma once
// Peers on the in-process network, on a virtual clock, with their events written down as short lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <engine/Clock.h>
#include <engine/Log.h>

#include "net/Client.h"
#include "net/InProcNetwork.h"

namespace nettest {

using namespace net;

inline std::string Join(const std::vector<std::string>& v, const char* sep = ",") {
    std::string s;
    for (auto& e : v) s += (s.empty() ? "" : sep) + e;
    return s;
}
// Values are left out: a line such as roomProps:adViewer tells which key changed, and a test reads
// the property itself to check its value.
inline std::string Keys(const Properties& p) {
    std::vector<std::string> k;
    for (auto& [key, v] : p) k.push_back(key);
    return Join(k);
}

// Writes every event down as one line.
struct Recorder : Listener, SceneListener {
    std::vector<std::string> lines;
    void Add(std::string s) { lines.push_back(std::move(s)); }

    void OnConnectedToMaster() override { Add("connected"); }
    void OnDisconnected(DisconnectCause c, const std::string&) override {
        Add(std::string("disconnected:") + DisconnectCauseName(c));
    }
    void OnJoinedLobby() override { Add("lobby"); }
    void OnLeftLobby() override { Add("leftLobby"); }
    void OnRoomListUpdate(const std::vector<RoomInfo>& rooms) override {
        // One line per room in the update, for example list:Camp:1/5:hasPwd, or
        // list:Camp:0/5:removed:hasPwd once the room is gone.
        for (auto& r : rooms)
            Add("list:" + r.name + ":" + std::to_string(r.playerCount) + "/" + std::to_string(r.maxPlayers) +
                (r.removed ? ":removed" : "") + (r.props.empty() ? "" : ":" + Keys(r.props)));
    }
    void OnCreatedRoom() override { Add("created"); }
    void OnCreateRoomFailed(ErrorCode c, const std::string& m) override {
        Add("createFailed:" + std::to_string(static_cast<int>(c)) + ":" + m);
    }
    void OnJoinedRoom() override { Add("joined"); }
    void OnJoinRoomFailed(ErrorCode c, const std::string& m) override {
        Add("joinFailed:" + std::to_string(static_cast<int>(c)) + ":" + m);
    }
    void OnLeftRoom() override { Add("left"); }
    void OnPlayerEnteredRoom(const Player& p) override { Add("entered:" + std::to_string(p.actor)); }
    void OnPlayerLeftRoom(const Player& p) override {
        Add("playerLeft:" + std::to_string(p.actor) + (p.inactive ? ":inactive" : ""));
    }
    void OnMasterClientSwitched(const Player& p) override { Add("master:" + std::to_string(p.actor)); }
    void OnRoomPropertiesUpdate(const Properties& c) override { Add("roomProps:" + Keys(c)); }
    void OnPlayerPropertiesUpdate(const Player& p, const Properties& c) override {
        Add("playerProps:" + std::to_string(p.actor) + ":" + Keys(c));
    }
    void OnRequestRefused(const std::string& op, ErrorCode c, const std::string&) override {
        Add("refused:" + op + ":" + ErrorMessage(c));
    }
    void OnLoadScene(const std::string& s) override { Add("loadScene:" + s); }

    // A finished line reads rpc:5:RPC_Test(7) from 1 master local; the last two words appear when
    // the flags are set, so a call run on the sender differs from one that came back through the
    // server.
    void OnRemoteCall(const RemoteCall& c) override {
        std::vector<std::string> args;
        for (auto& a : c.args) args.push_back(a.ToString());
        Add("rpc:" + std::to_string(c.viewId) + ":" + c.name + "(" + Join(args) + ")" + " from " +
            std::to_string(c.sender) + (c.senderWasMaster ? " master" : "") + (c.local ? " local" : ""));
    }
    void OnInstantiate(const InstantiateInfo& i) override {
        Add("inst:" + std::to_string(i.viewId) + ":" + i.templateName + " owner " + std::to_string(i.owner));
    }
    void OnDestroy(int viewId, int) override { Add("destroy:" + std::to_string(viewId)); }
    void OnOwnershipChanged(int viewId, int o, int n) override {
        Add("owner:" + std::to_string(viewId) + ":" + std::to_string(o) + "->" + std::to_string(n));
    }
    void OnObservedState(int viewId, int sender, const Value& d) override {
        Add("state:" + std::to_string(viewId) + " from " + std::to_string(sender) + " " + d.ToString());
    }

    // Lines starting with `prefix`, and forgets all lines.
    std::vector<std::string> Take(const std::string& prefix = "") {
        // Lines that do not match are lost too: with entered:2 and master:3 recorded,
        // Take("master") returns master:3 and a following Take("entered") finds nothing.
        std::vector<std::string> out;
        for (auto& l : lines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        lines.clear();
        return out;
    }
    // Compares whole lines, unlike the prefix match in Take, and leaves the record as it is.
    bool Has(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

struct Peer {
    InProcNetwork::Device* device;
    std::unique_ptr<Client> client;
    Recorder rec;
    Client* operator->() { return client.get(); }
};

class NetFixture : public ::testing::Test {
  protected:
    explicit NetFixture(InProcNetwork::Options options = {}) : net(clock, options) {
        ew::Logger::SetConsole(false);
    }

    Peer& AddPeer(const std::string& user) {
        // The client is given a pointer to rec, and tests hold on to the returned reference, so a
        // Peer lives on the heap where growth of the vector does not move it.
        auto p = std::make_unique<Peer>();
        p->device = &net.AddDevice();
        ClientConfig cfg;
        cfg.clock = &clock;
        cfg.transport = p->device;
        p->client = std::make_unique<Client>(cfg);
        p->client->AddListener(&p->rec);
        p->client->SetSceneListener(&p->rec);
        peers.push_back(std::move(p));
        settings[user] = Settings(user);
        users.push_back(user);
        return *peers.back();
    }
    static ConnectSettings Settings(const std::string& user) {
        ConnectSettings s;
        s.server = InProcNetwork::kUrl;
        s.userId = user;
        s.nickname = user;
        return s;
    }
    // Runs the network and every peer for `seconds` of virtual time.
    void Pump(double seconds = 0.2, double step = 0.02) {
        double end = clock.Now() + seconds;
        while (true) {
            // Run comes before Service so that peers see what is due now, and again after it so
            // that their new messages set off without waiting for the next step.
            net.Run();
            for (auto& p : peers) p->client->Service();
            net.Run();
            // The end is tested after the work, so peers are serviced at the end time as well and
            // Pump(0) still makes one pass. The last step is cut short: 0.05 s in steps of 0.02
            // advances by 0.02, 0.02 and 0.01.
            if (clock.Now() >= end) break;
            clock.Advance(std::min(step, end - clock.Now()));
        }
    }
    Peer& Connected(const std::string& user) {
        Peer& p = AddPeer(user);
        EXPECT_TRUE(p->ConnectUsingSettings(Settings(user)));
        Pump(1.0);
        EXPECT_TRUE(p->IsConnectedAndReady()) << user;
        p.rec.Take();
        return p;
    }
    // A peer connected and in `room` (created if needed by the first).
    Peer& InRoom(const std::string& user, const std::string& room, RoomOptions opt = {}) {
        Peer& p = Connected(user);
        // opt counts just for the peer that creates the room; later ones join by name. The record
        // is kept, so a test can still read joined and the replayed cache.
        if (peers.size() == 1 || !anyRoom) {
            p->CreateRoom(room, opt);
            anyRoom = true;
        } else {
            p->JoinRoom(room);
        }
        Pump(0.5);
        EXPECT_TRUE(p->InRoom()) << user << ": " << Join(p.rec.lines);
        return p;
    }
    void ClearAll() {
        for (auto& p : peers) p->rec.Take();
    }

    // Declared before the network and the peers, which are both given it, so that it outlives
    // them.
    ew::VirtualClock clock;
    InProcNetwork net;
    std::vector<std::unique_ptr<Peer>> peers;
    std::map<std::string, ConnectSettings> settings;
    std::vector<std::string> users;
    bool anyRoom = false;
};

}  // namespace nettest
