// The hand-held tools: the revolver's rounds, fire rate, refill and hit effects, the flashlight's battery
// and lamp, held and lying physics, and what players who join later see of another player's tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <engine/Camera.h>
#include <engine/Input.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Rigidbody.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "InventoryTestKit.h"
#include "Managers/RoomManager.h"
#include "Player/Axe.h"
#include "Player/Backpack.h"
#include "Player/Fleshlight.h"
#include "Player/Gun.h"
#include "Player/Handle.h"
#include "content/FigureRig.h"

namespace {

using invtest::InventoryNet;
using invtest::Peer;

// Puts the hand-held tools through their use by stepping simulated peers frame by frame, 0.02 s
// each, and reading the tools' state directly. The solo fixture runs one offline player; the room
// fixture sets player a up completely before b joins, so what b shows must come from buffered
// calls or from later streaming. A tool is added to the inventory, toggled into the hand and then
// used through the inventory, the attack input or a direct call. Work on a peer's objects is
// mostly wrapped in that peer's In, and the frames run in between let calls, physics and timers
// take effect.
ew::Camera* AimCamera(Peer& p, ew::Vector3 at = {0, 1, 0}) {
    return p.In([&] {
        auto* o = p.world().CreateObject("AimCamera");
        o->transform().SetPosition(at);
        return o->AddComponent<ew::Camera>();
    });
}

// Adds one unit of `id` (with that many rounds or seconds of battery) and takes it in hand.
void AddAndEquip(InventoryNet& in, Peer& p, const std::string& id, int ammo) {
    // The ammo count travels inside the item, so the stack starts with it and the tool takes it
    // over when equipped.
    p.In([&] { p.inv->AddItem(invtest::Item(id, ammo), 1); });
    in.Frames(1);
    // Equipping needs the item that sits in the slot, not a fresh copy, so it is looked up again
    // by id. The slot must exist by now, as its item is read without a check.
    p.In([&] { p.inv->ToggleEquip(p.inv->FindSlot(id)->item); });
    in.Frames(2);
    // A failed ASSERT leaves only this helper; the calling test records the failure and keeps
    // running.
    ASSERT_EQ(p.inv->currentEquippedName, id);
}

// How far the shown figure of a player holds its right arm forward (degrees up from hanging down).
float ArmForward(ew::SceneObject* player) {
    // A player carries several figures, and only the one whose root is active in the scene counts.
    // The first such figure decides.
    for (const auto& f : player->GetComponent<content::FigureRig>()->figures)
        if (f.root->gameObject()->activeInHierarchy()) {
            // At rest the arm points straight down, so rotating the down vector by the arm's local
            // rotation gives its present direction relative to its parent.
            ew::Vector3 d = f.armR->localRotation * ew::Vector3(0, -1, 0);
            // Straight down (0, -1, 0) gives atan2(0, 1) = 0 degrees, straight forward (0, 0, 1)
            // gives atan2(1, 0) = 90, and anything raised above the horizontal gives more than 90.
            // The tests' limits of 80 and 95 lie on either side of level.
            return std::atan2(d.z, -d.y) * 180.0f / 3.14159265f;
        }
    // Without an active figure the result equals a hanging arm, so a check for a raised arm fails
    // instead of passing by accident.
    return 0.0f;
}

// This is not the opposite of CollidersOff: with some colliders on and some off both return false,
// and for an object with no colliders both return true.
bool CollidersOn(ew::SceneObject* o) {
    for (auto* c : o->GetComponentsInChildren<ew::Collider>(true))
        if (!c->enabled()) return false;
    return true;
}
bool CollidersOff(ew::SceneObject* o) {
    for (auto* c : o->GetComponentsInChildren<ew::Collider>(true))
        if (c->enabled()) return false;
    return true;
}

// One offline player with an empty hand. Each test gets a fresh world, so ammo, shot timers and
// tool variants do not carry over between tests.
class SoloTools : public ::testing::Test {
  protected:
    InventoryNet in;
    Peer me;

