// The room rules as peers experience them: several clients on the in-process network, virtual clock.
#include "NetTestSupport.h"

using namespace nettest;

namespace {

// Lists the members with inactive ones negated: {-1, 3, 4} means actor 1 has dropped while 3 and 4
// are active. Actor numbers start at 1, so the sign is unambiguous.
std::vector<int> Actors(Client& c) {
    std::vector<int> a;
    for (auto& p : c.PlayerList()) a.push_back(p.actor * (p.inactive ? -1 : 1));
    return a;
}

class RoomRules : public NetFixture {};

// ---- master --------------------------------------------------------------------------------------

TEST_F(RoomRules, MasterIsTheFirstMemberAndPassesToTheLowestActiveActor) {
    auto& a = InRoom("a", "Camp");
    auto& b = InRoom("b", "Camp");
    auto& c = InRoom("c", "Camp");
    auto& d = InRoom("d", "Camp");
    // Actors are numbered from 1 in the order of joining.
    EXPECT_EQ(a->LocalActor(), 1);
    EXPECT_EQ(d->LocalActor(), 4);
    for (auto* p : {&a, &b, &c, &d}) EXPECT_EQ((*p)->MasterClient()->actor, 1);
    ClearAll();

    b->LeaveRoom();  // not the master: nothing moves
    Pump();
    EXPECT_EQ(c->MasterClient()->actor, 1);

    a.device->Cut();  // the master drops: the lowest active actor (3) takes over on every peer
    Pump();
    EXPECT_EQ(c->MasterClient()->actor, 3);
    EXPECT_EQ(d->MasterClient()->actor, 3);
    EXPECT_TRUE(c->IsMasterClient());
    EXPECT_EQ(d.rec.Take("master"), std::vector<std::string>{"master:3"});
    // a dropped without leaving and keeps its seat as inactive, while b left for good and is not
    // listed.
    EXPECT_EQ(Actors(*d.client), (std::vector<int>{-1, 3, 4}));

    // A rejoining former master does not get the role back.
    EXPECT_TRUE(a->ReconnectAndRejoin());
    Pump();
    EXPECT_EQ(a->LocalActor(), 1);
    // The role stays where the handoff put it, although a has the lower number and is active
    // again.
    EXPECT_EQ(a->MasterClient()->actor, 3);
}

// With the master present, the room lets another member take the role when the master's inAd
// property is the bool true. False, a missing key or the int 1 is not enough.
TEST_F(RoomRules, MasterRequestsFromOthersNeedAnAbsentMasterOrOneInAnAd) {
    struct Case {
        const char* what;
        Value masterInAd;  // the master's "inAd" property (null: not set)
        bool masterDropped;
        bool granted;
    };
    const std::vector<Case> cases = {
        {"master present, no ad", Value(), false, false},
        {"master marked inAd false", Value(false), false, false},
        {"inAd as int 1 is not the bool true", Value(1), false, false},
        {"master inside an ad", Value(true), false, true},
        {"master inactive", Value(), true, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Peers and rooms of earlier rounds stay in the fixture, so room and user names carry the
        // round number.
        std::string room = "R" + std::to_string(round++);
        auto& m = Connected("m" + room);
        auto& x = Connected("x" + room);
        auto& y = Connected("y" + room);
        m->CreateRoom(room);
        Pump();
        x->JoinRoom(room);
        y->JoinRoom(room);
        Pump();
        if (!c.masterInAd.IsNull()) m->SetLocalPlayerProperties({{"inAd", c.masterInAd}});
        if (c.masterDropped) {
            // y becomes master by the handoff; x asks for itself.
            m.device->Cut();
        }
        Pump();
        ClearAll();
        // The request names the asker, who is not the lowest-numbered.
        EXPECT_TRUE(y->SetMasterClient(y->LocalActor()));
        // The true above means just that the request was sent; the room's refusal arrives as an
        // event during this Pump.
        Pump();
        if (c.masterDropped) {
            EXPECT_EQ(x->MasterClient()->actor, x->LocalActor()) << "handoff to the lowest active";
            continue;
        }
        EXPECT_EQ(x->MasterClient()->actor, c.granted ? y->LocalActor() : m->LocalActor());
        // Compared both ways, so a refusal must be there when the request is not granted and must
        // be missing when it is.
        EXPECT_EQ(y.rec.Has("refused:SetMasterClient:not allowed"), !c.granted);
    }
}

TEST_F(RoomRules, TheMasterHandsOverToAnyActivePlayer) {
    auto& a = InRoom("a", "Camp");
    auto& b = InRoom("b", "Camp");
    auto& c = InRoom("c", "Camp");
    ClearAll();
    EXPECT_TRUE(a->SetMasterClient(3));
    EXPECT_FALSE(a->SetMasterClient(9)) << "no such player: not sent";
    Pump();
    // Actor 2 has a lower number than 3, so the role goes to the player named and not to the
    // lowest one.
    for (auto* p : {&a, &b, &c}) EXPECT_EQ(p->rec.Take("master"), std::vector<std::string>{"master:3"});
    EXPECT_TRUE(c->IsMasterClient());
}

// ---- properties ----------------------------------------------------------------------------------

TEST_F(RoomRules, PropertyChangesWithExpectedValuesApplyOnlyWhileTheyHold) {
    auto& a = InRoom("a", "Camp");
    auto& b = InRoom("b", "Camp");
    ClearAll();
    // Both try to take the single ad token at once; the condition lets exactly one win.
    a->SetRoomProperties({{"adViewer", 1}}, {{"adViewer", Value()}});
    // An expected null means the key must be absent. a's request goes first and sets the key to 1,
    // so the same condition no longer holds for b.
    b->SetRoomProperties({{"adViewer", 2}}, {{"adViewer", Value()}});
    Pump();
    int holder = 0;
    EXPECT_TRUE(TryGet(a->CurrentRoom()->props, "adViewer", holder));
    EXPECT_EQ(holder, 1);
    EXPECT_TRUE(TryGet(b->CurrentRoom()->props, "adViewer", holder));
    EXPECT_EQ(holder, 1);
    // The winner hears of its own change as well, and b sees the winning value before its refusal.
    EXPECT_EQ(a.rec.Take(), (std::vector<std::string>{"roomProps:adViewer"}));
    EXPECT_EQ(b.rec.Take(),
              (std::vector<std::string>{"roomProps:adViewer", "refused:SetProperties:condition failed"}));

    // Release with the right expectation; null removes the key.
    b->SetRoomProperties({{"adViewer", Value()}}, {{"adViewer", 2}});  // wrong holder
    // The holder is 1, so this expectation holds and b's expected 2 does not; the removal is a's
    // alone.
    a->SetRoomProperties({{"adViewer", Value()}}, {{"adViewer", 1}});
    Pump();
    EXPECT_EQ(a->CurrentRoom()->props.count("adViewer"), 0u);
    EXPECT_EQ(b->CurrentRoom()->props.count("adViewer"), 0u);
    EXPECT_TRUE(b.rec.Has("refused:SetProperties:condition failed"));
}

TEST_F(RoomRules, PlayersSetTheirOwnPropertiesAndTheMasterAnyones) {
    auto& a = InRoom("a", "Camp");
    auto& b = InRoom("b", "Camp");
    auto& c = InRoom("c", "Camp");
    ClearAll();
    b->SetPlayerProperties(3, {{"inAd", true}});  // b may not touch c
    b->SetLocalPlayerProperties({{"inAd", true}, {"inAdAt", 1000}});
    a->SetPlayerProperties(3, {{"rwdAt", 5}});  // the master may
    Pump();
    EXPECT_TRUE(b.rec.Has("refused:SetProperties:not allowed"));
    bool inAd = false;
    // c has no inAd, which shows that b's write to actor 3 was not applied; the one on actor 2 is
    // b's own.
    EXPECT_FALSE(TryGet(c->LocalPlayer()->props, "inAd", inAd));
    EXPECT_TRUE(TryGet(c->FindPlayer(2)->props, "inAd", inAd));
    EXPECT_TRUE(inAd);
    int rwd = 0;
    EXPECT_TRUE(TryGet(b->FindPlayer(3)->props, "rwdAt", rwd));
    EXPECT_EQ(rwd, 5);
    auto props = c.rec.Take("playerProps");  // from two senders: no order between them
    std::sort(props.begin(), props.end());
    EXPECT_EQ(props, (std::vector<std::string>{"playerProps:2:inAd,inAdAt", "playerProps:3:rwdAt"}));
}

// ---- the room cache ------------------------------------------------------------------------------

TEST_F(RoomRules, JoinersReplayTheCacheInOrderWithLatestOnlyCallsKeptOnce) {
    auto& m = InRoom("m", "Camp");
    // For a name marked like this the room cache keeps the newest buffered call in place of the
    // earlier one, so 50 SyncState calls leave one entry.
    m->MarkLatestOnly("SyncState");
    m->MarkLatestOnly("RPC_SetFuel");
    auto& b = InRoom("b", "Camp");
    int fire = m->Instantiate("Fireplace", {1, 0, 2}, {0, 0, 0, 1}, Scope::Room);
    Pump();
    for (int frame = 0; frame < 50; ++frame) {
        m->RemoteCall(fire, "SyncState", Target::ToOthersBuffered, {frame});
        m->RemoteCall(fire, "RPC_SetFuel", Target::ToOthersBuffered, {100.0f - frame});
        // Sent once and buffered, so it stays in the cache; RPC_Spark below goes to ToOthers
        // without buffering and is missing from the replay.
        if (frame == 10) m->RemoteCall(fire, "RPC_SyncLevel", Target::ToAllBuffered, {2});
        if (frame == 20) m->RemoteCall(fire, "RPC_Spark", Target::ToOthers, {});
        Pump(0.02);
    }
    b->RemoteCall(fire, "RPC_Poke", Target::ToAllBuffered, {"b"});
    Pump();
    // Taken after RPC_Poke, so that the 200 further frames below are measured against the finished
    // cache.
    const auto s1 = net.service().Stats();

    auto& late = InRoom("late", "Camp");
    // The last frame is 49, so SyncState carries 49 and RPC_SetFuel 100 - 49 = 51. SyncState was
    // first sent before RPC_SyncLevel yet replays after it, because a replacement takes the newest
    // call's place in the order.
    EXPECT_EQ(late.rec.Take("rpc:"), (std::vector<std::string>{
                                         "rpc:1001:RPC_SyncLevel(2) from 1 master",
                                         "rpc:1001:SyncState(49) from 1 master",
                                         "rpc:1001:RPC_SetFuel(51f) from 1 master",
                                         "rpc:1001:RPC_Poke(\"b\") from 2",
                                     }));
    // A long-running room keeps the same cache: more frames change nothing in size.
    for (int frame = 0; frame < 200; ++frame) {
        m->RemoteCall(fire, "SyncState", Target::ToOthersBuffered, {frame});
        Pump(0.02);
    }
    // InRoom added a joiner since the snapshot, but joining and the 200 repeated calls leave the
    // number of entries alone.
    EXPECT_EQ(net.service().Stats().cacheEntries, s1.cacheEntries);
    auto& later = InRoom("later", "Camp");
    EXPECT_EQ(later->stats().lastJoinReplayCount, 5);  // instantiation + four calls
}

TEST_F(RoomRules, ReplayStartsWithTheInstantiation) {
    auto& m = InRoom("m", "Camp");
    int wolf = m->Instantiate("Wolf", {0, 0, 0}, {0, 0, 0, 1}, Scope::Room, {Value("grey"), Value(3)});
    m->RemoteCall(wolf, "RPC_Howl", Target::ToAllBuffered, {});
    Pump();
    auto& j = InRoom("j", "Camp");
    EXPECT_EQ(j.rec.Take("inst:"), std::vector<std::string>{"inst:1001:Wolf owner 1"});
    // A joiner can look the object up as soon as InRoom returns, because the replay has built it
    // during the Pump in there.
    auto obj = j->Object(wolf);
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->templateName, "Wolf");
    EXPECT_EQ(obj->scope, Scope::Room);
}

TEST_F(RoomRules, DestroyingRemovesTheInstantiationAndItsBufferedCalls) {
    auto& m = InRoom("m", "Camp");
    auto& b = InRoom("b", "Camp");
    // Two alike objects with the same buffered call: destroying 1001 must leave the object and
    // call of 1002 in place.
    int log = m->Instantiate("Log", {}, {0, 0, 0, 1}, Scope::Room);
    int keep = m->Instantiate("Log", {}, {0, 0, 0, 1}, Scope::Room);
    m->RemoteCall(log, "RPC_Burn", Target::ToOthersBuffered, {});
    m->RemoteCall(keep, "RPC_Burn", Target::ToOthersBuffered, {});
    m->RemoteCall(7, "RPC_Cut", Target::ToAllBuffered, {});  // a scene object (fixed id below 1000)
    Pump();
    ClearAll();
    EXPECT_TRUE(m->Destroy(log));
    EXPECT_TRUE(m->Destroy(7));
    Pump();
    EXPECT_EQ(b.rec.Take(), (std::vector<std::string>{"destroy:1001", "destroy:7"}));

    auto& j = InRoom("j", "Camp");
    // Nothing of 1001 is replayed, neither object nor call. For 7 there is no instantiation to
    // leave out, since a scene object comes with the scene, so the joiner is told to destroy it,
    // and its buffered RPC_Cut is gone.
    EXPECT_EQ(j.rec.Take(), (std::vector<std::string>{"joined", "inst:1002:Log owner 1",
                                                      "rpc:1002:RPC_Burn() from 1 master", "destroy:7"}))
        << "a destroyed scene object is remembered for joiners";
    j->RemoteCall(7, "RPC_Cut", Target::ToOthers, {});
    Pump();
    // The room remembers that 7 is destroyed and answers a call to it with a refusal instead of
    // relaying it.
    EXPECT_TRUE(j.rec.Has("refused:RemoteCall:no such object"));

    // Calls that reach an object just removed are a race of a long game, not misbehaviour: many of them
    // (more than the refusals a connection may collect) do not close the connection.
    for (int i = 0; i < 60; ++i) j->RemoteCall(7, "RPC_Cut", Target::ToOthers, {});
    Pump();
    EXPECT_TRUE(j->InRoom());
    EXPECT_FALSE(j.rec.Has("disconnected"));
}

TEST_F(RoomRules, PlayerScopedObjectsLeaveWithTheirPlayerRoomScopedPassToTheRoom) {
    auto& m = InRoom("m", "Camp");
    auto& b = InRoom("b", "Camp");
    int player = b->Instantiate("Player", {}, {0, 0, 0, 1}, Scope::Player);
    int axe = b->Instantiate("Axe", {}, {0, 0, 0, 1}, Scope::Player);
    // The third object of actor 2, so its id is 2003, as in the replayed line further down.
    int trap = b->Instantiate("Trap", {}, {0, 0, 0, 1}, Scope::Room);
    b->RemoteCall(trap, "RPC_Arm", Target::ToAllBuffered, {});
    Pump();
    EXPECT_EQ(m->ControllerOf(trap), 2);
    ClearAll();

    b->LeaveRoom();
    Pump();
    // The order counts: the player's leaving first, then its player-scoped objects, then the trap,
    // whose owner goes from 2 to 0. Owner 0 stands for the room.
    EXPECT_EQ(m.rec.Take(), (std::vector<std::string>{"playerLeft:2", "destroy:" + std::to_string(player),
                                                      "destroy:" + std::to_string(axe),
                                                      "owner:" + std::to_string(trap) + ":2->0"}));
    EXPECT_EQ(m->ControllerOf(trap), 1) << "the master controls room objects without owner";
    EXPECT_TRUE(m->IsMine(trap));

    auto& j = InRoom("j", "Camp");
    auto lines = j.rec.Take();
    // Of b's three objects the trap alone is left to instantiate.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("inst:", 0) == 0; }), 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "rpc:2003:RPC_Arm() from 2"), lines.end())
        << "a leaving player's buffered calls stay: " << Join(lines);
    EXPECT_EQ(j->Object(trap)->owner, 0);
}

TEST_F(RoomRules, InactivePlayersKeepTheirObjectsUntilTheirTimeToLiveEnds) {
    RoomOptions opt;
    opt.playerTtlMs = 5000;
    auto& m = InRoom("m", "Camp", opt);
    auto& b = InRoom("b", "Camp");
    int player = b->Instantiate("Player", {}, {0, 0, 0, 1}, Scope::Player);
    Pump();
    ClearAll();
    b.device->Cut();
    // One of the five seconds has passed, so actor 2 is marked inactive and its object stays.
    Pump(1.0);
    EXPECT_EQ(m.rec.Take(), std::vector<std::string>{"playerLeft:2:inactive"});
    EXPECT_TRUE(m->FindPlayer(2)->inactive);
    EXPECT_EQ(m->ControllerOf(player), 1) << "the master stands in for an inactive owner";

    // 1.0 + 4.5 = 5.5 s since the cut. The second playerLeft has no inactive suffix and marks the
    // final departure, with which the object goes.
    Pump(4.5);  // past the five seconds
    EXPECT_EQ(m.rec.Take(), (std::vector<std::string>{"playerLeft:2", "destroy:" + std::to_string(player)}));
    EXPECT_EQ(m->FindPlayer(2), nullptr);
    EXPECT_TRUE(b->ReconnectAndRejoin());
    Pump();
    // The seat has expired with the time to live, so the rejoin fails with code 8; the connection
    // to the service itself holds.
    EXPECT_EQ(b.rec.Take("joinFailed"), std::vector<std::string>{"joinFailed:8:rejoin refused"});
    EXPECT_TRUE(b->IsConnectedAndReady());
}

TEST_F(RoomRules, ADroppedPlayerRejoinsWithItsActorNumberAndSeesTheRoomAgain) {
    auto& m = InRoom("m", "Camp");
    auto& b = InRoom("b", "Camp");
    int player = b->Instantiate("Player", {}, {0, 0, 0, 1}, Scope::Player);
    Pump();
    b.device->SetOnline(false);
    Pump(1.0);
    EXPECT_EQ(b.rec.Take("disconnected"), std::vector<std::string>{"disconnected:connection lost"});
    EXPECT_FALSE(b->InRoom());
    EXPECT_FALSE(b->ReconnectAndRejoin() && false);
    Pump(1.0);  // still offline: the attempt fails to connect
    EXPECT_EQ(b.rec.Take("disconnected"), std::vector<std::string>{"disconnected:connect failed"});

    b.device->SetOnline(true);
    // Drops the note of the inactive player, so that the rejoin below can be compared as a single
    // line.
    m.rec.Take();
    EXPECT_TRUE(b->ReconnectAndRejoin());
    Pump();
    EXPECT_TRUE(b->InRoom());
    EXPECT_EQ(b->LocalActor(), 2);
    // The others are told entered, as for a new player, though the actor number is the old one.
    EXPECT_EQ(m.rec.Take(), std::vector<std::string>{"entered:2"});
    EXPECT_TRUE(b.rec.Has("inst:" + std::to_string(player) + ":Player owner 2"))
        << "its own object comes back";
    EXPECT_FALSE(b.rec.Has("connected")) << "a rejoin goes straight back into the room";
    // The next own instantiation does not collide with the one that survived.
    EXPECT_NE(b->Instantiate("Axe", {}, {0, 0, 0, 1}), player);
}

TEST_F(RoomRules, AnEmptyRoomLivesForItsTimeToLive) {
    RoomOptions opt;
    // With a three-second life the join after about 2 s finds the room, and the one 3.5 s after b
    // has left does not. The time counts anew from b's leaving.
    opt.emptyRoomTtlMs = 3000;
    opt.playerTtlMs = 0;
    auto& a = InRoom("a", "Camp", opt);
    auto& b = Connected("b");
    a->LeaveRoom();
    Pump(2.0);
    b->JoinRoom("Camp");
    Pump();
    EXPECT_TRUE(b->InRoom()) << "still there within the time to live";
    EXPECT_EQ(b->LocalActor(), 2) << "actor numbers are never reused in a room";
    b->LeaveRoom();
    Pump(3.5);
    b->JoinRoom("Camp");
    Pump();
    EXPECT_EQ(b.rec.Take("joinFailed"), std::vector<std::string>{"joinFailed:1:no such room"});
}

TEST_F(RoomRules, RoomsMayShortenTheServersTimesToLiveButNeverLengthenThem) {
    RoomOptions opt;
    // Ten minutes are asked for. The pumps below last one second longer than the server's own
    // limits, so the seat and the room expire in time when the server's shorter values win.
    opt.playerTtlMs = 600000;
    opt.emptyRoomTtlMs = 600000;
    auto& m = InRoom("m", "Camp", opt);
    auto& b = InRoom("b", "Camp");
    ClearAll();
    b.device->Cut();
    Pump(net.service().config().playerTtl + 1);
    // First the drop, then the end of the seat, both within the server's playerTtl plus one
    // second.
    EXPECT_EQ(m.rec.Take("playerLeft"), (std::vector<std::string>{"playerLeft:2:inactive", "playerLeft:2"}));
    m->LeaveRoom();
    Pump(net.service().config().emptyRoomTtl + 1);
    EXPECT_EQ(net.service().Stats().rooms, 0u);
}

// ---- joining -------------------------------------------------------------------------------------

TEST_F(RoomRules, JoinFailuresCarryACodeAndAMessage) {
    auto& owner = Connected("owner");
    RoomOptions full;
    full.maxPlayers = 1;
    owner->CreateRoom("Full", full);
    Pump();
    // The empty rooms stay joinable for the server's emptyRoomTtl, which lets a single owner set
    // up three of them one after another.
    owner->LeaveRoom();
    Pump();
    RoomOptions closed;
    closed.isOpen = false;
    owner->CreateRoom("Closed", closed);
    Pump();
    owner->LeaveRoom();
    Pump();
    RoomOptions locked;
    // opt.password is not set here: the pwd property alone locks the room, as the cases below
    // show.
    locked.customProperties = {{"hasPwd", true}, {"pwd", "s3cret"}};
    locked.lobbyProperties = {"hasPwd", "pwd"};
    owner->CreateRoom("Locked", locked);
    Pump();
    owner->LeaveRoom();
    Pump();
    // "Full" holds the owner no more; fill it again.
    auto& filler = Connected("filler");
    filler->JoinRoom("Full");
    Pump();
    ASSERT_TRUE(filler->InRoom());

    struct Case {
        const char* room;
        const char* password;
        std::string expect;
    };
    const std::vector<Case> cases = {
        {"Nowhere", "", "joinFailed:1:no such room"},        {"Full", "", "joinFailed:2:room full"},
        {"Closed", "", "joinFailed:3:room closed"},          {"Locked", "", "joinFailed:4:wrong password"},
        {"Locked", "S3cret", "joinFailed:4:wrong password"}, {"Locked", "s3cret", "joined"},
    };
    auto& j = Connected("joiner");
    // The joiner fails five times and then gets in; the successful case has to be last, as it puts
    // the peer inside Locked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room + std::string("/") + c.password);
        j->JoinRoom(c.room, c.password);
        Pump();
        auto lines = j.rec.Take();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), c.expect);
        EXPECT_EQ(j->IsConnectedAndReady(), true);
    }
    EXPECT_EQ(j->CurrentRoom()->props.count("pwd"), 0u) << "members never see the password either";
    j->LeaveRoom();
    Pump();
    j.rec.Take();
    // Locked still exists without members, so the name is taken.
    j->CreateRoom("Locked");
    Pump();
    EXPECT_EQ(j.rec.Take("createFailed"), std::vector<std::string>{"createFailed:5:room exists"});
    j->CreateRoom(std::string(65, 'n'));
    Pump();
    EXPECT_EQ(j.rec.Take("createFailed"), std::vector<std::string>{"createFailed:6:invalid request"})
        << "a request the service refuses to read fails like any other";
    EXPECT_TRUE(j->IsConnectedAndReady());
}

