// Loot on one peer (a solo game): the loot templates, the woodpile's stacking, capacity and reflow,
// feeding the fire with wet and dry logs, the rigid-body switch, the outline and the player trigger.
#include <algorithm>

#include <engine/Render.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Rigidbody.h>

#include "Enviroment/Ghost.h"
#include "Enviroment/NetworkRigidbodyControl.h"
#include "Enviroment/Outline.h"
#include "Enviroment/PlayerCheckTrigger.h"
#include "Enviroment/Woodpile.h"
#include "LootTestSupport.h"
#include "Player/Inventory.h"
#include "Player/PlayerLayers.h"
#include "Player/PlayerMovement.h"
#include "content/Items.h"

using loottest::LootRoom;
using loottest::ViewIdOf;

namespace {

// Slot positions pass through float transforms, so exact equality could fail on rounding. The
// tolerance of 0.001 is far below the slot steps of 0.35 and 0.22, so a log in a neighbouring slot
// still fails.
bool Near(ew::Vector3 p, ew::Vector3 q) {
    return (p - q).magnitude() < 1e-3f;
}

// ---- templates -----------------------------------------------------------------------------------

TEST(LootTemplates, EveryWorldItemHasALootTemplateCarryingItsRecord) {
    struct Case {
        const char* id;
        CraftBlockType type;
        // Compared with the loot's _SpawnBlockCount; Scrap is the one row that expects 2.
        int blocks;
        const char* roastsTo;  // nullptr: not roastable
    };
    const Case cases[] = {
        {"Firewood", CraftBlockType::Wood, 1, nullptr},
        {"Scrap", CraftBlockType::Metal, 2, nullptr},
        {"MeatRaw", CraftBlockType::None, 1, "MeatFried"},
        {"SteakRaw", CraftBlockType::None, 1, "SteakFried"},
        {"MeatFried", CraftBlockType::None, 1, nullptr},
        {"SteakFried", CraftBlockType::None, 1, nullptr},
        {"Berry", CraftBlockType::None, 1, nullptr},
        {"Carrot", CraftBlockType::None, 1, nullptr},
        {"Fur", CraftBlockType::None, 1, nullptr},
        {"Foot", CraftBlockType::None, 1, nullptr},
        {"Bandage", CraftBlockType::None, 1, nullptr},
        {"HeathKit", CraftBlockType::None, 1, nullptr},
        {"Ammo", CraftBlockType::None, 1, nullptr},
        {"TreeSprout", CraftBlockType::None, 1, nullptr},
        {"Key_1", CraftBlockType::None, 1, nullptr},
        {"Key_4", CraftBlockType::None, 1, nullptr},
    };
    LootRoom room;
    auto& p = room.Solo("solo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        LootableObject* loot = room.Spawn(p, c.id, {0, 5, 0});
        ASSERT_TRUE(loot);
        // The expected type, stack limit and icon are read from the content record itself, so this
        // checks that template and record agree. Changing a value in the record needs no change
        // here.
        const ItemData want = content::Item(c.id);
        EXPECT_EQ(loot->itemData.itemName, c.id);
        EXPECT_EQ(loot->itemData.itemType, want.itemType);
        EXPECT_EQ(loot->itemData.maxStack, want.maxStack);
        EXPECT_EQ(loot->itemData.icon, want.icon);
        EXPECT_FALSE(loot->itemData.IsWet);
        EXPECT_EQ(loot->craftBlockType, c.type);
        EXPECT_EQ(loot->_SpawnBlockCount, c.blocks);
        EXPECT_EQ(loot->_FuelCount, 15);
        // An assertion rather than an expectation, because the next check dereferences the
        // optional and that is undefined when it is empty. It also fails when an item that should
        // not roast carries a roast result.
        ASSERT_EQ(loot->_RoastItemData.has_value(), c.roastsTo != nullptr);
        if (c.roastsTo) {
            EXPECT_EQ(loot->_RoastItemData->itemName, c.roastsTo);
        }
        EXPECT_EQ(loot->gameObject()->layer, PlayerLayers::Interactable);
        auto* collider = loot->GetComponent<ew::Collider>();
        ASSERT_TRUE(collider);
        EXPECT_FALSE(collider->isTrigger);
        EXPECT_TRUE(loot->GetComponent<ew::Rigidbody>());
        EXPECT_TRUE(loot->GetComponent<NetworkRigidbodyControl>());
        auto* outline = loot->GetComponent<Outline>();
        ASSERT_TRUE(outline);
        EXPECT_TRUE(outline->rend) << "the outline finds the mesh's renderer";
        // ViewIdOf returns 0 for a component without a networked object, so a non-zero id shows
        // that the loot can be found over the network.
        EXPECT_NE(ViewIdOf(loot), 0);
    }
}

// ---- woodpile ----------------------------------------------------------------------------------------

class WoodpileSolo : public ::testing::Test {
  protected:
    // The fixture holds the peer and the pile as raw pointers into this room, so they are valid
    // only while it lives. GoogleTest builds a new fixture for each test, so the pile starts fresh
    // every time.
    LootRoom room;
    gametest::GamePeer* p = nullptr;
    Woodpile* pile = nullptr;

