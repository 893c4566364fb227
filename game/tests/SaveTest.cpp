// The world save: its records and their stored text, the readers' bounds, the save component's entries
// (day, campfire, loose objects, inventory) in a solo world of the clock-and-campfire scene, and the
// save markers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <engine/Audio.h>
#include <engine/Base64.h>
#include <engine/Prefs.h>
#include <engine/Render.h>
#include <engine/SceneObject.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "ClockFireTestSupport.h"
#include "Enviroment/LootableObject.h"
#include "Enviroment/Woodpile.h"
#include "Player/Gun.h"
#include "Player/Inventory.h"
#include "Save/SaveRecords.h"
#include "Save/SaveableLoot.h"
#include "Save/WorldSaveManager.h"

namespace {

using gametest::GamePeer;

// ---- records -------------------------------------------------------------------------------------------

constexpr const char* kKnownJson =
    R"({"version":"1","loot":[{"id":"Firewood","px":1.5,"py":0.25,"pz":-2.0,"rx":0.0,"ry":1.0,"rz":0.0,"rw":0.0,"extra":3}],"fireplace":{"level":3,"fuel":42.5}})";
// The stored form of kKnownJson. The adjacent literals join into one string with no separator, so
// the split positions carry no meaning. A change to the JSON text above needs this constant
// regenerated as well, because the readers' tests expect both to give the same record.
constexpr const char* kKnownBase64 =
    "eyJ2ZXJzaW9uIjoiMSIsImxvb3QiOlt7ImlkIjoiRmlyZXdvb2QiLCJweCI6MS41LCJweSI6MC4yNSwicHoiOi0yLjAsInJ4IjowLjAs"
    "In"
    "J5IjoxLjAsInJ6IjowLjAsInJ3IjowLjAsImV4dHJhIjozfV0sImZpcmVwbGFjZSI6eyJsZXZlbCI6MywiZnVlbCI6NDIuNX19";

// Builds in memory the record that kKnownJson spells out. The rotation (0, 1, 0, 0) is a half turn
// about y. rw must be set to 0 explicitly, since a LootDTO read without that member has rw 1. The
// coordinates and the fuel are exact in binary, so later comparisons need no tolerance.
SaveFile KnownFile() {
    SaveFile f;
    LootDTO d;
    d.id = "Firewood";
    d.px = 1.5f;
    d.py = 0.25f;
    d.pz = -2;
    d.rx = 0;
    d.ry = 1;
    d.rz = 0;
    d.rw = 0;
    d.extra = 3;
    f.loot.push_back(d);
    f.fireplace = FireplaceDTO{3, 42.5f};
    return f;
}

// Compares the writer's output character for character, so a reordered member, added whitespace or
// another number format fails here. A whole-number float keeps its decimal point: pz set from -2
// is written as -2.0, while the integer extra is written as 3.
TEST(SaveRecords, KnownWorldRecordHasExactTextAndBase64) {
    EXPECT_EQ(save::ToJson(KnownFile()), kKnownJson);
    EXPECT_EQ(save::Encode(save::ToJson(KnownFile())), kKnownBase64);
}

TEST(SaveRecords, EveryRecordWritesItsFieldsInOrderWithoutWhitespace) {
    InventoryFile inv;
    inv.axeUpgrade = 2;
    // Items are brace-initialised by position: name, amount, ammo, wet. Reordering the struct's
    // members would break such rows as well as the stored text.
    inv.items = {{"Firewood", 3, 0, true}, {"Revolver", 1, 7, false}};
    EXPECT_EQ(save::ToJson(inv),
              R"({"version":"1","axeUpgrade":2,"items":[{"name":"Firewood","amount":3,"ammo":0,"wet":true},)"
              R"({"name":"Revolver","amount":1,"ammo":7,"wet":false}]})");
    EXPECT_EQ(save::Encode(save::ToJson(inv)),
              "eyJ2ZXJzaW9uIjoiMSIsImF4ZVVwZ3JhZGUiOjIsIml0ZW1zIjpbeyJuYW1lIjoiRmlyZXdvb2QiLCJhbW91bnQiOjMsIm"
              "FtbW8iOjAs"
              "IndldCI6dHJ1ZX0seyJuYW1lIjoiUmV2b2x2ZXIiLCJhbW91bnQiOjEsImFtbW8iOjcsIndldCI6ZmFsc2V9XX0=");
    // An absent campfire is still written, as null, and an empty list as []. The members of the
    // record are therefore in the text even when they hold nothing.
    EXPECT_EQ(save::ToJson(SaveFile{}), R"({"version":"1","loot":[],"fireplace":null})");
    EXPECT_EQ(save::ToJson(CraftSaveFile{6, 2, {{"Bed", true, 0}, {"Trap", false, 9}}}),
              R"({"wood":6,"metal":2,"slots":[{"name":"Bed","isSoldOut":true,"spawnCount":0},)"
              R"({"name":"Trap","isSoldOut":false,"spawnCount":9}]})");
    EXPECT_EQ(save::ToJson(ChildrenFile{{"Gari", "Pepi"}}), R"({"found":["Gari","Pepi"]})");
    EXPECT_EQ(save::ToJson(TraderWantedState{2, "Scrap"}), R"({"index":2,"wantedId":"Scrap"})");
    // A float is written in its shortest form and reads back as the same float.
    SaveFile f;
    // 0.1, 1/3 and -123.456 have no exact binary form, so they would show a writer that drops
    // digits. The values are positional: id, px, py, pz, rx, ry, rz, rw, extra. The checks use
    // EXPECT_EQ and not a tolerance because the round trip has to give the identical float.
    f.loot.push_back(LootDTO{"Firewood", 0.1f, 1.0f / 3.0f, -123.456f, 0, 0, 0, 1, 0});
    auto back = save::ReadSaveFile(save::ToJson(f));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->loot.size(), 1u);
    EXPECT_EQ(back->loot[0].px, 0.1f);
    EXPECT_EQ(back->loot[0].py, 1.0f / 3.0f);
    EXPECT_EQ(back->loot[0].pz, -123.456f);
}

TEST(SaveRecords, PlainJsonAndBase64ReadAlike) {
    // One reader takes both forms, so callers need not know how an entry was stored. The trace
    // adds the stored text to a failure message, which tells the two passes of the loop apart.
    for (const char* stored : {kKnownJson, kKnownBase64}) {
        SCOPED_TRACE(stored);
        auto f = save::ReadSaveFile(stored);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->version, "1");
        ASSERT_EQ(f->loot.size(), 1u);
        const LootDTO& d = f->loot[0];
        EXPECT_EQ(d.id, "Firewood");
        EXPECT_EQ(d.px, 1.5f);
        EXPECT_EQ(d.py, 0.25f);
        EXPECT_EQ(d.pz, -2.0f);
        EXPECT_EQ(d.ry, 1.0f);
        EXPECT_EQ(d.rw, 0.0f);
        EXPECT_EQ(d.extra, 3);
        ASSERT_TRUE(f->fireplace);
        EXPECT_EQ(f->fireplace->level, 3);
        EXPECT_EQ(f->fireplace->fuel, 42.5f);
    }
}

TEST(SaveRecords, WhatLooksLikeBase64) {
    struct Case {
        const char* text;
        bool base64;
    };
    // The check is about shape only: the text must be non-empty, have a length divisible by 4 and
    // use the standard alphabet with = as padding. "{}  " and "abc\n" have four characters each
    // and fail on the characters alone; "ab-c" and "ab_c" show that the URL variant of the
    // alphabet is not accepted.
    const Case cases[] = {
        {"", false},     {"e30", false},  // three characters never are
        {"e30=", true},  {"abcd", true},   {"a+/=", true},
        {"{}  ", false}, {"ab c", false},  {"ab-c", false},
        {"ab_c", false}, {"abc\n", false}, {"\xc3\xa9\xc3\xa9", false},
    };
    for (const Case& c : cases) EXPECT_EQ(save::LooksLikeBase64(c.text), c.base64) << '"' << c.text << '"';
    // "e30=" is "{}": it is decoded first.
    auto f = save::ReadSaveFile("e30=");
    // "e30=" is not JSON as it stands, so a value here can only come from the decoded text.
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->loot.empty());
}

