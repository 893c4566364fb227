// Several peers on the in-process network: every copy of a player applies the same status messages,
// remote calls are checked against their senders, and the owner's pose, animator and sounds reach the
// other peers.
#include <algorithm>
#include <cmath>

#include <engine/Animator.h>

#include "Managers/RoomManager.h"
#include "PlayerTestKit.h"
#include "content/FigureRig.h"

using playertest::Player;
using playertest::PlayerNet;

namespace {

// Fixture with a, b and c in one room, each with its own world and floor. b spawns bob, the player
// under test, and a spawns one too. A test sends a call from a chosen peer through that peer's
// copy of bob, lets frames run so it can arrive, and then compares the copies on all three peers.
class PlayerNetTest : public ::testing::Test {
  protected:
    PlayerNet pn;
    gametest::GamePeer* a = nullptr;  // master
    gametest::GamePeer* b = nullptr;  // owns the player under test
    gametest::GamePeer* c = nullptr;
    // These pointers lead into b's world only. The copies on a and c are separate objects sharing
    // bob's view id, so reach them through On().
    Player bob;  // b's player, on b

    void SetUp() override {
        a = &pn.AddPeer("a");
        b = &pn.AddPeer("b");
        c = &pn.AddPeer("c");
        for (auto* p : {a, b, c}) PlayerNet::Floor(*p);
        // The first peer in the list creates the room, which is what makes a the master.
        pn.Room({a, b, c});
        // Skin 1 rather than the default 0, so a test can tell that the owner's choice survived.
        bob = pn.Spawn(*b, {3, 0.02f, 0}, 1);
        pn.Spawn(*a, {-3, 0.02f, 0});
        // Time for both spawns and their buffered calls to reach every peer before a test begins.
        pn.Frames(20);
    }
    // Looked up afresh by view id. On a peer without a copy all the pointers are null, so callers
    // that dereference need the copy to exist.
    Player On(gametest::GamePeer& p) { return PlayerNet::CopyOn(p, bob.view->viewId()); }
    template <class... Args>
    void Send(gametest::GamePeer& from, const char* name, net::Target target, Args... args) {
        // The call must go out through the sending peer's own copy, since receivers judge it by
        // its sender.
        Player copy = On(from);
        from.In([&] { copy.view->Rpc(name, target, args...); });
        // Five steps, 0.1 s on the shared clock, let the call arrive before the caller checks
        // anything.
        pn.Frames(5);
    }
    std::vector<float> Healths() {
        std::vector<float> h;
        for (auto* p : {a, b, c}) h.push_back(On(*p).status->_Health);
        return h;
    }
    std::vector<bool> Downed() {
        std::vector<bool> d;
        for (auto* p : {a, b, c}) d.push_back(On(*p).status->_Downed);
        return d;
    }
    // Searches all the lines the peer's log holds, including those from earlier in the test, so a
    // match does not show when the line was written.
    static bool Logged(gametest::GamePeer& p, const std::string& part) {
        for (auto& line : p.log->lines())
            if (line.text.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(PlayerNetTest, ThreePeersAgreeOnHealthAfterHitsAndAHeal) {
    Send(*a, "TakeDamage", net::Target::ToAll, 30);  // a creature, run by the master
    Send(*a, "TakeDamage", net::Target::ToAll, 25);
    Send(*b, "TakeDamage", net::Target::ToAllBuffered, 10);  // the owner ate raw meat
    Send(*b, "Cure", net::Target::ToAllBuffered, 15);
    // 100 - 30 - 25 - 10 + 15 = 50 on each copy, and the owner's bar shows 50 / 100.
    EXPECT_EQ(Healths(), (std::vector<float>{50, 50, 50}));
    EXPECT_FLOAT_EQ(bob.setup->_CanvasInstance->_HealthBar->fillAmount(), 0.5f);
}

TEST_F(PlayerNetTest, EveryCopyDownsAndRevivesThePlayerTogether) {
    // More than the 100 health there is, so health has to stop at 0 and not reach -20.
    Send(*a, "TakeDamage", net::Target::ToAll, 120);
    EXPECT_EQ(Healths(), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(Downed(), (std::vector<bool>{true, true, true}));
    for (auto* p : {a, b, c}) EXPECT_TRUE(On(*p).movement->_Animator->GetBool("Downed")) << p->name;
    EXPECT_TRUE(bob.movement->_DisableInput);

    Send(*a, "TakeDamage", net::Target::ToAll, 10);  // ignored while downed
    // If the ignored hit had taken health to -10, this cure would end at 90 instead of 100.
    Send(*b, "Cure", net::Target::ToAllBuffered, 100);
    EXPECT_EQ(Healths(), (std::vector<float>{100, 100, 100}));
    EXPECT_EQ(Downed(), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(bob.movement->_DisableInput);
}

TEST_F(PlayerNetTest, TheRewardedHealRevivesEveryCopy) {
    Send(*a, "TakeDamage", net::Target::ToAll, 100);
    ASSERT_EQ(Downed(), (std::vector<bool>{true, true, true}));
    PlayerCanvas* hud = bob.setup->_CanvasInstance;
    // Without an ad coordinator there is no ad to show: the button only hides.
    b->In([&] { hud->HealthRewardedAD(); });
    pn.Frames(5);
    EXPECT_EQ(Downed(), (std::vector<bool>{true, true, true}));
    // Runs on b alone, so the revival seen on a and c must have travelled over the network.
    b->In([&] { hud->HealthRewarded(); });  // the ad's reward
    pn.Frames(5);
    EXPECT_EQ(Downed(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(Healths(), (std::vector<float>{100, 100, 100}));
    EXPECT_FALSE(hud->_HealthKit_AD->gameObject()->activeSelf());
}

TEST_F(PlayerNetTest, ArmorBreaksOnEveryCopy) {
    Send(*b, "SetArmorRPC", net::Target::ToAllBuffered, true);
    // Exactly what the armor holds: 100 - 100 = 0 breaks it, and health stays at 100.
    Send(*a, "TakeDamage", net::Target::ToAll, 100);
    for (auto* p : {a, b, c}) {
        Player copy = On(*p);
        EXPECT_EQ(copy.status->_ArmorHeath, 0) << p->name;
        EXPECT_EQ(copy.status->_Health, 100) << p->name;
        EXPECT_FALSE(copy.status->_ActiveArmor) << p->name;
        EXPECT_FALSE(copy.status->_ArmorMesh->activeSelf()) << p->name;
    }
}

TEST_F(PlayerNetTest, CallsFromPeersTheirSenderRuleExcludesAreDropped) {
    // c is neither the master nor the owner of bob.
    Send(*c, "TakeDamage", net::Target::ToAll, 40);
    Send(*c, "Cure", net::Target::ToAll, 40);
    Send(*c, "SetArmorRPC", net::Target::ToAll, true);
    // Skin 3 exists, so if the skin stays 1 it is the sender that was refused and not the index.
    Send(*c, "SkinSetupRPC", net::Target::ToAll, 3);
    Send(*c, "StepSoundsRPC", net::Target::ToOthers, 0);
    // The check includes c, whose own copy must not apply the refused calls either.
    EXPECT_EQ(Healths(), (std::vector<float>{100, 100, 100}));
    for (auto* p : {a, b, c}) {
        Player copy = On(*p);
        EXPECT_FALSE(copy.status->_ActiveArmor) << p->name;
        EXPECT_EQ(copy.status->_SkinID, 1) << p->name;
    }
    // The log is needed besides the health check: had both calls been applied, 100 - 40 + 40 would
    // also give 100.
    EXPECT_TRUE(Logged(*b, "TakeDamage from actor"));
    EXPECT_TRUE(Logged(*b, "Dropped Cure"));
    EXPECT_TRUE(Logged(*b, "SetArmorRPC(true) from actor"));
    EXPECT_TRUE(Logged(*a, "Dropped SkinSetupRPC"));
    EXPECT_TRUE(Logged(*a, "Dropped StepSoundsRPC"));

    // Any peer may send the downed state, but it only follows health: no revival without a heal.
    Send(*a, "TakeDamage", net::Target::ToAll, 100);
    Send(*c, "SetDowned", net::Target::ToAll, false);
    EXPECT_EQ(Downed(), (std::vector<bool>{true, true, true}));
    Send(*b, "Cure", net::Target::ToAllBuffered, 100);
    // The rest of the test needs a standing player, so stop here if the cure did not revive him.
    ASSERT_EQ(Downed(), (std::vector<bool>{false, false, false}));

    // Broken armor may be reported by any peer; the hand state by any peer.
    Send(*b, "SetArmorRPC", net::Target::ToAllBuffered, true);
    // The same call with true was refused from c above; the rule depends on the argument as well
    // as the sender.
    Send(*c, "SetArmorRPC", net::Target::ToAll, false);
    EXPECT_FALSE(On(*a).status->_ArmorMesh->activeSelf());
    Send(*c, "SetInHandRPC", net::Target::ToAll, true);
    EXPECT_TRUE(On(*a).movement->_InHand);
    EXPECT_FLOAT_EQ(On(*a).movement->_Animator->GetLayerWeight(1), 1.0f);
}

TEST_F(PlayerNetTest, TheOwnersPoseAnimatorAndFootstepsReachTheOthers) {
    // Only b gets input. Whatever moves or sounds on a and c has come from b over the network.
    ew::Input& in = PlayerNet::InputOf(*b);
    in.SetAxis("Vertical", 1);
    in.PressKey(ew::Key::LeftShift);
    pn.Seconds(2);
    Player there = On(*a);
    EXPECT_GT(bob.position().z, 10);
    // The copy trails a sprinting owner, so a gap of up to one unit is accepted.
    EXPECT_LT(ew::Vector3::Distance(there.position(), bob.position()), 1.0f)
        << "interpolated towards the owner";
    EXPECT_GT(there.movement->_Animator->GetFloat("Move"), 6.5f) << "the streamed animator";
    EXPECT_EQ(there.movement->MovementState(), "sprinting");
    EXPECT_GT(there.movement->_StepSource->playCount(), 1u) << "footsteps mirrored";
    EXPECT_EQ(there.movement->_StepSource->playCount(), On(*c).movement->_StepSource->playCount());

    in.SetAxis("Vertical", 0);
    // Lets the sprint die down before the jump.
    pn.Seconds(0.5);
    in.TapKey(ew::Key::Space);
    // 0.2 s after the key, while the player is still in the air.
    pn.Frames(10);
    EXPECT_EQ(On(*a).movement->MovementState(), "airborne");
    EXPECT_TRUE(On(*a).movement->_JumpSoundStart) << "take-off heard";
    pn.Seconds(1.5);
    EXPECT_FALSE(On(*a).movement->_JumpSoundStart) << "landing heard";
    EXPECT_EQ(On(*a).movement->MovementState(), "idle");

    // A player standing still sends next to nothing: no pose, animator or grounded state every step.
    const uint64_t before = b->client().stats().messagesOut;
    pn.Seconds(2);
    // Two seconds are 100 steps, so anything sent on every step would far exceed four messages.
    EXPECT_LE(b->client().stats().messagesOut - before, 4u);
}

// The owner's swing ("Attack", fired by its interactor) is shown on every other copy once: the copy's
// figure raises its arm over the shoulder; two swings between two state messages are both shown; a
// player joining afterwards replays none of them.
TEST_F(PlayerNetTest, TheOwnersSwingReachesEveryOtherCopyOnceAndItsFigureSwings) {
    auto swings = [&](gametest::GamePeer& p) {
        const auto& log = On(p).movement->_Animator->triggerLog();
        return std::count_if(log.begin(), log.end(), [](const auto& r) { return r.name == "Attack"; });
    };
    // How far the copy's shown figure holds its right arm up (degrees from hanging down).
    auto armRaise = [&](gametest::GamePeer& p) {
        for (const auto& f : On(p).object->GetComponent<content::FigureRig>()->figures)
            if (f.root->gameObject()->activeInHierarchy()) {
                ew::Vector3 d = f.armR->localRotation * ew::Vector3(0, -1, 0);
                return std::atan2(d.z, -d.y) * 180.0f / 3.14159265f;
            }
        return 0.0f;
    };
    b->In([&] { bob.movement->_Animator->SetTrigger("Attack"); });
    float highest = 0;
    for (int i = 0; i < 25; ++i) {  // half a second: the message and the swing
        pn.Frames(1);
        highest = std::max(highest, armRaise(*a));
    }
    EXPECT_GT(highest, 120) << "the copy's arm went over the shoulder";
    pn.Frames(50);
    EXPECT_LT(armRaise(*a), 60) << "and came down again";
    EXPECT_EQ(swings(*a), 1);
    EXPECT_EQ(swings(*c), 1);

    b->In([&] {
        bob.movement->_Animator->SetTrigger("Attack");
        bob.movement->_Animator->SetTrigger("Attack");
    });
    pn.Frames(20);
    EXPECT_EQ(swings(*a), 3);
    EXPECT_EQ(swings(*c), 3);
    EXPECT_EQ(swings(*b), 3) << "nothing comes back to the owner";
}

TEST_F(PlayerNetTest, ActionSoundsAndTheResumedHandStateAreMirrored) {
    b->In([&] { bob.movement->AttackSound(2); });
    pn.Frames(5);
    ew::AudioSource* there = On(*a).movement->_AttackAudioSource;
    EXPECT_EQ(there->clip, On(*a).movement->_LootSound);
    EXPECT_EQ(there->playCount(), 1u);

    // Set on b only and before the event, because resuming derives the hand state from the held
    // item. The other peers learn of it through the network.
    bob.movement->_Handle = Handle::Axe;
    b->In([&] { b->world->Service<RoomManagerEvents>().AppResumed.Invoke(); });
    pn.Frames(5);
    for (auto* p : {a, b, c}) EXPECT_TRUE(On(*p).movement->_InHand) << p->name;
}

TEST(PlayerLateJoin, ALateJoinerSeesTheSkinAndArmorFromTheBufferedCalls) {
    PlayerNet pn;
    auto& a = pn.AddPeer("a");
    auto& b = pn.AddPeer("b");
    auto& late = pn.AddPeer("late");
    for (auto* p : {&a, &b, &late}) PlayerNet::Floor(*p);
    pn.Room({&a, &b});
    Player bob = pn.Spawn(b, {3, 0.02f, 0}, 2);
    pn.Frames(10);
    b.In([&] {
        bob.view->Rpc("SetArmorRPC", net::Target::ToAllBuffered, true);
        bob.movement->_Animator->SetTrigger("Attack");
    });
    pn.Frames(10);
    pn.Room({&late}, false);
    pn.Frames(30);
    Player there = PlayerNet::CopyOn(late, bob.view->viewId());
    ASSERT_NE(there.object, nullptr);
    EXPECT_EQ(there.status->_SkinID, 2);
    EXPECT_TRUE(there.status->_Skins[2]._SkinMesh->activeSelf());
    EXPECT_TRUE(there.movement->_Animator->triggerLog().empty()) << "no swing replayed to a late joiner";
    EXPECT_TRUE(there.status->_ActiveArmor);
    EXPECT_EQ(there.status->_ArmorHeath, 100);
    EXPECT_EQ(there.hudCount(), 0);
    EXPECT_LT(ew::Vector3::Distance(there.position(), bob.position()), 0.1f);
}

}  // namespace
