// The default world's chests, huts, doors and key spawners as the world scene builds them.
#include <algorithm>
#include <set>

#include <engine/Transform.h>
#include <engine/physics/Collider.h>

#include "ChestTestSupport.h"
#include "Enviroment/Tree.h"

namespace {

// Horizontal distance from the world's origin; the height is ignored, so uneven ground does not
// change the result.
float Out(ew::Vector3 p) {
    return ew::Vector3(p.x, 0, p.z).magnitude();
}
// Horizontal distance between two points, for the same reason.
float Flat(ew::Vector3 a, ew::Vector3 b) {
    ew::Vector3 d = a - b;
    d.y = 0;
    return d.magnitude();
}

// Loads the real world scene on a single peer that joins no room, then inspects what was built.
class ChestContent : public ::testing::Test {
  protected:
    gametest::GameNet net;
    gametest::GamePeer* p = &net.AddPeer("p");

    void SetUp() override {
        p->In([&] { p->world->LoadScene("GameScene"); });
        // Lets the scene finish loading and its objects start before a test looks for them.
        net.Run(0.2);
    }
    std::vector<ew::Vector3> Trunks() {
        std::vector<ew::Vector3> out;
        for (Tree* t : p->world->FindObjectsOfType<Tree>(true)) out.push_back(t->transform().position());
        return out;
    }
    float NearestTrunk(ew::Vector3 at) {
        // Starts far above any real distance; the value comes back unchanged if there are no
        // trunks.
        float best = 1e9f;
        for (ew::Vector3 t : Trunks()) best = std::min(best, Flat(t, at));
        return best;
    }
};

TEST_F(ChestContent, EightChestsBetween25And90MetresClearOfTreesTwoOnTheRareTable) {
    auto chests = p->world->FindObjectsOfType<Chest>(true);
    ASSERT_EQ(chests.size(), 8u);
    std::set<int> ids;
    int rare = 0;
    for (Chest* chest : chests) {
        SCOPED_TRACE(chest->gameObject()->name);
        // Ids lie from 700 to 799, a range the doors use too. The set collects them so that its
        // size of 8 proves no two chests share one.
        int id = chest->View()->viewId();
        ids.insert(id);
        EXPECT_GE(id, 700);
        EXPECT_LT(id, 800);
        ew::Vector3 at = chest->transform().position();
        // The 0.01 m allows for rounding when a chest stands right on the edge of the ring.
        EXPECT_GE(Out(at), 25 - 0.01f);
        EXPECT_LE(Out(at), 90 + 0.01f);
        EXPECT_GE(NearestTrunk(at), 2.9f);
        ASSERT_NE(chest->lid.get(), nullptr);
        auto* sphere = chest->GetComponent<ew::SphereCollider>();
        ASSERT_NE(sphere, nullptr);
        EXPECT_TRUE(sphere->isTrigger);
        // The trigger must reach exactly as far as the chest's own interaction radius, or the two
        // would disagree about who is near enough.
        EXPECT_FLOAT_EQ(sphere->radius, chest->interactRadius);
        EXPECT_FALSE(chest->IsOpened());
        std::vector<std::string> names;
        for (const auto& e : chest->loot) {
            EXPECT_TRUE(p->world->HasTemplate(e.templateName)) << e.templateName;
            names.push_back(e.templateName);
        }
        // The first entry tells the tables apart. Both weights add up to 8, so one unit of weight
        // means the same chance in either table.
        if (names.front() == "HeathKit") {
            ++rare;
            EXPECT_EQ(chest->TotalWeight(), 8);
        } else {
            EXPECT_EQ(names, (std::vector<std::string>{"Bandage", "Ammo", "MeatRaw", "Old Flashlight"}));
            EXPECT_EQ(chest->TotalWeight(), 8);
        }
    }
    EXPECT_EQ(ids.size(), 8u);
    EXPECT_EQ(rare, 2);
}

TEST_F(ChestContent, FourLockedDoorsOnePerQuarterEachWithItsKeySpawner30To50MetresAway) {
    auto doors = p->world->FindObjectsOfType<LockDoor>(true);
    ASSERT_EQ(doors.size(), 4u);
    std::set<std::string> keys;
    std::set<int> quarters;
    for (LockDoor* door : doors) {
        SCOPED_TRACE(door->_KeyName);
        keys.insert(door->_KeyName);
        ew::Vector3 at = door->transform().position();
        EXPECT_GE(Out(at), 58);
        EXPECT_LE(Out(at), 92);
        // Numbers the quarters 0 to 3: x adds 1 and z adds 2 when not negative, so a door at (-60,
        // 20) gives 2. Four doors and four different numbers mean one door in each.
        quarters.insert((at.x >= 0 ? 1 : 0) + (at.z >= 0 ? 2 : 0));
        EXPECT_GE(door->View()->viewId(), 700);
        EXPECT_LT(door->View()->viewId(), 800);
        // Checked together and fatally, because the next lines follow these references.
        ASSERT_TRUE(door->doorCollider && door->lockMesh && door->doorTransform);
        EXPECT_TRUE(door->doorCollider->enabled());
        EXPECT_TRUE(door->lockMesh->activeSelf());
        EXPECT_FALSE(door->isOpened);
        auto* trigger = door->GetComponent<ew::BoxCollider>();
        ASSERT_NE(trigger, nullptr);
        EXPECT_TRUE(trigger->isTrigger);

        KeySpawner* spawner = door->_KeySpawner.get();
        ASSERT_NE(spawner, nullptr);
        // The spawner must create the key named by this very door, or the door could never be
        // opened with it.
        EXPECT_EQ(spawner->_keyTemplate, door->_KeyName);
        EXPECT_TRUE(p->world->HasTemplate(spawner->_keyTemplate));
        EXPECT_TRUE(spawner->_IsActive);
        EXPECT_FLOAT_EQ(spawner->_checkRate, 10);
        float fromHut = Flat(spawner->transform().position(), at);
        // The distance is taken from the door, not from the middle of the hut, so both limits are
        // widened by 2.5 m.
        EXPECT_GE(fromHut, 30 - 2.5f);
        EXPECT_LE(fromHut, 50 + 2.5f);
        EXPECT_LE(Out(spawner->transform().position()), 97) << "inside the forest";
        EXPECT_GE(NearestTrunk(spawner->transform().position()), 2.9f);
    }
    EXPECT_EQ(keys, (std::set<std::string>{"Key_1", "Key_2", "Key_3", "Key_4"}));
    // No trunk inside a hut (4 m square: corners 2.83 m from its centre) or in its doorway (the door trigger
    // reaches 1.8 m out).
    for (auto& o : p->world->objects()) {
        // True for names that do not begin with "Hut_": rfind with position 0 can match only at
        // the start.
        if (o->name.rfind("Hut_", 0) != 0) continue;
        EXPECT_GE(NearestTrunk(o->transform().position()), 3.0f) << o->name;
    }
    for (LockDoor* door : doors)
        EXPECT_GE(NearestTrunk(door->transform().position()), 2.5f) << door->_KeyName;
    EXPECT_EQ(quarters.size(), 4u);
}

TEST_F(ChestContent, ThePanelStartsHiddenWithAnEmptyProgress) {
    ChestManager* manager = p->In([] { return ChestManager::Instance(); });
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->panel && manager->progressFill && manager->canvas);
    EXPECT_FALSE(manager->panel->activeSelf());
    EXPECT_EQ(manager->progressFill->fillAmount(), 0);
    EXPECT_FLOAT_EQ(manager->holdTime, 1.5f);
}

}  // namespace