// Separates a damaged entry from a sparse one: as long as the text is a JSON object, a missing
// member or one of the wrong type takes its default and the rest of the entry is kept.
TEST(SaveRecords, MissingOrMistypedMembersReadAsDefaults) {
    auto empty = save::ReadSaveFile("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->version, "1");
    EXPECT_TRUE(empty->loot.empty());
    EXPECT_FALSE(empty->fireplace);

    // Four members have the wrong type or are incomplete: version is a number, px is a string,
    // extra is not whole, and the campfire has no members. Each falls back by itself, and neither
    // loot entry is lost, so the list still has two.
    auto f = save::ReadSaveFile(R"({"version":7,"loot":[{"px":"3","extra":1.5},{}],"fireplace":{}})");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->version, "1");
    ASSERT_EQ(f->loot.size(), 2u);
    // An entry without an id stays in the list at this stage. Skipping it is left to the load into
    // the world.
    EXPECT_EQ(f->loot[0].id, "");
    EXPECT_EQ(f->loot[0].px, 0.0f);
    EXPECT_EQ(f->loot[0].extra, 0);
    // The default rotation is the identity, x, y and z 0 with w 1, and not four zeros, which would
    // be no rotation at all.
    EXPECT_EQ(f->loot[1].rw, 1.0f);
    // An empty campfire object counts as a campfire with level 0 and fuel 0. That differs from a
    // missing member, as in the "{}" entry above, which leaves the optional empty and the scene's
    // fire untouched on load.
    ASSERT_TRUE(f->fireplace);
    EXPECT_EQ(f->fireplace->level, 0);
    EXPECT_EQ(f->fireplace->fuel, 0.0f);

    auto inv = save::ReadInventoryFile(R"({"items":[{"name":"Berry","amount":2}]})");
    ASSERT_TRUE(inv);
    EXPECT_EQ(inv->version, "1");
    EXPECT_EQ(inv->axeUpgrade, 0);
    ASSERT_EQ(inv->items.size(), 1u);
    EXPECT_EQ(inv->items[0].ammo, 0);
    EXPECT_FALSE(inv->items[0].wet);

    auto trader = save::ReadTraderWantedState(R"({"index":1})");
    ASSERT_TRUE(trader);
    EXPECT_EQ(trader->index, 1);
    EXPECT_EQ(trader->wantedId, "");
}

// Puts depth arrays inside each other as the value of loot: Nested(2) gives {"loot":[[]]}. The
// text is well-formed JSON, so only the nesting can be the reason to reject a deep one.
std::string Nested(int depth) {
    return R"({"loot":)" + std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']') + "}";
}

// Makes a valid entry with n empty loot objects; a comma goes before each one but the first, so
// ManyLoot(3) gives {"loot":[{},{},{}]}.
std::string ManyLoot(size_t n) {
    std::string s = R"({"loot":[)";
    for (size_t i = 0; i < n; ++i) s += i ? ",{}" : "{}";
    return s + "]}";
}

TEST(SaveRecords, UnreadableEntriesAreRejected) {
    // The cases fail at different stages: size, Base64 decoding, JSON parsing, the type of the
    // outermost value, and the limits. The string with the embedded NUL is built with an explicit
    // length of 3; without it the constructor would stop at the NUL and the case would become a
    // lone brace.
    const std::string cases[] = {
        "",
        "{",
        "[]",
        "\"text\"",
        "not json at all",
        "abcde",                                   // looks like Base64, bad length
        ew::Base64Encode("not json"),              // Base64 of something else
        ew::Base64Encode(std::string("{\0}", 3)),  // embedded NUL
        std::string(kKnownJson) + "x",             // trailing content
        Nested(40),                                // nested too deep
        ManyLoot(SaveLimits::maxLoot + 1),         // more objects than a world holds
        std::string(SaveLimits::maxEntryBytes + 1, ' '),
    };
    // A rejection has two parts that callers rely on: no value comes back, and the error text is
    // filled in, since the save component puts that text into its log line.
    for (const std::string& stored : cases) {
        std::string error;
        EXPECT_FALSE(save::ReadSaveFile(stored, &error)) << stored.substr(0, 60);
        EXPECT_FALSE(error.empty()) << stored.substr(0, 60);
    }
    // The limit is inclusive: exactly maxLoot objects are still read, one more rejects the whole
    // entry.
    EXPECT_TRUE(save::ReadSaveFile(ManyLoot(SaveLimits::maxLoot)));
}

// A half-written entry must not pass for a smaller world. For Base64 cut at a multiple of 4 the
// remaining text still decodes, so there it is the JSON parse that has to notice the missing end;
// the other cuts already have a wrong length.
TEST(SaveRecords, EveryTruncationOfAValidEntryIsRejected) {
    for (const std::string& full : {std::string(kKnownJson), std::string(kKnownBase64)}) {
        // n starts at 0 and stops one short of the full size, so the empty string is covered and
        // the complete text is not; that one is checked separately after the loop.
        for (size_t n = 0; n < full.size(); ++n)
            EXPECT_FALSE(save::ReadSaveFile(full.substr(0, n))) << full.substr(0, n);
        EXPECT_TRUE(save::ReadSaveFile(full));
    }
}

