// Health, armor, hunger and the downed state of one player (offline room: every call comes back to
// this copy at once).
#include "PlayerTestKit.h"
#include "UI/UIGetHit.h"

using playertest::SoloPlayer;

namespace {

// Hit and Heal go through the remote calls instead of the PlayerStatus methods, so the tests cover
// the path real damage and healing take. Offline the call has run by the time In returns, so state
// can be checked without running a frame.
class PlayerStatusTest : public SoloPlayer {
  protected:
    PlayerStatus& st() { return *me.status; }
    void Hit(int amount) {
        In([&] { me.view->Rpc("TakeDamage", net::Target::ToAll, amount); });
    }
    void Heal(int amount) {
        In([&] { me.view->Rpc("Cure", net::Target::ToAllBuffered, amount); });
    }
    // Dereferences the canvas, so it needs the local set-up that SoloPlayer's SetUp has done.
    PlayerCanvas& hud() { return *me.setup->_CanvasInstance; }
};

TEST_F(PlayerStatusTest, ArmorTakesTheWholeHitAndBreaks) {
    In([&] { me.view->Rpc("SetArmorRPC", net::Target::ToAllBuffered, true); });
    EXPECT_TRUE(st()._ActiveArmor);
    EXPECT_EQ(st()._ArmorHeath, 100);
    EXPECT_TRUE(st()._ArmorMesh->activeSelf());
    Hit(90);
    // 100 - 90 leaves 10, which the bar shows as 10 / 100.
    EXPECT_EQ(st()._ArmorHeath, 10);
    EXPECT_FLOAT_EQ(hud()._ArmorHeathBar->fillAmount(), 0.1f);

    // 10 armor against 30 damage: the 20 left over is lost, not passed on to health.
    Hit(30);  // more than the armor has left: still no health lost
    EXPECT_EQ(st()._ArmorHeath, 0);
    EXPECT_EQ(st()._Health, 100);
    EXPECT_FALSE(st()._ActiveArmor);
    EXPECT_FALSE(st()._ArmorMesh->activeSelf()) << "broken armor is hidden";
    Hit(30);
    EXPECT_EQ(st()._Health, 70);
    EXPECT_FLOAT_EQ(hud()._HealthBar->fillAmount(), 0.7f);
}

TEST_F(PlayerStatusTest, HealingIsCappedAtTheMaximumAndIgnoresNonPositiveAmounts) {
    Hit(10);
    // 90 + 25 would be 115, so the result is cut to 100.
    Heal(25);
    EXPECT_EQ(st()._Health, 100);
    Hit(40);
    Heal(0);
    // Taken as a plain addition this would act as damage and leave 40 instead of 60.
    Heal(-20);
    EXPECT_EQ(st()._Health, 60);
}

TEST_F(PlayerStatusTest, SetDownedTrueIsIgnoredWhileHealthRemains) {
    Hit(50);
    // 50 health is left, and the downed state has to agree with health whatever the call says.
    In([&] { me.view->Rpc("SetDowned", net::Target::ToAllBuffered, true); });
    EXPECT_FALSE(st()._Downed);
    EXPECT_FALSE(me.movement->_DisableInput);
}

TEST_F(PlayerStatusTest, RawMeatAtFiveHealthDownsThePlayerThoughHungerRises) {
    // Leaves 5 health, less than the 10 the meat takes, so health must stop at 0.
    Hit(95);
    st()._Hunger = 40;
    // Eating raw meat: some hunger back, then 10 damage from the owner.
    In([&] {
        st().Eat(10);
        me.view->Rpc("TakeDamage", net::Target::ToAllBuffered, 10);
    });
    EXPECT_EQ(st()._Hunger, 50);
    EXPECT_EQ(st()._Health, 0);
    EXPECT_TRUE(st()._Downed);
    EXPECT_TRUE(me.movement->_DisableInput);
    EXPECT_FALSE(me.movement->_InHand);
    EXPECT_TRUE(me.movement->_Animator->GetBool("Downed"));
}

TEST_F(PlayerStatusTest, DamageWhileDownedIsIgnoredAndAHealthKitRevivesToFull) {
    Hit(100);
    ASSERT_TRUE(st()._Downed);
    Hit(30);
    EXPECT_EQ(st()._Health, 0);
    st()._ArmorHeath = 50;
    Hit(30);
    EXPECT_EQ(st()._ArmorHeath, 50) << "downed: armor untouched too";

    Heal(100);
    EXPECT_FALSE(st()._Downed);
    EXPECT_EQ(st()._Health, 100);
    EXPECT_FALSE(me.movement->_DisableInput);
    // Rotation alone is frozen, so the revived player can move again.
    EXPECT_EQ(me.body->constraints, ew::RigidbodyConstraints::FreezeRotation);
}

TEST_F(PlayerStatusTest, HungerDecaysIdleAndFasterWhileSprinting) {
    struct Case {
        bool sprint;
        float perSecond;
    };
    for (Case c : {Case{false, 0.2f}, Case{true, 0.7f}}) {
        SCOPED_TRACE(c.sprint ? "sprinting" : "idle");
        // Shift is held with no axis pushed; the key by itself is enough for the faster rate.
        input().SetKey(ew::Key::LeftShift, c.sprint);
        // Lets the key take effect before the first sample, so the two rates do not mix.
        Frames(2);
        float before = st()._Hunger;
        double t0 = peer->world->time.time;
        pn.Seconds(10);
        // Measured on the world's clock, as the steps run may not add up to exactly 10 s. The
        // expected loss is about 2 when idle and 7 when sprinting.
        double elapsed = peer->world->time.time - t0;
        EXPECT_NEAR(before - st()._Hunger, c.perSecond * elapsed, 0.02f);
        EXPECT_NEAR(hud()._EatBar->fillAmount(), st()._Hunger / 100, 1e-5f);
    }
}

TEST_F(PlayerStatusTest, AStarvingPlayerLosesFiveHealthOncePerSecond) {
    st()._Hunger = 0;
    Frames(1);
    // Read after one frame, because the first starvation hit may already have landed by then.
    float start = st()._Health;
    pn.Seconds(3.0);
    float lost = start - st()._Health;
    // The count depends on where the three seconds fall between hits, so a range of two to four
    // hits is accepted.
    EXPECT_GE(lost, 10);
    EXPECT_LE(lost, 20);
    EXPECT_EQ(static_cast<int>(lost) % 5, 0);
    float mid = st()._Health;
    // Shorter than the one-second interval, so no more than one hit can fit in.
    pn.Seconds(0.9);
    EXPECT_GE(mid - st()._Health, 0);
    EXPECT_LE(mid - st()._Health, 5) << "at most one hit per second";
}

TEST_F(PlayerStatusTest, DownedPlayerNeitherHungersNorStarves) {
    Hit(100);
    st()._Hunger = 30;
    pn.Seconds(5);
    // Five idle seconds at 0.2 per second would have brought this down to 29.
    EXPECT_EQ(st()._Hunger, 30);
    st()._Hunger = 0;
    pn.Seconds(3);
    EXPECT_EQ(st()._Health, 0);
    EXPECT_TRUE(st()._Downed);
}

TEST_F(PlayerStatusTest, AHitFlashesTheOverlayAndADowningHitDoesNot) {
    ew::CanvasGroup* overlay = hud()._UIGetHit->_CanvasGroup;
    EXPECT_EQ(overlay->alpha, 0);
    Hit(10);
    EXPECT_EQ(overlay->alpha, 1);
    pn.Seconds(0.25);
    // About half faded after 0.25 s, which is why the 0.6 s wait below is enough to reach zero.
    EXPECT_NEAR(overlay->alpha, 0.5f, 0.1f);
    Hit(10);  // a second hit restarts the flash at full opacity
    EXPECT_EQ(overlay->alpha, 1);
    pn.Seconds(0.6);
    EXPECT_EQ(overlay->alpha, 0);
    // 100 - 10 - 10 - 80 = 0, so this is the hit that downs the player.
    Hit(80);
    EXPECT_TRUE(st()._Downed);
    EXPECT_EQ(overlay->alpha, 0);
}

TEST_F(PlayerStatusTest, SkinCallShowsExactlyThatSkinAndIgnoresUnknownIndices) {
    // A skin counts as shown only when its mesh is active and its selected flag is set, so the two
    // cannot drift apart unnoticed.
    auto shown = [&] {
        std::vector<bool> v;
        for (auto& s : st()._Skins) v.push_back(s._SkinMesh->activeSelf() && s._IsSelected);
        return v;
    };
    In([&] { me.view->Rpc("SkinSetupRPC", net::Target::ToAllBuffered, 2); });
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true, false}));
    // There are four skins, 0 to 3. An index of 9 must leave skin 2 in place and not hide them
    // all.
    In([&] { me.view->Rpc("SkinSetupRPC", net::Target::ToAllBuffered, 9); });
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(st()._SkinID, 2);
}

}  // namespace
