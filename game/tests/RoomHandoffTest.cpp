// The master handoff around ads: the blocking test, the candidate rule, handing off when the master
// opens an ad or is paused, the watchdog, a joiner taking over from a master stuck in an ad, the ad
// token's clean-up and whether ad prompts may be offered.
#include "RoomTestSupport.h"

namespace {

using namespace roomtest;

// An empty optional leaves its key out altogether, so a case can tell a missing mark from one that
// holds false or 0. The inAd mark takes a whole net::Value, which lets a case store a value of the
// wrong type.
net::Player PlayerWith(std::optional<net::Value> inAd, std::optional<int> inAdAt, std::optional<int> rwdAt) {
    net::Player p;
    p.actor = 1;
    if (inAd) p.props["inAd"] = *inAd;
    if (inAdAt) p.props["inAdAt"] = *inAdAt;
    if (rwdAt) p.props["rwdAt"] = *rwdAt;
    return p;
}

// A player in an ad stops blocking once rwdAt has reached inAdAt: with a start of 500, a reward at
// 500 or 900 frees the player and one at 499 does not. Comparing the two times is not enough,
// though: the start at 0 without a reward and the reward at -1000 after a start at -2000 must both
// still block.
TEST(RoomHandoffRules, BlockingAd) {
    struct Case {
        const char* what;
        net::Player p;
        bool inAd, blocking;
    };
    const Case cases[] = {
        {"no marks", PlayerWith({}, {}, {}), false, false},
        {"in ad, started at 0", PlayerWith(true, 0, {}), true, true},
        {"in ad, no start", PlayerWith(true, {}, {}), true, true},
        {"in ad, no reward yet", PlayerWith(true, 500, {}), true, true},
        {"in ad, older reward", PlayerWith(true, 500, 499), true, true},
        {"in ad, rewarded at the start", PlayerWith(true, 500, 500), true, false},
        {"in ad, rewarded after", PlayerWith(true, 500, 900), true, false},
        {"negative server time, rewarded after", PlayerWith(true, -2000, -1000), true, true},
        {"not in ad", PlayerWith(false, 500, {}), false, false},
        {"inAd of the wrong type", PlayerWith(net::Value(1), 500, {}), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoomManager::PlayerInAd(&c.p), c.inAd) << c.what;
        EXPECT_EQ(RoomManager::PlayerInAdBlocking(&c.p), c.blocking) << c.what;
    }
    // Both tests accept a null player and answer false, so the result of FindPlayer can be handed
    // to them directly, as later tests do.
    EXPECT_FALSE(RoomManager::PlayerInAd(nullptr));
    EXPECT_FALSE(RoomManager::PlayerInAdBlocking(nullptr));
    net::Player floatStart = PlayerWith(true, {}, {});
    floatStart.props["inAdAt"] = 500.0f;  // absent as an int: reads 0, so blocking
    EXPECT_TRUE(RoomManager::PlayerInAdBlocking(&floatStart));
}

// A room "Camp" of `n` menu peers (actor i+1 is peers[i]); peers[0] created it and is master.
class RoomHandoff : public ::testing::Test {
  protected:
    // All peers reach the lobby first, then enter the room one after another. That order ties
    // actor i + 1 to peers[i], which the actor numbers expected in the tests depend on.
    void StartRoom(int n) {
        for (int i = 0; i < n; ++i)
            peers.push_back(&AddMenuPeer(net, std::string(1, static_cast<char>('a' + i))));
        ASSERT_TRUE(net.RunUntil(
            [&] {
                for (auto* p : peers)
                    if (!InLobbyMenu(*p)) return false;
                return true;
            },
            5));
        CreateFromMenu(net, *peers[0], "Camp");
        for (int i = 1; i < n; ++i) JoinFromLobby(net, *peers[i], "Camp");
        net.Run(0.5);
        ASSERT_TRUE(peers[0]->client().IsMasterClient());
    }
    // Marks peer i as inside an ad as the ad layer does, optionally already rewarded.
    void MarkInAd(int i, bool rewarded = false) {
        peers[i]->In([&] {
            net::Properties p;
            // The start time is positive and differs per peer. With rewarded set, the reward gets
            // the same time, for example 1001 for both on peers[1], which is the earliest reward
            // that ends the blocking.
            int at = 1000 + i;
            p["inAd"] = true;
            p["inAdAt"] = at;
            if (rewarded) p["rwdAt"] = at;
            peers[i]->client().SetLocalPlayerProperties(p);
        });
    }
    // This reads peer i's own copy of the room, so asking several peers shows whether they agree
    // on the master.
    int MasterActor(int i = 0) { return peers[i]->client().CurrentRoom()->masterActor; }
    // The answer 0 stands for no candidate; it cannot be mistaken for a player, since actor
    // numbers here start at 1.
    int Candidate(int i = 0) {
        return peers[i]->In([&] {
            const net::Player* c = RM(*peers[i]).PickNextMasterCandidate();
            return c ? c->actor : 0;
        });
    }