namespace {

// A solo game of the whole world: the panel's own button, held at a chest, opens it.
TEST(ChestWorld, HoldingThePanelsButtonAtAChestOpensIt) {
    chesttest::ChestRoom::Plain room;
    auto& p = room.Solo("solo");
    Chest* chest = p.world->FindObjectsOfType<Chest>(true).front();
    // A spot 1.5 m in front of the chest and slightly above its base; the check on current below
    // confirms that this is within reach.
    ew::Vector3 at =
        chest->transform().position() + chest->transform().forward() * 1.5f + ew::Vector3(0, 0.05f, 0);
    room.SpawnPlayer(p, at);
    room.Frames(10);
    ChestManager* manager = p.In([] { return ChestManager::Instance(); });
    ASSERT_EQ(manager->current.get(), chest);
    ASSERT_TRUE(manager->panel->activeInHierarchy());

    auto& events = ew::EventSystem::Of(*p.world);
    ew::Vector2 button = manager->panel->GetComponent<ew::RectTransform>()->GetWorldRect().center();
    // The ray must hit the panel itself, since anything lying over it would receive the press
    // instead.
    ASSERT_EQ(p.In([&] { return events.Raycast(button); }), manager->panel.get())
        << "nothing covers the panel";
    p.In([&] { events.PointerDown(button); });
    // Shorter than the 1.5 s hold time, so letting go must leave the chest shut and empty the
    // progress.
    room.Seconds(0.7);
    p.In([&] { events.PointerUp(button); });
    room.Frames(2);
    EXPECT_FALSE(chest->IsOpened());
    EXPECT_EQ(manager->progressFill->fillAmount(), 0);

    p.In([&] { events.PointerDown(button); });
    // Just over 1.5 s in one press, which completes the hold.
    room.Seconds(1.6);
    p.In([&] { events.PointerUp(button); });
    room.Frames(2);
    EXPECT_TRUE(chest->IsOpened());
    EXPECT_FALSE(manager->panel->activeSelf());
}

}  // namespace