// Syntactically valid entries with values out of range do not reject the file. An object whose
// position or id is unusable is dropped by itself, while rotations, counts, level and fuel are
// repaired or limited.
TEST(SaveRecords, HostileValuesAreDroppedOrBounded) {
    const std::string longId(SaveLimits::maxIdLength + 1, 'x');
    // Of six objects three remain. 1e39 is above the largest float (about 3.4e38) and -2e6 is too
    // far out, so "inf" and "far" go, as does the id that is one character too long. The others
    // have sound positions and only need their rotation or extra corrected.
    auto f = save::ReadSaveFile(R"({"loot":[)"
                                R"({"id":"inf","px":1e39},)"
                                R"({"id":"far","pz":-2e6},)"
                                R"({"id":")" +
                                longId +
                                R"("},)"
                                R"({"id":"zeroRot","rx":0,"ry":0,"rz":0,"rw":0,"extra":-5},)"
                                R"({"id":"longRot","ry":2,"rw":0,"extra":2147483648},)"
                                R"({"id":"hugeRot","rx":1e39,"extra":99999999}],)"
                                R"("fireplace":{"level":12,"fuel":1e39}})");
    ASSERT_TRUE(f);
    ASSERT_EQ(f->loot.size(), 3u);
    EXPECT_EQ(f->loot[0].id, "zeroRot");
    // A rotation of length 0 cannot be normalised, so it becomes the identity. The negative extra
    // of the same object is raised to 0.
    EXPECT_EQ(f->loot[0].rw, 1.0f);
    EXPECT_EQ(f->loot[0].extra, 0);
    EXPECT_EQ(f->loot[1].id, "longRot");
    // The rotation (0, 2, 0, 0) has length 2 and is scaled to length 1, which gives ry 1. Its
    // extra, 2147483648, is one more than the largest 32-bit int.
    EXPECT_EQ(f->loot[1].ry, 1.0f);
    EXPECT_EQ(f->loot[1].extra, 0);  // not an int: the default
    EXPECT_EQ(f->loot[2].id, "hugeRot");
    // A rotation member that does not fit a float makes the rotation the identity, but unlike such
    // a position it does not cost the object its place. The extra is a valid int here, so it is
    // cut to the maximum and not reset to 0.
    EXPECT_EQ(f->loot[2].rw, 1.0f);
    EXPECT_EQ(f->loot[2].extra, SaveLimits::maxCount);
    ASSERT_TRUE(f->fireplace);
    // Level 12 is limited to 10, the last level. Fuel that does not fit a float becomes 0 and not
    // the maximum, so a broken number gives a fire that is out.
    EXPECT_EQ(f->fireplace->level, 10);
    EXPECT_EQ(f->fireplace->fuel, 0.0f);

    auto negative = save::ReadSaveFile(R"({"fireplace":{"level":-4,"fuel":-3}})");
    ASSERT_TRUE(negative && negative->fireplace);
    EXPECT_EQ(negative->fireplace->level, 0);
    EXPECT_EQ(negative->fireplace->fuel, 0.0f);

    // Of three items one remains: an amount of 0 and an overlong name drop the item, whereas an
    // amount that is too large is cut to maxStackAmount and a negative ammo raised to 0.
    auto inv = save::ReadInventoryFile(R"({"axeUpgrade":1000,"items":[)"
                                       R"({"name":"none","amount":0},)"
                                       R"({"name":"many","amount":1000000000,"ammo":-1},)"
                                       R"({"name":")" +
                                       longId + R"(","amount":1}]})");
    ASSERT_TRUE(inv);
    EXPECT_EQ(inv->axeUpgrade, SaveLimits::maxAxeUpgrade);
    ASSERT_EQ(inv->items.size(), 1u);
    EXPECT_EQ(inv->items[0].name, "many");
    EXPECT_EQ(inv->items[0].amount, SaveLimits::maxStackAmount);
    EXPECT_EQ(inv->items[0].ammo, 0);
    std::string tooMany = R"({"items":[)";
    // The loop includes i == maxInventoryItems, so the list has one entry more than allowed. The
    // reader then rejects the whole entry and does not shorten the list.
    for (size_t i = 0; i <= SaveLimits::maxInventoryItems; ++i) tooMany += i ? ",{}" : "{}";
    EXPECT_FALSE(save::ReadInventoryFile(tooMany + "]}"));

    // The trader's entry is plain JSON only.
    EXPECT_FALSE(save::ReadTraderWantedState(ew::Base64Encode(R"({"index":1})")));
}

// ---- a solo world with the save component --------------------------------------------------------------

constexpr double kFrame = 1.0 / 30.0;

// Registers small objects with just the components the save looks at. Template names differ from
// the saved ids on purpose (TestLog is saved as Firewood), so a load has to go through the save
// component's table. Each of the three networked templates sets a different auto flag, which
// decides where its marker takes the extra number from.
void RegisterSaveTemplates(ew::World& world) {
    world.RegisterTemplate("TestLog", [](ew::World& w) {
        auto* o = w.CreateObject("TestLog");
        o->AddComponent<net::NetworkedObject>();
        auto* loot = o->AddComponent<LootableObject>();
        loot->itemData.itemName = "Firewood";
        auto* m = o->AddComponent<SaveableLoot>();
        m->id = "Firewood";
        m->autoAmmoFromItemData = true;
        return o;
    });
    world.RegisterTemplate("TestRevolver", [](ew::World& w) {
        auto* o = w.CreateObject("TestRevolver");
        o->AddComponent<net::NetworkedObject>();
        o->AddComponent<Gun>();
        auto* m = o->AddComponent<SaveableLoot>();
        m->id = "Revolver";
        m->autoAmmoFromGun = true;
        return o;
    });
    world.RegisterTemplate("TestPile", [](ew::World& w) {
        auto* o = w.CreateObject("TestPile");
        o->AddComponent<net::NetworkedObject>();
        o->AddComponent<Woodpile>();
        auto* m = o->AddComponent<SaveableLoot>();
        m->id = "Woodpile";
        m->autoWoodpileCount = true;
        return o;
    });
    world.RegisterTemplate("TestBlank", [](ew::World& w) {
        auto* o = w.CreateObject("TestBlank");
        // The id holds two spaces, not an empty string, so the test covers ids that are blank
        // after trimming. This object has no NetworkedObject and is created through the world, not
        // through Spawn.
        o->AddComponent<SaveableLoot>()->id = "  ";
        return o;
    });
}

// Adds a save component to the given world and returns it; the world owns the object. It may be
// called for a world that already has one, which is how the test of the second component sets up
// its case.
WorldSaveManager* MakeSaveManager(ew::World& world) {
    ew::World::Scope scope(world);
    ew::World::BuildScope build(world);
    auto* save = world.CreateObject("WorldSaveManager")->AddComponent<WorldSaveManager>();
    // The rows cover the table's edge cases: an id listed twice, an empty id, an empty template
    // name, and a template that no one registered. Their order matters for Firewood, where the
    // later row has to win; with the first row in force, a saved log would come back as a
    // revolver.
    save->templateRegistry = {{"Firewood", "TestRevolver"},  // replaced by the later entry
                              {"Firewood", "TestLog"},
                              {"Revolver", "TestRevolver"},
                              {"Woodpile", "TestPile"},
                              {"", "TestLog"},
                              {"Nothing", ""},
                              {"Ghost", "NoSuchTemplate"}};
    return save;
}

// Gives each test its own single peer, in an offline room with the GameScene loaded and one save
// component. Alone in its room the peer has the master's role, which applying a campfire needs.
// googletest builds a new fixture for every test, so stored entries do not carry over from one to
// the next.
class SoloSave : public ::testing::Test {
  protected:
    gametest::GameNet net;
    // Address of the peer that net holds; set in SetUp and not owned here.
    GamePeer* p = nullptr;

    // The order matters: scenes and templates are registered before anything is loaded or spawned,
    // the save component exists before the scene's first objects, and the room is entered before
    // LoadScene. A failed ASSERT returns from SetUp, so the scene is not loaded without a room.
    void SetUp() override {
        p = &net.AddPeer("solo", /*registerContent=*/false);
        clockfire::RegisterScenes(*p->world);
        RegisterSaveTemplates(*p->world);
        MakeSaveManager(*p->world);
        p->client().SetOfflineMode(true);
        p->client().CreateRoom("Solo");
        ASSERT_TRUE(net.RunUntil([&] { return p->client().InRoom(); }, 5));
        LoadScene();
    }

    // Loads the scene, or loads it again, and waits until it is usable. On a reload the scene name
    // already matches and the old campfire may still be found, so the check of isLoadingScene is
    // what keeps the wait from ending too early. The extra frame lets the new objects run once
    // before a test reads them. A failed ASSERT here leaves only this helper, not the calling
    // test.
    void LoadScene() {
        p->In([&] { p->world->LoadScene("GameScene"); });
        ASSERT_TRUE(net.RunUntil(
            [&] {
                return p->world->activeSceneName() == "GameScene" && clockfire::Fire(*p) &&
                       !p->world->isLoadingScene();
            },
            5));
        net.Run(kFrame, kFrame);
    }

    // The instance is looked up inside In, so that it is the one of this peer's world. The
    // component must exist, since the pointer is dereferenced without a check.
    WorldSaveManager& Save() {
        return *p->In([] { return WorldSaveManager::Instance(); });
    }
    ew::Prefs& Prefs() { return p->world->Service<ew::PrefsService>().prefs(); }
    // Looks the campfire up on each call, so tests can go on using Fire() after LoadScene has put
    // a new one in place. A reference kept from before the reload would not follow it; the same
    // goes for Clock().
    Fireplace& Fire() { return *clockfire::Fire(*p); }
    DayNightCycle& Clock() { return *clockfire::Clock(*p); }

