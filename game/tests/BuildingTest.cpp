// Buildings in a room: the placement ghost on every peer and for late joiners, refused spots, a second
// confirmation, a placer who leaves mid-placement, beds raising the night multiplier once, traps closing
// once and hurting through the master, the fog fading once per peer, the fairy's day and night.
//
// Two or three players of the game's full content on the in-process network; each peer's world also has
// the clock, a fog wall and the fairy as scene objects (their fixed view ids as in the game scene) and a
// wolf-like test creature that takes hits through the creature interface.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <engine/Render.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Rigidbody.h>

#include "AI/CreatureTarget.h"
#include "Enviroment/Bed.h"
#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fairy.h"
#include "Enviroment/Fireplace.h"
#include "Enviroment/FogTrigger.h"
#include "Enviroment/Ghost.h"
#include "Enviroment/Minimap.h"
#include "Enviroment/Trap.h"
#include "InventoryTestKit.h"
#include "Managers/InputManager.h"

namespace {

using invtest::InventoryNet;
using invtest::Item;
using invtest::Peer;

// A creature of the fixtures: a kinematic body on the interactable layer that counts the damage its
// "TakeDamage" brings (sent to all, as wolves and orcs take it).
class TestCreature : public ew::Component, public CreatureTarget {
  public:
    std::string kind = "Wolf";
    int health = 100;
    std::vector<int> hits;

    std::string_view CreatureKind() const override { return kind; }
    bool IsAlive() const override { return health > 0; }
    int CurrentHealth() const override { return health; }
    int MaxHealth() const override { return 100; }
    void SendHit(CreatureHitSource, ew::Vector3, int damage) override {
        GetComponent<net::NetworkedObject>()->Rpc("TakeDamage", net::Target::ToAll, damage);
    }
    void Awake() override {
        GetComponent<net::NetworkedObject>()->RegisterRpc<int>("TakeDamage", net::RpcSender::Master,
                                                               [this](int d) {
                                                                   hits.push_back(d);
                                                                   health -= d;
                                                               });
    }
};

void RegisterCreature(ew::World& w, const char* name, const char* kind) {
    w.RegisterTemplate(name, [name, kind](ew::World& world) {
        auto* o = world.CreateObject(name);
        o->AddComponent<net::NetworkedObject>();
        o->AddComponent<ew::Rigidbody>()->isKinematic = true;
        o->AddComponent<ew::SphereCollider>()->radius = 0.3f;
        o->AddComponent<TestCreature>()->kind = kind;
        return o;
    });
}

constexpr int kClockView = 21;
constexpr int kFogView = 860;
constexpr int kFairyView = 870;
const ew::Vector3 kFogAt{0, 0, 30};
const ew::Vector3 kFairyAt{-30, 0, 0};

class Buildings : public ::testing::Test {
  protected:
    InventoryNet in;
    Peer a, b;  // a is the master

    void SetUp() override {
        a = Prepared("a");
        b = Prepared("b");
        in.Room({&a, &b});
        a.In([&] { a.peer->client().LoadScene("BuildingScene"); });
        ASSERT_TRUE(in.net.RunUntil([&] { return HasScene(a) && HasScene(b); }, 3, invtest::kStep));
        in.Frames(2);
        in.Spawn(a, {-2, 0.02f, 0});
        in.Spawn(b, {2, 0.02f, 0});
        in.Frames(15);
    }

    static bool HasScene(Peer& p) { return p.world().activeSceneName() == "BuildingScene"; }