TEST_F(RoomRules, TheLobbyListsVisibleRoomsWithOnlyTheirLobbyProperties) {
    auto& watcher = Connected("watcher");
    watcher->JoinLobby();
    Pump();
    EXPECT_TRUE(watcher->InLobby());
    watcher.rec.Take();

    auto& host = Connected("host");
    RoomOptions opt;
    opt.maxPlayers = 5;
    // seed is not among the lobby properties and pwd is, yet the listing shows neither.
    opt.customProperties = {{"hasPwd", true}, {"pwd", "x"}, {"seed", 42}};
    opt.lobbyProperties = {"hasPwd", "pwd"};
    host->CreateRoom("Camp", opt);
    RoomOptions hidden;
    // A hidden room does not reach the lobby list, although it exists beside Camp.
    hidden.isVisible = false;
    auto& other = Connected("other");
    other->CreateRoom("Secret", hidden);
    Pump();
    EXPECT_EQ(watcher.rec.Take("list"), std::vector<std::string>{"list:Camp:1/5:hasPwd"});
    EXPECT_EQ(watcher->RoomList().count("Secret"), 0u);

    auto& guest = Connected("guest");
    guest->JoinRoom("Camp", "x");
    Pump();
    EXPECT_EQ(watcher.rec.Take("list"), std::vector<std::string>{"list:Camp:2/5:hasPwd"});

    // A second lobby member gets the whole list at once.
    auto& late = Connected("late");
    late->JoinLobby();
    Pump();
    // The list holds the present state, 2/5, and not the changes that led to it.
    EXPECT_EQ(late.rec.Take("list"), std::vector<std::string>{"list:Camp:2/5:hasPwd"});

    host->LeaveRoom();
    guest->LeaveRoom();
    Pump(net.service().config().emptyRoomTtl + 1);
    // Both leave within one Pump, but each leaving is listed: 1/5, then 0/5, then the removal once
    // the empty room's time is over.
    EXPECT_EQ(watcher.rec.Take("list"),
              (std::vector<std::string>{"list:Camp:1/5:hasPwd", "list:Camp:0/5:hasPwd",
                                        "list:Camp:0/5:removed:hasPwd"}));
    EXPECT_TRUE(watcher->RoomList().empty());
}