    // Takes a template name, not a saved id, and creates the object through the network at room
    // scope, as the game's own networked objects are.
    ew::SceneObject* Spawn(const std::string& name, ew::Vector3 at,
                           ew::Quaternion q = ew::Quaternion::identity()) {
        return p->In([&] { return p->network().Instantiate(name, at, q, net::Scope::Room); });
    }
    // Runs f in the context of the peer. The plain auto return type drops references, so a
    // callable has to return a pointer when the caller needs the object itself and not a copy.
    template <class F>
    auto In(F&& f) {
        return p->In(std::forward<F>(f));
    }
    // Destroyed objects can still be found until their removal is complete. Leaving out those
    // already marked as destroying keeps the counts after a load to the objects that will remain.
    std::vector<SaveableLoot*> Markers() {
        std::vector<SaveableLoot*> out;
        for (auto* m : p->world->FindObjectsOfType<SaveableLoot>(true))
            if (!m->gameObject()->destroying()) out.push_back(m);
        return out;
    }
    std::vector<SaveableLoot*> MarkersWithId(const std::string& id) {
        std::vector<SaveableLoot*> out;
        // Compares Id() and not the id field, so a marker with a blank id is found under the name
        // it falls back to.
        for (auto* m : Markers())
            if (m->Id() == id) out.push_back(m);
        return out;
    }
};

TEST_F(SoloSave, HasAnySaveLooksAtItsOwnListOfKeys) {
    struct Case {
        const char* key;
        std::function<void(ew::Prefs&, const char*)> set;
        bool save;
    };
    // The three setters separate presence from content: a non-empty text, an empty text, and the
    // number 0. Text keys count only when they hold a non-empty string, so INV_B64 set to a number
    // is no save, whereas DAY_NUM counts as soon as the key exists, even blank or 0.
    // PLAYER_INV_B64, WORLD_DAY_INT and CRAFT_B64 are not on the list, so a day stored by SaveDay
    // does not by itself make HasAnySave true.
    auto text = [](ew::Prefs& p, const char* k) { p.SetString(k, "x"); };
    auto blank = [](ew::Prefs& p, const char* k) { p.SetString(k, ""); };
    auto number = [](ew::Prefs& p, const char* k) { p.SetInt(k, 0); };
    const Case cases[] = {
        {"WORLD_LOOT_B64", text, true}, {"WORLD_LOOT_B64", blank, false}, {"INV_B64", text, true},
        {"DAY_NUM", number, true},      {"DAY_NUM", blank, true},         {"FIREPLACE_B64", text, true},
        {"TRADER_WANTED", text, true},  {"CRAFT_RES_B64", text, true},    {"CHILDREN_B64", text, true},
        {"CHILDREN_B64", blank, false}, {"PLAYER_INV_B64", text, false},  {"WORLD_DAY_INT", number, false},
        {"CRAFT_B64", text, false},     {"INV_B64", number, false},
    };
    for (const Case& c : cases) {
        // Each case starts from empty preferences, and the check before the setter shows that the
        // result comes from this one key.
        Prefs().DeleteAll();
        EXPECT_FALSE(Save().HasAnySave());
        c.set(Prefs(), c.key);
        EXPECT_EQ(Save().HasAnySave(), c.save) << c.key;
    }
}