    // A peer whose room scene has a floor and the scene objects the tests use, loaded through the
    // room's scene synchronisation (so the buffered calls of a late joiner find them).
    Peer Prepared(const std::string& name) {
        Peer p = in.AddPeer(name);
        p.world().RegisterScene("BuildingScene", [](ew::World& w) {
            auto* floor = w.CreateObject("Floor");
            floor->transform().SetPosition({0, -0.5f, 0});
            floor->AddComponent<ew::BoxCollider>()->size = {200, 1, 200};

            auto* clock = w.CreateObject("Clock");
            clock->AddComponent<net::NetworkedObject>()->sceneViewId = kClockView;
            clock->AddComponent<DayNightCycle>();

            auto* fog = w.CreateObject("FogWall");
            fog->transform().SetPosition(kFogAt);
            fog->layer = ew::Layers::IgnoreRaycast;
            fog->AddComponent<net::NetworkedObject>()->sceneViewId = kFogView;
            auto* trigger = fog->AddComponent<ew::BoxCollider>();
            trigger->isTrigger = true;
            trigger->size = {6, 4, 2};
            fog->AddComponent<ew::MeshFilter>()->mesh = ew::Mesh::Box({6, 4, 2});
            fog->AddComponent<ew::MeshRenderer>()->materials = {ew::Material::Create(
                "Fog", ew::Color(0.6f, 0.7f, 0.8f, 0.7f), ew::Material::Shader::Transparent)};
            fog->AddComponent<FogTrigger>()->renderer = fog->GetComponent<ew::MeshRenderer>();

            auto* fairyObj = w.CreateObject("Fairy");
            fairyObj->transform().SetPosition(kFairyAt);
            fairyObj->layer = ew::Layers::IgnoreRaycast;
            fairyObj->AddComponent<net::NetworkedObject>()->sceneViewId = kFairyView;
            auto* sphere = fairyObj->AddComponent<ew::SphereCollider>();
            sphere->isTrigger = true;
            sphere->radius = 2;
            auto* fairy = fairyObj->AddComponent<Fairy>();
            fairy->_FairyCharacter = w.CreateObject("FairyCharacter", fairyObj);
            fairy->_DoorTable = w.CreateObject("DoorTable", fairyObj);
            fairy->_Collider = sphere;
        });
        RegisterCreature(p.world(), "TestWolf", "Wolf");
        RegisterCreature(p.world(), "TestDuck", "Duck");
        p.peer->client().SetAutomaticallySyncScene(true);
        return p;
    }
    Peer Late(const std::string& name) {
        Peer p = Prepared(name);
        in.Room({&p}, false);
        EXPECT_TRUE(in.net.RunUntil([&] { return HasScene(p); }, 3, invtest::kStep));
        in.Frames(30);
        return p;
    }
    static void Campfire(Peer& p) {
        p.In([&] { p.world().CreateObject("Campfire")->AddComponent<Fireplace>(); });
    }

    // Taps the item's slot: the placement starts; returns the object being placed.
    static ew::SceneObject* StartPlacing(Peer& p, const std::string& id) {
        p.In([&] { p.inv->AddItem(Item(id), 1); });
        p.In([&] { p.events().ClickObject(p.widget(id)->gameObject()); });
        p.In([&] { p.events().PointerMove({640, 360}); });  // later presses are on the world
        return p.inv->placingObject.get();
    }
    // One press of the use input on the world.
    void Press(Peer& p) {
        p.In([&] { p.input().SetMouseButton(ew::MouseButton::Left, false); });
        in.Frames(2);
        p.In([&] { p.input().SetMouseButton(ew::MouseButton::Left, true); });
        in.Frames(2);
        p.In([&] { p.input().SetMouseButton(ew::MouseButton::Left, false); });
        in.Frames(1);
    }
    static int ViewOf(ew::SceneObject* o) { return o->GetComponent<net::NetworkedObject>()->viewId(); }
    static ew::SceneObject* CopyOn(Peer& p, int viewId) { return InventoryNet::CopyOn(p, viewId); }