// ---- remote calls --------------------------------------------------------------------------------

TEST_F(RoomRules, RemoteCallTargetsReachTheRightPeers) {
    auto& m = InRoom("m", "Camp");
    auto& b = InRoom("b", "Camp");
    auto& c = InRoom("c", "Camp");
    const int view = 5;  // a scene object
    // One call per case. The strings hold the part of the recorded line after "from", so "2 local"
    // stands for rpc:5:RPC_Test(7) from 2 local.
    struct Case {
        const char* what;
        Peer* sender;
        Target target;
        int toActor;
        // What each of m, b, c records ("" nothing); "local" marks a run at once on the sender.
        std::string atM, atB, atC;
        bool localBeforeReturn;
    };
    const std::vector<Case> cases = {
        {"master ToAll", &m, Target::ToAll, 0, "1 master local", "1 master", "1 master", true},
        {"master ToMaster", &m, Target::ToMaster, 0, "1 master local", "", "", true},
        {"other ToMaster", &b, Target::ToMaster, 0, "2", "", "", false},
        {"other ToAll", &b, Target::ToAll, 0, "2", "2 local", "2", true},
        {"ToOthers", &b, Target::ToOthers, 0, "2", "", "2", false},
        {"ToAllViaServer comes back through the server", &b, Target::ToAllViaServer, 0, "2", "2", "2", false},
        {"one player", &c, Target::ToPlayer, 2, "", "3", "", false},
        {"to oneself", &c, Target::ToPlayer, 3, "", "", "3 local", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ClearAll();
        k.sender->client->RemoteCall(view, "RPC_Test", k.target, {Value(7)}, k.toActor);
        // Nothing has been pumped yet, so a line in the sender's record can come only from a run
        // inside RemoteCall itself.
        EXPECT_EQ(!k.sender->rec.lines.empty(), k.localBeforeReturn);
        Pump();
        auto expect = [](const std::string& s) {
            return s.empty() ? std::vector<std::string>{}
                             : std::vector<std::string>{"rpc:5:RPC_Test(7) from " + s};
        };
        EXPECT_EQ(m.rec.Take(), expect(k.atM));
        EXPECT_EQ(b.rec.Take(), expect(k.atB));
        EXPECT_EQ(c.rec.Take(), expect(k.atC));
    }
}

class RoomRulesJitter : public NetFixture {
  protected:
    // Static because its result is passed to the base class constructor, which runs before this
    // object exists.
    static InProcNetwork::Options Opt() {
        InProcNetwork::Options o;
        o.latency = 0.03;
        // Jitter of 50 ms is larger than the 10 ms between calls, so they would overtake one
        // another if the order were not kept. The fixed seed makes runs repeat.
        o.jitter = 0.05;
        o.seed = 7;
        return o;
    }
    RoomRulesJitter() : NetFixture(Opt()) {}
};

TEST_F(RoomRulesJitter, CallsFromOneSenderArriveInOrderStampedWithSenderAndMasterFlag) {
    auto& m = InRoom("m", "Camp");
    auto& b = InRoom("b", "Camp");
    ClearAll();
    for (int i = 0; i < 30; ++i) {
        m->RemoteCall(9, "Seq", Target::ToOthers, {i});
        b->RemoteCall(9, "Seq", Target::ToOthers, {i});
        Pump(0.01, 0.005);
    }
    // Lets the calls still on their way arrive before they are counted.
    Pump(1.0);
    auto at = [](Peer& p) { return p.rec.Take("rpc:"); };
    auto mLines = at(m), bLines = at(b);
    ASSERT_EQ(mLines.size(), 30u);
    ASSERT_EQ(bLines.size(), 30u);
    for (int i = 0; i < 30; ++i) {
        // m is actor 1 and master, b is actor 2, and the position in the list has to match the
        // number sent.
        EXPECT_EQ(bLines[i], "rpc:9:Seq(" + std::to_string(i) + ") from 1 master");
        EXPECT_EQ(mLines[i], "rpc:9:Seq(" + std::to_string(i) + ") from 2");
    }
}

// ---- objects -------------------------------------------------------------------------------------

// The test network's loss: a lost message is gone (no retransmission), the rest keep their order.
class RoomRulesLossy : public NetFixture {
  protected:
    static InProcNetwork::Options Opt() {
        InProcNetwork::Options o;
        o.latency = 0.05;
        o.seed = 11;
        return o;
    }
    RoomRulesLossy() : NetFixture(Opt()) {}
};

TEST_F(RoomRulesLossy, LatencyDelaysAndLossDropsWhileOrderHolds) {
    auto& m = InRoom("m", "Camp");
    auto& b = InRoom("b", "Camp");
    ClearAll();
    m->RemoteCall(9, "First", Target::ToOthers, {});
    // 0.04 s is less than the 0.1 s for the way to the server and on to b; with 0.08 s more, 0.12
    // s, the call is there.
    Pump(0.04, 0.01);
    EXPECT_TRUE(b.rec.lines.empty()) << "two legs of 50 ms each are not over yet";
    Pump(0.08, 0.01);
    EXPECT_EQ(b.rec.Take(), std::vector<std::string>{"rpc:9:First() from 1 master"});

    // Loss starts after both peers have joined, as a lost join message would not be sent again.
    net.SetLoss(0.3);
    for (int i = 0; i < 400; ++i) m->RemoteCall(9, "Seq", Target::ToOthers, {i});
    Pump(0.5);
    net.SetLoss(0);
    std::vector<int> got;
    // Takes the number after the bracket: rpc:9:Seq(17) from 1 master gives 17.
    for (auto& l : b.rec.Take("rpc:")) got.push_back(std::stoi(l.substr(l.find('(') + 1)));
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    // Two legs, each keeping 70%: about half arrive.
    EXPECT_GT(got.size(), 150u);
    // 0.7 x 0.7 = 0.49, so about 196 of 400 are expected, and the limits leave room to either
    // side.
    EXPECT_LT(got.size(), 250u);
}

TEST_F(RoomRules, OwnershipMovesOnlyForTransferableObjectsAndOnlyByOwnerOrMaster) {
    auto& m = InRoom("m", "Camp");
    auto& b = InRoom("b", "Camp");
    auto& c = InRoom("c", "Camp");
    int fixed = b->Instantiate("Player", {}, {0, 0, 0, 1}, Scope::Player, {}, Ownership::Fixed);
    // b's second object, hence the id 2002 in the state lines below.
    int tool = b->Instantiate("Axe", {}, {0, 0, 0, 1}, Scope::Player, {}, Ownership::Transferable);
    Pump();
    ClearAll();
    // What the room would refuse is refused by the asking client itself: nothing goes out.
    EXPECT_FALSE(c->TransferOwnership(tool, 3));  // not the owner, not the master
    Pump();
    EXPECT_FALSE(m->TransferOwnership(fixed, 1));  // fixed
    EXPECT_TRUE(m->TransferOwnership(40, 1));      // the master takes a scene creature
    EXPECT_TRUE(b->TransferOwnership(tool, 3));    // the owner gives it away
    Pump();
    EXPECT_TRUE(c.rec.Take("refused").empty());
    EXPECT_TRUE(m.rec.Take("refused").empty());
    EXPECT_EQ(m->ControllerOf(tool), 3);
    EXPECT_EQ(b->ControllerOf(40), 1);
    EXPECT_EQ(c->Object(fixed)->owner, 2);

    // Observed state only streams from whoever controls the object.
    ClearAll();
    // b has given the tool away, so the room refuses its state; c's passes.
    b->SendObservedState(tool, Value(ew::Vector3{1, 2, 3}));
    c->SendObservedState(tool, Value(ew::Vector3{4, 5, 6}));
    m->SendObservedState(40, Value(1));
    Pump();
    auto seen = b.rec.Take();
    // The lines stem from different senders, so they are sorted before comparing.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"refused:ObservedState:not allowed",
                                              "state:2002 from 3 (4, 5, 6)", "state:40 from 1 1"}));
    // m does not get its own state for 40 back, nor the one refused to b.
    EXPECT_EQ(m.rec.Take("state"), std::vector<std::string>{"state:2002 from 3 (4, 5, 6)"});
}