TEST_F(SoloSave, DayIsStoredAndReadAsAtLeastOne) {
    for (auto [day, stored] : std::vector<std::pair<int, int>>{{0, 1}, {-3, 1}, {1, 1}, {2, 2}, {57, 57}}) {
        Save().SaveDay(day);
        // The fallback -100 cannot be the result of the limit to 1, so a missing key would not
        // pass for a stored day. That dirty() is false afterwards shows that SaveDay also writes
        // the preferences out and does not leave it to the caller.
        EXPECT_EQ(Prefs().GetInt("WORLD_DAY_INT", -100), stored) << day;
        EXPECT_FALSE(Prefs().dirty());
    }
    for (auto [stored, loaded] :
         std::vector<std::pair<int, int>>{{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {40, 40}}) {
        // Written past SaveDay, which would have raised the value already. LoadDay has to apply
        // the lower limit itself, for entries that hold 0 or a negative day.
        Prefs().SetInt("WORLD_DAY_INT", stored);
        EXPECT_EQ(Save().LoadDay(), loaded) << stored;
    }
    Prefs().DeleteKey("WORLD_DAY_INT");
    EXPECT_EQ(Save().LoadDay(), 1);
    Save().SaveDay(9);
    Save().DeleteDay();
    EXPECT_FALSE(Prefs().HasKey("WORLD_DAY_INT"));
    EXPECT_FALSE(Prefs().dirty());
}

TEST_F(SoloSave, LevelParametersFollowTheCampfireTable) {
    struct Case {
        int level;
        float maxFuel, radius, inner, outer, wall;
    };
    // Level 0 keeps the light's and wall's current values (set below).
    const Case cases[] = {
        {-2, 100, 8, 60, 70, 0.5f},   {0, 100, 8, 60, 70, 0.5f},    {1, 125, 11.5f, 95, 100, 1.45f},
        {2, 150, 12.5f, 100, 105, 2}, {3, 175, 13.5f, 105, 110, 3}, {4, 210, 14.5f, 108, 110, 4},
        {5, 245, 15.5f, 112, 115, 5}, {6, 290, 16.5f, 115, 118, 5}, {8, 380, 19, 123, 125, 5},
        {10, 470, 22, 128, 130, 5},   {12, 470, 22, 128, 130, 5},
    };
    Fireplace& fp = Fire();
    ASSERT_TRUE(fp._Light && fp._Wall);
    // 60, 70 and 0.5 occur in no row from level 1 up, so finding them in the result proves they
    // were read from the light and the wall.
    fp._Light->innerSpotAngle = 60;
    fp._Light->spotAngle = 70;
    fp._Wall->transform().localScale = {0.5f, 0.5f, 0.5f};
    for (const Case& c : cases) {
        float maxFuel = 0, radius = 0, inner = 0, outer = 0;
        ew::Vector3 wall;
        WorldSaveManager::GetLevelParams(c.level, &fp, maxFuel, radius, inner, outer, wall);
        EXPECT_FLOAT_EQ(maxFuel, c.maxFuel) << c.level;
        EXPECT_FLOAT_EQ(radius, c.radius) << c.level;
        EXPECT_FLOAT_EQ(inner, c.inner) << c.level;
        EXPECT_FLOAT_EQ(outer, c.outer) << c.level;
        EXPECT_FLOAT_EQ(wall.x, c.wall) << c.level;
        EXPECT_FLOAT_EQ(wall.z, c.wall) << c.level;
    }
    // Without a campfire: angles 0 and the wall (1, 1, 1) at level 0.
    float maxFuel = 0, radius = 0, inner = -1, outer = -1;
    ew::Vector3 wall;
    // The campfire pointer may be null. Both angles start at -1, so the 0 found afterwards was
    // written by the call and is not left over.
    WorldSaveManager::GetLevelParams(0, nullptr, maxFuel, radius, inner, outer, wall);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(outer, 0);
    EXPECT_EQ(wall.y, 1);
}

TEST_F(SoloSave, AppliedCampfireTakesItsLevelsParametersAndClampedFuel) {
    struct Case {
        int level;
        float fuel;
        int wantLevel;
        float wantMax, wantRadius, wantFuel;
    };
    // The level is limited first, its row gives the maximum, and only then is the fuel limited.
    // For {12, 1000} that means level 10, maximum 470 and fuel 470. The last row has no fuel, so
    // the same fire must also be switched off again after the burning ones.
    const Case cases[] = {
        {3, 60, 3, 175, 13.5f, 60},     // the saved level-3 fire
        {3, 1000, 3, 175, 13.5f, 175},  // fuel never above the maximum
        {12, 1000, 10, 470, 22, 470},   // level beyond the table
        {0, 0, 0, 100, 8, 0},           // out
    };
    for (const Case& c : cases) {
        In([&] { Save().ApplyFireplace(FireplaceDTO{c.level, c.fuel}); });
        Fireplace& fp = Fire();
        EXPECT_EQ(fp._Level, c.wantLevel) << c.level;
        EXPECT_FLOAT_EQ(fp.maxFuel, c.wantMax) << c.level;
        EXPECT_FLOAT_EQ(fp._Radius, c.wantRadius) << c.level;
        EXPECT_FLOAT_EQ(fp.currentFuel, c.wantFuel) << c.level;
        ASSERT_TRUE(fp._DecalProjector);
        // The decal is sized by diameter: radius 13.5 gives a width of 27. Its z size is the
        // projection depth and stays 3 at every level.
        EXPECT_FLOAT_EQ(fp._DecalProjector->size.x, 2 * c.wantRadius);
        EXPECT_FLOAT_EQ(fp._DecalProjector->size.z, 3);
        // Fuel alone decides whether the fire burns; effect, light and sound all have to agree
        // with it. A level above 0 with no fuel would still be out.
        const bool burning = c.wantFuel > 0;
        EXPECT_EQ(fp._FireEffect->activeSelf(), burning) << c.level;
        EXPECT_EQ(fp._Light->enabled(), burning) << c.level;
        // The audio source is optional, and one without a clip cannot play, so the expectation
        // depends on both.
        if (fp._FireSource) {
            EXPECT_EQ(fp._FireSource->isPlaying(), burning && fp._FireSource->clip) << c.level;
            if (burning) {
                EXPECT_TRUE(fp._FireSource->loop);
            }
        }
    }
    // The loop ended with level 0, which leaves light and wall as they are. Applying level 3 again
    // makes their values come from the table row: 105, 110 and 3.
    In([&] { Save().ApplyFireplace(FireplaceDTO{3, 60}); });
    EXPECT_FLOAT_EQ(Fire()._Light->innerSpotAngle, 105);
    EXPECT_FLOAT_EQ(Fire()._Light->spotAngle, 110);
    EXPECT_FLOAT_EQ(Fire()._Wall->transform().localScale.y, 3);
    // No record: nothing changes.
    In([&] { Save().ApplyFireplace(std::nullopt); });
    EXPECT_EQ(Fire()._Level, 3);
}

// _tracked holds the markers by instance id and follows activation, consumption and destruction.
// ShouldSave is the marker's own answer, so the two are checked separately after most steps.
TEST_F(SoloSave, MarkersFollowTheirObjectsAndOnlyLiveOnesAreSaved) {
    ew::SceneObject* log = Spawn("TestLog", {1, 0, 1});
    ew::SceneObject* blank = In([&] { return p->world->Instantiate("TestBlank"); });
    ASSERT_TRUE(log && blank);
    auto* marker = log->GetComponent<SaveableLoot>();
    EXPECT_EQ(blank->GetComponent<SaveableLoot>()->Id(), "TestBlank");  // a blank id takes the object's name
    WorldSaveManager& save = Save();
    EXPECT_EQ(save._tracked.count(marker->instanceId()), 1u);
    EXPECT_TRUE(marker->ShouldSave());

    // Deactivating the object takes its marker out of the set, and activating it puts it back. An
    // object that is switched off is therefore missing from a save made in the meantime.
    log->SetActive(false);
    EXPECT_EQ(save._tracked.count(marker->instanceId()), 0u);
    EXPECT_FALSE(marker->ShouldSave());
    log->SetActive(true);
    EXPECT_EQ(save._tracked.count(marker->instanceId()), 1u);
    // This switch keeps an active object out of the save without deactivating it. It is set back
    // before the next step so that the following result comes from MarkConsumed alone.
    marker->saveWhileActive = false;
    EXPECT_FALSE(marker->ShouldSave());
    marker->saveWhileActive = true;

    In([&] { marker->MarkConsumed(); });
    EXPECT_TRUE(marker->consumedOrPickedUp);
    EXPECT_FALSE(marker->ShouldSave());
    EXPECT_EQ(save._tracked.count(marker->instanceId()), 0u);

    // The id is copied while the marker exists, because the component must not be read after its
    // object is destroyed. The frame after Destroy gives the removal time to reach the set.
    const auto blankId = blank->GetComponent<SaveableLoot>()->instanceId();
    EXPECT_EQ(save._tracked.count(blankId), 1u);
    In([&] { p->world->Destroy(blank); });
    net.Run(kFrame, kFrame);
    EXPECT_EQ(save._tracked.count(blankId), 0u);
}

// The flags set in the templates choose the source of the extra number: the gun's currentAmmo, the
// item's ammo or the woodpile's stack. GetExtra and SetExtra mirror each other for the first two
// only.
TEST_F(SoloSave, ExtraNumberIsTheGunsRoundsTheItemsAmmoOrTheStackedCount) {
    ew::SceneObject* gunObject = Spawn("TestRevolver", {});
    ew::SceneObject* logObject = Spawn("TestLog", {});
    ew::SceneObject* pileObject = Spawn("TestPile", {});
    ASSERT_TRUE(gunObject && logObject && pileObject);
    auto* gun = gunObject->GetComponent<Gun>();
    auto* gunMarker = gunObject->GetComponent<SaveableLoot>();
    auto* log = logObject->GetComponent<LootableObject>();
    auto* logMarker = logObject->GetComponent<SaveableLoot>();
    auto* pile = pileObject->GetComponent<Woodpile>();
    auto* pileMarker = pileObject->GetComponent<SaveableLoot>();

    gun->currentAmmo = 5;
    EXPECT_EQ(gunMarker->GetExtra(), 5);
    log->itemData.ammo = 140;
    EXPECT_EQ(logMarker->GetExtra(), 140);
    // The list holds the same log twice and a null between. The count skips the null but does not
    // look for duplicates, hence 2.
    pile->stacked = {log, nullptr, log};
    EXPECT_EQ(pileMarker->GetExtra(), 2);  // live logs only
    logMarker->autoAmmoFromItemData = false;
    EXPECT_EQ(logMarker->GetExtra(), 0);
    logMarker->autoAmmoFromItemData = true;

    struct Case {
        int value;
        int gunAmmo;
        int itemAmmo;
    };
    // Negative values become 0 for both targets. The upper bound applies to the gun only: 500 is
    // cut to its maxAmmo, while the item keeps 500. maxAmmo is read from the gun, so the row stays
    // right if its capacity changes.
    for (const Case& c : {Case{7, 7, 7}, Case{-4, 0, 0}, Case{500, gun->maxAmmo, 500}}) {
        gunMarker->SetExtra(c.value);
        logMarker->SetExtra(c.value);
        EXPECT_EQ(gun->currentAmmo, c.gunAmmo) << c.value;
        EXPECT_EQ(log->itemData.ammo, c.itemAmmo) << c.value;
    }
    // The size is taken before the call and compared after it, so the check does not depend on
    // what the steps above left in the list.
    const size_t stacked = pile->stacked.size();
    pileMarker->SetExtra(9);  // the woodpile's count is not restored
    EXPECT_EQ(pile->stacked.size(), stacked);
}

// Four objects are spawned and two are saved: the consumed log and the inactive one are left out.
// The other values are chosen apart from their defaults, so a field that was not copied would be
// noticed.
TEST_F(SoloSave, SavedWorldListsLiveMarkersWithPoseExtraAndTheCampfire) {
    const ew::Quaternion turned = ew::Quaternion::Euler(0, 90, 0);
    ew::SceneObject* log = Spawn("TestLog", {3, 0.5f, -2}, turned);
    ew::SceneObject* used = Spawn("TestLog", {9, 0, 9});
    ew::SceneObject* hidden = Spawn("TestLog", {8, 0, 8});
    ew::SceneObject* gun = Spawn("TestRevolver", {-1, 0, 4});
    ASSERT_TRUE(log && used && hidden && gun);
    log->GetComponent<LootableObject>()->itemData.ammo = 12;
    gun->GetComponent<Gun>()->currentAmmo = 4;
    In([&] { used->GetComponent<SaveableLoot>()->MarkConsumed(); });
    hidden->SetActive(false);
    Fire()._Level = 2;
    Fire().currentFuel = 33.5f;
    // SaveNow takes the day from the clock and stores it under its own key, apart from the world
    // entry with loot and campfire.
    Clock().currentDay = 6;

    In([&] { Save().SaveNow(); });
    EXPECT_FALSE(Prefs().dirty());
    EXPECT_EQ(Prefs().GetInt("WORLD_DAY_INT"), 6);
    const std::string stored = Prefs().GetString("WORLD_LOOT_B64");
    ASSERT_TRUE(save::LooksLikeBase64(stored));
    auto file = save::ReadSaveFile(stored);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->version, "1");
    ASSERT_EQ(file->loot.size(), 2u);
    const LootDTO& a = file->loot[0];
    EXPECT_EQ(a.id, "Firewood");
    EXPECT_FLOAT_EQ(a.px, 3);
    EXPECT_FLOAT_EQ(a.py, 0.5f);
    EXPECT_FLOAT_EQ(a.pz, -2);
    // A quarter turn about y has y and w of about 0.7071. A small tolerance is allowed because the
    // value passes through the object's transform and the reader's normalisation.
    EXPECT_NEAR(a.ry, turned.y, 1e-6);
    EXPECT_NEAR(a.rw, turned.w, 1e-6);
    EXPECT_EQ(a.extra, 12);
    EXPECT_EQ(file->loot[1].id, "Revolver");
    EXPECT_EQ(file->loot[1].extra, 4);
    ASSERT_TRUE(file->fireplace);
    EXPECT_EQ(file->fireplace->level, 2);
    EXPECT_FLOAT_EQ(file->fireplace->fuel, 33.5f);

    // A negative level or fuel is stored as 0.
    Fire()._Level = -1;
    Fire().currentFuel = -4;
    In([&] { Save().SaveNow(); });
    file = save::ReadSaveFile(Prefs().GetString("WORLD_LOOT_B64"));
    ASSERT_TRUE(file && file->fireplace);
    EXPECT_EQ(file->fireplace->level, 0);
    EXPECT_EQ(file->fireplace->fuel, 0.0f);
}