    GameNet net{FastRooms()};
    // The pointers do not own the peers. Tests that add a player after StartRoom push it here
    // themselves to keep the index and actor number in step.
    std::vector<GamePeer*> peers;
};

TEST_F(RoomHandoff, CandidateIsTheLowestActivePlayerNotInABlockingAd) {
    StartRoom(4);
    struct Case {
        const char* what;
        std::vector<int> blocking;  // peers marked in a blocking ad (indices)
        std::vector<int> rewarded;  // peers in an ad that was already rewarded
        int candidate;              // actor
    };
    // Actor 1 is master throughout and so is never the expected answer. With peers 1 and 2
    // blocking, actors 2 and 3 are passed over and 4 remains; with peers 1 to 3 blocking nobody
    // remains, and the choice falls back to the lowest, actor 2.
    const Case cases[] = {
        {"nobody in an ad", {}, {}, 2},
        {"actor 2 in an ad", {1}, {}, 3},
        {"actors 2 and 3 in ads", {1, 2}, {}, 4},
        {"every other player in an ad: the lowest anyway", {1, 2, 3}, {}, 2},
        {"actor 2 rewarded: no longer blocking", {}, {1}, 2},
    };
    for (const Case& c : cases) {
        // One room serves all the cases, so the marks of the previous case are wiped first.
        // Otherwise actors 2 to 4 would carry their ads from the fourth case into the fifth.
        for (size_t i = 0; i < peers.size(); ++i) {
            peers[i]->In([&] {
                net::Properties clear;
                clear["inAd"] = false;
                clear["inAdAt"] = 0;
                clear["rwdAt"] = nullptr;
                peers[i]->client().SetLocalPlayerProperties(clear);
            });
        }
        // The cleared marks travel to the other peers before the new ones are set, and the second
        // run does the same for the new marks.
        net.Run(0.1);
        for (int i : c.blocking) MarkInAd(i);
        for (int i : c.rewarded) MarkInAd(i, true);
        net.Run(0.1);
        // Every peer computes the same answer from the same properties.
        ASSERT_EQ(MasterActor(), 1);
        for (size_t i = 0; i < peers.size(); ++i)
            EXPECT_EQ(Candidate(static_cast<int>(i)), c.candidate) << c.what << " on " << peers[i]->name;
    }
}

TEST_F(RoomHandoff, CandidateSkipsInactivePlayers) {
    StartRoom(3);
    peers[1]->device->SetBlackhole(true);
    peers[1]->device->Cut();  // actor 2 drops and stays away
    // The dropped player is still found in the room but flagged inactive, so the candidate rule
    // has to look at the flag and not just at who is listed.
    ASSERT_TRUE(net.RunUntil(
        [&] {
            auto* p = peers[0]->client().FindPlayer(2);
            return p && p->inactive;
        },
        5));
    EXPECT_EQ(Candidate(), 3);
}

TEST_F(RoomHandoff, MasterOpeningAnAdHandsTheRoleToTheCandidate) {
    StartRoom(3);
    // This makes the lowest other actor unsuitable, so the role has to pass over 2 and go to 3.
    MarkInAd(1);  // actor 2 is in an ad of its own
    net.Run(0.2);
    peers[0]->In([&] { RM(*peers[0]).OnRewardOpened(); });
    EXPECT_TRUE(peers[0]->log->Contains("[RM] OnRewardOpened | isMaster=True actor=1"));
    EXPECT_TRUE(peers[0]->log->Contains("[RM] TryHandoffMaster: candidate=3 sent=True"));
    ASSERT_TRUE(net.RunUntil([&] { return peers[2]->client().IsMasterClient(); }, 1));
    net.Run(1);
    for (auto* p : peers) {
        EXPECT_EQ(p->client().CurrentRoom()->masterActor, 3) << p->name;
        EXPECT_TRUE(p->log->Contains("[RM] Master switched -> c")) << p->name;
        // Prompts are refused on all three peers, including the new master, because actors 1 and 2
        // are still marked as in an ad.
        EXPECT_FALSE(RM(*p).AdPromptAllowed()) << p->name;
    }
    // The role does not come back when the ad closes; ad prompts are allowed again once nobody is in one.
    peers[0]->In([&] { RM(*peers[0]).OnRewardClosed(); });
    // Actor 2 was marked by setting its properties directly, not through OnRewardOpened, and
    // closing must clear that mark too. Prompts return only when both ads are over.
    peers[1]->In([&] { RM(*peers[1]).OnRewardClosed(); });
    net.Run(0.5);
    for (auto* p : peers) {
        EXPECT_EQ(p->client().CurrentRoom()->masterActor, 3) << p->name;
        EXPECT_TRUE(RM(*p).AdPromptAllowed()) << p->name;
    }
}

TEST_F(RoomHandoff, AdPromptsNeedTwoPlayersAndNobodyInAnAd) {
    StartRoom(1);
    EXPECT_FALSE(RM(*peers[0]).AdPromptAllowed());  // alone in the room
    // The second player is added by hand because StartRoom would create the room again.
    auto& b = AddMenuPeer(net, "b");
    peers.push_back(&b);
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(b); }, 5));
    JoinFromLobby(net, b, "Camp");
    net.Run(0.3);
    EXPECT_TRUE(RM(*peers[0]).AdPromptAllowed());
    EXPECT_TRUE(RM(b).AdPromptAllowed());
    // The player who opens the ad is not the master, so no handoff is involved here and only the
    // prompt rule changes.
    b.In([&] { RM(b).OnRewardOpened(); });
    net.Run(0.3);
    EXPECT_FALSE(RM(*peers[0]).AdPromptAllowed());
    EXPECT_FALSE(RM(b).AdPromptAllowed());
    b.In([&] { RM(b).OnRewardClosed(); });
    net.Run(0.3);
    EXPECT_TRUE(RM(*peers[0]).AdPromptAllowed());
    EXPECT_TRUE(RM(b).AdPromptAllowed());
}