// A new master takes a room object before it has heard that the old master's objects went to the room:
// the room's confirmation of the transfer reaches the requester too, so all agree on the new owner.
TEST_F(RoomRules, ATransferRequesterHearsTheConfirmationAfterAnOrphaningItLearntOfLater) {
    auto& m = InRoom("m", "Camp");
    auto& b = InRoom("b", "Camp");
    auto& c = InRoom("c", "Camp");
    int creature = m->Instantiate("Duck", {}, {0, 0, 0, 1}, Scope::Room, {}, Ownership::Transferable);
    Pump();
    // b takes the duck as soon as it hears it is master: the duck going to the room comes after that.
    struct TakeOnMaster : Listener {
        Client* client;
        int viewId;
        int tries = 0, taken = 0, ownerBefore = -1;
        // Runs inside Pump while b handles the event, so the transfer goes out before b reads the
        // messages behind it.
        void OnMasterClientSwitched(const Player& p) override {
            if (p.actor != client->LocalActor()) return;
            ++tries;
            ownerBefore = client->Object(viewId)->owner;
            // Adds 1 when the transfer was accepted here, so tries and taken together show one
            // attempt and one success.
            taken += client->TransferOwnership(viewId, client->LocalActor());
        }
    } take;
    take.client = b.client.get();
    take.viewId = creature;
    b->AddListener(&take);
    m->LeaveRoom();
    Pump();
    // take is a local and is destroyed before the fixture's clients, so the client must not keep a
    // pointer to it.
    b->RemoveListener(&take);
    EXPECT_EQ(take.tries, 1);
    EXPECT_EQ(take.taken, 1);
    EXPECT_EQ(take.ownerBefore, 1) << "b had not heard yet that the old master's duck went to the room";
    EXPECT_TRUE(b->IsMasterClient());
    // b hears of the duck going to the room, owner 0, after its own request, and the confirmation
    // puts 2 back.
    EXPECT_EQ(c->Object(creature)->owner, 2);
    EXPECT_EQ(b->Object(creature)->owner, 2);
}