// Follows a full load: tracked objects are removed, the listed ones are created through the table,
// and an entry that cannot be created is reported without stopping those after it.
TEST_F(SoloSave, LoadingReplacesTheScenesObjectsWithTheSavedOnes) {
    // The scene starts with three objects; the save lists others.
    Spawn("TestLog", {1, 0, 1});
    Spawn("TestLog", {2, 0, 2});
    ew::SceneObject* consumed = Spawn("TestRevolver", {5, 0, 5});
    // Consuming the revolver takes it out of the tracked markers, and a load only clears tracked
    // ones. That is why two revolvers are found at the end.
    In([&] { consumed->GetComponent<SaveableLoot>()->MarkConsumed(); });
    SaveFile file;
    // Each row is id, position, rotation and extra. The firewood goes to (4, 1, -3) with a half
    // turn about y and 30 as its ammo. The woodpile stands last, behind the three entries that
    // give no object, so its return shows that the loop went on.
    file.loot = {
        LootDTO{"Firewood", 4, 1, -3, 0, 1, 0, 0, 30}, LootDTO{"Revolver", -6, 0, 2, 0, 0, 0, 1, 3},
        LootDTO{"", 0, 0, 0, 0, 0, 0, 1, 0},  // no id: skipped silently
        LootDTO{"Unknown", 0, 0, 0, 0, 0, 0, 1, 0},    LootDTO{"Ghost", 0, 0, 0, 0, 0, 0, 1, 0},
        LootDTO{"Woodpile", 7, 0, 7, 0, 0, 0, 1, 6},
    };
    file.fireplace = FireplaceDTO{4, 90};
    In([&] { Save().WriteSaveFileToPrefs(file); });
    // Cleared right before the load, so the messages found below were written by it.
    p->log->Clear();
    In([&] { Save().LoadNow(); });
    net.Run(kFrame, kFrame);

    // Two different failures with two messages: Unknown has no row in the table at all, while
    // Ghost has one whose template is not registered.
    EXPECT_TRUE(p->log->Contains("[WorldSave] No template registered for id: Unknown"));
    EXPECT_TRUE(p->log->Contains(
        "[WorldSave] Instantiate 'Ghost' failed: template 'NoSuchTemplate' is not registered"));
    auto logs = MarkersWithId("Firewood");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_FLOAT_EQ(logs[0]->transform().position().x, 4);
    EXPECT_FLOAT_EQ(logs[0]->transform().position().z, -3);
    EXPECT_NEAR(logs[0]->transform().rotation().y, 1, 1e-6);
    EXPECT_EQ(logs[0]->GetComponent<LootableObject>()->itemData.ammo, 30);
    EXPECT_GT(logs[0]->GetComponent<net::NetworkedObject>()->viewId(), 0);  // network-instantiated
    // The consumed revolver was not one of the saveable objects: it stays; the saved one is added.
    auto guns = MarkersWithId("Revolver");
    ASSERT_EQ(guns.size(), 2u);
    // Starts at -1, which no restored gun can have, so the check fails if no unconsumed revolver
    // is found. The search is needed because the consumed one has the same id.
    int restoredRounds = -1;
    for (auto* g : guns)
        if (!g->consumedOrPickedUp) restoredRounds = g->GetComponent<Gun>()->currentAmmo;
    EXPECT_EQ(restoredRounds, 3);
    EXPECT_EQ(MarkersWithId("Woodpile").size(), 1u);
    EXPECT_EQ(Fire()._Level, 4);
    EXPECT_FLOAT_EQ(Fire().maxFuel, 210);
}

// A stacked log is a child of the pile but has its own marker, so it is saved with its world
// position. On load it returns as a root object in the same place, and the new pile starts empty;
// restoring the count as well would stand for the same log twice.
TEST_F(SoloSave, LogOnAWoodpileIsSavedAsItsOwnObjectAndComesBackFree) {
    ew::SceneObject* pile = Spawn("TestPile", {5, 0, 5}, ew::Quaternion::Euler(0, 90, 0));
    ew::SceneObject* log = Spawn("TestLog", {});
    ASSERT_TRUE(pile && log);
    // Attached without keeping the world pose, then placed by local coordinates. As the pile is
    // turned by 90 degrees, the offset of 0.35 along its z axis lies along x in the world, so a
    // save of local coordinates would be noticed.
    log->transform().SetParent(&pile->transform(), false);
    log->transform().localPosition = {0, 0.2f, 0.35f};
    pile->GetComponent<Woodpile>()->stacked = {log->GetComponent<LootableObject>()};
    // Copied now because the load below destroys this log, and the position is needed for
    // comparison afterwards.
    const ew::Vector3 logAt = log->transform().position();

    In([&] { Save().SaveNow(); });
    auto file = save::ReadSaveFile(Prefs().GetString("WORLD_LOOT_B64"));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->loot.size(), 2u);
    const LootDTO& savedPile = file->loot[0];
    const LootDTO& savedLog = file->loot[1];
    EXPECT_EQ(savedPile.id, "Woodpile");
    EXPECT_EQ(savedPile.extra, 1);
    EXPECT_EQ(savedLog.id, "Firewood");
    EXPECT_FLOAT_EQ(savedLog.px, logAt.x);
    EXPECT_FLOAT_EQ(savedLog.py, logAt.y);
    EXPECT_FLOAT_EQ(savedLog.pz, logAt.z);

    In([&] { Save().LoadNow(); });
    net.Run(kFrame, kFrame);
    auto piles = MarkersWithId("Woodpile");
    auto logs = MarkersWithId("Firewood");
    ASSERT_EQ(piles.size(), 1u);
    ASSERT_EQ(logs.size(), 1u);
    // Shows that the pile was created anew and is not the old one left in place; only the pointers
    // are compared.
    EXPECT_NE(piles[0]->gameObject(), pile);
    EXPECT_TRUE(piles[0]->GetComponent<Woodpile>()->stacked.empty());  // the count is not restored
    EXPECT_EQ(logs[0]->transform().parent(), nullptr);
    EXPECT_FLOAT_EQ(logs[0]->transform().position().x, logAt.x);
    EXPECT_FLOAT_EQ(logs[0]->transform().position().y, logAt.y);
    EXPECT_FLOAT_EQ(logs[0]->transform().position().z, logAt.z);
}