    void SetUp() override {
        me = in.AddPeer("solo");
        in.Offline(me);
        // At (30, 30) the player stands clear of the aim line that runs from the origin along z,
        // and of the tools that one test drops at x 3 to 9.
        in.Spawn(me, {30, 0.02f, 30});
        in.Frames(10);
    }
    void Frames(int n) { in.Frames(n); }
    // decltype(auto) passes on exactly what the callable's wrapper returns, so the same helper
    // serves calls that return a value and calls that return nothing.
    template <class F>
    decltype(auto) In(F&& f) {
        return me.In(std::forward<F>(f));
    }
    // Reads the count kept in the inventory slot, which is separate from the tool's own count. It
    // returns -1 when there is no such stack, so a missing stack cannot be mistaken for an empty
    // one (0).
    int StackAmmo(const std::string& id) const {
        InventorySlot* s = me.inv->FindSlot(id);
        return s ? s->item->ammo : -1;
    }
};

TEST_F(SoloTools, TwelveShotsEmptyAFullRevolverUntilRefilled) {
    AddAndEquip(in, me, "Revolver", 12);
    Gun* gun = me.inv->_Gun;
    ASSERT_NE(gun, nullptr);
    EXPECT_TRUE(gun->isHeld);
    ew::Camera* cam = AimCamera(me);
    // Goes straight to the gun and past the inventory, so only the gun's own round count and fire
    // rate are under test here.
    auto shoot = [&] { return In([&] { return gun->TryShoot(cam); }); };

    ASSERT_TRUE(shoot());
    Frames(20);  // 0.4 s: too soon for the next shot
    EXPECT_FALSE(shoot());
    EXPECT_EQ(gun->currentAmmo, 11);
    // 20 + 6 frames make 0.52 s since the first shot. The refused attempt at 0.4 s must not
    // restart the wait, or shot 2 would come only 0.12 s into it and fail.
    Frames(6);
    // Shot 1 is already fired, so these eleven take the count from 11 to 0. The 26 frames after
    // each shot also follow the last one, so the refusal below is due to the empty gun and not to
    // the fire rate.
    for (int shot = 2; shot <= 12; ++shot) {
        EXPECT_TRUE(shoot()) << "shot " << shot;
        Frames(26);
    }
    EXPECT_EQ(gun->currentAmmo, 0);
    EXPECT_FALSE(shoot()) << "no rounds left";
    EXPECT_EQ(gun->currentAmmo, 0);
    EXPECT_EQ(gun->_pm.get(), me.movement()) << "the carrier, found among the gun's parents";

    // "Ammo" fills the gun and every revolver stack; the inventory's Shoot keeps the stack in step.
    In([&] { me.inv->AddItem(invtest::Item("Ammo"), 1); });
    Frames(1);
    // The refill uses up the Ammo item and sets both counts at once: the gun's own and the one in
    // the revolver's slot.
    In([&] { me.inv->AddAmmo(me.widget("Ammo"), me.inv->FindSlot("Ammo")->item); });
    EXPECT_EQ(gun->currentAmmo, 12);
    EXPECT_EQ(StackAmmo("Revolver"), 12);
    EXPECT_EQ(me.amountOf("Ammo"), 0);
    // No wait is needed before this shot, because more than 0.5 s has passed since the twelfth and
    // refused attempts do not count.
    In([&] { me.inv->Shoot(); });
    EXPECT_EQ(gun->currentAmmo, 11);
    EXPECT_EQ(StackAmmo("Revolver"), 11);
}

TEST_F(SoloTools, AppResumeAllowsAnImmediateShot) {
    AddAndEquip(in, me, "Revolver", 12);
    Gun* gun = me.inv->_Gun;
    ew::Camera* cam = AimCamera(me);
    ASSERT_TRUE(In([&] { return gun->TryShoot(cam); }));
    // Only 0.04 s after the first shot, so the refusal that follows shows the wait is still
    // running before the resume event is raised.
    Frames(2);
    ASSERT_FALSE(In([&] { return gun->TryShoot(cam); }));
    // No frame runs between the event and the next attempt, so the gun must clear its wait inside
    // the event handler itself.
    In([&] { me.world().Service<RoomManagerEvents>().AppResumed.Invoke(); });
    EXPECT_TRUE(In([&] { return gun->TryShoot(cam); }));
    // Two shots were accepted, 12 to 10; the refused one in between cost no round.
    EXPECT_EQ(gun->currentAmmo, 10);
}

TEST_F(SoloTools, AxeVariantsShowTheirMeshDamageAndIcon) {
    Axe* axe = me.inv->_Axe;
    ASSERT_NE(axe, nullptr);
    struct Case {
        int variant;
        int damage;
        const char* icon;
    };
    // The order 2, 0, 1 goes down as well as up, so a variant that could only rise would fail. It
    // ends on 1, the state that the check for an unknown variant compares against.
    const Case cases[] = {{2, 35, "icon_axe_unique"}, {0, 10, "icon_axe"}, {1, 20, "icon_axe_good"}};
    for (const Case& c : cases) {
        In([&] { me.inv->AxeUpgrade(c.variant); });
        EXPECT_EQ(axe->_UpdateAxe, c.variant);
        EXPECT_EQ(axe->_DamageValue, c.damage);
        EXPECT_EQ(axe->_Icon, c.icon);
        // Exactly one of the three meshes may be active, so the previous variant's mesh has to be
        // switched off too.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(axe->_Axes[i]._Mesh->activeSelf(), i == c.variant);
    }
    // A variant the axe does not have is ignored: the axe keeps showing the last one.
    In([&] { axe->View()->Rpc("RPC_SetSetup", net::Target::ToAll, 3); });
    EXPECT_EQ(axe->_UpdateAxe, 1);
    EXPECT_EQ(axe->_DamageValue, 20);
    EXPECT_TRUE(axe->_Axes[1]._Mesh->activeSelf());
}

TEST_F(SoloTools, TheAttackInputFiresTheRevolverInsteadOfSwinging) {
    AddAndEquip(in, me, "Revolver", 12);
    ASSERT_EQ(me.movement()->_Handle, Handle::Pistol);
    auto* animator = me.player->GetComponent<ew::Animator>();
    // Empties the log of triggers left from equipping, so that whatever is in it at the end came
    // from the attack.
    animator->ClearTriggerLog();
    auto armForward = [&] { return ArmForward(me.player); };
    float highest = 0;
    me.input().SetMouseButton(ew::MouseButton::Left, true);
    for (int i = 0; i < 50; ++i) {  // press and release reach the interactor a frame late: one second held
        Frames(1);
        // The kick lasts only a moment, so the peak is gathered on every frame; the angle at the
        // end of the second could already be back at rest.
        highest = std::max(highest, armForward());
    }
    me.input().SetMouseButton(ew::MouseButton::Left, false);
    // The release also arrives a frame late, so a few frames run before the count is read.
    Frames(5);
    EXPECT_EQ(me.inv->_Gun->currentAmmo, 10) << "two swings' worth of shots in a second";
    EXPECT_EQ(StackAmmo("Revolver"), 10);
    EXPECT_TRUE(animator->triggerLog().empty()) << "no swing animation for a shot";
    EXPECT_GT(highest, 95) << "the figure aims, with a kick at each shot";
}

TEST_F(SoloTools, AShotLeavesAHitEffectForTwoSecondsWhereItHits) {
    AddAndEquip(in, me, "Revolver", 12);
    In([&] {
        auto* wall = me.world().CreateObject("Wall");
        // The wall is 1 thick and centred on z 10.5, so its near face is at z 10 with the normal
        // pointing to -z. The unrotated camera at (0, 1, 0) looks along +z and hits it there.
        wall->transform().SetPosition({0, 1, 10.5f});
        wall->AddComponent<ew::BoxCollider>()->size = {4, 4, 1};
    });
    Frames(2);
    ew::Camera* cam = AimCamera(me);
    ASSERT_TRUE(In([&] { return me.inv->_Gun->TryShoot(cam); }));
    Frames(3);
    auto effects = me.objectsNamed("GunHitEffect");
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_NEAR(effects[0]->transform().position().z, 10, 0.05f);
    EXPECT_NEAR(effects[0]->transform().forward().z, -1, 0.01f) << "facing along the wall's normal";
    Frames(90);  // 1.86 s after the shot
    EXPECT_EQ(me.objectsNamed("GunHitEffect").size(), 1u);
    // 3 + 90 frames are 1.86 s and 10 more make 2.06 s, so the two checks close in on the
    // two-second lifetime from both sides.
    Frames(10);
    EXPECT_TRUE(me.objectsNamed("GunHitEffect").empty());

    // A shot into the open sky hits nothing and leaves nothing.
    In([&] { cam->transform().SetRotation(ew::Quaternion::Euler(-80, 0, 0)); });
    ASSERT_TRUE(In([&] { return me.inv->_Gun->TryShoot(cam); }));
    Frames(3);
    EXPECT_TRUE(me.objectsNamed("GunHitEffect").empty());
    // Both shots cost a round, 12 to 10, including the one that hit nothing.
    EXPECT_EQ(me.inv->_Gun->currentAmmo, 10);
}

TEST_F(SoloTools, AFiveSecondFlashlightGoesDarkByItselfAfterFourSeconds) {
    AddAndEquip(in, me, "Old Flashlight", 5);
    Fleshlight* light = me.inv->_SelectFleshlight;
    ASSERT_NE(light, nullptr);
    ASSERT_NE(light->_LightGroup.get(), nullptr);
    EXPECT_TRUE(light->isHeld);
    EXPECT_TRUE(light->_LightGroup->activeSelf());
    EXPECT_EQ(light->Battery(), 4) << "the first second counts at once";
    // Two frames ran while equipping, so this is frame 175, or 3.5 s. Seconds are counted at 0, 1,
    // 2 and 3 s, which leaves 5 - 4 = 1; the count at 4 s takes the last one and turns the lamp
    // off.
    Frames(173);  // 3.5 s after switching on
    EXPECT_TRUE(light->isActive);
    EXPECT_TRUE(light->_LightGroup->activeSelf());
    EXPECT_EQ(light->Battery(), 1);
    EXPECT_EQ(StackAmmo("Old Flashlight"), 1);
    Frames(50);  // 4.5 s
    EXPECT_FALSE(light->isActive);
    EXPECT_FALSE(light->_LightGroup->activeSelf());
    EXPECT_TRUE(light->_LowPower);
    EXPECT_TRUE(light->isHeld) << "the lamp going off leaves it in hand";
    // An empty battery must not drop the tool: it stays frozen in the hand like any held one.
    EXPECT_TRUE(light->_Rg->isKinematic);
    EXPECT_EQ(light->Battery(), 0);
    EXPECT_EQ(StackAmmo("Old Flashlight"), 0) << "the slot reports the empty battery";
    EXPECT_EQ(me.widget("Old Flashlight")->Slot()->item->ammo, 0);

    // Switched on again it stays dark.
    In([&] { light->SelLightState(true); });
    // Checked on each of 100 frames (2 s), so that even a single lit frame in between would fail.
    for (int i = 0; i < 100; ++i) {
        Frames(1);
        ASSERT_FALSE(light->_LightGroup->activeSelf()) << "frame " << i;
    }
    EXPECT_TRUE(light->startGlith);
    EXPECT_FALSE(light->isActive);
}

TEST_F(SoloTools, AnEmptyFlashlightNeverLightsAndEndsLowOnPower) {
    AddAndEquip(in, me, "Big Flashlight", 0);
    Fleshlight* light = me.inv->_SelectFleshlight;
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(light->startGlith);
    for (int i = 0; i < 100; ++i) {
        // Tested before the frame is run, so the state straight after equipping is covered as
        // well.
        ASSERT_FALSE(light->_LightGroup->activeSelf()) << "frame " << i;
        Frames(1);
    }
    EXPECT_TRUE(light->_LowPower);
    EXPECT_FALSE(light->isActive);
    EXPECT_EQ(light->Battery(), 0);

    // A refill from the inventory lets it light again.
    In([&] { light->View()->Rpc("RPC_SetAmmo", net::Target::ToAllBuffered, 3); });
    EXPECT_FALSE(light->_LowPower);
    In([&] { light->SelLightState(true); });
    EXPECT_TRUE(light->_LightGroup->activeSelf());
    EXPECT_EQ(light->Battery(), 2);
}

TEST_F(SoloTools, HeldToolsAreFrozenAndDoNotCollideLyingOnesFall) {
    // The revolver's SetHeldState takes one argument and the flashlight's takes two, so each case
    // wraps its own call behind one common signature.
    struct Case {
        const char* id;
        std::function<void(ew::SceneObject*, bool)> hold;
    };
    const Case cases[] = {
        {"Revolver", [](ew::SceneObject* o, bool h) { o->GetComponent<Gun>()->SetHeldState(h); }},
        {"Old Flashlight",
         [](ew::SceneObject* o, bool h) { o->GetComponent<Fleshlight>()->SetHeldState(h, nullptr); }},
        {"Big Flashlight",
         [](ew::SceneObject* o, bool h) { o->GetComponent<Fleshlight>()->SetHeldState(h, nullptr); }},
    };
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ew::SceneObject* o = In([&] {
            // x grows before use, so the tools appear at x 3, 6 and 9 and do not land on each
            // other.
            return me.peer->network().Instantiate(c.id, {x += 3, 2, 0}, ew::Quaternion::identity());
        });
        ASSERT_NE(o, nullptr);
        auto* body = o->GetComponent<ew::Rigidbody>();
        Frames(30);
        EXPECT_FALSE(body->isKinematic);
        EXPECT_TRUE(CollidersOn(o));
        EXPECT_LT(o->transform().position().y, 1) << "a lying tool falls to the floor";
        // The checks follow without a frame in between: freezing the body and switching the
        // colliders must happen within the call, in both directions.
        In([&] { c.hold(o, true); });
        EXPECT_TRUE(body->isKinematic);
        EXPECT_TRUE(CollidersOff(o));
        In([&] { c.hold(o, false); });
        EXPECT_FALSE(body->isKinematic);
        EXPECT_TRUE(CollidersOn(o));
    }
}

