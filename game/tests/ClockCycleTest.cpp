// The world clock on one peer: the phases and the dawn count, the lighting, the night flag and its
// events, the day label, the multiplier and the victory.
#include <cmath>
#include <string>

#include <engine/Render.h>

#include "ClockFireTestSupport.h"
#include "Managers/SettingManager.h"

using clockfire::Clock;
using clockfire::ClockFireRoom;
using clockfire::kFrame;

namespace {

// ---- lighting, as a table of moments of the default 400 s cycle --------------------------------------

struct SunCase {
    float t;
    float angle;  // expected sun angle a
    float night;  // expected night factor
};

class ClockLighting : public ::testing::TestWithParam<SunCase> {};

TEST_P(ClockLighting, SunAngleNightFactorFogAndAmbientFollowTheTime) {
    const SunCase c = GetParam();
    EXPECT_NEAR(DayNightCycle::SunAngle(c.t, 250, 150), c.angle, 1e-3f);
    const float d = -std::cos(c.angle * ew::Mathf::Deg2Rad);
    EXPECT_NEAR(DayNightCycle::NightFactor(d), c.night, 1e-4f);

    // The same moment in a running world: the sun's orientation, fog and ambient.
    ClockFireRoom room;
    auto& p = room.Solo("solo");
    auto* clock = Clock(p);
    clock->timeOfDay = c.t - static_cast<float>(kFrame);                          // the next frame lands on t
    if (clock->timeOfDay < 0) clock->timeOfDay = clock->TotalDuration() - 1e-4f;  // the wrap lands on 0
    room.Frame();
    ASSERT_NEAR(clock->timeOfDay, c.t, 1e-3f);
    auto* sun = clock->_DirectionalLight.get();
    ASSERT_TRUE(sun);
    EXPECT_NEAR(ew::Vector3::Dot(sun->transform().forward(), ew::Vector3::down()), d, 1e-3f);
    auto& rs = ew::RenderSettings::Of(*p.world);
    EXPECT_NEAR(rs.fogDensity, 0.01f + 0.02f * c.night, 1e-5f);
    EXPECT_NEAR(rs.ambientIntensity, 1.0f - 0.7f * c.night, 1e-4f);
    EXPECT_NEAR(rs.fogColor.r, 0.7f + (0.05f - 0.7f) * c.night, 1e-4f);
    EXPECT_NEAR(rs.fogColor.b, 0.9f + (0.1f - 0.9f) * c.night, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(DefaultCycle, ClockLighting,
                         ::testing::Values(SunCase{0, 0, 1},       // straight up: full night
                                           SunCase{62.5f, 45, 1},  // dawn count, still dark
                                           SunCase{125, 90, 1},    // horizon
                                           SunCase{187.5f, 135, 1 - std::sqrt(0.5f)},
                                           SunCase{250, 180, 0},  // straight down: full day
                                           SunCase{287.5f, 225, 1 - std::sqrt(0.5f)},
                                           SunCase{325, 270, 1},  // horizon again
                                           SunCase{399, 358.8f, 1}));

TEST(ClockLighting, ZeroLengthsGiveAOneSecondCycleWithoutNaN) {
    ClockFireRoom room;
    auto& p = room.Solo("solo");
    auto* clock = Clock(p);
    clock->dayLength = 0;
    clock->nightLength = 0;
    EXPECT_EQ(clock->TotalDuration(), 1.0f);
    room.net.Run(3.0);
    EXPECT_TRUE(std::isfinite(clock->timeOfDay));
    EXPECT_GE(clock->timeOfDay, 0.0f);
    EXPECT_LT(clock->timeOfDay, 1.0f);
    EXPECT_TRUE(std::isfinite(ew::RenderSettings::Of(*p.world).fogDensity));
}

// ---- phases ----------------------------------------------------------------------------------------------

TEST(ClockCycle, StartsAtAQuarterWithTheFirstDayCountedAndCountsTheNextAtDawnAfterTheWrap) {
    ClockFireRoom room;
    auto& p = room.Solo("solo");
    auto* clock = Clock(p);
    EXPECT_NEAR(clock->timeOfDay, 100.0f, 0.2f);
    EXPECT_TRUE(clock->dayCounted);
    EXPECT_EQ(clock->currentDay, 1);
    EXPECT_FLOAT_EQ(clock->dawnTime, 62.5f);

    int daysCounted = 0;
    clock->OnDayStarted.Add([&] { ++daysCounted; });
    clock->timeOfDay = 399.9f;
    float last = clock->timeOfDay;
    ASSERT_TRUE(
        room.net.RunUntil([&] { return clock->timeOfDay < last || (last = clock->timeOfDay, false); }, 1));
    EXPECT_EQ(clock->currentDay, 1) << "the wrap itself counts nothing";
    EXPECT_FALSE(clock->dayCounted);

    ASSERT_TRUE(room.net.RunUntil([&] { return clock->currentDay == 2; }, 70));
    EXPECT_GE(clock->timeOfDay, 62.5f);
    EXPECT_LT(clock->timeOfDay, 62.5f + 2 * kFrame);
    EXPECT_TRUE(clock->dayCounted);
    EXPECT_EQ(daysCounted, 1);

    // The rest of the cycle counts no further day (the sunrise raises the day event once more).
    room.net.Run(300);
    EXPECT_EQ(clock->currentDay, 2);
    EXPECT_EQ(daysCounted, 2);
}

TEST(ClockCycle, NightFlagChangesOutsideTheBandAndRaisesItsEventsOnce) {
    ClockFireRoom room;
    auto& p = room.Solo("solo");
    auto* clock = Clock(p);
    EXPECT_TRUE(clock->isNight) << "the clock starts 25 s before sunrise";
    int nights = 0, days = 0;
    float nightAt = -1, dayAt = -1;
    clock->OnNightStarted.Add([&] { ++nights, nightAt = clock->timeOfDay; });
    clock->OnDayStarted.Add([&] {
        ++days;
        if (!clock->isNight && dayAt < 0) dayAt = clock->timeOfDay;
    });
    room.net.Run(300);  // from 100 s to 400 s: sunrise at about 126.6 s, sunset at about 326 s
    EXPECT_EQ(days, 1);
    EXPECT_EQ(nights, 1);
    // The flag follows the sun one frame late and waits for d beyond ±0.02.
    EXPECT_NEAR(dayAt, 126.6f, 0.15f);
    EXPECT_NEAR(nightAt, 326.0f, 0.15f);
    EXPECT_TRUE(clock->isNight);

    auto* ambience = clock->ambienceSource.get();
    ASSERT_TRUE(ambience);
    EXPECT_TRUE(ambience->isPlaying());
    EXPECT_EQ(ambience->clip, clock->nightAmbience);
    EXPECT_FALSE(clock->_ActiveDayAmbient);
}

// ---- days, multiplier and victory ---------------------------------------------------------------------

TEST(ClockDays, MultiplierAddsSeveralDaysAndTheCountStopsAtTheMaximumWithOneVictory) {
    ClockFireRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    auto* clock = Clock(a);
    clock->maxDays = 10;
    Clock(b)->maxDays = 10;

    auto* view = clock->GetComponent<net::NetworkedObject>();
    a.In([&] { view->Rpc("SetNightMultiplier", net::Target::ToAllBuffered, 3); });
    room.Frame();
    EXPECT_EQ(clock->nightMultiplier, 3);
    EXPECT_EQ(Clock(b)->nightMultiplier, 3);

    clock->currentDay = 5;
    clock->timeOfDay = 399;
    ASSERT_TRUE(room.net.RunUntil([&] { return clock->currentDay != 5; }, 70));
    EXPECT_EQ(clock->currentDay, 8);
    EXPECT_FALSE(clock->gameEnded);

    clock->timeOfDay = 399;
    ASSERT_TRUE(room.net.RunUntil([&] { return clock->gameEnded; }, 70));
    EXPECT_EQ(clock->currentDay, 10) << "8 + 3 is capped at the maximum";
    room.Frame();
    EXPECT_EQ(Clock(b)->currentDay, 10);
    EXPECT_TRUE(Clock(b)->gameEnded);

    // The clock stops; both peers go back to the menu 5 s after the victory, out of the room.
    const float stopped = clock->timeOfDay;
    room.net.Run(4.5);
    EXPECT_EQ(clock->timeOfDay, stopped);
    EXPECT_EQ(a.world->activeSceneName(), "GameScene");
    room.net.Run(1.0);
    for (auto* p : {&a, &b}) {
        EXPECT_EQ(p->world->activeSceneName(), "MainMenu") << p->name;
        EXPECT_FALSE(p->client().InRoom()) << p->name;
    }
}

TEST(ClockDays, MultiplierBelowOneIsRaisedToOne) {
    ClockFireRoom room;
    auto& p = room.Solo("solo");
    auto* clock = Clock(p);
    for (int m : {0, -4}) {
        clock->SetNightMultiplier(m);
        EXPECT_EQ(clock->nightMultiplier, 1) << m;
    }
}

// ---- the day label -------------------------------------------------------------------------------------

struct LabelCase {
    int language;
    int day;
    std::string text;
};

class ClockLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(ClockLabel, ReadsTheLocalizedPrefixTwoBlanksAndTheDay) {
    const LabelCase c = GetParam();
    ClockFireRoom room;
    auto& p = room.Solo("solo");
    SettingManager* settings = p.In([&] {
        auto* o = p.world->CreateObject("Settings");
        return o->AddComponent<SettingManager>();
    });
    settings->_Language = c.language;
    auto* clock = Clock(p);
    clock->currentDay = c.day;
    room.Frame();
    room.Frame();
    EXPECT_EQ(clock->dayUIText->text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Languages, ClockLabel,
                         ::testing::Values(LabelCase{0, 7, "DAY :  7"}, LabelCase{1, 3, "ДЕНЬ :  3"},
                                           LabelCase{2, 20, "TAG :  20"}, LabelCase{3, 1, "JOUR :  1"},
                                           LabelCase{4, 12, "DÍA :  12"}, LabelCase{5, 99, "DIA :  99"},
                                           LabelCase{9, 5, " 5"}));

TEST(ClockLabel, StaysAsItIsWithoutSettings) {
    ClockFireRoom room;
    auto& p = room.Solo("solo");
    room.net.Run(1);
    EXPECT_EQ(Clock(p)->dayUIText->text, "");
}

}  // namespace
