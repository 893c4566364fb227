#pragma once
// Small worlds for the tree tests: each peer's "GameScene" holds what the test's scene builder puts
// there (scene trees made from the "Tree" template, or the whole forest) and an analytics manager; the
// firewood drop is a stand-in that keeps the instantiation data it was given. Peers meet on the
// in-process network of GameNet.
//
//   TreeRoom room(OneTree(TreeLevel::TreeLogTwo));
//   auto& a = room.Host("a");
//   auto& b = room.Join("b");
//   Chop(b, 400, 35);
//   room.net.Run(2);
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <engine/SceneObject.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/Tree.h"
#include "GameTestSupport.h"
#include "Managers/TreeManager.h"
#include "SDK/AnaliticEventsManager.h"
#include "SceneRoom.h"
#include "content/Pieces.h"

namespace treetest {

inline constexpr double kFrame = 1.0 / 30.0;
inline constexpr int kTreeId = 400;
inline const char* const kCutdownLine = "<color=green>Event:</color> CutdownTree";

// Whether a tree's part (mesh, stump) is there and shown.
inline bool Shown(const ew::Ref<ew::SceneObject>& o) {
    return o && o->activeSelf();
}

// The firewood drop as the tree creates it: keeps its instantiation data and stays in the world.
struct DropSpy : ew::Component {
    int count = -1;
    bool sprout = false;
    void Awake() override {
        const net::Array& data = GetComponent<net::NetworkedObject>()->instantiationData();
        if (data.size() == 2 && net::detail::Arg<int>::Ok(data[0]) && net::detail::Arg<bool>::Ok(data[1])) {
            count = net::detail::Arg<int>::Get(data[0]);
            sprout = net::detail::Arg<bool>::Get(data[1]);
        }
    }
};

inline void RegisterDropSpy(ew::World& world) {
    world.RegisterTemplate("FirewoodDrop", [](ew::World& w) {
        auto* o = w.CreateObject("FirewoodDrop");
        o->AddComponent<net::NetworkedObject>();
        o->AddComponent<DropSpy>();
        return o;
    });
}

using SceneBuilder = std::function<void(ew::World&)>;

// Scene trees from the "Tree" template, at the given levels, with view ids from kTreeId on, 10 m apart,
// listed by a TreeManager.
inline SceneBuilder SceneTrees(std::vector<TreeLevel> levels, bool growth = false) {
    return [levels, growth](ew::World& w) {
        auto* manager = w.CreateObject("TreeManager")->AddComponent<TreeManager>();
        for (size_t i = 0; i < levels.size(); ++i) {
            auto* o = w.Instantiate("Tree", {10.0f * static_cast<float>(i + 1), 0, 0});
            o->GetComponent<net::NetworkedObject>()->sceneViewId = kTreeId + static_cast<int>(i);
            auto* tree = o->GetComponent<Tree>();
            tree->_Level = levels[i];
            tree->_EnableGrowth = growth;
            manager->_Trees.push_back(tree);
        }
    };
}
inline SceneBuilder OneTree(TreeLevel level = TreeLevel::TreeLogTwo) {
    return SceneTrees({level});
}

inline Tree* FindTree(gametest::GamePeer& p, int viewId = kTreeId) {
    net::NetworkedObject* view = p.network().Find(viewId);
    return view ? view->GetComponent<Tree>() : nullptr;
}

// Every tree of a peer's world, planted ones included.
inline std::vector<Tree*> Trees(gametest::GamePeer& p) {
    return p.world->FindObjectsOfType<Tree>(/*includeInactive=*/true);
}

inline std::vector<DropSpy*> Drops(gametest::GamePeer& p) {
    return p.world->FindObjectsOfType<DropSpy>(true);
}

// What an axe hit sends: "RPC_RequestChop" to the master on the peer's copy of the tree.
inline void Chop(gametest::GamePeer& p, int viewId, int hitValue) {
    p.In([&] {
        auto* view = p.network().Find(viewId);
        ASSERT_NE(view, nullptr) << p.name << " has no tree " << viewId;
        view->Rpc("RPC_RequestChop", net::Target::ToMaster, p.client().LocalActor(), hitValue);
    });
}

class TreeRoom : public gametest::SceneRoom {
  public:
    explicit TreeRoom(SceneBuilder scene) : scene_(std::move(scene)) {}

  protected:
    void Prepare(gametest::GamePeer& p) override {
        SceneBuilder scene = scene_;
        p.world->RegisterScene("GameScene", [scene](ew::World& w) {
            w.CreateObject("Analytics")->AddComponent<AnaliticEventsManager>();
            scene(w);
        });
        p.world->RegisterScene("MainMenu", [](ew::World&) {});
        content::RegisterTreeTemplates(*p.world);
        RegisterDropSpy(*p.world);
    }
    // Trees have started and asked for their state.
    void Settle() override { net.Run(kFrame * 2, kFrame); }

  private:
    SceneBuilder scene_;
};

}  // namespace treetest
