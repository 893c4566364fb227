// Buildings in a saved solo world: every kind placed in the camp comes back placed where it stood when
// the game is continued (its real materials and colliders, the map board showing its map), without
// raising the night multiplier again or arming a trap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <engine/Prefs.h>
#include <engine/Render.h>
#include <engine/SceneObject.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>

#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Ghost.h"
#include "Enviroment/Minimap.h"
#include "Enviroment/Trap.h"
#include "Player/Inventory.h"
#include "RoomTestSupport.h"
#include "Save/WorldSaveManager.h"

namespace {

using gametest::GameNet;
using gametest::GamePeer;
using roomtest::AddMenuPeer;
using roomtest::FastRooms;
using roomtest::InLobbyMenu;
using roomtest::InSoloGame;
using roomtest::RM;

std::vector<ew::SceneObject*> Named(GamePeer& p, const std::string& name) {
    std::vector<ew::SceneObject*> out;
    for (auto& o : p.world->objects())
        if (o->name == name && !o->destroying() && !o->parent()) out.push_back(o.get());
    return out;
}

bool PlacedLook(ew::SceneObject* o) {
    if (auto* ghost = o->GetComponent<Ghost>(); ghost && !ghost->isPlaced) return false;
    for (auto* r : o->GetComponentsInChildren<ew::MeshRenderer>(true))
        for (auto& m : r->materials)
            if (!m || m->name == "Ghost" || m->name == "GhostInvalid") return false;
    for (auto* c : o->GetComponentsInChildren<ew::Collider>(true))
        if (!c->enabled()) return false;
    return true;
}

struct Building {
    const char* kind;
    ew::Vector3 at;
    float yaw;
};

TEST(BuildingSave, EveryKindOfBuildingComesBackPlacedWhereItStood) {
    GameNet net(FastRooms());
    GamePeer& a = AddMenuPeer(net, "a");
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 5));
    a.In([&] { RM(a).SinglClick(); });
    ASSERT_TRUE(net.RunUntil([&] { return InSoloGame(a); }, 10));

    const Building buildings[] = {{"Bed", {3, 0, -4}, 30},
                                  {"Woodpile", {-4, 0, -3}, 90},
                                  {"Map", {-3, 0, 5}, 180},
                                  {"Trap", {40, 0, 20}, 0},
                                  {"FarmPlot", {6, 0, -6}, 45}};
    for (const Building& b : buildings) {
        a.In([&] {
            ew::SceneObject* o =
                a.network().Instantiate(b.kind, b.at, ew::Quaternion::Euler(0, b.yaw, 0), net::Scope::Room);
            ASSERT_NE(o, nullptr) << b.kind;
            o->GetComponent<Ghost>()->SetGhostState();
            o->GetComponent<Ghost>()->Place();
        });
    }
    // One more bed, still a preview: it is saved too (its unit is spent), and comes back placed.
    a.In([&] {
        ew::SceneObject* o =
            a.network().Instantiate("Bed", {-2, 0, 6}, ew::Quaternion::identity(), net::Scope::Room);
        o->GetComponent<Ghost>()->SetGhostState();
    });
    net.Run(1);
    a.In([&] { WorldSaveManager::Instance()->SaveNow(); });

    a.In([&] { RM(a).LeaveToMainMenu(); });
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 10));
    a.In([&] { RM(a).SinglClick(); });
    net.Run(3);  // the ad for continuing has loaded
    a.In([&] { RM(a).LoadSoloGame(); });
    ASSERT_TRUE(net.RunUntil([&] { return InSoloGame(a); }, 10));
    net.Run(2);  // the loose objects are restored a second after the load began

    for (const Building& b : buildings) {
        SCOPED_TRACE(b.kind);
        std::vector<ew::SceneObject*> found;
        for (ew::SceneObject* o : Named(a, b.kind))
            if (ew::Vector3::Distance(o->transform().position(), b.at) < 0.01f) found.push_back(o);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_TRUE(PlacedLook(found[0]));
        EXPECT_LT(ew::Quaternion::Angle(found[0]->transform().rotation(), ew::Quaternion::Euler(0, b.yaw, 0)),
                  0.1f);
    }
    EXPECT_EQ(Named(a, "Bed").size(), 2u);
    for (ew::SceneObject* bed : Named(a, "Bed")) EXPECT_TRUE(PlacedLook(bed));
    auto maps = Named(a, "Map");
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_TRUE(maps[0]->GetComponent<Minimap>()->mapRoot->activeSelf());
    EXPECT_EQ(a.In([] { return DayNightCycle::Instance(); })->nightMultiplier, 1);  // not activated again
    EXPECT_FALSE(Named(a, "Trap")[0]->GetComponent<Trap>()->IsActive);              // nor armed
}

}  // namespace