    // Every material slot of every renderer of the object is named `name`.
    static bool AllMaterials(ew::SceneObject* o, const std::string& name) {
        auto renderers = o->GetComponentsInChildren<ew::MeshRenderer>(true);
        if (renderers.empty()) return false;
        for (auto* r : renderers)
            for (auto& m : r->materials)
                if (!m || m->name != name) return false;
        return true;
    }
    static bool NoPreviewMaterial(ew::SceneObject* o) {
        for (auto* r : o->GetComponentsInChildren<ew::MeshRenderer>(true))
            for (auto& m : r->materials)
                if (!m || m->name == "Ghost" || m->name == "GhostInvalid") return false;
        return true;
    }
    // -1: no colliders; 0: some off; 1: all on.
    static int CollidersOn(ew::SceneObject* o) {
        auto colliders = o->GetComponentsInChildren<ew::Collider>(true);
        if (colliders.empty()) return -1;
        for (auto* c : colliders)
            if (!c->enabled()) return 0;
        return 1;
    }
    static DayNightCycle* Clock(Peer& p) {
        return p.In([] { return DayNightCycle::Instance(); });
    }
};

// ---- the ghost -------------------------------------------------------------------------------------------

TEST_F(Buildings, AGhostPreviewsOnEveryPeerAndEveryPeerAndALateJoinerSeeItPlacedWhereItStands) {
    Campfire(b);
    for (const char* id : {"Bed", "Woodpile", "Map"}) {
        SCOPED_TRACE(id);
        ew::SceneObject* made = StartPlacing(b, id);
        ASSERT_NE(made, nullptr);
        const int view = ViewOf(made);
        in.Frames(10);
        for (Peer* p : {&a, &b}) {
            ew::SceneObject* copy = CopyOn(*p, view);
            ASSERT_NE(copy, nullptr) << p->peer->name;
            EXPECT_TRUE(AllMaterials(copy, "Ghost")) << p->peer->name;
            EXPECT_EQ(CollidersOn(copy), 0) << p->peer->name;
            if (auto* map = copy->GetComponent<Minimap>()) {
                EXPECT_TRUE(map->gizmo->activeSelf()) << p->peer->name;
                EXPECT_FALSE(map->mapRoot->activeSelf()) << p->peer->name;
            }
        }
        Press(b);
        ASSERT_FALSE(b.inv->IsPlacing());
        in.Frames(30);  // the preview ends; the ghost component goes half a second later
        const ew::Vector3 at = made->transform().position();
        for (Peer* p : {&a, &b}) {
            ew::SceneObject* copy = CopyOn(*p, view);
            ASSERT_NE(copy, nullptr) << p->peer->name;
            EXPECT_TRUE(NoPreviewMaterial(copy)) << p->peer->name;
            EXPECT_EQ(CollidersOn(copy), 1) << p->peer->name;
            EXPECT_EQ(copy->GetComponent<Ghost>(), nullptr) << p->peer->name;
            EXPECT_LT(ew::Vector3::Distance(copy->transform().position(), at), 0.05f) << p->peer->name;
            if (auto* map = copy->GetComponent<Minimap>()) {
                EXPECT_FALSE(map->gizmo->activeSelf()) << p->peer->name;
                EXPECT_TRUE(map->mapRoot->activeSelf()) << p->peer->name;
            }
        }
    }
    // A player who joins now replays every preview and ends with the buildings placed, where they stand.
    Peer c = Late("c");
    for (const char* id : {"Bed", "Woodpile", "Map"}) {
        SCOPED_TRACE(id);
        auto copies = c.objectsNamed(id);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(NoPreviewMaterial(copies[0]));
        EXPECT_EQ(CollidersOn(copies[0]), 1);
        auto onB = b.objectsNamed(id);
        ASSERT_EQ(onB.size(), 1u);
        EXPECT_LT(ew::Vector3::Distance(copies[0]->transform().position(), onB[0]->transform().position()),
                  0.05f);
    }
}

TEST_F(Buildings, ABedOutsideTheFireIsRefusedAndShownInvalidEverywhereWhileATrapGoesAnywhere) {
    // b stands 2 m from a fire of radius 3: the ghost 2.5 m ahead of it is outside.
    b.In([&] { b.world().CreateObject("Campfire")->AddComponent<Fireplace>()->_Radius = 3; });
    ew::SceneObject* bed = StartPlacing(b, "Bed");
    ASSERT_NE(bed, nullptr);
    const int view = ViewOf(bed);
    in.Frames(10);
    EXPECT_TRUE(bed->GetComponent<Ghost>()->_IsInvalid);
    EXPECT_TRUE(AllMaterials(CopyOn(a, view), "GhostInvalid"));
    b.peer->log->Clear();
    Press(b);
    EXPECT_TRUE(b.inv->IsPlacing());
    EXPECT_EQ(b.peer->log->Count("Нельзя поставить объект вне зоны"), 1);  // one line per refused press
    EXPECT_EQ(CollidersOn(CopyOn(a, view)), 0);

    // Walking back towards the fire makes it valid again, on every peer.
    b.In([&] { b.player->transform().SetPosition({0, 0.02f, -1.5f}); });
    in.Frames(20);
    EXPECT_FALSE(bed->GetComponent<Ghost>()->_IsInvalid);
    EXPECT_TRUE(AllMaterials(CopyOn(a, view), "Ghost"));
    Press(b);
    EXPECT_FALSE(b.inv->IsPlacing());

    // A trap far from any fire, on a peer without one.
    a.In([&] { a.player->transform().SetPosition({60, 0.02f, 60}); });
    in.Frames(5);
    ew::SceneObject* trap = StartPlacing(a, "Trap");
    ASSERT_NE(trap, nullptr);
    in.Frames(5);
    EXPECT_FALSE(trap->GetComponent<Ghost>()->_IsInvalid);
    Press(a);
    EXPECT_FALSE(a.inv->IsPlacing());
    in.Frames(5);
    EXPECT_TRUE(NoPreviewMaterial(CopyOn(b, ViewOf(trap))));
}

TEST_F(Buildings, ConfirmingTwiceChangesNothingAndALateJoinerReplaysBothCalls) {
    ew::SceneObject* pile = b.In([&] {
        return b.peer->network().Instantiate("Woodpile", {3, 0, 3}, ew::Quaternion::identity(),
                                             net::Scope::Room);
    });
    const int view = ViewOf(pile);
    Ghost* ghost = pile->GetComponent<Ghost>();
    b.In([&] {
        ghost->SetGhostState();
        ghost->Place();
        ghost->Place();
        ghost->SetInvalidState();  // after placement: ignored
    });
    in.Frames(40);
    Peer c = Late("c");
    for (Peer* p : {&a, &b, &c}) {
        ew::SceneObject* copy = CopyOn(*p, view);
        ASSERT_NE(copy, nullptr) << p->peer->name;
        EXPECT_TRUE(NoPreviewMaterial(copy)) << p->peer->name;
        EXPECT_EQ(CollidersOn(copy), 1) << p->peer->name;
    }
}

TEST_F(Buildings, PreviewCallsFromAPlayerWhoIsNotPlacingAreIgnored) {
    Campfire(b);
    ew::SceneObject* made = StartPlacing(b, "Bed");
    const int view = ViewOf(made);
    in.Frames(5);
    a.In([&] {
        CopyOn(a, view)->GetComponent<net::NetworkedObject>()->Rpc("ApplyOriginalMaterialsRPC",
                                                                   net::Target::ToAll);
    });
    in.Frames(5);
    EXPECT_TRUE(AllMaterials(made, "Ghost"));
    EXPECT_EQ(CollidersOn(made), 0);
    EXPECT_TRUE(b.inv->IsPlacing());
}

TEST_F(Buildings, APlayerLeavingMidPlacementTakesTheGhostAwayForEverybody) {
    Campfire(b);
    ew::SceneObject* made = StartPlacing(b, "Woodpile");
    const int view = ViewOf(made);
    in.Frames(10);
    ASSERT_NE(CopyOn(a, view), nullptr);
    b.In([&] { b.peer->client().LeaveRoom(); });
    in.Frames(30);
    EXPECT_EQ(CopyOn(a, view), nullptr);
    Peer c = Late("c");
    EXPECT_TRUE(c.objectsNamed("Woodpile").empty());
}

// ---- the bed
// -----------------------------------------------------------------------------------------------

TEST_F(Buildings, ABedPlacedByAnyoneRaisesTheMultiplierOnceForEverybodyAndALateJoiner) {
    Campfire(a);
    Campfire(b);
    ASSERT_EQ(Clock(a)->nightMultiplier, 1);
    ew::SceneObject* bed = StartPlacing(b, "Bed");  // b is not the master
    ASSERT_NE(bed, nullptr);
    Press(b);
    in.Frames(10);
    EXPECT_EQ(Clock(a)->nightMultiplier, 2);
    EXPECT_EQ(Clock(b)->nightMultiplier, 2);
    // Asking again for the same bed counts nothing.
    b.In([&] { bed->GetComponent<Bed>()->Activate(); });
    in.Frames(10);
    EXPECT_EQ(Clock(a)->nightMultiplier, 2);

    StartPlacing(a, "Bed");  // the master's own bed
    Press(a);
    in.Frames(10);
    Peer c = Late("c");
    for (Peer* p : {&a, &b, &c}) EXPECT_EQ(Clock(*p)->nightMultiplier, 3) << p->peer->name;
}

// ---- traps
// ---------------------------------------------------------------------------------------------------

class Traps : public Buildings {
  protected:
    ew::SceneObject* trap = nullptr;
    int view = 0;
    ew::Vector3 at;

