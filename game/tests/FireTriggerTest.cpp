// The fire's trigger with loot: logs feed the fire on the master (dry adds, wet takes), raw meat is
// roasted in a burning fire and handed to its thrower, and nothing is lost on the way.
#include <vector>

#include <engine/physics/Collider.h>
#include <engine/physics/Rigidbody.h>

#include "ClockFireTestSupport.h"
#include "Enviroment/LootableObject.h"

using clockfire::ClockFireRoom;
using clockfire::Fire;
using clockfire::kFrame;

namespace {

// Records "RPC_ClientAddFromLoot" on a player object: the call the inventory answers.
struct InventorySpy : ew::Component {
    // View ids of the loot handed to this player, in order of arrival.
    std::vector<int> added;
    void Awake() override {
        GetComponent<net::NetworkedObject>()->RegisterRpc<int>(
            "RPC_ClientAddFromLoot", net::RpcSender::Master, [this](int id) { added.push_back(id); });
    }
};

// The name has to be registered in each world before a peer instantiates it, since every peer
// builds its copy from its own template.
void RegisterSpyPlayer(ew::World& world) {
    world.RegisterTemplate("SpyPlayer", [](ew::World& w) {
        auto* o = w.CreateObject("SpyPlayer");
        o->tag = "Player";
        o->AddComponent<net::NetworkedObject>();
        o->AddComponent<InventorySpy>();
        return o;
    });
}

// One piece of loot, by default a dry log that no player in the room owns. A null roastsTo leaves
// _RoastItemData empty.
struct LootCase {
    const char* item = "Firewood";
    CraftBlockType type = CraftBlockType::Wood;
    bool wet = false;
    const char* roastsTo = nullptr;
    int owner = -1;
};

// The same loot object on one peer: a networked scene object (same view id everywhere) with a
// trigger-sized sphere collider.
LootableObject* MakeLoot(gametest::GamePeer& p, int viewId, const LootCase& c) {
    return p.In([&] {
        ew::World::BuildScope build(*p.world);
        auto* o = p.world->CreateObject(c.item);
        o->transform().SetPosition({0, 0.4f, 0});
        // The shared view id ties the copies on two peers together, so that a call on one reaches
        // the other.
        o->AddComponent<net::NetworkedObject>()->sceneViewId = viewId;
        o->AddComponent<ew::SphereCollider>()->radius = 0.2f;
        auto* loot = o->AddComponent<LootableObject>();
        loot->itemData.itemName = c.item;
        loot->itemData.IsWet = c.wet;
        loot->craftBlockType = c.type;
        loot->ownerActorID = c.owner;
        if (c.roastsTo) {
            ItemData roast;
            roast.itemName = c.roastsTo;
            loot->_RoastItemData = roast;
        }
        return loot;
    });
}

// The trigger as the physics reports it on one peer.
void Enter(gametest::GamePeer& p, LootableObject* loot) {
    // Calls the handler directly instead of going through physics, so a test decides which peer's
    // copy touches the fire first. The other peers are not told of the contact.
    p.In([&] { Fire(p)->OnTriggerEnter(loot->GetComponent<ew::Collider>()); });
}

// Looks the view up by id, because a pointer to collected loot may no longer be valid.
bool Gone(gametest::GamePeer& p, int viewId) {
    return net::Network::Of(*p.world).Find(viewId) == nullptr;
}

class FireTrigger : public ::testing::Test {
  protected:
    ClockFireRoom room;
    gametest::GamePeer* a = nullptr;
    gametest::GamePeer* b = nullptr;