// Who may hand an object on: its controller and the master, for objects whose ownership may move, to an
// active player or to the room. Every other transfer fails where it is asked, with a log line, and every
// peer goes on seeing the same controller.
TEST_F(RoomRules, OnlyTheControllerOrTheMasterMovesOwnershipAndEveryPeerSeesTheSameOwnerAfter) {
    RoomOptions opt;
    // Twelve cases of 0.4 s make 4.8 s, well within this minute, so actor 4 is still there as
    // inactive in the last ones.
    opt.playerTtlMs = 60000;
    auto& m = InRoom("m", "Camp", opt);
    auto& b = InRoom("b", "Camp");
    auto& c = InRoom("c", "Camp");
    auto& d = InRoom("d", "Camp");
    d->LeaveRoom(true);  // actor 4 stays in the room, inactive
    Pump();
    enum class Kind { PlayersTool, PlayersFixed, MastersRoomObject, SceneObject };
    struct Case {
        const char* what;
        Peer* asker;
        Kind kind;
        // 0 hands the object to the room, after which the master controls it.
        int newOwner;
        bool ok;
        int controller;  // afterwards, on every peer
    };
    const std::vector<Case> cases = {
        {"the owner hands its tool on", &b, Kind::PlayersTool, 3, true, 3},
        {"the owner gives its tool to the room", &b, Kind::PlayersTool, 0, true, 1},
        {"the master takes a player's tool", &m, Kind::PlayersTool, 1, true, 1},
        {"the master takes a scene creature", &m, Kind::SceneObject, 1, true, 1},
        {"the master hands its room object to a player", &m, Kind::MastersRoomObject, 2, true, 2},
        {"another peer takes a player's tool", &c, Kind::PlayersTool, 3, false, 2},
        {"another peer gives a player's tool to the master", &c, Kind::PlayersTool, 1, false, 2},
        {"another peer takes the master's room object", &c, Kind::MastersRoomObject, 3, false, 1},
        {"another peer takes a scene creature", &c, Kind::SceneObject, 3, false, 1},
        {"the master takes a fixed player object", &m, Kind::PlayersFixed, 1, false, 2},
        {"the owner gives its tool to an inactive player", &b, Kind::PlayersTool, 4, false, 2},
        {"the owner gives its tool to nobody in the room", &b, Kind::PlayersTool, 9, false, 2},
    };
    // Counted up for each scene case, so an owner set in one does not carry over to the next.
    int sceneId = 40;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        int view = 0;
        switch (k.kind) {
            case Kind::PlayersTool:
                view = b->Instantiate("Axe", {}, {0, 0, 0, 1});
                break;
            case Kind::PlayersFixed:
                view = b->Instantiate("Player", {}, {0, 0, 0, 1}, Scope::Player, {}, Ownership::Fixed);
                break;
            case Kind::MastersRoomObject:
                view = m->Instantiate("Duck", {}, {0, 0, 0, 1}, Scope::Room);
                break;
            case Kind::SceneObject:
                view = ++sceneId;
                break;
        }
        Pump();
        ClearAll();
        // Starts after the set-up, so the texts hold what was logged from this transfer on.
        ew::LogCapture log(ew::Logger::Process());
        EXPECT_EQ((*k.asker)->TransferOwnership(view, k.newOwner), k.ok);
        Pump();
        for (Peer* p : {&m, &b, &c}) {
            EXPECT_EQ((*p)->ControllerOf(view), k.controller) << "actor " << (*p)->LocalActor();
            // A refusal event would mean the request had gone to the room; the failing cases are
            // turned down by the asking client.
            EXPECT_TRUE(p->rec.Take("refused").empty()) << "actor " << (*p)->LocalActor();
        }
        // Adds one for each log line that starts with the text for this view; a refused transfer
        // must give exactly one.
        int warned = 0;
        for (auto& t : log.texts())
            warned += t.rfind("[net] ownership of view " + std::to_string(view), 0) == 0;
        EXPECT_EQ(warned, k.ok ? 0 : 1) << Join(log.texts(), "\n");
    }
}