// Player a with every tool set up; b joins afterwards.
class ToolRoom : public ::testing::Test {
  protected:
    InventoryNet in;
    Peer a, b;

    void SetUp() override {
        a = in.AddPeer("a");
        b = in.AddPeer("b");
        // Only a enters the room here. b is created but stays out until a's tools are ready.
        in.Room({&a});
        in.Spawn(a);
        in.Frames(10);
        a.In([&] { a.inv->AxeUpgrade(2); });
        AddAndEquip(in, a, "Revolver", 12);
        // 30 frames (0.6 s) after each shot exceed the gun's wait, so both shots count and 12
        // rounds become 10. b joins after that and never receives these two shots as they happen.
        for (int i = 0; i < 2; ++i) {
            a.In([&] { a.inv->Shoot(); });
            in.Frames(30);
        }
        ASSERT_EQ(a.inv->_Gun->currentAmmo, 10);
        // Taking the flashlight in hand puts the revolver away, but the gun stays on the player
        // and counts as held.
        AddAndEquip(in, a, "Old Flashlight", 30);
        a.In([&] { a.inv->BackpackUpgrade(); });
        in.Frames(30);

        b.In([&] { b.peer->client().ConnectUsingSettings(gametest::GameNet::Settings("b")); });
        // Joining a room is possible only once the client is connected and ready, so each step is
        // waited for, up to 3 s of simulated time.
        ASSERT_TRUE(
            in.net.RunUntil([&] { return b.peer->client().IsConnectedAndReady(); }, 3.0, invtest::kStep));
        b.In([&] { b.peer->client().JoinRoom("R"); });
        ASSERT_TRUE(in.net.RunUntil([&] { return b.peer->client().InRoom(); }, 3.0, invtest::kStep));
        in.Spawn(b, {5, 0.02f, 0});
        in.Frames(30);
    }
    // Finds b's copy of a tool through the view id that both peers share. The component given must
    // sit on the same object as its NetworkedObject. Returns null when b has no object with that
    // id, or when the object lacks a T.
    template <class T>
    T* OnB(ew::Component* onA) {
        net::NetworkedObject* v = b.peer->network().Find(onA->GetComponent<net::NetworkedObject>()->viewId());
        return v ? v->GetComponent<T>() : nullptr;
    }
};

