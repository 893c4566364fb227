// The campfire across peers: the master's fuel and level reach everybody, the fire goes out everywhere
// at once, a late joiner gets the full state, a new master carries on, relight requests are granted
// once and bounded, and calls from anyone but the master are ignored. Also: the late joiner's replay
// stays the same size however long the game runs.
#include <cmath>

#include "ClockFireTestSupport.h"
#include "Managers/RoomManager.h"
#include "Managers/SettingManager.h"

using clockfire::Clock;
using clockfire::ClockFireRoom;
using clockfire::Fire;
using clockfire::kFrame;

namespace {

// Three peers share one room: A hosts and so is master, B and C join after it. The tests change
// one peer's Fireplace, and the copies on the others only follow after frames have run.
class FireSync : public ::testing::Test {
  protected:
    ClockFireRoom room;
    gametest::GamePeer* a = nullptr;
    gametest::GamePeer* b = nullptr;
    gametest::GamePeer* c = nullptr;

    // The order matters: the first peer becomes master, and actor numbers follow the order of
    // joining, which makes B the actor 2 of the log line checked further down.
    void SetUp() override {
        a = &room.Host("a");
        b = &room.Join("b");
        c = &room.Join("c");
        for (auto* p : {a, b, c}) Fire(*p)->burnRate = 5;  // the component's default
    }
    void AllPeers(const std::function<void(gametest::GamePeer&, Fireplace&)>& check) {
        for (auto* p : {a, b, c}) {
            SCOPED_TRACE(p->name);
            check(*p, *Fire(*p));
        }
    }
};

TEST_F(FireSync, TenFuelRunsOutAfterTwoSecondsAndEveryPeerGoesDark) {
    Fire(*a)->currentFuel = 10;
    // 57 frames of 1/30 s at 5 fuel a second burn 9.5 of the 10, leaving 0.5. One frame burns
    // about 0.17, so a copy one frame behind shows 0.67 and stays inside the 0.2 tolerance.
    room.net.Run(1.9);
    AllPeers([](gametest::GamePeer&, Fireplace& f) {
        EXPECT_NEAR(f.currentFuel, 0.5f, 0.2f);  // the others one frame behind
        EXPECT_TRUE(f._FireEffect->activeSelf());
        EXPECT_TRUE(f._Light->enabled());
    });
    EXPECT_TRUE(Fire(*b)->_FireSource->isPlaying());
    // Six more frames bring the total to 2.1 s. The master is empty at 2.0 s, which leaves about
    // three frames for the news to travel, and the exact 0 shows that burning stops there instead
    // of going negative.
    room.net.Run(0.2);
    AllPeers([](gametest::GamePeer&, Fireplace& f) {
        EXPECT_EQ(f.currentFuel, 0);
        EXPECT_FALSE(f.IsBurning());
        EXPECT_FALSE(f._FireEffect->activeSelf());
        EXPECT_FALSE(f._FloorFireLight->activeSelf());
        EXPECT_FALSE(f._Light->enabled());
        EXPECT_FALSE(f._FireSource->isPlaying());
        EXPECT_FALSE(f._FireSoundActive);
    });
}

// The caps passed on the way total 375: 100 at level 0 and 275 for the next two. So 400 fuel ends
// at level 3 with 25 left, and the 1000 from B or C would show if it counted.
TEST_F(FireSync, LevelUpsReachEveryPeerAndOnlyTheMasterChangesFuel) {
    for (auto* p : {a, b, c}) Fire(*p)->burnRate = 0;
    Fire(*a)->currentFuel = 0;
    a->In([&] { Fire(*a)->AddFuel(400); });
    b->In([&] { Fire(*b)->AddFuel(1000); });  // not the master: nothing happens
    c->In([&] { Fire(*c)->TakeFuel(1000); });
    room.Frame();
    AllPeers([](gametest::GamePeer&, Fireplace& f) {
        EXPECT_EQ(f._Level, 3);
        EXPECT_FLOAT_EQ(f.maxFuel, 175);
        EXPECT_FLOAT_EQ(f.currentFuel, 25);
        EXPECT_FLOAT_EQ(f._Radius, 13.5f);
        EXPECT_FLOAT_EQ(f._Light->innerSpotAngle, 105);
        EXPECT_FLOAT_EQ(f._Light->spotAngle, 110);
        EXPECT_EQ(f._Wall->transform().localScale, ew::Vector3(3, 3, 3));
        EXPECT_EQ(f._DecalProjector->size, ew::Vector3(27, 27, 3));
        EXPECT_TRUE(f._FireEffect->activeSelf());
    });
}

// The buffered calls replayed on joining write localized texts, the master's full-state answer
// overwrites them in English, and the next fuel update localizes them again. The steps must keep
// this order to tell the three apart.
TEST_F(FireSync, ALateJoinerGetsTheFullStateInEnglishUntilTheNextFuelUpdate) {
    auto* fire = Fire(*a);
    fire->burnRate = 0;
    fire->currentFuel = 0;
    a->In([&] { fire->AddFuel(400); });
    a->In([&] { fire->TakeFuel(1000); });  // level 3, out
    room.Frame();

    // D plays in Spanish. Its settings live on the menu's object, which survives the scene load.
    auto& d = room.AddPeer("d");
    d.In([&] {
        auto* o = d.world->CreateObject("Settings");
        d.world->DontDestroyOnLoad(o);
        o->AddComponent<SettingManager>()->_Language = static_cast<int>(Languages::Spanish);
    });
    d.client().SetAutomaticallySyncScene(true);
    d.client().ConnectUsingSettings(gametest::GameNet::Settings("d"));
    ASSERT_TRUE(room.net.RunUntil([&] { return d.client().IsConnectedAndReady(); }, 5));
    d.client().JoinRoom("r");
    room.WaitForScene(d);
    auto* late = Fire(d);
    Fire(d)->burnRate = 0;
    // The buffered calls alone already gave it the state, with localized texts.
    EXPECT_EQ(late->_Level, 3);
    EXPECT_FLOAT_EQ(late->maxFuel, 175);
    EXPECT_FALSE(late->IsBurning());
    EXPECT_EQ(late->_ProgressTxt->text, "PROGRESO: 0/175");

    // The return value says only that a request went out; the answer needs the frames that follow.
    ASSERT_TRUE(d.In([&] { return late->RequestFullState(); }));
    room.net.Run(0.1);
    EXPECT_EQ(late->_ProgressTxt->text, "PROGRESS: 0/175");
    EXPECT_EQ(late->_LevelTxt->text, "LEVEL: 3");
    EXPECT_FLOAT_EQ(late->fuelBar->fillAmount(), 0);
    EXPECT_FLOAT_EQ(late->_Radius, 13.5f);
    EXPECT_FLOAT_EQ(late->_Light->spotAngle, 110);
    EXPECT_EQ(late->_Wall->transform().localScale, ew::Vector3(3, 3, 3));
    EXPECT_FALSE(late->_FireEffect->activeSelf());
    room.net.Run(1);
    EXPECT_EQ(late->_ProgressTxt->text, "PROGRESS: 0/175") << "nothing changed the fuel";

    a->In([&] { fire->AddFuel(20); });
    room.net.Run(0.1);
    EXPECT_EQ(late->_ProgressTxt->text, "PROGRESO: 20/175");
    EXPECT_EQ(late->_LevelTxt->text, "NIVEL: 3");
    EXPECT_FLOAT_EQ(late->fuelBar->fillAmount(), 20.0f / 175);
    EXPECT_TRUE(late->_FireEffect->activeSelf());
}

// The handler on B counts full-state calls that reach B. It stays at 0 even when the master
// answers C, so the answer goes to one player and not to the room.
TEST_F(FireSync, AFullStateRequestIsAnsweredOnlyByTheMasterAndOnlyToTheAsker) {
    int answersOnB = 0;
    b->In([&] {
        Fire(*b)
            ->GetComponent<net::NetworkedObject>()
            ->RegisterRpc<int, float, float, float, float, float, ew::Vector3, bool, bool>(
                "RPC_FullState", net::RpcSender::Master,
                [&](int, float, float, float, float, float, ew::Vector3, bool, bool) { ++answersOnB; });
    });
    // C asks B, which is not the master: ignored. Then C asks the master: only C is answered.
    c->In([&] {
        // RequestFullState addresses the master, so this call is sent by hand to reach B.
        Fire(*c)->GetComponent<net::NetworkedObject>()->RpcToPlayer("RPC_RequestFullState",
                                                                    b->client().LocalActor());
    });
    room.net.Run(0.1);
    EXPECT_EQ(answersOnB, 0);
    EXPECT_TRUE(c->In([&] { return Fire(*c)->RequestFullState(); }));
    EXPECT_FALSE(a->In([&] { return Fire(*a)->RequestFullState(); })) << "the master asks nobody";
    room.net.Run(0.1);
    EXPECT_EQ(answersOnB, 0);
    EXPECT_NEAR(Fire(*c)->currentFuel, Fire(*a)->currentFuel, 5 * kFrame * 5);
}

// Two triggers are covered: B fires the ResyncWorld event, C comes back from an app pause. A fires
// the event too but is the master, so the count is 2 and not 3.
TEST_F(FireSync, ResyncAsksTheMasterForTheFullState) {
    int asked = 0;
    a->In([&] {
        auto* view = Fire(*a)->GetComponent<net::NetworkedObject>();
        view->RegisterRpc<>("RPC_RequestFullState", net::RpcSender::Anyone, [&] { ++asked; });
    });
    b->In([&] { RoomManager::ResyncWorld().Invoke(); });
    a->In([&] { RoomManager::ResyncWorld().Invoke(); });  // the master does not ask
    c->In([&] {
        c->world->SetApplicationPause(true);
        c->world->SetApplicationPause(false);
    });
    room.net.Run(0.1);
    EXPECT_EQ(asked, 2);
}

// 80 burns down to 75 in one second, and B's copy of that number is what the game continues from.
// Two seconds under B take about 10 more; asking for just over 9 leaves some slack for the
// handover.
TEST_F(FireSync, ANewMasterCarriesOnBurningFromTheLastFuelItHad) {
    Fire(*a)->currentFuel = 80;
    room.net.Run(1);
    const float left = Fire(*b)->currentFuel;
    EXPECT_NEAR(left, 75, 0.5f);
    a->client().LeaveRoom();
    ASSERT_TRUE(room.net.RunUntil([&] { return b->client().IsMasterClient(); }, 5));
    room.net.Run(2);
    EXPECT_LT(Fire(*b)->currentFuel, left - 9);
    EXPECT_NEAR(Fire(*c)->currentFuel, Fire(*b)->currentFuel, 5 * 1.5 * kFrame);
    // The same call on B is ignored while A is master. B holds about 65 here, so 50 more passes
    // the cap of 100 and the comparison spans a level-up, with about 15 left on both.
    b->In([&] { Fire(*b)->AddFuel(50); });
    room.Frame();
    EXPECT_NEAR(Fire(*c)->currentFuel, Fire(*b)->currentFuel, 5 * 1.5 * kFrame);
}

TEST_F(FireSync, RelightRequestsAddTheAdRewardOnTheMasterAndNoMore) {
    for (auto* p : {a, b, c}) Fire(*p)->burnRate = 0;
    a->In([&] { Fire(*a)->TakeFuel(1000); });
    room.Frame();
    b->In([&] { Fire(*b)->AddFuelAD(); });
    room.net.Run(0.1);
    EXPECT_FLOAT_EQ(Fire(*a)->currentFuel, 50);
    EXPECT_FLOAT_EQ(Fire(*c)->currentFuel, 50);
    EXPECT_TRUE(Fire(*c)->_FireEffect->activeSelf());

    // A forged amount is held to the reward; nonsense is ignored.
    auto* view = Fire(*b)->GetComponent<net::NetworkedObject>();
    // Of these three requests only the first counts, cut from 100000 to 50. NaN needs its own case
    // because every ordering comparison with it is false, so a simple range test can let it
    // through.
    b->In([&] {
        view->Rpc("RPC_RequestAddFuel", net::Target::ToMaster, 100000.0f);
        view->Rpc("RPC_RequestAddFuel", net::Target::ToMaster, -40.0f);
        view->Rpc("RPC_RequestAddFuel", net::Target::ToMaster, NAN);
    });
    room.net.Run(0.1);
    EXPECT_FLOAT_EQ(Fire(*a)->currentFuel, 100);
    // 50 plus 50 is exactly the cap of level 0. A level-up needs more than the cap, so the level
    // stays.
    EXPECT_EQ(Fire(*a)->_Level, 0);

    // The master's own ad adds at once.
    a->In([&] { Fire(*a)->AddFuelAD(); });
    EXPECT_FLOAT_EQ(Fire(*a)->currentFuel, 50);  // 150 over the 100 of level 0
    EXPECT_EQ(Fire(*a)->_Level, 1);
}

// B sends the fire's state calls itself, with values far from the real ones so that an accepted
// call would show: level 10 against 0, a cap of 470 against 100.
TEST_F(FireSync, FireStateFromAPeerThatIsNotTheMasterIsDropped) {
    for (auto* p : {a, b, c}) Fire(*p)->burnRate = 0;
    const float fuel = Fire(*a)->currentFuel;
    b->In([&] {
        auto* view = Fire(*b)->GetComponent<net::NetworkedObject>();
        view->Rpc("RPC_SetFuel", net::Target::ToOthersBuffered, 1.0f);
        view->Rpc("RPC_ToggleFire", net::Target::ToOthersBuffered, false);
        view->Rpc("RPC_SyncLevel", net::Target::ToOthersBuffered, 10, 470.0f, 22.0f, 128.0f, 130.0f,
                  ew::Vector3(5, 5, 5));
        view->RpcToPlayer("RPC_FullState", c->client().LocalActor(), 10, 470.0f, 470.0f, 22.0f, 128.0f,
                          130.0f, ew::Vector3(5, 5, 5), true, true);
    });
    room.net.Run(0.1);
    for (auto* p : {a, c}) {
        SCOPED_TRACE(p->name);
        EXPECT_FLOAT_EQ(Fire(*p)->currentFuel, fuel);
        EXPECT_EQ(Fire(*p)->_Level, 0);
        EXPECT_FLOAT_EQ(Fire(*p)->maxFuel, 100);
        EXPECT_TRUE(Fire(*p)->_FireEffect->activeSelf());
    }
    // The full state was addressed to C alone and sent once, so C logs exactly one drop for it.
    EXPECT_EQ(
        c->log->Count("[Net] Dropped RPC_FullState on view 22 from actor 2: only the master may send it"), 1);
}

// ---- the replay a late joiner gets
// --------------------------------------------------------------------------

TEST(FireReplay, ALateJoinersReplayDoesNotGrowWithTheLengthOfTheGame) {
    ClockFireRoom room;
    auto& a = room.Host("a");
    auto* clock = Clock(a);
    auto* fire = Fire(a);
    clock->rainChance = 0.5f;
    a.In([&] {
        auto* o = a.world->CreateObject("LocalPlayer");
        clock->SetLocalPlayer(&o->transform());
    });
    // An hour of play in coarse frames: logs fed now and then, the fire going out and relit, rain,
    // nights and days.
    auto play = [&](double seconds) {
        for (double t = 0; t < seconds; t += 20) {
            room.net.Run(20, 0.25);
            a.In([&] {
                if (fire->IsBurning())
                    fire->AddFuel(30);
                else
                    fire->AddFuel(Fireplace::AD_FUEL);  // relit
            });
        }
    };
    auto joinAndMeasure = [&](const std::string& name) {
        auto& p = room.Join(name);
        // The numbers are copied before the peer leaves, and it leaves so that the second
        // measurement meets the same room as the first.
        auto stats = p.client().stats();
        EXPECT_EQ(Clock(p)->currentDay, clock->currentDay) << name;
        EXPECT_NEAR(Clock(p)->timeOfDay, clock->timeOfDay, 0.6f) << name;
        EXPECT_EQ(Fire(p)->_Level, fire->_Level) << name;
        EXPECT_NEAR(Fire(p)->currentFuel, fire->currentFuel, 0.6f) << name;
        p.client().LeaveRoom();
        room.net.Run(0.5);
        return stats;
    };
    play(600);
    const int earlyLevel = fire->_Level;
    const auto early = joinAndMeasure("early");
    // This adds 150 feedings and 12,000 frames. If each fuel change were kept for the replay, the
    // count would grow by far more than the few level-ups.
    play(3000);
    // Both guards make sure the long run held something that could have piled up: days passed and
    // at least one level was gained.
    ASSERT_GE(clock->currentDay, 9);
    ASSERT_GT(fire->_Level, earlyLevel);
    const auto late = joinAndMeasure("late");
    EXPECT_GT(early.lastJoinReplayCount, 0);
    // Only a level-up (ten at most in a game) adds to it.
    EXPECT_EQ(late.lastJoinReplayCount - early.lastJoinReplayCount, fire->_Level - earlyLevel);
    EXPECT_LT(late.lastJoinReplayBytes, 2048);
    RecordProperty("levelAfter10Min", earlyLevel);
    RecordProperty("levelAfter60Min", fire->_Level);
    RecordProperty("replayBytesAfter10Min", static_cast<int>(early.lastJoinReplayBytes));
    RecordProperty("replayCountAfter10Min", static_cast<int>(early.lastJoinReplayCount));
    RecordProperty("replayCountAfter60Min", static_cast<int>(late.lastJoinReplayCount));
    RecordProperty("replayBytesAfter60Min", static_cast<int>(late.lastJoinReplayBytes));
}

}  // namespace