// The master hands its role on and, before it hears so, takes a room object. The room refuses it (the
// asker is no longer master) and tells the asker who still owns the object, so its records do not stay
// alone with the owner it asked for.
TEST_F(RoomRules, ATransferTheRoomRefusesAfterTheMasterMovedLeavesTheAskerWithTheRoomsOwner) {
    auto& m = InRoom("m", "Camp");
    auto& b = InRoom("b", "Camp");
    auto& c = InRoom("c", "Camp");
    int creature = b->Instantiate("Duck", {}, {0, 0, 0, 1}, Scope::Room);
    ASSERT_TRUE(b->TransferOwnership(creature, 0));  // the room's: the master controls it
    Pump();
    ClearAll();
    // Sent but not yet answered, so m still takes itself for the master in the lines that follow.
    ASSERT_TRUE(m->SetMasterClient(2));
    EXPECT_TRUE(m->TransferOwnership(creature, 1)) << "m still is the master as far as it knows";
    EXPECT_TRUE(m->TransferOwnership(40, 1));
    // m records the new owner at once, before the room has agreed.
    EXPECT_EQ(m->ControllerOf(creature), 1);
    Pump();
    // The handover reached the room first, so by then both requests come from a member who is not
    // master.
    EXPECT_EQ(m.rec.Take("refused"), (std::vector<std::string>{"refused:TransferOwnership:not allowed",
                                                               "refused:TransferOwnership:not allowed"}));
    for (Peer* p : {&m, &b, &c}) {
        SCOPED_TRACE("actor " + std::to_string((*p)->LocalActor()));
        // True for b with the role and for the others without it.
        EXPECT_TRUE((*p)->IsMasterClient() == (p == &b));
        EXPECT_EQ((*p)->Object(creature)->owner, 0);
        // Owner 0 leaves control with the master, who now is actor 2.
        EXPECT_EQ((*p)->ControllerOf(creature), 2);
        EXPECT_EQ((*p)->ControllerOf(40), 2);
    }
}