TEST_F(ToolRoom, ALateJoinerSeesVariantHeldStateAndBatteryFromTheBuffer) {
    Axe* axe = OnB<Axe>(a.inv->_Axe);
    ASSERT_NE(axe, nullptr);
    EXPECT_EQ(axe->_UpdateAxe, 2);
    EXPECT_EQ(axe->_DamageValue, 35);
    EXPECT_EQ(axe->_Icon, "icon_axe_unique");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(axe->_Axes[i]._Mesh->activeSelf(), i == 2) << "variant mesh " << i;

    Gun* gun = OnB<Gun>(a.inv->_Gun);
    ASSERT_NE(gun, nullptr);
    EXPECT_TRUE(gun->isHeld) << "holstered on the foot, still carried";
    EXPECT_TRUE(gun->rb->isKinematic);
    EXPECT_TRUE(CollidersOff(gun->gameObject()));
    EXPECT_EQ(gun->currentAmmo, 10) << "the rounds stream from the owner";

    Fleshlight* light = OnB<Fleshlight>(a.inv->_SelectFleshlight);
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(light->isHeld);
    EXPECT_TRUE(light->isActive);
    EXPECT_TRUE(light->_LightGroup->activeSelf());
    // The buffered battery is the one set when it was taken in hand; the lamp drains it on b since.
    EXPECT_GT(light->Battery(), 25);
    EXPECT_LE(light->Battery(), 30);

    Backpack* pack = OnB<Backpack>(a.inv->_Backpack);
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->_UpdateLvl, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pack->_Backpack[i]->activeSelf(), i == 1) << "backpack level " << i;
}

