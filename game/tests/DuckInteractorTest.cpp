// A player's swing reaches a duck: the interactor's sweep finds the duck's body on the interactable
// layer and sends the hit with the player's position and the tool's damage, and the duck flees.
#include <gtest/gtest.h>

#include <engine/Audio.h>
#include <engine/Camera.h>
#include <engine/Transform.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "AI/DuckAI.h"
#include "InventoryTestKit.h"
#include "Player/Handle.h"
#include "Player/PlayerInteractor.h"

namespace {

using invtest::InventoryNet;
using invtest::Peer;

constexpr float kEyeHeight = 1;

TEST(DuckInteractor, AnAxeSwingHitsTheDuckAheadForTheAxesDamageAndItFlees) {
    InventoryNet in;
    Peer me = in.AddPeer("solo");
    in.Offline(me);
    in.Spawn(me, {30, 0.02f, 30});
    in.Frames(10);
    auto* interactor = me.player->GetComponent<PlayerInteractor>();
    ASSERT_EQ(me.movement()->_Handle, Handle::Axe);
    me.movement()->_IsFirstPerson = true;
    interactor->_cam = me.In([&] {
        auto* o = me.world().CreateObject("AimCamera");
        o->transform().SetPosition({0, kEyeHeight, 0});
        auto* cam = o->AddComponent<ew::Camera>();
        cam->nearClipPlane = 0.01f;
        return cam;
    });
    // The duck's body at eye height, 2 m ahead (there is no navigation mesh here: it stays put).
    DuckAI* duck = me.In([&] {
        auto* o = me.peer->network().Instantiate("Duck", {0, kEyeHeight - 0.3f, 2},
                                                 ew::Quaternion::identity(), net::Scope::Room);
        return o->GetComponent<DuckAI>();
    });
    in.Frames(3);
    ASSERT_EQ(duck->currentHealth, 40);

    interactor->lastAttackTime = -100;
    me.input().SetMouseButton(ew::MouseButton::Left, true);
    in.Frames(2);
    me.input().SetMouseButton(ew::MouseButton::Left, false);
    in.Frames(1);
    EXPECT_EQ(duck->currentHealth, 30) << "the start axe deals 10";
    EXPECT_TRUE(duck->isFleeing);
    EXPECT_EQ(duck->_AudioSource->playCount(), 1u);
}

}  // namespace