    void SetUp() override {
        p = &room.Solo("solo");
        auto* o = p->In([&] {
            return p->network().Instantiate("Woodpile", {20, 0, 20}, {}, net::Scope::Room);
        });
        ASSERT_TRUE(o);
        p->In([&] { o->GetComponent<Ghost>()->Place(); });  // built: its colliders are on
        pile = o->GetComponent<Woodpile>();
        ASSERT_TRUE(pile && pile->woodSpawnPoint);
    }
    LootableObject* Log(const char* id = "Firewood") { return room.Spawn(*p, id, {20, 3, 20}); }
    // The woodpile's trigger reports the object.
    void Enter(LootableObject* loot) {
        // Calls the handler directly with the log's collider, so the stacking tests do not depend
        // on a log really falling into the trigger.
        p->In([&] { pile->OnTriggerEnter(loot->GetComponent<ew::Collider>()); });
    }
    // Built from the pile's own SlotLocalPosition, so it follows the pile wherever it stands. It
    // cannot show that the layout itself is right; the test with fixed coordinates below does
    // that.
    ew::Vector3 SlotWorld(int i) const {
        return pile->woodSpawnPoint->TransformPoint(pile->SlotLocalPosition(i));
    }
    void ExpectInSlots(const std::vector<LootableObject*>& logs) {
        // The size must match before the loop indexes the stack. A fatal failure here returns from
        // this helper only, and the calling test carries on.
        ASSERT_EQ(pile->stacked.size(), logs.size());
        for (size_t i = 0; i < logs.size(); ++i) {
            EXPECT_EQ(pile->stacked[i].get(), logs[i]) << "slot " << i;
            EXPECT_TRUE(Near(logs[i]->transform().position(), SlotWorld(static_cast<int>(i))))
                << "slot " << i;
        }
    }
};

// A slot's layer is its index divided by 3 and its place in the layer is the remainder. Slot 5 is
// layer 1, place 2: y = 2 + 0.22 and z = 3 + 2 * 0.35, giving (1, 2.22, 3.7).
TEST_F(WoodpileSolo, SlotsFillLayersOfThreeAlongTheSpawnPointsZThenUp) {
    // With the spawn point unrotated at (1, 2, 3), local offsets add straight onto these numbers,
    // so the expected world positions can be written by hand.
    pile->woodSpawnPoint->SetPositionAndRotation({1, 2, 3}, {});
    const ew::Vector3 want[] = {{1, 2, 3},     {1, 2, 3.35f},     {1, 2, 3.7f},
                                {1, 2.22f, 3}, {1, 2.22f, 3.35f}, {1, 2.22f, 3.7f},
                                {1, 2.44f, 3}, {1, 2.44f, 3.35f}, {1, 2.44f, 3.7f}};
    EXPECT_EQ(pile->Capacity(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(Near(SlotWorld(i), want[i])) << "slot " << i;
}

TEST_F(WoodpileSolo, ATenthLogIsNotStackedAndStaysAFreeBody) {
    std::vector<LootableObject*> logs;
    for (int i = 0; i < 10; ++i) {
        logs.push_back(Log());
        Enter(logs.back());
    }
    room.Frame();
    ExpectInSlots({logs.begin(), logs.begin() + 9});
    for (int i = 0; i < 9; ++i) {
        auto* rb = logs[i]->GetComponent<ew::Rigidbody>();
        // A stacked log has to stop being simulated, or gravity and contacts would push it out of
        // its slot. It is also parented to the pile and points back to it.
        EXPECT_TRUE(rb->isKinematic);
        EXPECT_FALSE(rb->useGravity);
        EXPECT_EQ(logs[i]->transform().parent(), &pile->transform());
        EXPECT_EQ(logs[i]->_Woodpile.get(), pile);
    }
    // The tenth log got the same trigger call as the others. Being refused must leave its body,
    // its parent and its woodpile reference as they were.
    LootableObject* tenth = logs[9];
    EXPECT_FALSE(tenth->GetComponent<ew::Rigidbody>()->isKinematic);
    EXPECT_TRUE(tenth->GetComponent<ew::Rigidbody>()->useGravity);
    EXPECT_EQ(tenth->transform().parent(), nullptr);
    EXPECT_FALSE(tenth->_Woodpile);
}

TEST_F(WoodpileSolo, OnlyFirewoodIsStackedAndEachLogOnce) {
    auto* scrap = Log("Scrap");
    auto* log = Log();
    // Scrap enters first on purpose: if it were accepted it would take slot 0, and the check that
    // the log is alone in the stack would fail.
    Enter(scrap);
    Enter(log);
    Enter(log);                // the trigger again
    pile->StackFirewood(log);  // and another peer's report
    room.Frame();
    ExpectInSlots({log});
    EXPECT_FALSE(scrap->_Woodpile);
    // A forged stack call naming something other than firewood is ignored too.
    p->In([&] {
        // Sending the call from the pile's networked object bypasses OnTriggerEnter, so this
        // exercises the check on the receiving side of the stack call.
        pile->GetComponent<net::NetworkedObject>()->Rpc("RPC_StackFirewood", net::Target::ToAll,
                                                        ViewIdOf(scrap));
    });
    ExpectInSlots({log});
    EXPECT_FALSE(scrap->_Woodpile);
    // Unstacking something that is not stacked does nothing.
    pile->RemoveFirewood(scrap);
    ExpectInSlots({log});
}

// Logs after the picked one move down a slot and keep their order. The cases cover the middle of a
// full pile, the first log, the last log, where nothing has to move, and a short pile.
TEST_F(WoodpileSolo, PickingAStackedLogClosesTheGap) {
    struct Case {
        int stackedCount;
        int picked;
    };
    for (Case k : {Case{9, 4}, Case{5, 0}, Case{5, 4}, Case{3, 1}}) {
        SCOPED_TRACE("pick " + std::to_string(k.picked) + " of " + std::to_string(k.stackedCount));
        // The cases share one pile, so logs left from the previous case are destroyed and the list
        // is emptied by hand. The frame that follows runs before new logs are stacked.
        for (auto& l : pile->stacked) p->network().Destroy(l->gameObject());
        pile->stacked.clear();
        room.Frame();
        std::vector<LootableObject*> logs;
        for (int i = 0; i < k.stackedCount; ++i) {
            logs.push_back(Log());
            Enter(logs.back());
        }
        room.Frame();
        LootableObject* picked = logs[k.picked];
        // Taken while the log still exists; after the pickup the object is looked up by this id
        // instead of through the pointer.
        const int pickedId = ViewIdOf(picked);
        // A new spy per case starts with an empty record, so a count of 1 below means exactly one
        // grant for this pickup.
        auto* spy = room.SpawnPlayer(*p);
        p->In([&] { picked->RequestPickup(ViewIdOf(spy)); });
        // Erasing from the expected list gives the order after the gap closes. Picking 4 of 9 puts
        // the former log 5 at index 4, and the last log ends at index 7.
        logs.erase(logs.begin() + k.picked);
        // Checked before another frame runs, so the log must leave the stack and the others must
        // move within the request itself. The same check after the frame shows that destroying the
        // picked log does not disturb the stack again.
        ExpectInSlots(logs);
        EXPECT_FALSE(picked->_Woodpile);
        room.Frame();
        EXPECT_FALSE(LootRoom::Copy(*p, pickedId));
        EXPECT_EQ(spy->added.size(), 1u);
        ExpectInSlots(logs);
    }
}

TEST_F(WoodpileSolo, AStackedLogCollectedWithoutAPickupStillLeavesTheStack) {
    std::vector<LootableObject*> logs;
    for (int i = 0; i < 4; ++i) {
        logs.push_back(Log());
        Enter(logs.back());
    }
    room.Frame();
    // Removed by the fire, the workbench or a copy that did not know it was stacked: no unstack call.
    p->In([&] { logs[1]->View()->Rpc("RPC_Collect", net::Target::ToAll); });
    // The pile gets this frame to drop the collected log. Log 0 stays in slot 0, while logs 2 and
    // 3 move down to slots 1 and 2.
    room.Frame();
    ExpectInSlots({logs[0], logs[2], logs[3]});
}

// The template's own trigger, through physics: a log dropped onto the woodpile is stacked and stays.
TEST_F(WoodpileSolo, ALogFallingOntoTheWoodpileIsStackedInTheFirstSlot) {
    LootableObject* log = room.Spawn(*p, "Firewood", {20, 1.5f, 20});
    // Nothing calls Enter here, so the stack can fill only if the falling log's collider really
    // reaches the pile's trigger. The wait gives up after the limit of 3 and fails the test.
    ASSERT_TRUE(room.net().RunUntil([&] { return !pile->stacked.empty(); }, 3));
    // Keeps simulating after the log is stacked, so a body that was still falling or being pushed
    // would have left its slot by the time of the check.
    room.net().Run(1.0);
    ExpectInSlots({log});
    EXPECT_TRUE(log->GetComponent<ew::Rigidbody>()->isKinematic);
}

// Through the player's real inventory: a wet log dried on the woodpile arrives as a dry item.
TEST_F(WoodpileSolo, AWetLogStackedAndPickedUpAddsADryItemToTheInventory) {
    // Uses the real Inventory component in place of the recording spy, so the item that ends up in
    // a slot can be inspected.
    p->world->RegisterTemplate("InventoryPlayer", [](ew::World& w) {
        auto* o = w.CreateObject("InventoryPlayer");
        o->tag = "Player";
        o->AddComponent<net::NetworkedObject>();
        o->AddComponent<Inventory>();
        return o;
    });
    auto* inventory =
        p->In([&] { return p->network().Instantiate("InventoryPlayer", {}, {}); })->GetComponent<Inventory>();
    room.Frame();
    LootableObject* log = Log();
    ItemData wet = content::Item("Firewood");
    wet.IsWet = true;
    p->In([&] { log->SetOwner(p->client().LocalActor(), wet); });
    // Guards the test's premise: if the log had not become wet here, the dry checks below would
    // pass without stacking having dried anything.
    ASSERT_TRUE(log->itemData.IsWet);
    Enter(log);
    room.Frame();
    EXPECT_FALSE(log->itemData.IsWet);
    p->In([&] { log->PickUp(inventory); });
    room.Frame();
    // The predicate tests both the slot pointer and its item before reading the name, so null or
    // empty slots are skipped.
    auto firewood = std::find_if(
        inventory->slots.begin(), inventory->slots.end(),
        [](const InventorySlotPtr& s) { return s && s->item && s->item->itemName == "Firewood"; });
    // The iterator is dereferenced next, which is not allowed for the end position, so the test
    // stops here if no firewood was added.
    ASSERT_NE(firewood, inventory->slots.end());
    EXPECT_EQ((*firewood)->amount, 1);
    EXPECT_FALSE((*firewood)->item->IsWet);
    EXPECT_TRUE(pile->stacked.empty());
}

// ---- feeding the fire --------------------------------------------------------------------------------

TEST(LootFire, AWetLogTakesItsFuelFromTheFireAndADryOneAddsIt) {
    // Firewood carries 15 fuel, as the template test checks. Starting from 60, a dry log gives 60
    // + 15 = 75 and a wet one 60 - 15 = 45; both are consumed.
    struct Case {
        bool wet;
        float fuelAfter;
    };
    for (Case k : {Case{false, 75}, Case{true, 45}}) {
        SCOPED_TRACE(k.wet ? "wet" : "dry");
        // Each case builds its own room, so the second one does not inherit the first one's fire
        // or fuel.
        LootRoom room;
        auto& p = room.Solo("solo");
        auto* fire = clockfire::Fire(p);
        // With no burning over time, the frames below leave the fuel alone and the log accounts
        // for the whole difference.
        fire->burnRate = 0;
        fire->currentFuel = 60;
        LootableObject* log = room.Spawn(p, "Firewood", {30, 1, 30});
        // Dropped from an inventory stack with that wet flag.
        ItemData record = content::Item("Firewood");
        record.IsWet = k.wet;
        p.In([&] { log->SetOwner(p.client().LocalActor(), record); });
        room.Frame();
        EXPECT_EQ(log->itemData.IsWet, k.wet);
        // Saved first because the fire removes the log, and the final check has to find out by id
        // that it is gone.
        const int viewId = ViewIdOf(log);
        p.In([&] { fire->OnTriggerEnter(log->GetComponent<ew::Collider>()); });
        room.Frame();
        EXPECT_FLOAT_EQ(fire->currentFuel, k.fuelAfter);
        EXPECT_FALSE(LootRoom::Copy(p, viewId));
    }
}

// ---- small components ------------------------------------------------------------------------------

TEST(LootPickUp, WithoutAnInventoryNothingHappens) {
    LootRoom room;
    auto& p = room.Solo("solo");
    LootableObject* log = room.Spawn(p, "Firewood", {0, 3, 0});
    // A null inventory must end the pickup early: the log stays in the world, is not marked as
    // taken and no TakeFirewood event is logged.
    p.In([&] { log->PickUp(nullptr); });
    room.Frame();
    EXPECT_TRUE(LootRoom::Copy(p, ViewIdOf(log)));
    EXPECT_FALSE(log->_taken);
    EXPECT_EQ(LootRoom::TakeFirewoodReports(p), 0);
}

TEST(LootPickUp, RemoveDestroysTheMastersCopy) {
    LootRoom room;
    auto& p = room.Solo("solo");
    LootableObject* log = room.Spawn(p, "Berry", {0, 3, 0});
    const int viewId = ViewIdOf(log);
    p.In([&] { log->Remove(); });
    room.Frame();
    EXPECT_FALSE(LootRoom::Copy(p, viewId));
}

// The body follows the value that is sent. The colliders change only when _DisableCollider is set,
// and then they are enabled exactly when the body is not frozen.
TEST(NetworkRigidbodyControl, FreezingSwitchesTheBodyAndOptionallyTheColliders) {
    struct Case {
        bool disableCollider;
        bool value;
        bool collidersOn;
    };
    const Case cases[] = {
        {false, true, true}, {false, false, true}, {true, true, false}, {true, false, true}};
    LootRoom room;
    auto& p = room.Solo("solo");
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.disableCollider ? "disable colliders" : "keep colliders") +
                     (k.value ? ", freeze" : ", unfreeze"));
        // New loot for each case, so collider and body states from the previous case do not carry
        // over.
        LootableObject* loot = room.Spawn(p, "Scrap", {0, 3, 0});
        auto* control = loot->GetComponent<NetworkRigidbodyControl>();
        auto* child = p.world->CreateObject("Child", loot->gameObject());
        // Adds a second collider on a child object, so the test shows that the switch treats it
        // the same way as the loot's own collider.
        control->chilCol = child->AddComponent<ew::SphereCollider>();
        control->_DisableCollider = k.disableCollider;
        control->rb.reset();  // looked up on the object
        auto* rb = loot->GetComponent<ew::Rigidbody>();
        // Starts the body in the opposite state, so the check after the call proves that the call
        // changed it rather than finding it already right.
        rb->isKinematic = !k.value;
        p.In([&] { loot->View()->Rpc("SetKinematic", net::Target::ToAllBuffered, k.value); });
        EXPECT_EQ(rb->isKinematic, k.value);
        EXPECT_EQ(control->cl->enabled(), k.collidersOn);
        EXPECT_EQ(control->chilCol->enabled(), k.collidersOn);
    }
}