TEST_F(ToolRoom, EveryPeerRunsTheShotAndShowsItsHit) {
    for (Peer* p : {&a, &b})
        p->In([&] {
            // Each peer has a world of its own, so a wall made on one does not exist on the other.
            // Both need it at the same place for the hit to match.
            auto* wall = p->world().CreateObject("Wall");
            wall->transform().SetPosition({0, 1, 10.5f});
            wall->AddComponent<ew::BoxCollider>()->size = {4, 4, 1};
        });
    in.Frames(2);
    ew::Camera* cam = AimCamera(a);
    // The flashlight is in hand at this point; TryShoot on the holstered revolver still fires.
    ASSERT_TRUE(a.In([&] { return a.inv->_Gun->TryShoot(cam); }));
    in.Frames(5);
    for (Peer* p : {&a, &b}) {
        auto effects = p->objectsNamed("GunHitEffect");
        ASSERT_EQ(effects.size(), 1u) << p->peer->name;
        EXPECT_NEAR(effects[0]->transform().position().z, 10, 0.05f) << p->peer->name;
    }
    // The round count travels by streaming and not with the shot, so it gets some more frames to
    // reach b.
    in.Frames(20);
    EXPECT_EQ(OnB<Gun>(a.inv->_Gun)->currentAmmo, 9) << "the rounds stream from the owner";
}