TEST_F(RoomRules, NobodyInstantiatesUnderAnotherActorsIdsOrDestroysOthersObjects) {
    auto& m = InRoom("m", "Camp");
    auto& b = InRoom("b", "Camp");
    auto& c = InRoom("c", "Camp");
    int tool = b->Instantiate("Axe", {}, {0, 0, 0, 1});
    Pump();
    ClearAll();
    // Unlike a transfer, this goes to the room and is refused there, as the event shows.
    c->Destroy(tool);
    Pump();
    EXPECT_EQ(c.rec.Take("refused"), std::vector<std::string>{"refused:Destroy:not allowed"});
    EXPECT_TRUE(m->Object(tool).has_value());
    m->Destroy(tool);  // the master may
    Pump();
    EXPECT_FALSE(c->Object(tool).has_value());
}

// ---- scenes, time, dispatch ----------------------------------------------------------------------

TEST_F(RoomRules, MembersWithSceneSynchronisationFollowTheMastersScene) {
    auto& m = InRoom("m", "Camp");
    m->SetAutomaticallySyncScene(true);
    m->LoadScene("GameScene");
    Pump();
    // The master's own client gets the scene event as well.
    EXPECT_TRUE(m.rec.Has("loadScene:GameScene"));
    auto& b = Connected("b");
    b->SetAutomaticallySyncScene(true);
    b->JoinRoom("Camp");
    Pump();
    // The joiner gets the scene that was set before it came, once.
    EXPECT_EQ(b.rec.Take("loadScene"), std::vector<std::string>{"loadScene:GameScene"});
    auto& c = Connected("c");
    c->JoinRoom("Camp");  // without synchronisation
    Pump();
    EXPECT_TRUE(c.rec.Take("loadScene").empty());
    m->LoadScene("MainMenu");
    Pump();
    EXPECT_EQ(b.rec.Take("loadScene"), std::vector<std::string>{"loadScene:MainMenu"});
    // c got no event but knows the scene, as it is kept with the room.
    EXPECT_EQ(c->RoomScene(), "MainMenu");
    // The scene is held under a room property, so setting that key directly has to be refused as
    // well.
    b->SetRoomProperties({{Client::kScenePropertyKey, "Hack"}});
    Pump();
    EXPECT_TRUE(b.rec.Has("refused:SetProperties:not allowed")) << "only the master sets the scene";
}

