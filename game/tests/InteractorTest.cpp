// The player's interactor: swing rate and looting every frame, reach in first and third person, damage by
// the kind in hand, the chop request reaching the master's tree, unique items, the full backpack, the
// outline and attack icon of what is aimed at, and the reset on app resume.
//
// The interactor aims through a camera of the test's own at (0, 1, 0) looking along +Z, so distances to
// the targets are exact; the player stands aside at (30, 0, 30).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <engine/Animator.h>
#include <engine/Camera.h>
#include <engine/Input.h>
#include <engine/Render.h>
#include <engine/UIGraphics.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/LootableObject.h"
#include "Enviroment/Outline.h"
#include "Enviroment/Tree.h"
#include "InventoryTestKit.h"
#include "Managers/InputManager.h"
#include "Managers/RoomManager.h"
#include "Player/Axe.h"
#include "Player/Handle.h"
#include "Player/PlayerInteractor.h"
#include "content/Items.h"

namespace {

using invtest::InventoryNet;
using invtest::Peer;

constexpr int kTreeViewId = 450;
constexpr int kFirstLootId = 600;
constexpr float kEyeHeight = 1;
const ew::Vector3 kStandAside{30, 0.02f, 30};

ew::Camera* AimCamera(Peer& p) {
    return p.In([&] {
        auto* o = p.world().CreateObject("AimCamera");
        o->transform().SetPosition({0, kEyeHeight, 0});
        auto* cam = o->AddComponent<ew::Camera>();
        cam->nearClipPlane = 0.01f;  // the aim ray starts on the near plane: practically at the camera
        return cam;
    });
}

// A small loot box (10 cm) on the interactable layer whose centre is `z` metres ahead of the camera.
LootableObject* PlaceLoot(Peer& p, int viewId, const std::string& id, float z, bool outline = false) {
    return p.In([&] {
        ew::World::BuildScope build(p.world());
        auto* o = p.world().CreateObject(id);
        o->layer = PlayerLayers::Interactable;
        o->transform().SetPosition({0, kEyeHeight, z});
        o->AddComponent<net::NetworkedObject>()->sceneViewId = viewId;
        o->AddComponent<ew::BoxCollider>()->size = {0.1f, 0.1f, 0.1f};
        auto* loot = o->AddComponent<LootableObject>();
        loot->itemData = content::Item(id);
        if (outline) {
            o->AddComponent<ew::MeshFilter>()->mesh = ew::Mesh::Box({0.1f, 0.1f, 0.1f});
            o->AddComponent<ew::MeshRenderer>()->materials = {
                ew::Material::Create("Log", ew::Color::white())};
            o->AddComponent<Outline>()->outlineMaterial = ew::Material::Create("Glow", ew::Color::white());
        }
        return loot;
    });
}

// A grown tree from the game's template, `z` metres ahead (its chopping capsule has a 0.5 m radius),
// with plenty of health so every hit shows.
Tree* PlaceTree(Peer& p, float z, int viewId = kTreeViewId) {
    return p.In([&] {
        ew::World::BuildScope build(p.world());
        auto* o = p.world().Instantiate("Tree", {0, 0, z});
        o->GetComponent<net::NetworkedObject>()->sceneViewId = viewId;
        auto* tree = o->GetComponent<Tree>();
        tree->_Level = TreeLevel::TreeLogTwo;
        tree->_EnableGrowth = false;
        for (TreeData& d : tree->_TreeData) d._MaxHealth = 100;
        return tree;
    });
}

class SoloInteractor : public ::testing::Test {
  protected:
    InventoryNet in;
    Peer me;
    PlayerInteractor* interactor = nullptr;
    PlayerMovement* movement = nullptr;

