// Offline mode: the same room service inside the client, so solo play runs the networked code as is.
#include "NetTestSupport.h"

using namespace nettest;

namespace {

// The client gets a clock but no transport, so whatever the tests see comes from the client
// itself.
struct Offline : ::testing::Test {
    Offline() {
        ew::Logger::SetConsole(false);
        ClientConfig cfg;
        cfg.clock = &clock;
        client = std::make_unique<Client>(cfg);
        client->AddListener(&rec);
        client->SetSceneListener(&rec);
    }
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // Service runs before the clock moves, so Frame(1) handles events at the old time and
            // ends 1/60 s later.
            client->Service();
            clock.Advance(1.0 / 60);
        }
    }
    ew::VirtualClock clock;
    std::unique_ptr<Client> client;
    Recorder rec;
};

TEST_F(Offline, SoloRoomHasOneMemberWhoIsMasterAndEveryCallWorks) {
    client->SetOfflineMode(true);
    EXPECT_TRUE(client->IsConnectedAndReady()) << "ready at once";
    EXPECT_TRUE(client->CreateRoom("Solo")) << "in the same frame";
    // The calls above return at once, but their events reach the listener during Service.
    Frame(2);
    EXPECT_EQ(rec.Take(), (std::vector<std::string>{"connected", "created", "joined"}));
    ASSERT_TRUE(client->InRoom());
    EXPECT_EQ(client->CurrentRoom()->name, "Solo");
    EXPECT_EQ(client->PlayerList().size(), 1u);
    EXPECT_TRUE(client->IsMasterClient());
    EXPECT_EQ(client->LocalActor(), 1);

    int player = client->Instantiate("Player", {1, 0, 1}, {0, 0, 0, 1});
    // Ids are the actor number times 1000 plus a running count, so the first object of actor 1 is
    // 1001.
    EXPECT_EQ(player, 1001);
    client->RemoteCall(player, "SetInHandRPC", Target::ToAll, {"Axe"});
    client->RemoteCall(player, "RPC_RequestFullState", Target::ToMaster);
    client->RemoteCall(player, "RPC_Other", Target::ToOthers);
    // No Frame has run since the calls: ToAll and ToMaster are carried out inside the call, and
    // ToOthers has nobody to reach.
    EXPECT_EQ(rec.Take(), (std::vector<std::string>{"rpc:1001:SetInHandRPC(\"Axe\") from 1 master local",
                                                    "rpc:1001:RPC_RequestFullState() from 1 master local"}));
    client->RemoteCall(player, "RPC_ViaServer", Target::ToAllViaServer);
    // The null Value as the expected one means the key must still be absent.
    client->SetRoomProperties({{"adViewer", 1}}, {{"adViewer", Value()}});
    client->SetLocalPlayerProperties({{"inAd", true}});
    Frame(2);
    EXPECT_EQ(rec.Take(), (std::vector<std::string>{"rpc:1001:RPC_ViaServer() from 1 master",
                                                    "roomProps:adViewer", "playerProps:1:inAd"}));
    EXPECT_FALSE(client->SetMasterClient(2)) << "nobody to hand over to";
    EXPECT_TRUE(client->IsMine(player));
}

TEST_F(Offline, ServerTimeIsTheTimeSinceStartAndLeavingWorksAsOnline) {
    clock.Advance(12.3456);
    client->SetOfflineMode(true);
    client->CreateRoom("Solo");
    Frame();
    // 12.3456 s plus 1/60 s is 12.36227 s, cut down to 12362 ms.
    EXPECT_EQ(client->ServerTimestamp(), 12362) << "12.3456 s + one frame, in whole ms";
    EXPECT_TRUE(client->LeaveRoom());
    Frame(2);
    EXPECT_EQ(rec.Take("left"), std::vector<std::string>{"left"});
    EXPECT_TRUE(client->IsConnectedAndReady());
    client->CreateRoom("Solo");
    Frame(2);
    EXPECT_TRUE(client->InRoom()) << "the solo room can be made again at once";
    rec.Take();
    client->SetOfflineMode(false);
    Frame();
    // Switching offline mode off inside a room reports the leaving and ends in Disconnected
    // without a disconnected event.
    EXPECT_EQ(rec.Take(), std::vector<std::string>{"left"});
    EXPECT_EQ(client->State(), ClientState::Disconnected);
    EXPECT_FALSE(client->InRoom());
}

}  // namespace