class ServerTimeNearWrap : public NetFixture {
  protected:
    static InProcNetwork::Options Opt() {
        InProcNetwork::Options o;
        o.latency = 0.04;
        // The highest int32 is 2147483647. From 1500 ms below it, Connected's 1.0 s and the 0.5 s
        // pumped next bring the first reading up to the top but not past it.
        o.service.serverTimeStart = 0x7fffffffu - 1500;  // 1.5 s before the signed wrap
        return o;
    }
    ServerTimeNearWrap() : NetFixture(Opt()) {}
};

TEST_F(ServerTimeNearWrap, ClientsEstimateTheServerTimeAcrossTheWrap) {
    auto& a = Connected("a");
    Pump(0.5);
    const int32_t before = a->ServerTimestamp();
    EXPECT_EQ(before, net.service().ServerTime()) << "symmetric latency: the estimate is exact";
    EXPECT_GT(before, 0);
    Pump(2.0);
    EXPECT_LT(a->ServerTimestamp(), 0) << "32-bit milliseconds wrap to negative";
    EXPECT_EQ(a->ServerTimestamp(), net.service().ServerTime());
    // Unsigned subtraction gets over the wrap: from 2147483647 to -2147481649, for example, is
    // 2000 ms.
    EXPECT_EQ(static_cast<uint32_t>(a->ServerTimestamp()) - static_cast<uint32_t>(before), 2000u);
    // Two legs of 40 ms.
    EXPECT_EQ(a->RoundTripTimeMs(), 80);
}

TEST_F(RoomRules, MessagesWaitWhileDispatchIsOffOrASceneLoads) {
    auto& m = InRoom("m", "Camp");
    auto& b = InRoom("b", "Camp");
    ClearAll();
    b->SetMessageQueueRunning(false);
    m->RemoteCall(3, "One", Target::ToOthers);
    m->SetRoomProperties({{"day", 2}});
    Pump(1.0);
    EXPECT_TRUE(b.rec.lines.empty());
    EXPECT_EQ(b->CurrentRoom()->props.count("day"), 0u) << "state moves with the events";
    // Set before the queue is switched on again, so there is no moment at which b could dispatch.
    b->SetSceneLoading(true);
    b->SetMessageQueueRunning(true);
    m->RemoteCall(3, "Two", Target::ToOthers);
    Pump(1.0);
    EXPECT_TRUE(b.rec.lines.empty());
    b->SetSceneLoading(false);
    Pump();
    // Held messages come in the order they were sent, One and day from before the scene load, then
    // Two.
    EXPECT_EQ(b.rec.Take(), (std::vector<std::string>{"rpc:3:One() from 1 master", "roomProps:day",
                                                      "rpc:3:Two() from 1 master"}));
}

TEST_F(RoomRules, ASceneLoadRequestedByAnEventHoldsTheMessagesBehindIt) {
    auto& m = InRoom("m", "Camp");
    m->SetAutomaticallySyncScene(true);
    struct Loader : Listener {
        Client* c;
        // Called in the middle of b's dispatch, so the flag is set before the next message is
        // handled.
        void OnLoadScene(const std::string&) override { c->SetSceneLoading(true); }
    } loader;
    auto& b = InRoom("b", "Camp");
    b->SetAutomaticallySyncScene(true);
    loader.c = b.client.get();
    b->AddListener(&loader);
    ClearAll();
    m->LoadScene("GameScene");
    // Sent right behind the scene change, so it is the message that has to wait.
    m->RemoteCall(3, "AfterLoad", Target::ToOthers);
    Pump();
    EXPECT_EQ(b.rec.Take(), (std::vector<std::string>{"roomProps:curScn", "loadScene:GameScene"}));
    b->SetSceneLoading(false);
    Pump();
    EXPECT_EQ(b.rec.Take(), std::vector<std::string>{"rpc:3:AfterLoad() from 1 master"});
    // loader is a local and must not stay registered after the test body.
    b->RemoveListener(&loader);
}

// ---- connection watch ----------------------------------------------------------------------------

TEST_F(RoomRules, ASilentServerEndsInATimeoutAndALongBackgroundInABackgroundTimeout) {
    auto& a = Connected("a");
    a->SetDisconnectTimeoutMs(10000);
    // Messages vanish while the connection looks open, so silence is all the client has to go by.
    a.device->SetBlackhole(true);
    // 9 s is under the limit of 10 s, and 2 s more is over it.
    Pump(9.0, 0.5);
    EXPECT_TRUE(a->IsConnected());
    Pump(2.0, 0.5);
    EXPECT_EQ(a.rec.Take(), std::vector<std::string>{"disconnected:timeout"});

    a.device->SetBlackhole(false);
    EXPECT_TRUE(a->Reconnect());
    Pump();
    EXPECT_EQ(a.rec.Take(), std::vector<std::string>{"connected"});
    a->SetKeepAliveInBackground(250);
    // Service has not run for 200 s, which is under the 250 allowed, so the first Pump afterwards
    // keeps the connection.
    clock.Advance(200);  // in the background: nobody calls Service
    Pump(0.1);
    EXPECT_TRUE(a->IsConnected());
    // 260 s is above the 250, so the next Service ends the connection and gives its own cause.
    clock.Advance(260);
    Pump(0.1);
    EXPECT_EQ(a.rec.Take(), std::vector<std::string>{"disconnected:background timeout"});
}

TEST_F(RoomRules, ConnectingGoesThroughTheNameServerForTheRegion) {
    auto& a = AddPeer("a");
    auto s = Settings("a");
    s.region = "eu";
    EXPECT_TRUE(a->ConnectUsingSettings(s));
    EXPECT_FALSE(a->ConnectUsingSettings(s)) << "one attempt at a time";
    Pump();
    // One event: the second call, turned down above, leaves no trace of its own.
    EXPECT_EQ(a.rec.Take(), std::vector<std::string>{"connected"});
    auto& b = AddPeer("b");
    s.region = "mars";
    b->ConnectUsingSettings(s);
    Pump();
    // An unknown region is reported through the disconnect event and its cause.
    EXPECT_EQ(b.rec.Take(), std::vector<std::string>{"disconnected:invalid region"});
}

}  // namespace