// The other peer's copy of the shooter holds the revolver and aims each shot (the shot call reaches it;
// no animator trigger fires for a shot).
TEST_F(ToolRoom, TheShootersCopyOnAnotherPeerAimsTheShot) {
    a.In([&] { a.inv->ToggleEquip(a.inv->FindSlot("Revolver")->item); });
    in.Frames(10);
    ew::SceneObject* copy = InventoryNet::CopyOn(b, a.view()->viewId());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComponent<PlayerMovement>()->_Handle, Handle::Pistol) << "the copy knows the revolver";
    auto armForward = [&] { return ArmForward(copy); };
    // Measured before the shot, so that the peak found below is due to the kick and not to the
    // normal holding pose.
    EXPECT_LT(armForward(), 80) << "held out, not yet fired";
    ew::Camera* cam = AimCamera(a);
    ASSERT_TRUE(a.In([&] { return a.inv->_Gun->TryShoot(cam); }));
    float highest = 0;
    for (int i = 0; i < 15; ++i) {
        // 15 frames (0.3 s) cover the time the call needs to reach b as well as the kick itself.
        in.Frames(1);
        highest = std::max(highest, armForward());
    }
    EXPECT_GT(highest, 95) << "the copy's figure aims with the shot's kick";
}

TEST_F(ToolRoom, OnlyTheOwnerChangesATool) {
    // b sends the owner's calls on its copies of a's tools; a's dispatcher drops them.
    auto send = [&](ew::Component* onA, auto&&... call) {
        b.In([&] { OnB<net::NetworkedObject>(onA)->Rpc(call...); });
    };
    // Each value differs from what the fixture set up (variant 2, backpack level 1, held, charged,
    // lit), so a call that got through would show in the checks below.
    send(a.inv->_Axe, "RPC_SetSetup", net::Target::ToAll, 0);
    send(a.inv->_Backpack, "RPC_SetSetup", net::Target::ToAll, 0);
    send(a.inv->_Gun, "RPC_SetHeldState", net::Target::ToAll, false);
    send(a.inv->_SelectFleshlight, "RPC_SetAmmo", net::Target::ToAll, 0);
    send(a.inv->_SelectFleshlight, "RPC_SelLightState", net::Target::ToAll, false);
    // A shot leaves none of the states checked below changed, so only the count of dropped calls
    // covers this one.
    send(a.inv->_Gun, "RPC_Shoot", net::Target::ToAllViaServer, ew::Vector3(0, 1, 0), ew::Vector3(0, 0, 1));
    in.Frames(10);
    EXPECT_EQ(a.inv->_Axe->_UpdateAxe, 2);
    EXPECT_EQ(a.inv->_Backpack->_UpdateLvl, 1);
    EXPECT_TRUE(a.inv->_Gun->isHeld);
    EXPECT_GT(a.inv->_SelectFleshlight->Battery(), 0);
    EXPECT_TRUE(a.inv->_SelectFleshlight->isActive);
    int dropped = 0;
    for (const std::string& line : a.peer->log->texts())
        if (line.find("only the object's owner may send it") != std::string::npos) ++dropped;
    // One log line for each of the six calls. A call that was lost on the way instead of refused
    // would leave the count short.
    EXPECT_EQ(dropped, 6);
}

}  // namespace