TEST(Outline, HighlightAppendsTheOutlineAndRestoresTheOriginalMaterials) {
    ew::World world;
    ew::World::Scope scope(world);
    auto base = ew::Material::Create("Base", ew::Color::white());
    auto detail = ew::Material::Create("Detail", ew::Color::black());
    auto glow = ew::Material::Create("Glow", ew::Color(1, 1, 0, 1));
    Outline* outline = nullptr;
    ew::MeshRenderer* rend = nullptr;
    {
        ew::World::BuildScope build(world);
        auto* o = world.CreateObject("Thing");
        rend = o->AddComponent<ew::MeshRenderer>();
        rend->materials = {base, detail};
        outline = o->AddComponent<Outline>();
        outline->outlineMaterial = glow;
    }
    using List = std::vector<ew::MaterialPtr>;
    // Repeated steps are deliberate: a second highlight must not append the glow again or save the
    // highlighted list as the original, and a second restore must change nothing. The last step
    // shows that highlighting still works after a restore.
    const struct {
        bool state;
        List want;
    } steps[] = {{true, {base, detail, glow}},
                 {true, {base, detail, glow}},
                 {false, {base, detail}},
                 {false, {base, detail}},
                 {true, {base, detail, glow}}};
    for (const auto& s : steps) {
        outline->Highlight(s.state);
        EXPECT_EQ(rend->materials, s.want);
    }

    // Without a renderer, nothing happens.
    ew::World::BuildScope build(world);
    // The outline material is set, so the missing renderer is what stops the highlight. The empty
    // list of originals shows that nothing was saved.
    auto* bare = world.CreateObject("Bare")->AddComponent<Outline>();
    bare->outlineMaterial = glow;
    bare->Highlight(true);
    EXPECT_TRUE(bare->originalMaterials.empty());
}