    void SetUp() override {
        me = in.AddPeer("solo");
        in.Offline(me);
        in.Spawn(me, kStandAside);
        in.Frames(10);
        interactor = me.player->GetComponent<PlayerInteractor>();
        movement = me.movement();
        ASSERT_NE(interactor, nullptr);
        ASSERT_TRUE(interactor->enabled());
        ASSERT_EQ(movement->_Handle, Handle::Axe) << "the start axe is in hand";
        interactor->_cam = AimCamera(me);
    }
    void Frames(int n) { in.Frames(n); }
    template <class F>
    decltype(auto) In(F&& f) {
        return me.In(std::forward<F>(f));
    }
    void Hold(bool down) { me.input().SetMouseButton(ew::MouseButton::Left, down); }
    int Swings() const {
        int n = 0;
        for (const auto& t : me.player->GetComponent<ew::Animator>()->triggerLog())
            if (t.name == "Attack") ++n;
        return n;
    }
    // The input manager samples the device late in the frame, after the interactor has run: a press
    // reaches the interactor in the following frame.
    void Press() {
        Hold(true);
        Frames(2);
        Hold(false);
        Frames(1);
    }
    // One swing now: the swing timer allows it.
    void SwingOnce() {
        interactor->lastAttackTime = -100;
        Press();
    }
    InputManager* Input() const { return interactor->_InputManager; }
};

TEST_F(SoloInteractor, HeldInputSwingsTwiceASecondAndLootsInEveryFrame) {
    // Five logs one behind the other along the aim: each frame takes the nearest one.
    for (int i = 0; i < 5; ++i) PlaceLoot(me, kFirstLootId + i, "Firewood", 1.5f + 0.2f * i);
    Frames(1);
    const int before = Swings();
    Hold(true);
    Frames(1);  // the press reaches the interactor in the next frame
    Frames(5);
    EXPECT_EQ(me.amountOf("Firewood"), 5) << "one log per frame while the input is held";
    EXPECT_EQ(Swings() - before, 1) << "between swings";
    Frames(45);  // one second of holding in all
    EXPECT_EQ(Swings() - before, 2);
    Frames(49);  // the release, too, reaches the interactor a frame late: two seconds in all
    Hold(false);
    Frames(50);
    EXPECT_EQ(Swings() - before, 4);
}

TEST_F(SoloInteractor, ReachIsThreeAndTwoInFirstPersonSixAndFiveInThirdPerson) {
    // Loot box centres (half size 5 cm) and tree axes (radius 50 cm); the aim sphere has a 35 cm radius.
    struct Case {
        bool firstPerson;
        float lootZ;
        bool aimed;
        float treeZ;
        bool chopped;
    };
    const Case cases[] = {
        {true, 3.3f, true, 2.75f, true},     // 2.9 m to the box, 1.9 m to the tree
        {true, 3.5f, false, 2.95f, false},   // 3.1 m and 2.1 m
        {false, 6.3f, true, 5.75f, true},    // 5.9 m and 4.9 m
        {false, 6.5f, false, 5.95f, false},  // 6.1 m and 5.1 m
    };
    int id = kFirstLootId;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.firstPerson ? "first" : "third") + " person, loot at " +
                     std::to_string(c.lootZ) + ", tree at " + std::to_string(c.treeZ));
        movement->_IsFirstPerson = c.firstPerson;
        LootableObject* loot = PlaceLoot(me, id++, "Scrap", c.lootZ);
        Frames(2);
        EXPECT_EQ(interactor->isLoot, c.aimed);
        In([&] { me.world().Destroy(loot->gameObject()); });
        Frames(1);

        Tree* tree = PlaceTree(me, c.treeZ, id++);
        Frames(2);
        const int health = tree->_CurrentHealth;
        ASSERT_EQ(health, 100);
        SwingOnce();
        EXPECT_EQ(tree->_CurrentHealth < health, c.chopped);
        In([&] { me.world().Destroy(tree->gameObject()); });
        Frames(1);
    }
}

TEST_F(SoloInteractor, AxeHitsChopByTheVariantsDamageOtherKindsDoNot) {
    Tree* tree = PlaceTree(me, 2);
    Frames(2);
    movement->_IsFirstPerson = true;
    // Axe variants 0, 1, 2 deal 10, 20, 35: one, two and three of the tree's hit points.
    const int lost[] = {1, 2, 3};
    for (int variant = 0; variant < 3; ++variant) {
        In([&] { me.inv->AxeUpgrade(variant); });
        Frames(1);
        ASSERT_EQ(me.inv->_Axe->_UpdateAxe, variant);
        const int health = tree->_CurrentHealth;
        SwingOnce();
        EXPECT_EQ(health - tree->_CurrentHealth, lost[variant]) << "variant " << variant;
    }
    // Other kinds swing (animation and sound) but never chop; the spear deals 20 whatever the axe.
    struct Case {
        Handle held;
        int damage;
    };
    const Case others[] = {
        {Handle::Spear, 20}, {Handle::Bow, 0}, {Handle::Fleshlight, 0}, {Handle::Pistol, 0}};
    for (const Case& c : others) {
        movement->_Handle = c.held;
        EXPECT_EQ(interactor->SwingDamage(), c.damage) << static_cast<int>(c.held);
        const int health = tree->_CurrentHealth, swings = Swings();
        SwingOnce();
        EXPECT_EQ(tree->_CurrentHealth, health) << static_cast<int>(c.held);
        EXPECT_EQ(Swings(), swings + 1) << static_cast<int>(c.held);
    }
    movement->_Handle = Handle::Axe;
    EXPECT_EQ(interactor->SwingDamage(), 35);
}

