// The world clock across peers: the master's state reaches everybody, a late joiner starts from it
// before its first frame, a new master continues from it, calls from anyone but the master are ignored,
// and the rain effect follows each peer's own player.
#include <cmath>

#include "ClockFireTestSupport.h"

using clockfire::Clock;
using clockfire::ClockFireRoom;
using clockfire::kFrame;

namespace {

// A plain object standing in for a peer's local player.
ew::Transform* StandInPlayer(gametest::GamePeer& p, ew::Vector3 at) {
    return p.In([&] {
        auto* o = p.world->CreateObject("LocalPlayer");
        o->transform().SetPosition(at);
        return &o->transform();
    });
}

TEST(ClockSync, ThreePeersAgreeALateJoinerStartsFromTheMastersStateAndANewMasterCarriesOn) {
    ClockFireRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    auto* master = Clock(a);
    master->rainChance = 1;      // the first rain check (10 s after the player spawned) brings rain
    master->rainDuration = 500;  // and it lasts while A is master
    a.In([&] { master->SetLocalPlayer(StandInPlayer(a, {0, 0, 0})); });
    master->timeOfDay = 380;  // close to the wrap: the next day is counted during the test
    room.net.Run(90);         // wrap at 400, dawn at 62.5 of the next cycle: day 2; rain since 10 s
    ASSERT_EQ(master->currentDay, 2);
    ASSERT_TRUE(master->isRaining);
    EXPECT_EQ(Clock(b)->currentDay, 2);
    EXPECT_TRUE(Clock(b)->isRaining);
    EXPECT_NEAR(Clock(b)->timeOfDay, master->timeOfDay, 1.5 * kFrame);

    // C joins late. Its scene loads at the end of one frame; in its next frame the replay arrives
    // before the clock's first frame, and the clock keeps that state instead of its own start.
    auto& c = room.Connected("c");
    c.client().JoinRoom("r");
    ASSERT_TRUE(
        room.net.RunUntil([&] { return c.world->activeSceneName() == "GameScene" && Clock(c); }, 5, kFrame));
    room.Frame();
    auto* late = Clock(c);
    EXPECT_NEAR(late->timeOfDay, master->timeOfDay, 2.5 * kFrame) << "not the start time of 100 s";
    EXPECT_EQ(late->currentDay, 2);
    EXPECT_TRUE(late->isRaining);
    EXPECT_TRUE(late->dayCounted);
    EXPECT_EQ(late->isNight, master->isNight);

    // The master leaves mid-game: B takes over from the last state it had and keeps the clock going,
    // and the rain, whose end was scheduled on A, still ends (B schedules its own, after B's 60 s).
    const float before = master->timeOfDay;
    a.client().LeaveRoom();
    ASSERT_TRUE(room.net.RunUntil([&] { return b.client().IsMasterClient(); }, 5));
    room.net.Run(5);
    auto* next = Clock(b);
    EXPECT_GT(next->timeOfDay, before + 4);
    EXPECT_NEAR(late->timeOfDay, next->timeOfDay, 1.5 * kFrame);
    EXPECT_EQ(late->currentDay, 2);
    ASSERT_TRUE(room.net.RunUntil([&] { return !next->isRaining; }, 61));
    room.Frame();
    EXPECT_FALSE(late->isRaining);

    // Days go on being counted by the new master and reach C.
    next->timeOfDay = 399;
    ASSERT_TRUE(room.net.RunUntil([&] { return late->currentDay == 3; }, 70));
    EXPECT_EQ(next->currentDay, 3);
}

TEST(ClockSync, StateFromAPeerThatIsNotTheMasterIsDropped) {
    ClockFireRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    auto& c = room.Join("c");
    room.net.Run(1);
    const int dayBefore = Clock(c)->currentDay;
    b.In([&] {
        auto* view = Clock(b)->GetComponent<net::NetworkedObject>();
        view->Rpc("SyncState", net::Target::ToOthersBuffered, 10.0f, true, 50);
        view->Rpc("ShowVictory", net::Target::ToAll);
        view->Rpc("SetNightMultiplier", net::Target::ToAllBuffered, 7);
    });
    room.Frame();
    for (auto* p : {&a, &c}) {
        auto* clock = Clock(*p);
        EXPECT_EQ(clock->currentDay, dayBefore) << p->name;
        EXPECT_FALSE(clock->isRaining) << p->name;
        EXPECT_FALSE(clock->gameEnded) << p->name;
        EXPECT_EQ(clock->nightMultiplier, 1) << p->name;
    }
    EXPECT_EQ(c.log->Count("[Net] Dropped SyncState on view 21 from actor 2: only the master may send it"),
              1);
}

TEST(ClockSync, AStateWithAnOutOfRangeTimeOrDayIsWrappedAndClamped) {
    ClockFireRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    auto* follower = Clock(b);
    auto* view = Clock(a)->GetComponent<net::NetworkedObject>();
    // The master's own frame sends its real state after this; stop it for one frame.
    Clock(a)->SetEnabled(false);
    a.In([&] { view->Rpc("SyncState", net::Target::ToOthersBuffered, 1210.0f, false, -3); });
    room.Frame();
    EXPECT_NEAR(follower->timeOfDay, 10.0f, 1e-3f);
    EXPECT_EQ(follower->currentDay, 1);
    a.In([&] { view->Rpc("SyncState", net::Target::ToOthersBuffered, -30.0f, false, 1000); });
    room.Frame();
    EXPECT_NEAR(follower->timeOfDay, 370.0f, 1e-3f);
    EXPECT_EQ(follower->currentDay, follower->maxDays);
}

// ---- the local rain effect --------------------------------------------------------------------------------

TEST(ClockRain, TheEffectTrailsThePlayerIsHiddenWhenTheRainStopsAndTheSameOneComesBack) {
    ClockFireRoom room;
    auto& p = room.Solo("solo");
    auto* clock = Clock(p);
    clock->rainChance = 1;
    auto* player = StandInPlayer(p, {5, 0, 5});
    int started = 0, stopped = 0;
    clock->OnRainStarted.Add([&] { ++started; });
    clock->OnRainStopped.Add([&] { ++stopped; });
    p.In([&] { clock->SetLocalPlayer(player); });

    room.net.Run(9.5);
    EXPECT_FALSE(clock->isRaining) << "the first check is 10 s after the player spawned";
    room.net.Run(1);
    ASSERT_TRUE(clock->isRaining);
    ew::SceneObject* fx = clock->localRainFX.get();
    ASSERT_TRUE(fx);
    EXPECT_TRUE(fx->activeInHierarchy());
    EXPECT_NEAR(ew::Vector3::Distance(fx->transform().position(), {5, 3, 5}), 0, 1e-3f);
    EXPECT_TRUE(clock->rainSource->isPlaying());
    EXPECT_EQ(clock->rainSource->clip, clock->rainLoop);

    // The effect closes in on the moving player at followLerp per second.
    player->SetPosition({15, 0, 5});
    room.Frame();
    const float k = ew::Mathf::Clamp01(static_cast<float>(kFrame) * 12);
    EXPECT_NEAR(fx->transform().position().x, 5 + 10 * k, 1e-3f);
    room.net.Run(2);
    EXPECT_NEAR(ew::Vector3::Distance(fx->transform().position(), {15, 3, 5}), 0, 0.01f);

    // 60 s of rain; then the effect is hidden, not destroyed.
    ASSERT_TRUE(room.net.RunUntil([&] { return !clock->isRaining; }, 61));
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(clock->localRainFX.get(), fx);
    EXPECT_FALSE(fx->activeSelf());
    EXPECT_FALSE(clock->rainSource->isPlaying());

    // The next rain shows the same instance again.
    ASSERT_TRUE(room.net.RunUntil([&] { return clock->isRaining; }, 31));
    EXPECT_EQ(started, 2);
    EXPECT_EQ(clock->localRainFX.get(), fx);
    EXPECT_TRUE(fx->activeSelf());
    int effects = 0;
    for (auto& o : p.world->objects())
        if (o->name == "RainFollow" && !o->destroying()) ++effects;
    EXPECT_EQ(effects, 1);
}

TEST(ClockRain, APeerThatIsNotTheMasterShowsItsOwnEffectFromTheSyncedState) {
    ClockFireRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    Clock(a)->rainChance = 1;
    a.In([&] { Clock(a)->SetLocalPlayer(StandInPlayer(a, {0, 0, 0})); });
    auto* bPlayer = StandInPlayer(b, {-20, 0, 4});
    b.In([&] { Clock(b)->SetLocalPlayer(bPlayer); });
    room.net.Run(11);
    auto* clock = Clock(b);
    ASSERT_TRUE(clock->isRaining);
    ASSERT_TRUE(clock->localRainFX);
    EXPECT_NEAR(ew::Vector3::Distance(clock->localRainFX->transform().position(), {-20, 3, 4}), 0, 1e-3f);
    EXPECT_TRUE(clock->rainSource->isPlaying());
    ASSERT_TRUE(room.net.RunUntil([&] { return !clock->isRaining; }, 61));
    EXPECT_FALSE(clock->localRainFX->activeSelf());
}

}  // namespace