TEST_F(SoloSave, LoadingAnEmptyListStillClearsTheScenesObjectsAndWithoutAnEntryNothingHappens) {
    Spawn("TestLog", {1, 0, 1});
    In([&] { Save().LoadNow(); });  // no entry: the scene keeps its objects
    net.Run(kFrame, kFrame);
    EXPECT_EQ(MarkersWithId("Firewood").size(), 1u);

    // An entry with an empty list is a valid save of a world without objects, so loading it clears
    // the scene. That is the difference from the missing entry above, where LoadNow returns
    // without touching anything.
    In([&] { Save().WriteSaveFileToPrefs(SaveFile{}); });
    const int level = Fire()._Level;
    In([&] { Save().LoadNow(); });
    net.Run(kFrame, kFrame);
    EXPECT_TRUE(MarkersWithId("Firewood").empty());
    EXPECT_EQ(Fire()._Level, level);  // no campfire in the file
}

TEST_F(SoloSave, CorruptWorldEntryLogsTheErrorAndChangesNothing) {
    // line is left empty where the reason comes from the parser's own wording; then only the
    // prefix, the level and the number of errors are checked.
    struct Case {
        std::string stored;
        std::string line;  // the exact line, when the reason is fixed by this case
    };
    const Case cases[] = {
        {"abcde", "[WorldSave] Load decode failed: base64: length 5 is not a multiple of 4"},
        {"{\"loot\":[", ""},
        {ew::Base64Encode("\xff\xfe garbage"), ""},
        {"[1,2,3]", "[WorldSave] Load decode failed: not a JSON object"},
        {ManyLoot(SaveLimits::maxLoot + 1),
         "[WorldSave] Load decode failed: loot has 20001 entries (at most 20000)"},
    };
    // Gives the scene an object and a campfire state to lose. A load that cleared the scene before
    // it had read the entry would fail on these.
    Spawn("TestLog", {1, 0, 1});
    Fire()._Level = 1;
    Fire().currentFuel = 20;
    for (const Case& c : cases) {
        Prefs().SetString("WORLD_LOOT_B64", c.stored);
        p->log->Clear();
        In([&] { Save().LoadNow(); });
        net.Run(kFrame, kFrame);
        int errors = 0;
        // Looks for lines that begin with the prefix; rfind with position 0 can match at the start
        // only. Counting them makes sure one load reports its failure exactly once.
        for (const auto& line : p->log->lines())
            if (line.text.rfind(WorldSaveManager::LOAD_DECODE_FAILED, 0) == 0) {
                ++errors;
                EXPECT_EQ(line.level, ew::LogLevel::Error);
                if (!c.line.empty()) {
                    EXPECT_EQ(line.text, c.line);
                }
            }
        EXPECT_EQ(errors, 1) << c.stored.substr(0, 40);
        EXPECT_EQ(MarkersWithId("Firewood").size(), 1u);
        EXPECT_EQ(Fire()._Level, 1);
        // The unreadable text stays in the preferences as it was; a failed load neither deletes
        // nor overwrites it.
        EXPECT_EQ(Prefs().GetString("WORLD_LOOT_B64"), c.stored);
        // An unreadable entry counts as no save for the campfire.
        In([&] { Save().LoadFireplace(&Fire()); });
        EXPECT_EQ(Fire()._Level, 1);
        // Here the result is a plain SaveFile and not an optional, so for an unreadable entry the
        // caller gets one without a campfire.
        EXPECT_FALSE(Save().ReadSaveFileFromPrefs().fireplace);
    }
}

TEST_F(SoloSave, CampfireAloneIsWrittenIntoTheSavedFile) {
    SaveFile file;
    file.loot = {LootDTO{"Firewood", 1, 2, 3, 0, 0, 0, 1, 0}};
    In([&] { Save().WriteSaveFileToPrefs(file); });
    Fire()._Level = 5;
    Fire().currentFuel = 100;
    // SaveFireplace reads the stored file, replaces its campfire and writes it back. The loot
    // entry stored before has to survive this, which is why the test puts one there first.
    In([&] { Save().SaveFireplace(&Fire()); });
    SaveFile back = Save().ReadSaveFileFromPrefs();
    ASSERT_EQ(back.loot.size(), 1u);
    EXPECT_FLOAT_EQ(back.loot[0].py, 2);
    ASSERT_TRUE(back.fireplace);
    EXPECT_EQ(back.fireplace->level, 5);
    EXPECT_FLOAT_EQ(back.fireplace->fuel, 100);
    // DeleteSave drops the world entry only.
    Save().SaveDay(3);
    Save().DeleteSave();
    EXPECT_FALSE(Prefs().HasKey("WORLD_LOOT_B64"));
    EXPECT_EQ(Save().LoadDay(), 3);
}

TEST_F(SoloSave, LoadedGameRestoresTheDayAndTheCampfireAsTheSceneStarts) {
    SaveFile file;
    file.fireplace = FireplaceDTO{3, 120};
    In([&] { Save().WriteSaveFileToPrefs(file); });
    Save().SaveDay(8);

    // The entries exist but _IsLoadedSave is not set, so a new game started over an old save
    // begins with level 0 and day 1.
    LoadScene();  // not a loaded game: the scene's own values
    EXPECT_EQ(Fire()._Level, 0);
    EXPECT_EQ(Clock().currentDay, 1);

    // Set before the scene loads, because campfire and clock take their saved values as they
    // start. The save component outlives the scene change, so the flag is still there when they
    // ask for it.
    Save()._IsLoadedSave = true;
    LoadScene();
    EXPECT_EQ(Fire()._Level, 3);
    EXPECT_FLOAT_EQ(Fire()._Radius, 13.5f);
    EXPECT_FLOAT_EQ(Fire().maxFuel, 175);
    // LoadScene runs frames until the scene is ready, and a burning fire uses fuel in them. The
    // amount is therefore bounded between 100 and 120 and not compared exactly.
    EXPECT_LE(Fire().currentFuel, 120);
    EXPECT_GT(Fire().currentFuel, 100);  // burning since
    EXPECT_EQ(Clock().currentDay, 8);
}