TEST_F(SoloInteractor, NoSwingEmptyHandedOrDowned) {
    Tree* tree = PlaceTree(me, 2);
    Frames(2);
    movement->_IsFirstPerson = true;
    const int health = tree->_CurrentHealth, swings = Swings();
    movement->_Handle = Handle::None;
    SwingOnce();
    movement->_Handle = Handle::Axe;
    me.status()->_Downed = true;
    SwingOnce();
    EXPECT_EQ(Swings(), swings);
    EXPECT_EQ(tree->_CurrentHealth, health);
    me.status()->_Downed = false;
    SwingOnce();
    EXPECT_EQ(Swings(), swings + 1);
    EXPECT_LT(tree->_CurrentHealth, health);
}

TEST_F(SoloInteractor, AimedLootIsOutlinedAndTurnsTheAttackButtonIntoTheHand) {
    LootableObject* loot = PlaceLoot(me, kFirstLootId, "Scrap", 2, /*outline=*/true);
    auto* rend = loot->GetComponent<ew::MeshRenderer>();
    ew::Image* face = Input()->_AttackImg;
    ASSERT_NE(face, nullptr);
    Frames(2);
    EXPECT_TRUE(interactor->isLoot);
    EXPECT_EQ(rend->materials.size(), 2u);
    EXPECT_EQ(face->sprite, Input()->_InteractiveIcon);
    EXPECT_EQ(interactor->currentOutline.get(), loot->GetComponent<Outline>());

    // Looking away: the outline goes off and the button shows the attack again.
    In([&] { interactor->_cam->transform().SetRotation(ew::Quaternion::Euler(0, 180, 0)); });
    Frames(2);
    EXPECT_FALSE(interactor->isLoot);
    EXPECT_EQ(rend->materials.size(), 1u);
    EXPECT_EQ(face->sprite, Input()->_AttackIcon);
    EXPECT_EQ(interactor->currentOutline.get(), nullptr);
}

TEST_F(SoloInteractor, AppResumeAllowsAnImmediateSwingAndClearsTheAim) {
    LootableObject* loot = PlaceLoot(me, kFirstLootId, "Scrap", 2, /*outline=*/true);
    Frames(2);
    ASSERT_TRUE(interactor->isLoot);
    ew::Camera* aim = interactor->_cam;
    const int swings = Swings();
    Press();
    ASSERT_EQ(Swings(), swings + 1);
    ASSERT_EQ(me.amountOf("Scrap"), 1) << "the held input also looted";
    loot = PlaceLoot(me, kFirstLootId + 1, "Scrap", 2, true);
    Frames(1);
    ASSERT_TRUE(interactor->currentOutline);

    In([&] { me.world().Service<RoomManagerEvents>().AppResumed.Invoke(); });
    EXPECT_FALSE(interactor->isLoot);
    EXPECT_EQ(interactor->currentOutline.get(), nullptr);
    EXPECT_EQ(loot->GetComponent<ew::MeshRenderer>()->materials.size(), 1u);
    EXPECT_EQ(Input()->_AttackImg->sprite, Input()->_AttackIcon);
    EXPECT_NE(interactor->_cam.get(), nullptr) << "the camera is found again";
    interactor->_cam = aim;
    // Well within the half second since the last swing, the next one is allowed.
    Press();
    EXPECT_EQ(Swings(), swings + 2);
}