TEST_F(RoomHandoff, AloneInAnAdTheWatchdogRepeatsAndAJoinerTakesOver) {
    StartRoom(1);
    peers[0]->In([&] { RM(*peers[0]).OnRewardOpened(); });
    // The run covers three one-second repeats with 0.2 s to spare, hence at least three log lines.
    // With nobody to take the role, the master keeps it.
    net.Run(3.2);
    EXPECT_GE(peers[0]->log->Count("[RM] No candidate to handoff."), 3);  // the watchdog, every second
    EXPECT_TRUE(peers[0]->client().IsMasterClient());

    auto& b = AddMenuPeer(net, "b");
    peers.push_back(&b);
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(b); }, 5));
    JoinFromLobby(net, b, "Camp");
    EXPECT_TRUE(net.RunUntil([&] { return b.client().IsMasterClient(); }, 5));
    net.Run(0.5);
    // The change is checked on the old master's side as well, so both peers agree on actor 2.
    EXPECT_EQ(peers[0]->client().CurrentRoom()->masterActor, 2);
}

TEST_F(RoomHandoff, OnlyTheLowestEligibleJoinerTakesOver) {
    StartRoom(1);
    peers[0]->In([&] { RM(*peers[0]).OnRewardOpened(); });
    net.Run(0.5);
    // Two players join in the same moment; actor 2 is the lowest eligible one.
    auto& b = AddMenuPeer(net, "b");
    auto& c = AddMenuPeer(net, "c");
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(b) && InLobbyMenu(c); }, 5));
    // Being in the lobby is not enough: the room must be listed on both peers before either entry
    // can be clicked. No time runs between the two clicks, so neither join is finished when the
    // other starts.
    ASSERT_TRUE(net.RunUntil([&] { return RM(b).lobby().Entry("Camp") && RM(c).lobby().Entry("Camp"); }, 5));
    ClickEntry(b, "Camp");
    ClickEntry(c, "Camp");
    net.Run(6);
    ASSERT_TRUE(b.client().InRoom() && c.client().InRoom());
    EXPECT_EQ(b.client().LocalActor(), 2);
    // Actor 3 also finds the master in an ad when it joins, but must leave the role to actor 2.
    // Both it and the old master have to name 2.
    EXPECT_EQ(c.client().CurrentRoom()->masterActor, 2);
    EXPECT_EQ(peers[0]->client().CurrentRoom()->masterActor, 2);
}

