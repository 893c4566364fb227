// The tools hit creatures through the one creature interface: a swing goes to at most one creature on the
// struck object and its parents (a wolf before a duck before an orc), a shot to a creature on the struck
// collider's own object that takes shots, and a new kind of creature needs no change to either tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <engine/Camera.h>
#include <engine/Transform.h>
#include <engine/physics/Collider.h>

#include "AI/CreatureTarget.h"
#include "InventoryTestKit.h"
#include "Player/Gun.h"
#include "Player/PlayerInteractor.h"
#include "Player/PlayerLayers.h"

namespace {

using invtest::InventoryNet;
using invtest::Peer;

constexpr float kEyeHeight = 1;

// A creature of the test: records the hits it is sent.
class TestCreature : public ew::Component, public CreatureTarget {
  public:
    std::string kind = "Wolf";
    bool takesShots = true;
    struct Hit {
        CreatureHitSource source;
        int damage;
    };
    std::vector<Hit> hits;

    std::string_view CreatureKind() const override { return kind; }
    bool IsAlive() const override { return true; }
    int CurrentHealth() const override { return 100; }
    int MaxHealth() const override { return 100; }
    bool AcceptsHit(CreatureHitSource source) const override {
        return source != CreatureHitSource::Shot || takesShots;
    }
    void SendHit(CreatureHitSource source, ew::Vector3, int damage) override {
        hits.push_back({source, damage});
    }
};

class CreatureHits : public ::testing::Test {
  protected:
    InventoryNet in;
    Peer me;
    ew::Camera* cam = nullptr;

    void SetUp() override {
        me = in.AddPeer("solo");
        in.Offline(me);
        in.Spawn(me, {30, 0.02f, 30});
        in.Frames(10);
        me.movement()->_IsFirstPerson = true;
        cam = me.In([&] {
            auto* o = me.world().CreateObject("AimCamera");
            o->transform().SetPosition({0, kEyeHeight, 0});
            auto* c = o->AddComponent<ew::Camera>();
            c->nearClipPlane = 0.01f;
            return c;
        });
        me.player->GetComponent<PlayerInteractor>()->_cam = cam;
    }
    // A creature body `ahead` metres in front of the camera: a box on the interactable layer, with the
    // creature on the body itself or (`onParent`) on an empty parent object.
    TestCreature* Body(const char* kind, float ahead, bool onParent = false,
                       ew::SceneObject** bodyOut = nullptr) {
        return me.In([&] {
            auto* root = me.world().CreateObject(std::string(kind) + "Root");
            root->layer = PlayerLayers::Interactable;
            root->transform().SetPosition({0, kEyeHeight, ahead});
            ew::SceneObject* body = root;
            if (onParent) {
                body = me.world().CreateObject(std::string(kind) + "Body", root);
                body->layer = PlayerLayers::Interactable;
            }
            body->AddComponent<ew::BoxCollider>()->size = {0.6f, 0.6f, 0.6f};
            auto* c = root->AddComponent<TestCreature>();
            c->kind = kind;
            if (bodyOut) *bodyOut = body;
            return c;
        });
    }
    void Swing() {
        me.player->GetComponent<PlayerInteractor>()->lastAttackTime = -100;
        me.input().SetMouseButton(ew::MouseButton::Left, true);
        in.Frames(2);
        me.input().SetMouseButton(ew::MouseButton::Left, false);
        in.Frames(1);
    }
};

TEST_F(CreatureHits, ASwingHitsOneCreatureOnTheStruckObjectOrItsParentsAWolfFirst) {
    ew::SceneObject* body = nullptr;
    TestCreature* wolf = Body("Wolf", 1.5f, true, &body);
    // A duck on the struck body itself, nearer than the wolf on its parent: the wolf still takes the hit.
    TestCreature* duck = me.In([&] {
        auto* c = body->AddComponent<TestCreature>();
        c->kind = "Duck";
        return c;
    });
    Swing();
    ASSERT_EQ(wolf->hits.size(), 1u);
    EXPECT_EQ(wolf->hits[0].source, CreatureHitSource::Melee);
    EXPECT_EQ(wolf->hits[0].damage, 10) << "the start axe";
    EXPECT_TRUE(duck->hits.empty()) << "one creature per swing";
}

TEST_F(CreatureHits, ANewKindOfCreatureTakesSwingsAndShotsWithoutChangesToTheTools) {
    TestCreature* bear = Body("Bear", 1.5f);
    Swing();
    ASSERT_EQ(bear->hits.size(), 1u);

    me.In([&] { me.inv->AddItem(invtest::Item("Revolver", 12), 1); });
    in.Frames(1);
    me.In([&] { me.inv->ToggleEquip(me.inv->FindSlot("Revolver")->item); });
    in.Frames(2);
    ASSERT_TRUE(me.In([&] { return me.inv->_Gun->TryShoot(cam); }));
    in.Frames(3);
    ASSERT_EQ(bear->hits.size(), 2u);
    EXPECT_EQ(bear->hits[1].source, CreatureHitSource::Shot);
    EXPECT_EQ(bear->hits[1].damage, 25);
    EXPECT_EQ(me.objectsNamed("GunHitEffectCreature").size(), 1u);
    EXPECT_TRUE(me.objectsNamed("GunHitEffect").empty());
}

TEST_F(CreatureHits, AShotAtACreatureThatTakesNoShotsShowsThePlainEffectAndSendsNothing) {
    TestCreature* orc = Body("Orc", 4);
    orc->takesShots = false;
    me.In([&] { me.inv->AddItem(invtest::Item("Revolver", 12), 1); });
    in.Frames(1);
    me.In([&] { me.inv->ToggleEquip(me.inv->FindSlot("Revolver")->item); });
    in.Frames(2);
    ASSERT_TRUE(me.In([&] { return me.inv->_Gun->TryShoot(cam); }));
    in.Frames(3);
    EXPECT_TRUE(orc->hits.empty());
    EXPECT_EQ(me.objectsNamed("GunHitEffect").size(), 1u);
    EXPECT_TRUE(me.objectsNamed("GunHitEffectCreature").empty());
}

}  // namespace