    // 60 is far enough from both 0 and the cap of 100 that one log of 15, added or taken, neither
    // puts the fire out nor raises its level.
    void SetUp() override {
        a = &room.Host("a");
        b = &room.Join("b");
        for (auto* p : {a, b}) Fire(*p)->burnRate = 0;
        Fire(*a)->currentFuel = 60;
        room.Frame();
    }
};

// A log is worth 15: the dry one takes the fire from 60 to 75, the wet one back to 60. Both peers
// get a copy so that the removal can be checked on each.
TEST_F(FireTrigger, DryWoodAddsItsFuelWetWoodTakesItAndBothAreCollectedEverywhere) {
    auto* dryA = MakeLoot(*a, 501, {});
    MakeLoot(*b, 501, {});
    Enter(*a, dryA);
    room.Frame();
    EXPECT_FLOAT_EQ(Fire(*a)->currentFuel, 75);
    EXPECT_FLOAT_EQ(Fire(*b)->currentFuel, 75);
    EXPECT_TRUE(Gone(*a, 501));
    EXPECT_TRUE(Gone(*b, 501));

    auto* wetA = MakeLoot(*a, 502, {.wet = true});
    MakeLoot(*b, 502, {.wet = true});
    Enter(*a, wetA);
    room.Frame();
    EXPECT_FLOAT_EQ(Fire(*a)->currentFuel, 60);
    EXPECT_FLOAT_EQ(Fire(*b)->currentFuel, 60);
    EXPECT_TRUE(Gone(*b, 502));
}

TEST_F(FireTrigger, ALogSeenFirstByAPeerThatIsNotTheMasterStillFeedsTheFireOnce) {
    MakeLoot(*a, 503, {});
    auto* logB = MakeLoot(*b, 503, {});
    // The thrower's own copy reaches the fire first: it must not make the log vanish unburnt.
    Enter(*b, logB);
    room.Frame();
    // Contact on B alone changes nothing: the log is still there for the master to burn, and the
    // fuel has not moved.
    EXPECT_FALSE(Gone(*a, 503));
    EXPECT_FLOAT_EQ(Fire(*a)->currentFuel, 60);
    // Then the master's copy arrives and burns.
    Enter(*a, net::Network::Of(*a->world).Find(503)->GetComponent<LootableObject>());
    room.Frame();
    // 75 and not 90: two contacts, one on each peer, make one feeding.
    EXPECT_FLOAT_EQ(Fire(*a)->currentFuel, 75);
    EXPECT_TRUE(Gone(*a, 503));
    EXPECT_TRUE(Gone(*b, 503));
}

TEST_F(FireTrigger, NonWoodLootIsNotFed) {
    auto* scrap = MakeLoot(*a, 504, {.item = "Scrap", .type = CraftBlockType::Metal});
    Enter(*a, scrap);
    room.Frame();
    EXPECT_FLOAT_EQ(Fire(*a)->currentFuel, 60);
    EXPECT_FALSE(Gone(*a, 504));
}

TEST_F(FireTrigger, RawMeatInABurningFireIsRoastedAndHandedToItsThrower) {
    for (auto* p : {a, b}) RegisterSpyPlayer(*p->world);
    ew::SceneObject* bPlayer = b->In([&] { return b->network().Instantiate("SpyPlayer", {3, 0, 0}, {}); });
    ASSERT_TRUE(bPlayer);
    a->In([&] { return a->network().Instantiate("SpyPlayer", {-3, 0, 0}, {}); });
    room.net.Run(0.2);
    const int thrower = b->client().LocalActor();
    auto* meatA = MakeLoot(
        *a, 505,
        {.item = "MeatRaw", .type = CraftBlockType::None, .roastsTo = "MeatFried", .owner = thrower});
    auto* meatB = MakeLoot(
        *b, 505,
        {.item = "MeatRaw", .type = CraftBlockType::None, .roastsTo = "MeatFried", .owner = thrower});
    // The swap reaches every copy before the collection removes it; watch B's copy.
    std::string seenOnB;
    // The name is read inside the handler, at the moment of collection, because the object is
    // removed right after. It would still read MeatRaw if the swap arrived later.
    b->In([&] {
        meatB->View()->RegisterRpc<>("RPC_Collect", net::RpcSender::Anyone,
                                     [&] { seenOnB = meatB->itemData.itemName; });
    });
    Enter(*a, meatA);
    room.Frame();
    EXPECT_EQ(seenOnB, "MeatFried");
    EXPECT_EQ(bPlayer->GetComponent<InventorySpy>()->added, std::vector<int>{505});
    // A's world holds copies of both players, so the loop picks out the one A owns before asking
    // for an empty list.
    for (auto* obj : a->world->FindObjectsWithTag("Player")) {
        if (obj->GetComponent<net::NetworkedObject>()->IsMine()) {
            EXPECT_TRUE(obj->GetComponent<InventorySpy>()->added.empty()) << "only the thrower gets it";
        }
    }
    EXPECT_TRUE(Gone(*a, 505));
    EXPECT_FLOAT_EQ(Fire(*a)->currentFuel, 60) << "meat is no fuel";
}

// Meat that is not roasted keeps its name, its roast data and its view, so the failed attempt
// costs the player nothing.
TEST_F(FireTrigger, RawMeatInADeadFireIsNotRoasted) {
    a->In([&] { Fire(*a)->TakeFuel(1000); });
    room.Frame();
    auto* meat = MakeLoot(
        *a, 506, {.item = "MeatRaw", .type = CraftBlockType::None, .roastsTo = "MeatFried", .owner = 2});
    Enter(*a, meat);
    room.Frame();
    EXPECT_EQ(meat->itemData.itemName, "MeatRaw");
    EXPECT_TRUE(meat->_RoastItemData.has_value());
    EXPECT_FALSE(Gone(*a, 506));
}

// Actor 42 is not in this room of two, so there is nobody to hand the meat to. It is roasted,
// keeps its view and is placed 0.25 above the origin; it starts off-center so that the move shows.
TEST_F(FireTrigger, MeatWhoseThrowerLeftIsRoastedAndStaysAtTheFire) {
    auto* meat = MakeLoot(
        *a, 507, {.item = "SteakRaw", .type = CraftBlockType::None, .roastsTo = "SteakFried", .owner = 42});
    meat->transform().SetPosition({0.5f, 0.1f, 0.3f});
    Enter(*a, meat);
    room.Frame();
    EXPECT_FALSE(Gone(*a, 507));
    EXPECT_EQ(meat->itemData.itemName, "SteakFried");
    // Roasting uses up the roast data, which leaves nothing to turn the meat into a second time.
    EXPECT_FALSE(meat->_RoastItemData.has_value());
    EXPECT_EQ(meat->transform().position(), ew::Vector3(0, 0.25f, 0));
}

// The content's own trigger, through physics: a dry log dropped onto the fire of a solo game.
TEST(FireTriggerPhysics, ALogFallingIntoTheFireIsBurnt) {
    ClockFireRoom room;
    auto& p = room.Solo("solo");
    auto* fire = Fire(p);
    fire->burnRate = 0;
    fire->currentFuel = 60;
    p.In([&] {
        ew::World::BuildScope build(*p.world);
        auto* o = p.world->CreateObject("Firewood");
        o->transform().SetPosition({0, 3, 0});
        o->AddComponent<net::NetworkedObject>()->sceneViewId = 508;
        o->AddComponent<ew::SphereCollider>()->radius = 0.15f;
        o->AddComponent<ew::Rigidbody>();
        auto* loot = o->AddComponent<LootableObject>();
        loot->itemData.itemName = "Firewood";
        loot->craftBlockType = CraftBlockType::Wood;
    });
    // A free fall of 3 m takes about 0.8 s, so the limit of three seconds is ample.
    ASSERT_TRUE(room.net.RunUntil([&] { return Gone(p, 508); }, 3));
    // One log's 15 on top of 60: the fall through the trigger fed the fire once.
    EXPECT_FLOAT_EQ(fire->currentFuel, 75);
}

}  // namespace
