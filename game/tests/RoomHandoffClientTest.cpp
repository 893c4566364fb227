// The handoff rules over bare networking clients in one room (no worlds, no menu): the candidate for
// master, whether ad prompts are allowed, handing the role on, the master being away, the ad token.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <engine/Clock.h>
#include <engine/Log.h>
#include <net/Client.h>
#include <net/InProcNetwork.h>

#include "Managers/RoomManagerHandoff.h"

namespace {

class HandoffClients : public ::testing::Test {
  protected:
    HandoffClients() : net(clock) { ew::Logger::SetConsole(false); }

    // n clients in a new room; clients[i] is actor i + 1 and clients[0] created it.
    void StartRoom(int n, const std::string& room = "Camp") {
        for (int i = 0; i < n; ++i) {
            net::ClientConfig cfg;
            cfg.clock = &clock;
            cfg.transport = &net.AddDevice();
            clients.push_back(std::make_unique<net::Client>(cfg));
            net::ConnectSettings s;
            s.server = net::InProcNetwork::kUrl;
            s.userId = s.nickname = "p" + std::to_string(i + 1);
            ASSERT_TRUE(clients.back()->ConnectUsingSettings(s));
            Pump(1);
            if (i == 0)
                clients[0]->CreateRoom(room);
            else
                clients.back()->JoinRoom(room);
            Pump(0.5);
            ASSERT_TRUE(clients.back()->InRoom());
            ASSERT_EQ(clients.back()->LocalActor(), i + 1);
        }
    }
    void Pump(double seconds) {
        double end = clock.Now() + seconds;
        while (clock.Now() < end) {
            net.Run();
            for (auto& c : clients) c->Service();
            clock.Advance(0.02);
        }
    }
    // Marks client i inside an ad started at `at`, optionally rewarded at `rewardedAt`.
    void InAd(int i, int at, int rewardedAt = 0) {
        net::Properties p = handoff::InAdMarks(true, at);
        if (rewardedAt) p[handoff::kRewardAt] = rewardedAt;
        clients[i]->SetLocalPlayerProperties(p);
        Pump(0.2);
    }
    int Candidate(int from = 0) {
        const net::Player* p = handoff::NextMasterCandidate(*clients[from]);
        return p ? p->actor : 0;
    }

    ew::VirtualClock clock;
    net::InProcNetwork net;
    std::vector<std::unique_ptr<net::Client>> clients;
};

TEST_F(HandoffClients, CandidateIsTheLowestOtherActorPreferringOneNotInABlockingAd) {
    StartRoom(4);
    EXPECT_EQ(Candidate(0), 2);
    EXPECT_EQ(Candidate(3), 2);  // every member sees the same candidate
    InAd(1, 1000);               // actor 2 in a blocking ad
    EXPECT_EQ(Candidate(0), 3);
    InAd(2, 1000, 1000);  // actor 3 in an ad, rewarded when it started: not blocking
    EXPECT_EQ(Candidate(0), 3);
    InAd(2, 2000, 1000);  // a new ad after the reward: blocking again
    InAd(3, 1000);
    EXPECT_EQ(Candidate(0), 2) << "all blocking: the lowest of them";
}

TEST_F(HandoffClients, PromptsNeedTwoPlayersAndNobodyInAnAd) {
    StartRoom(1, "Alone");
    EXPECT_FALSE(handoff::PromptAllowed(*clients[0]));
    clients.clear();
    StartRoom(2, "Pair");
    EXPECT_TRUE(handoff::PromptAllowed(*clients[0]));
    InAd(1, 1000, 1000);  // even an ad that does not block
    EXPECT_FALSE(handoff::PromptAllowed(*clients[0]));
    EXPECT_FALSE(handoff::PromptAllowed(*clients[1]));
    clients[1]->SetLocalPlayerProperties(handoff::InAdMarks(false, 0));
    Pump(0.2);
    EXPECT_TRUE(handoff::PromptAllowed(*clients[0]));
}

TEST_F(HandoffClients, OnlyTheMasterHandsOnAndAMasterInAnAdIsAway) {
    StartRoom(3);
    EXPECT_FALSE(handoff::TryHandoff(*clients[1])) << "not master";
    EXPECT_FALSE(handoff::MasterAway(*clients[1]));
    InAd(0, 1000);
    EXPECT_TRUE(handoff::MasterAway(*clients[1]));
    EXPECT_TRUE(handoff::TryHandoff(*clients[0]));
    Pump(0.5);
    EXPECT_TRUE(clients[1]->IsMasterClient());
    EXPECT_FALSE(handoff::MasterAway(*clients[2]));
    EXPECT_EQ(handoff::NextMasterCandidate(*clients[1])->actor, 3) << "the old master still blocks";
}

TEST_F(HandoffClients, TheAdTokenIsReadAndCleared) {
    StartRoom(2);
    int viewer = 0;
    EXPECT_FALSE(handoff::AdViewer(*clients[1], viewer));
    net::Properties token;
    token[handoff::kAdViewer] = 2;
    clients[0]->SetRoomProperties(token);
    Pump(0.3);
    ASSERT_TRUE(handoff::AdViewer(*clients[1], viewer));
    EXPECT_EQ(viewer, 2);
    handoff::ClearAdViewer(*clients[0]);
    Pump(0.3);
    EXPECT_FALSE(handoff::AdViewer(*clients[1], viewer));
    net::Properties reward = handoff::RewardMarks(1234);
    EXPECT_EQ(reward.size(), 2u);
    EXPECT_EQ(reward[handoff::kInAd], net::Value(false));
    EXPECT_EQ(reward[handoff::kRewardAt], net::Value(1234));
}

}  // namespace