TEST(PlayerCheckTrigger, RaisesOnTheFirstPlayerInAndTheLastPlayerOut) {
    ew::World world;
    ew::World::Scope scope(world);
    PlayerCheckTrigger* trigger = nullptr;
    ew::Collider* players[2] = {};
    ew::Collider* rock = nullptr;
    {
        ew::World::BuildScope build(world);
        trigger = world.CreateObject("Zone")->AddComponent<PlayerCheckTrigger>();
        // A reference to the pointer is needed so that the assignment in the loop fills the array
        // itself and not a copy.
        for (auto*& c : players) {
            auto* o = world.CreateObject("Player");
            o->AddComponent<PlayerMovement>();
            c = o->AddComponent<ew::CapsuleCollider>();
        }
        // The rock has a collider but no PlayerMovement, which sets it apart from the players; the
        // trigger must ignore it both entering and leaving.
        rock = world.CreateObject("Rock")->AddComponent<ew::SphereCollider>();
    }
    std::vector<std::string> events;
    // Both handlers label the first player 0 and any other object 1, so the log shows who was
    // reported as well as when.
    trigger->onPlayerEnter.Add([&](ew::SceneObject* o) {
        events.push_back("enter " + std::to_string(o == players[0]->gameObject() ? 0 : 1));
    });
    trigger->onPlayerExit.Add([&](ew::SceneObject* o) {
        events.push_back("exit " + std::to_string(o == players[0]->gameObject() ? 0 : 1));
    });

    struct Step {
        bool enter;
        ew::Collider* who;
        // The full list is compared after every step, so an extra or repeated event fails at the
        // step that raised it.
        std::vector<std::string> events;  // all events so far
        size_t inside;
    };
    // Events fire only when the count goes from 0 to 1 or from 1 to 0. Player 0 leaving while
    // player 1 remains raises nothing, and the exit event names player 1, the last one out. The
    // final row shows that the zone can be entered again afterwards.
    const Step steps[] = {
        {true, rock, {}, 0},
        {true, players[0], {"enter 0"}, 1},
        {true, players[0], {"enter 0"}, 1},  // a second collider of the same player
        {true, players[1], {"enter 0"}, 2},
        {false, players[0], {"enter 0"}, 1},
        {false, players[0], {"enter 0"}, 1},  // not inside any more
        {false, rock, {"enter 0"}, 1},
        {false, players[1], {"enter 0", "exit 1"}, 0},
        {true, players[1], {"enter 0", "exit 1", "enter 1"}, 1},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        if (s.enter)
            trigger->OnTriggerEnter(s.who);
        else
            trigger->OnTriggerExit(s.who);
        EXPECT_EQ(events, s.events);
        // Counts players, not colliders: entering twice with the same player keeps it at 1, and a
        // second exit by a player already outside does not lower it.
        EXPECT_EQ(trigger->playersInTrigger.size(), s.inside);
    }
}

}  // namespace