TEST_F(RoomHandoff, PausedMasterHandsOff) {
    StartRoom(2);
    peers[0]->world->SetApplicationPause(true);
    ASSERT_TRUE(net.RunUntil([&] { return peers[1]->client().IsMasterClient(); }, 1));
    peers[0]->world->SetApplicationPause(false);
    net.Run(1.5);
    EXPECT_EQ(peers[0]->client().CurrentRoom()->masterActor, 2);  // it does not come back by itself
}

TEST_F(RoomHandoff, FocusAfterAnAdWithoutCloseClearsTheMark) {
    StartRoom(2);
    peers[1]->In([&] { RM(*peers[1]).OnRewardOpened(); });
    net.Run(0.3);
    ASSERT_TRUE(RoomManager::PlayerInAd(peers[0]->client().FindPlayer(2)));
    int resumed = 0;
    // The handler refers to the local counter, so it is removed again before the test ends and the
    // counter goes away.
    int sub = peers[1]->In([&] { return RoomManager::AppResumed().Add([&] { ++resumed; }); });
    peers[1]->world->SetApplicationFocus(false);
    peers[1]->world->SetApplicationFocus(true);
    net.Run(0.3);
    EXPECT_FALSE(RoomManager::PlayerInAd(peers[0]->client().FindPlayer(2)));
    // Clearing writes 0 to inAdAt and keeps the key; at() would throw if the key had been removed.
    EXPECT_EQ(peers[0]->client().FindPlayer(2)->props.at("inAdAt"), net::Value(0));
    EXPECT_GE(resumed, 1);
    peers[1]->In([&] { RoomManager::AppResumed().Remove(sub); });
}

TEST_F(RoomHandoff, TheMasterClearsTheAdTokenOfAPlayerWhoLeft) {
    StartRoom(3);
    peers[1]->In([&] {
        net::Properties p;
        p["adViewer"] = 2;
        peers[1]->client().SetRoomProperties(p);
    });
    net.Run(0.3);
    ASSERT_EQ(peers[0]->client().CurrentRoom()->props.count("adViewer"), 1u);
    // The player leaves without releasing its token, so a remaining member has to remove it. Only
    // peers 0 and 2 are asked, since peer 1 is no longer in the room.
    peers[1]->In([&] { RM(*peers[1]).LeaveToMainMenu(); });
    net.Run(3);
    for (int i : {0, 2})
        EXPECT_EQ(peers[i]->client().CurrentRoom()->props.count("adViewer"), 0u) << peers[i]->name;

    // A token naming no member at all is cleared at the next player-property change.
    peers[2]->In([&] {
        net::Properties p;
        p["adViewer"] = 42;
        peers[2]->client().SetRoomProperties(p);
    });
    net.Run(0.3);
    // Nobody leaves in this part, so the marks serve only as the property change that sets off the
    // clean-up.
    MarkInAd(2, true);
    net.Run(0.3);
    EXPECT_EQ(peers[0]->client().CurrentRoom()->props.count("adViewer"), 0u);
}

TEST_F(RoomHandoff, GrantedRewardReleasesTheTokenAndStopsBlocking) {
    StartRoom(2);
    peers[1]->In([&] {
        RM(*peers[1]).OnRewardOpened();
        net::Properties p;
        p["adViewer"] = 2;
        peers[1]->client().SetRoomProperties(p);
    });
    net.Run(0.3);
    peers[1]->In([&] { RM(*peers[1]).OnRewardGranted(); });
    net.Run(0.3);
    const net::Player* p2 = peers[0]->client().FindPlayer(2);
    // The grant clears inAd itself, before any OnRewardClosed. A reward time alone would stop the
    // blocking but leave the player counted as in an ad.
    EXPECT_FALSE(RoomManager::PlayerInAd(p2));
    EXPECT_FALSE(RoomManager::PlayerInAdBlocking(p2));
    EXPECT_EQ(peers[0]->client().CurrentRoom()->props.count("adViewer"), 0u);
}

}  // namespace