TEST(InteractorLoot, UniqueItemsAreCarriedOnceOthersStack) {
    struct Case {
        const char* carried;
        const char* loot;
        bool picked;
    };
    const Case cases[] = {
        {"Revolver", "Revolver", false},
        {"Spear", "Spear", false},
        {"Old Flashlight", "Old Flashlight", false},
        {"Big Flashlight", "Big Flashlight", false},
        {"Old Flashlight", "Big Flashlight", true},
        {"Revolver", "Spear", true},
        {"Firewood", "Firewood", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("carrying ") + c.carried + ", looting " + c.loot);
        InventoryNet in;
        Peer me = in.AddPeer("solo");
        in.Offline(me);
        in.Spawn(me, kStandAside);
        in.Frames(5);
        me.In([&] { me.inv->AddItem(invtest::Item(c.carried), 1); });
        LootableObject* loot = PlaceLoot(me, kFirstLootId, c.loot, 2);
        const int before = me.amountOf(c.loot);
        auto* interactor = me.player->GetComponent<PlayerInteractor>();
        me.In([&] { interactor->TryLoot(loot); });
        in.Frames(2);
        EXPECT_EQ(me.amountOf(c.loot), before + (c.picked ? 1 : 0));
        EXPECT_EQ(me.objectsNamed(c.loot).empty(), c.picked) << "the loot object is removed when picked";
    }
}

TEST_F(SoloInteractor, AToolInAnotherPlayersHandIsNotLoot) {
    // Another player's bow: it keeps a collider on the interactable layer while it hangs in the hand.
    ew::SceneObject* other = In([&] {
        auto* o = me.world().CreateObject("OtherPlayer");
        o->tag = "Player";
        o->transform().SetPosition({0, 0, 2});
        return o;
    });
    LootableObject* bow = PlaceLoot(me, kFirstLootId, "Bow", 2);
    In([&] { bow->transform().SetParent(&other->transform(), true); });
    Frames(2);
    EXPECT_FALSE(interactor->isLoot);
    Press();
    EXPECT_EQ(me.amountOf("Bow"), 0);
    EXPECT_FALSE(me.objectsNamed("Bow").empty());

    // Dropped in the world, the same bow is loot again.
    In([&] { bow->transform().SetParent(nullptr, true); });
    Frames(2);
    EXPECT_TRUE(interactor->isLoot);
    Press();
    EXPECT_EQ(me.amountOf("Bow"), 1);
}

TEST_F(SoloInteractor, AFullBackpackLootsNothing) {
    LootableObject* loot = PlaceLoot(me, kFirstLootId, "Scrap", 2);
    Frames(1);
    auto* hud = movement->_PlayerCanvas.get();
    ASSERT_NE(hud, nullptr);
    In([&] {
        hud->_IsFullBackpack = true;
        interactor->TryLoot(loot);
    });
    Frames(2);
    EXPECT_EQ(me.amountOf("Scrap"), 0);
    EXPECT_FALSE(me.objectsNamed("Scrap").empty());
}

// Two players: b (not the master) swings at its copy of the tree; the master's tree takes the hit.
TEST(InteractorRoom, TheChopRequestReachesTheMastersTree) {
    InventoryNet in;
    Peer a = in.AddPeer("a"), b = in.AddPeer("b");
    in.Room({&a, &b});
    in.Spawn(a, {-30, 0.02f, 30});
    in.Spawn(b, kStandAside);
    Tree* treeA = PlaceTree(a, 2);
    PlaceTree(b, 2);
    in.Frames(30);
    ASSERT_TRUE(a.peer->client().IsMasterClient());
    ASSERT_EQ(treeA->_CurrentHealth, 100);
    auto* interactor = b.player->GetComponent<PlayerInteractor>();
    interactor->_cam = AimCamera(b);
    b.movement()->_IsFirstPerson = true;
    b.input().SetMouseButton(ew::MouseButton::Left, true);
    in.Frames(2);
    b.input().SetMouseButton(ew::MouseButton::Left, false);
    in.Frames(10);
    EXPECT_EQ(treeA->_CurrentHealth, 99) << "the start axe's 10 damage is one hit point";
    // The master's own copy of b's interactor stays idle: a's world holds b's player disabled.
    ew::SceneObject* bOnA = InventoryNet::CopyOn(a, b.view()->viewId());
    ASSERT_NE(bOnA, nullptr);
    EXPECT_FALSE(bOnA->GetComponent<PlayerInteractor>()->enabled());
}

}  // namespace
