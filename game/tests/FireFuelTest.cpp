// The campfire on the master: fuel additions with level-ups, the level table, taking fuel, burning out,
// the zone test and the report.
#include <cmath>
#include <vector>

#include <engine/Json.h>

#include "ClockFireTestSupport.h"

using clockfire::ClockFireRoom;
using clockfire::Fire;

namespace {

// ---- AddFuel -------------------------------------------------------------------------------------------

struct AddCase {
    const char* what;
    int level;
    float fuel;
    float add;
    // State expected after the whole addition: `levelAfter` counts every level gained, and
    // `fuelAfter` is what remains once each passed level has used up its capacity.
    int levelAfter;
    float maxAfter;
    float fuelAfter;
};

class FireFuel : public ::testing::TestWithParam<AddCase> {};

// Runs once per `AddCase`. Burning is switched off so that the fuel compared at the end is the
// result of `AddFuel` alone.
TEST_P(FireFuel, AdditionsLevelUpAcrossSeveralLevelsAndStayWithinTheCapacity) {
    const AddCase c = GetParam();
    ClockFireRoom room;
    auto& p = room.Solo("solo");
    auto* fire = Fire(p);
    fire->burnRate = 0;
    // Bring the fire to the case's level through the table itself.
    while (fire->_Level < c.level) p.In([&] { fire->AddFuel(fire->maxFuel - fire->currentFuel + 1); });
    // The loop leaves 1 unit in the tank at the level it reached, because it overfills by exactly
    // 1 each time. Writing the field replaces that remainder without going through the level-up
    // logic.
    fire->currentFuel = c.fuel;
    p.In([&] { fire->AddFuel(c.add); });
    EXPECT_EQ(fire->_Level, c.levelAfter) << c.what;
    EXPECT_FLOAT_EQ(fire->maxFuel, c.maxAfter) << c.what;
    EXPECT_FLOAT_EQ(fire->currentFuel, c.fuelAfter) << c.what;
    EXPECT_EQ(fire->IsBurning(), c.fuelAfter > 0) << c.what;
}

// Each level-up subtracts the capacity of the level being left. So 90 + 30 = 120 passes 100 and
// leaves 20, and 400 goes 400 - 100 = 300, 300 - 125 = 175, 175 - 150 = 25 at level 3. A level-up
// needs more than a full tank, so exactly 100 of 100 stays at level 0. At level 10 there is no
// next level, so 560 is cut to 470.
INSTANTIATE_TEST_SUITE_P(Cases, FireFuel,
                         ::testing::Values(AddCase{"overflow by 20", 0, 90, 30, 1, 125, 20},
                                           AddCase{"400 to an empty fire: three levels", 0, 0, 400, 3, 175,
                                                   25},
                                           AddCase{"exactly full: no level-up", 0, 50, 50, 0, 100, 100},
                                           AddCase{"level 10 keeps the capacity", 10, 460, 100, 10, 470, 470},
                                           AddCase{"negative amount clamps at 0", 0, 10, -30, 0, 100, 0},
                                           AddCase{"not a number is ignored", 0, 10, NAN, 0, 100, 10}));

TEST(FireFuel, EachLevelAppliesItsRowToRadiusLightWallAndRing) {
    ClockFireRoom room;
    auto& p = room.Solo("solo");
    auto* fire = Fire(p);
    fire->burnRate = 0;
    // Indexed by level, with entry 0 for the unlevelled fire, so a change to the level table must
    // be repeated here. The wall stops growing at level 5 while the capacity keeps rising.
    const std::vector<float> capacity{100, 125, 150, 175, 210, 245, 290, 335, 380, 425, 470};
    const std::vector<float> wall{1, 1.45f, 2, 3, 4, 5, 5, 5, 5, 5, 5};
    for (int level = 1; level <= Fireplace::MAX_LEVEL; ++level) {
        // One unit more than the free space forces exactly one level-up, so no row is skipped.
        p.In([&] { fire->AddFuel(fire->maxFuel - fire->currentFuel + 1); });
        ASSERT_EQ(fire->_Level, level);
        const Fireplace::LevelRow* row = Fireplace::LevelTableRow(level);
        ASSERT_TRUE(row);
        EXPECT_FLOAT_EQ(fire->maxFuel, capacity[level]) << level;
        EXPECT_FLOAT_EQ(fire->_Radius, row->radius) << level;
        EXPECT_FLOAT_EQ(fire->_Light->spotAngle, row->outerSpotAngle) << level;
        EXPECT_FLOAT_EQ(fire->_Light->innerSpotAngle, row->innerSpotAngle) << level;
        EXPECT_FLOAT_EQ(fire->_Wall->transform().localScale.x, wall[level]) << level;
        // The ring is sized by its diameter, hence twice the radius on two axes; the third stays
        // at 3 for every level.
        EXPECT_EQ(fire->_DecalProjector->size, ew::Vector3(2 * row->radius, 2 * row->radius, 3)) << level;
        for (auto& fx : fire->_LevelUpFXs) EXPECT_TRUE(fx->isPlaying()) << level;

        // The save's rebuild from the level alone agrees with levelling up.
        const auto params = Fireplace::ParamsForLevel(level, {100, 8, 90, 95, ew::Vector3::one()});
        EXPECT_FLOAT_EQ(params.maxFuel, fire->maxFuel);
        EXPECT_FLOAT_EQ(params.radius, fire->_Radius);
        EXPECT_FLOAT_EQ(params.outerSpotAngle, fire->_Light->spotAngle);
        // Compares the whole scale vector, where the wall check above reads only x.
        EXPECT_EQ(params.wallScale, fire->_Wall->transform().localScale);
    }
    // Rows exist for levels 1 to 10 only. Level 0 has none, so callers must handle a null result.
    EXPECT_FALSE(Fireplace::LevelTableRow(0));
    EXPECT_FALSE(Fireplace::LevelTableRow(11));
    // Unlike the row lookup, this clamps: 25 gives the values of level 10, and -2 those of level
    // 0.
    EXPECT_FLOAT_EQ(Fireplace::ParamsForLevel(25).maxFuel, 470);
    EXPECT_FLOAT_EQ(Fireplace::ParamsForLevel(-2).maxFuel, 100);
}

// ---- taking fuel and burning
// -------------------------------------------------------------------------------

TEST(FireFuel, TakingFuelStopsAtZeroAndPutsTheFireOut) {
    ClockFireRoom room;
    auto& p = room.Solo("solo");
    auto* fire = Fire(p);
    fire->burnRate = 0;
    fire->currentFuel = 60;
    // The fuel was written straight to the field, so a frame runs before the sound is checked.
    room.Frame();
    ASSERT_TRUE(fire->_FireSource->isPlaying());
    p.In([&] { fire->TakeFuel(15); });
    EXPECT_FLOAT_EQ(fire->currentFuel, 45);
    EXPECT_TRUE(fire->_FireEffect->activeSelf());
    // 45 - 1000 is held at 0 instead of going negative. The checks below follow without a
    // `room.Frame()`, so flames, light and sound must change within the call itself.
    p.In([&] { fire->TakeFuel(1000); });
    EXPECT_FLOAT_EQ(fire->currentFuel, 0);
    EXPECT_FALSE(fire->_FireEffect->activeSelf());
    EXPECT_FALSE(fire->_FloorFireLight->activeSelf());
    EXPECT_FALSE(fire->_Light->enabled());
    EXPECT_FALSE(fire->_FireSource->isPlaying());
    EXPECT_FALSE(fire->_FireSoundActive);
    EXPECT_FALSE(fire->_Fireplace_AD->activeSelf()) << "no ad layer in this world";
    // Relighting brings flames, lights and sound back.
    p.In([&] { fire->AddFuel(15); });
    EXPECT_TRUE(fire->_FireEffect->activeSelf());
    EXPECT_TRUE(fire->_Light->enabled());
    EXPECT_TRUE(fire->_FireSource->isPlaying());
}

// The only fuel test here that depends on the world's own burn rate, so it must not set `burnRate`
// to 0.
TEST(FireFuel, TheWorldsFireBurnsHalfAUnitPerSecond) {
    ClockFireRoom room;
    auto& p = room.Solo("solo");
    auto* fire = Fire(p);
    const float start = fire->currentFuel;
    // The tolerance leaves room for fuel burnt while the room was set up: 0.1 units is 0.2 seconds
    // of burning.
    EXPECT_NEAR(start, 60, 0.1f);
    room.net.Run(10);
    // 10 seconds at 0.5 per second take 5 units, measured from the value read above, not from 60.
    EXPECT_NEAR(fire->currentFuel, start - 5, 0.05f);
}

TEST(FireFuel, IsInsideUsesTheRadiusInclusively) {
    ClockFireRoom room;
    auto& p = room.Solo("solo");
    auto* fire = Fire(p);
    // The starting radius is 8, so a point exactly 8 away still counts as inside, while 8.01 does
    // not.
    EXPECT_TRUE(fire->IsInside({8, 0, 0}));
    EXPECT_TRUE(fire->IsInside({0, 0, -3}));
    EXPECT_FALSE(fire->IsInside({8.01f, 0, 0}));
}

TEST(FireFuel, ReportCarriesFuelLevelMaximumRadiusAndBurning) {
    ClockFireRoom room;
    auto& p = room.Solo("solo");
    auto* fire = Fire(p);
    fire->burnRate = 0;
    fire->currentFuel = 60;
    // 60 + 400 = 460, less 100, 125 and 150 for three level-ups, leaves 85 of 175 at level 3.
    p.In([&] { fire->AddFuel(400); });
    ew::Json out = ew::Json::object();
    fire->ReportState(out);
    EXPECT_EQ(fire->ReportName(), "fireplace");
    // Compared as text, so key order and number format count too: renaming or reordering a key
    // breaks this check.
    EXPECT_EQ(ew::JsonDump(out), R"({"fuel":85.0,"level":3,"maximum":175.0,"radius":13.5,"burning":true})");

    ew::Json clock = ew::Json::object();
    clockfire::Clock(p)->ReportState(clock);
    EXPECT_EQ(clockfire::Clock(p)->ReportName(), "dayNightCycle");
    // Only the presence of the keys is checked, not the clock's values.
    for (const char* key : {"timeOfDay", "day", "night", "rain", "multiplier", "ended"})
        EXPECT_TRUE(clock.contains(key)) << key;
}

}  // namespace