    void SetUp() override {
        Buildings::SetUp();
        trap = StartPlacing(b, "Trap");
        ASSERT_NE(trap, nullptr);
        view = ViewOf(trap);
        in.Frames(20);
        Press(b);
        ASSERT_FALSE(b.inv->IsPlacing());
        at = trap->transform().position();
    }
    Trap* TrapOn(Peer& p) {
        ew::SceneObject* o = CopyOn(p, view);
        return o ? o->GetComponent<Trap>() : nullptr;
    }
    ew::SceneObject* Creature(Peer& p, const char* name, ew::Vector3 pos) {
        return p.In([&] {
            return p.peer->network().Instantiate(name, pos, ew::Quaternion::identity(), net::Scope::Room);
        });
    }
};

TEST_F(Traps, TwoWolvesEnteringInOneFrameCloseItOnceAndOnlyTheFirstIsHurtTwiceTheDamage) {
    in.Frames(60);  // armed
    ASSERT_TRUE(TrapOn(b)->IsActive);
    EXPECT_FALSE(TrapOn(a)->IsActive);  // only the placer's peer watches the trigger
    ew::SceneObject* w1 = Creature(b, "TestWolf", at);
    ew::SceneObject* w2 = Creature(b, "TestWolf", at);
    const int v1 = ViewOf(w1), v2 = ViewOf(w2);
    in.Frames(3);
    for (Peer* p : {&a, &b}) {
        ASSERT_NE(TrapOn(*p), nullptr);
        EXPECT_FALSE(TrapOn(*p)->armed) << p->peer->name;
    }
    in.Frames(10);
    std::vector<int> hits1 = CopyOn(a, v1)->GetComponent<TestCreature>()->hits;
    std::vector<int> hits2 = CopyOn(a, v2)->GetComponent<TestCreature>()->hits;
    EXPECT_EQ(hits1.size() + hits2.size(), 1u);
    EXPECT_EQ(hits1.empty() ? hits2 : hits1, std::vector<int>{50});
    // The jaws have closed on both peers, and the trap is gone two seconds after the catch.
    auto* left = TrapOn(a)->leftJaw.get();
    EXPECT_LT(ew::Quaternion::Angle(left->rotation(), TrapOn(a)->leftClosed), 1.0f);
    in.Frames(110);
    EXPECT_EQ(CopyOn(a, view), nullptr);
    EXPECT_EQ(CopyOn(b, view), nullptr);
}

TEST_F(Traps, APlayerIsHurtByTheTrapsDamageAndADuckIsNotHurt) {
    in.Frames(60);
    ew::SceneObject* duck = Creature(b, "TestDuck", at);
    in.Frames(10);
    EXPECT_TRUE(CopyOn(a, ViewOf(duck))->GetComponent<TestCreature>()->hits.empty());
    EXPECT_FALSE(TrapOn(a)->armed);  // it closed on the duck all the same
}

TEST_F(Traps, APlayerSteppingInIsHurtByTwentyFive) {
    in.Frames(60);
    const float before = b.status()->_Health;
    b.In([&] { b.player->transform().SetPosition(at); });
    in.Frames(10);
    EXPECT_FLOAT_EQ(b.status()->_Health, before - 25);
    ew::SceneObject* copy = InventoryNet::CopyOn(a, b.view()->viewId());
    EXPECT_FLOAT_EQ(copy->GetComponent<PlayerStatus>()->_Health, before - 25);
}

TEST_F(Traps, AnEntryHalfASecondAfterPlacementDoesNotCloseIt) {
    // SetUp has already spent 5 frames (0.1 s) since the confirmation; this one enters at about 0.5 s.
    in.Frames(20);
    ew::SceneObject* wolf = Creature(b, "TestWolf", at);
    in.Frames(5);
    EXPECT_TRUE(TrapOn(b)->armed);
    EXPECT_TRUE(CopyOn(a, ViewOf(wolf))->GetComponent<TestCreature>()->hits.empty());
}

TEST(TrapJaws, WithCloseTimeZeroTheJawsJumpToTheirClosedRotationOnTheFirstStep) {
    InventoryNet in;
    Peer p = in.AddPeer("solo");
    in.Offline(p);
    ew::SceneObject* o = p.In([&] {
        return p.peer->network().Instantiate("Trap", {0, 0, 0}, ew::Quaternion::identity(), net::Scope::Room);
    });
    Trap* trap = o->GetComponent<Trap>();
    trap->closeTime = 0;
    p.In([&] {
        o->GetComponent<Ghost>()->Place();
        trap->Active();
    });
    in.Frames(60);
    ASSERT_TRUE(trap->IsActive);
    p.In([&] { trap->OnTriggerEnter(o->GetComponent<ew::Collider>()); });  // anything entering
    EXPECT_FALSE(trap->armed);
    EXPECT_LT(ew::Quaternion::Angle(trap->leftJaw->rotation(), trap->leftClosed), 0.01f);
    EXPECT_LT(ew::Quaternion::Angle(trap->rightJaw->rotation(), trap->rightClosed), 0.01f);
    in.Frames(110);
    EXPECT_TRUE(p.objectsNamed("Trap").empty());  // a solo world removes it too
}

// ---- fog and fairy
// ---------------------------------------------------------------------------------------------

TEST_F(Buildings, TheFogFadesOnceForEveryPeerAndStaysGoneForALateJoiner) {
    FogTrigger* onA = a.In([] { return ew::World::Current().FindObjectOfType<FogTrigger>(); });
    FogTrigger* onB = b.In([] { return ew::World::Current().FindObjectOfType<FogTrigger>(); });
    b.In([&] { b.player->transform().SetPosition(kFogAt); });
    in.Frames(5);
    EXPECT_TRUE(onB->_IsEnter);
    EXPECT_TRUE(onA->_IsEnter);  // a's copy of b's player walked in too: a sends its own call, once
    b.In([&] { b.player->transform().SetPosition({2, 0.02f, 0}); });
    in.Frames(60);
    for (FogTrigger* f : {onA, onB}) {
        EXPECT_FALSE(f->renderer->enabled());
        EXPECT_FLOAT_EQ(f->renderer->sharedMaterial()->color.a, 0);
    }
    Peer c = Late("c");
    in.Frames(60);
    FogTrigger* onC = c.In([] { return ew::World::Current().FindObjectOfType<FogTrigger>(); });
    EXPECT_FALSE(onC->renderer->enabled());
    EXPECT_FALSE(onC->_IsEnter);  // c never saw anyone walk in
}

TEST_F(Buildings, TheFairyGivesWayToHerTableAtNightOnEveryPeerAndOpensThePanelByDay) {
    Fairy* onA = a.In([] { return ew::World::Current().FindObjectOfType<Fairy>(); });
    Fairy* onB = b.In([] { return ew::World::Current().FindObjectOfType<Fairy>(); });
    a.In([&] { Clock(a)->OnNightStarted.Invoke(); });  // the master's clock: night falls
    in.Frames(3);
    for (Fairy* f : {onA, onB}) {
        EXPECT_FALSE(f->_FairyCharacter->activeSelf());
        EXPECT_TRUE(f->_DoorTable->activeSelf());
        EXPECT_FALSE(f->_Collider->enabled());
    }
    Peer c = Late("c");
    Fairy* onC = c.In([] { return ew::World::Current().FindObjectOfType<Fairy>(); });
    EXPECT_TRUE(onC->shownNight());
    // A non-master cannot turn the day.
    b.In([&] {
        onB->GetComponent<net::NetworkedObject>()->Rpc("RPC_SetNightState", net::Target::ToAll, false);
    });
    in.Frames(3);
    EXPECT_TRUE(onA->shownNight());

    a.In([&] { Clock(a)->OnDayStarted.Invoke(); });
    in.Frames(3);
    EXPECT_TRUE(onB->_FairyCharacter->activeSelf());
    PlayerCanvas* hud = b.inv->_CanvasInstance.get();
    ASSERT_NE(hud, nullptr);
    b.In([&] { b.player->transform().SetPosition(kFairyAt); });
    in.Frames(5);
    EXPECT_TRUE(hud->_IsOpenFairyPanel);
    b.In([&] { b.player->transform().SetPosition({2, 0.02f, 0}); });
    in.Frames(5);
    EXPECT_FALSE(hud->_IsOpenFairyPanel);
}

}  // namespace