// One save component per world is kept, and it is the first. The flag and the tracked marker show
// that the newcomer neither replaces the state of the first nor empties it when it goes.
TEST_F(SoloSave, SecondSaveComponentDestroysItselfAndTheFirstKeepsItsMarkers) {
    ew::SceneObject* log = Spawn("TestLog", {});
    WorldSaveManager* first = &Save();
    first->_IsLoadedSave = true;
    MakeSaveManager(*p->world);
    // The second component is still to be removed when MakeSaveManager returns; the frame lets its
    // destruction finish before the components are counted.
    net.Run(kFrame, kFrame);
    EXPECT_EQ(&Save(), first);
    EXPECT_EQ(p->world->FindObjectsOfType<WorldSaveManager>(true).size(), 1u);
    EXPECT_TRUE(first->_IsLoadedSave);
    EXPECT_EQ(first->_tracked.count(log->GetComponent<SaveableLoot>()->instanceId()), 1u);
    // The table: empty ids and templates skipped, a later id replaces an earlier one.
    EXPECT_EQ(first->TemplateFor("Firewood"), "TestLog");
    // The row with an empty template name was not taken over, so the lookup gives an empty string,
    // as for an id without a row.
    EXPECT_EQ(first->TemplateFor("Nothing"), "");
    EXPECT_EQ(first->_templateMap.count(""), 0u);
    // It survives the scene change.
    LoadScene();
    EXPECT_EQ(&Save(), first);
}

// ---- the inventory entry -------------------------------------------------------------------------------

TEST_F(SoloSave, InventoryComesBackWithItsStacksAndUnknownItemsAsPlainOnes) {
    // Builds an inventory whose table leads from item names to template names. Axe and Old
    // Flashlight are left out of it on purpose, and Lost points to a template for which the
    // function below has no data.
    Inventory* inv = In([&] {
        ew::World::BuildScope build(*p->world);
        auto* o = p->world->CreateObject("Bag");
        auto* i = o->AddComponent<Inventory>();
        i->itemTemplateDatas = {
            {"Firewood", "LogTemplate"}, {"Berry", "BerryTemplate"}, {"Lost", "LostTemplate"}};
        return i;
    });
    // Supplies the item data of a template, or nullopt if there is none. It does not set itemName,
    // so the name checked later must come from the stored entry; type, icon and stack size come
    // from here.
    Save().templateItemData = [](const std::string& templateName) -> std::optional<ItemData> {
        ItemData d;
        if (templateName == "LogTemplate") {
            d.itemType = ItemType::Resource;
            d.icon = "icon_firewood";
            d.maxStack = 10;
        } else if (templateName == "BerryTemplate") {
            d.itemType = ItemType::Food;
            d.icon = "icon_berry";
            d.maxStack = 5;
            d.isDefault = true;
        } else {
            return std::nullopt;
        }
        return d;
    };
    InventoryFile file;
    file.axeUpgrade = 2;
    // Positions are name, amount, ammo, wet. Besides the two items with data there is one with a
    // table row but no data, two without a row, and one with no name.
    file.items = {{"Firewood", 3, 0, true}, {"Berry", 2, 0, false}, {"Lost", 1, 0, false},
                  {"Axe", 1, 0, false},     {"", 4, 0, false},      {"Old Flashlight", 1, 45, false}};
    Prefs().SetString("PLAYER_INV_B64", save::Encode(save::ToJson(file)));
    auto scrap = std::make_shared<ItemData>();
    scrap->itemName = "Scrap";
    // Puts a stack into the bag before the load, so that the test can tell replacing the contents
    // from adding to them.
    In([&] { inv->AddItem(scrap, 2); });
    In([&] { Save().LoadInventory(inv); });

    EXPECT_EQ(Save().inventory.get(), inv);
    ASSERT_EQ(inv->slots.size(), 5u);  // the old stack is gone; the entry without a name is skipped
    struct Want {
        const char* name;
        int amount;
        ItemType type;
        int maxStack;
        bool wet;
        int ammo;
        const char* icon;
    };
    // Expected slots in the order of the stored entry. Items without template data are kept as
    // plain ones with maxStack 10 and no icon instead of being lost; Axe still gets the type
    // Weapon, although nothing in the table describes it.
    const Want want[] = {
        {"Firewood", 3, ItemType::Resource, 10, true, 0, "icon_firewood"},
        {"Berry", 2, ItemType::Food, 5, false, 0, "icon_berry"},
        {"Lost", 1, ItemType::None, 10, false, 0, ""},
        {"Axe", 1, ItemType::Weapon, 10, false, 0, ""},
        {"Old Flashlight", 1, ItemType::None, 10, false, 45, ""},
    };
    for (size_t i = 0; i < std::size(want); ++i) {
        const auto& s = inv->slots[i];
        ASSERT_TRUE(s && s->item);
        EXPECT_EQ(s->item->itemName, want[i].name);
        EXPECT_EQ(s->amount, want[i].amount) << want[i].name;
        EXPECT_EQ(s->item->itemType, want[i].type) << want[i].name;
        EXPECT_EQ(s->item->maxStack, want[i].maxStack) << want[i].name;
        EXPECT_EQ(s->item->IsWet, want[i].wet) << want[i].name;
        EXPECT_EQ(s->item->ammo, want[i].ammo) << want[i].name;
        EXPECT_EQ(s->item->icon, want[i].icon) << want[i].name;
        EXPECT_FALSE(s->item->IsSelected);
    }
    EXPECT_EQ(inv->GetAxeUpgradeLevel(), 2);
    // The count adds up the amounts and not the slots: 3 + 2 + 1 + 1 + 1 = 8.
    EXPECT_EQ(inv->_ItemCount, 8);
    EXPECT_FALSE(inv->HasItem("Scrap"));

    // And it saves back to the same entry.
    Prefs().DeleteKey("PLAYER_INV_B64");
    In([&] { Save().SaveInventory(inv); });
    auto back = save::ReadInventoryFile(Prefs().GetString("PLAYER_INV_B64"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->axeUpgrade, 2);
    ASSERT_EQ(back->items.size(), 5u);
    EXPECT_EQ(back->items[0].name, "Firewood");
    EXPECT_TRUE(back->items[0].wet);
    EXPECT_EQ(back->items[4].ammo, 45);

    // A corrupt entry: the exact error, the inventory unchanged.
    Prefs().SetString("PLAYER_INV_B64", "abcde");
    p->log->Clear();
    In([&] { Save().LoadInventory(inv); });
    EXPECT_TRUE(p->log->Contains(
        "[WorldSave] Inventory load decode failed: base64: length 5 is not a multiple of 4"));
    // The entry is read before the bag is emptied, so a failed read leaves all five stacks. Only a
    // readable entry replaces them.
    EXPECT_EQ(inv->slots.size(), 5u);
    // No entry: the inventory keeps what it has.
    Prefs().DeleteKey("PLAYER_INV_B64");
    In([&] { Save().LoadInventory(inv); });
    EXPECT_EQ(inv->slots.size(), 5u);
}

// ---- the campfire on a peer that is not the master ------------------------------------------------------

TEST(SaveInRoom, CampfireIsNotAppliedOnAConnectedPeerThatIsNotTheMaster) {
    clockfire::ClockFireRoom room;
    auto& host = room.Host("host");
    auto& guest = room.Join("guest");
    // Only the guest has a save component at first. Each peer has its own world and its own
    // instance, so each call below goes through the In of the peer it is meant for.
    MakeSaveManager(*guest.world);
    room.net.Run(0.5);
    // The level is remembered and not assumed, so the check below asks only whether the guest's
    // call changed anything.
    const int level = clockfire::Fire(guest)->_Level;
    guest.In([&] { WorldSaveManager::Instance()->ApplyFireplace(FireplaceDTO{6, 200}); });
    EXPECT_EQ(clockfire::Fire(guest)->_Level, level);
    MakeSaveManager(*host.world);
    room.net.Run(kFrame);
    // The same record on the host does take effect, so what stopped it on the guest is the peer's
    // role and not the record. Level 6 holds up to 290, so a fuel of 200 is within its limit.
    host.In([&] { WorldSaveManager::Instance()->ApplyFireplace(FireplaceDTO{6, 200}); });
    EXPECT_EQ(clockfire::Fire(host)->_Level, 6);
}

}  // namespace
