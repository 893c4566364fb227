// Trees across peers: chops go through the master and the fall and its one drop reach everybody; calls
// from peers that are not the master are ignored; a late joiner replays the cut and sees the fall once
// without a second drop, also when the cut reaches it before the first setup; state requests are
// answered to the asker alone; a new master carries on growing; every peer builds the same forest.
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include <engine/physics/Collider.h>

#include "Managers/RoomManager.h"
#include "Player/PlayerLayers.h"
#include "TreeTestSupport.h"
#include "content/TreeContent.h"

using treetest::Chop;
using treetest::Drops;
using treetest::FindTree;
using treetest::kCutdownLine;
using treetest::kFrame;
using treetest::kTreeId;
using treetest::OneTree;
using treetest::Shown;
using treetest::TreeRoom;

namespace {

class TreeSync : public ::testing::Test {
  protected:
    TreeRoom room{OneTree(TreeLevel::TreeLogTwo)};
    gametest::GamePeer* a = nullptr;
    gametest::GamePeer* b = nullptr;
    gametest::GamePeer* c = nullptr;

    void SetUp() override {
        a = &room.Host("a");
        b = &room.Join("b");
        c = &room.Join("c");
        // Past the joiners' own state requests, so the tests' requests are not folded into them.
        room.net.Run(Tree::REQUEST_INTERVAL + 0.1);
    }

    std::vector<gametest::GamePeer*> All() { return {a, b, c}; }

    // Replaces "RPC_SetupAll" on a peer's copy of the tree with a recorder.
    std::vector<std::pair<int, bool>>* RecordSetups(gametest::GamePeer& p, int viewId = kTreeId) {
        auto& list = setups_[&p];
        p.In([&] {
            p.network().Find(viewId)->RegisterRpc<int, bool>(
                "RPC_SetupAll", net::RpcSender::Master,
                [&list](int level, bool cut) { list.emplace_back(level, cut); });
        });
        return &list;
    }

  private:
    std::map<gametest::GamePeer*, std::vector<std::pair<int, bool>>> setups_;
};

TEST_F(TreeSync, AChopFromAnyPeerIsDecidedByTheMasterAndEveryPeerSeesTheFallAndOneDrop) {
    for (auto* p : All()) ASSERT_EQ(FindTree(*p)->_CurrentHealth, 3) << p->name;
    Chop(*b, kTreeId, 10);
    room.net.Run(0.1);
    for (auto* p : {b, c})
        EXPECT_EQ(FindTree(*p)->_CurrentHealth, 3) << p->name << ": health lives on the master";
    EXPECT_EQ(FindTree(*a)->_CurrentHealth, 2);

    Chop(*c, kTreeId, 20);
    ASSERT_TRUE(room.net.RunUntil([&] { return FindTree(*b)->_IsCut && FindTree(*c)->_IsCut; }, 0.2, kFrame));
    for (auto* p : All()) {
        Tree* t = FindTree(*p);
        EXPECT_TRUE(t->_IsCut) << p->name;
        EXPECT_TRUE(t->IsFalling()) << p->name;
        EXPECT_TRUE(t->IsShaking()) << p->name << ": the killing hit's shake arrives before the cut";
        EXPECT_FALSE(t->_CapsuleCollider->enabled()) << p->name;
    }
    room.net.Run(1.5);
    for (auto* p : All()) {
        Tree* t = FindTree(*p);
        EXPECT_FALSE(Shown(t->_TreeData[3]._TreeMesh)) << p->name;
        EXPECT_TRUE(Shown(t->_TreeData[3]._TreeStumpMesh)) << p->name;
        auto drops = Drops(*p);
        ASSERT_EQ(drops.size(), 1u) << p->name;
        EXPECT_EQ(drops[0]->count, 3) << p->name;
    }
    EXPECT_EQ(a->log->Count(kCutdownLine), 1);
    EXPECT_EQ(b->log->Count(kCutdownLine), 0);
    EXPECT_EQ(c->log->Count(kCutdownLine), 0);
}

TEST_F(TreeSync, TwoKillingHitsInOneFrameFellTheTreeOnce) {
    Chop(*b, kTreeId, 35);
    Chop(*c, kTreeId, 35);
    room.net.Run(2);
    for (auto* p : All()) EXPECT_EQ(Drops(*p).size(), 1u) << p->name;
    EXPECT_EQ(a->log->Count(kCutdownLine), 1);
}

TEST_F(TreeSync, ChopsAndStateFromPeersThatAreNotTheMasterAreIgnored) {
    // A peer's own copy never acts on a chop.
    b->In([&] { FindTree(*b)->RequestChop(2, 100); });
    // Forged broadcasts from a peer that is not the master are dropped everywhere.
    b->In([&] {
        auto* view = b->network().Find(kTreeId);
        view->Rpc("RPC_SetCut", net::Target::ToAll, ew::Vector3::right());
        view->Rpc("RPC_SetupAll", net::Target::ToAll, 0, true);
        view->Rpc("RPC_Shake", net::Target::ToAll);
    });
    room.net.Run(2);
    for (auto* p : {a, c}) {
        Tree* t = FindTree(*p);
        EXPECT_FALSE(t->_IsCut) << p->name;
        EXPECT_EQ(t->_Level, TreeLevel::TreeLogTwo) << p->name;
        EXPECT_EQ(t->_CurrentHealth, 3) << p->name;
        EXPECT_TRUE(Shown(t->_TreeMesh)) << p->name;
        EXPECT_EQ(
            p->log->Count("[Net] Dropped RPC_SetCut on view 400 from actor 2: only the master may send it"),
            1)
            << p->name;
    }
    for (auto* p : All()) EXPECT_TRUE(Drops(*p).empty()) << p->name;
}

TEST_F(TreeSync, AStateRequestIsAnsweredByTheMasterToTheAskerAlone) {
    auto* atB = RecordSetups(*b);
    auto* atC = RecordSetups(*c);
    c->In([&] { c->network().Find(kTreeId)->Rpc("RPC_RequestState", net::Target::ToMaster); });
    room.net.Run(0.2);
    EXPECT_TRUE(atB->empty());
    ASSERT_EQ(atC->size(), 1u);
    EXPECT_EQ((*atC)[0], std::make_pair(3, false));

    // A request that reaches a peer that is not the master goes unanswered.
    c->In([&] { c->network().Find(kTreeId)->RpcToPlayer("RPC_RequestState", b->client().LocalActor()); });
    room.net.Run(0.2);
    EXPECT_TRUE(atB->empty());
    EXPECT_EQ(atC->size(), 1u);
}

TEST_F(TreeSync, CheckTreeAsksForTheStateOfEveryListedTreeOnlyAwayFromTheMaster) {
    auto* atB = RecordSetups(*b);
    auto* atC = RecordSetups(*c);
    b->In([&] {
        auto* manager = TreeManager::Instance();
        ASSERT_NE(manager, nullptr);
        manager->_Trees.push_back(ew::Ref<Tree>());  // a listed tree that is gone is skipped
        manager->CheckTree();
    });
    room.net.Run(0.2);
    EXPECT_EQ(*atB, (std::vector<std::pair<int, bool>>{{3, false}}));
    EXPECT_TRUE(atC->empty());

    // Asked again at once: the answer is on its way, nothing more is sent. A second later it is asked.
    b->In([&] { TreeManager::Instance()->CheckTree(); });
    room.net.Run(0.2);
    EXPECT_EQ(atB->size(), 1u);
    room.net.Run(Tree::REQUEST_INTERVAL);
    b->In([&] { TreeManager::Instance()->CheckTree(); });
    room.net.Run(0.2);
    EXPECT_EQ(atB->size(), 2u);

    // On the master the state is already in the room's buffer: nothing is sent again until it changes.
    a->In([&] { TreeManager::Instance()->CheckTree(); });
    room.net.Run(0.2);
    EXPECT_EQ(atB->size(), 2u);
    EXPECT_TRUE(atC->empty());
}

TEST_F(TreeSync, ALateJoinerReplaysTheCutAndPlaysTheFallOnceWithoutASecondDrop) {
    Chop(*b, kTreeId, 35);
    room.net.Run(2);
    ASSERT_EQ(Drops(*a).size(), 1u);

    auto& d = room.Join("d");
    Tree* t = FindTree(d);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->_IsCut);
    EXPECT_TRUE(t->IsFalling());
    ew::Ref<ew::SceneObject> mesh = t->_TreeData[3]._TreeMesh;
    // Its own state request is answered during the fall; the fall carries on to its end.
    room.net.Run(0.6);
    EXPECT_TRUE(t->IsFalling());
    EXPECT_TRUE(Shown(mesh)) << "the answer to the state request must not cut the fall short";
    room.net.Run(1.0);
    EXPECT_FALSE(t->IsFalling());
    EXPECT_FALSE(Shown(mesh));
    EXPECT_TRUE(Shown(t->_TreeData[3]._TreeStumpMesh));

    room.net.Run(1);
    for (auto* p : {a, b, c, &d}) EXPECT_EQ(Drops(*p).size(), 1u) << p->name;
    EXPECT_EQ(a->log->Count(kCutdownLine), 1);
    EXPECT_EQ(d.log->Count(kCutdownLine), 0);
}

TEST_F(TreeSync, ALateJoinerThatGetsTheCutBeforeAnySetupPlaysItWithTheSetup) {
    Chop(*b, kTreeId, 35);
    room.net.Run(2);
    // The master sets its trees up again after the cut (as when its player spawns anew): the only
    // buffered setup now comes after the buffered cut.
    a->In([&] { TreeManager::Instance()->CheckTree(); });
    room.net.Run(0.2);

    auto& d = room.Join("d");
    Tree* t = FindTree(d);
    EXPECT_TRUE(t->_IsSetupComplete);
    EXPECT_FALSE(t->_pendingCut);
    EXPECT_TRUE(t->IsFalling());
    room.net.Run(1.5);
    EXPECT_FALSE(Shown(t->_TreeData[3]._TreeMesh));
    EXPECT_EQ(Drops(d).size(), 1u);
}

TEST_F(TreeSync, ResyncAsksTheMasterForTheStateAwayFromTheMaster) {
    auto* atB = RecordSetups(*b);
    auto* atA = RecordSetups(*a);
    b->In([&] { RoomManager::ResyncWorld().Invoke(); });
    a->In([&] { RoomManager::ResyncWorld().Invoke(); });
    room.net.Run(0.2);
    EXPECT_EQ(atB->size(), 1u);
    EXPECT_TRUE(atA->empty());
}

// ---- growth across a master change ----------------------------------------------------------------------

TEST(TreeSyncGrowth, APlantedTreeKeepsGrowingWhenTheMasterLeaves) {
    TreeRoom room(treetest::SceneTrees({}));
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    auto& c = room.Join("c");
    int id = a.In([&] {
        auto* o = a.network().Instantiate("Tree", {5, 0, 5}, ew::Quaternion::identity(), net::Scope::Room,
                                          {net::Value(0), net::Value(true)});
        return o->GetComponent<net::NetworkedObject>()->viewId();
    });
    const double dt = 0.1;
    room.net.Run(30, dt);
    for (auto* p : {&b, &c}) ASSERT_NE(FindTree(*p, id), nullptr) << p->name;
    a.client().LeaveRoom();
    ASSERT_TRUE(room.net.RunUntil([&] { return b.client().IsMasterClient(); }, 5, dt));
    EXPECT_EQ(FindTree(b, id)->_Level, TreeLevel::TreeSprout);
    room.net.Run(35, dt);
    for (auto* p : {&b, &c}) EXPECT_EQ(FindTree(*p, id)->_Level, TreeLevel::TreeLittle) << p->name;
    room.net.Run(60, dt);
    for (auto* p : {&b, &c}) EXPECT_EQ(FindTree(*p, id)->_Level, TreeLevel::TreeLogFirst) << p->name;

    // A peer that joins now sees the grown tree.
    auto& d = room.Join("d");
    EXPECT_EQ(FindTree(d, id)->_Level, TreeLevel::TreeLogFirst);
    EXPECT_EQ(treetest::Trees(d).size(), 1u);
}

// ---- the forest ---------------------------------------------------------------------------------------

TEST(TreeForest, EveryPeerBuildsTheSameForestOfGrownChoppableTreesInTheRing) {
    namespace forest = content::forest;
    TreeRoom room(content::BuildForest);
    auto& a = room.Host("a");
    auto& b = room.Join("b");

    std::map<int, std::pair<ew::Vector3, int>> atA;
    for (Tree* t : treetest::Trees(a)) atA[t->View()->viewId()] = {t->transform().position(), int(t->_Level)};
    ASSERT_EQ(atA.size(), static_cast<size_t>(forest::kTreeCount));
    EXPECT_EQ(atA.begin()->first, forest::kFirstViewId);
    EXPECT_EQ(atA.rbegin()->first, forest::kFirstViewId + forest::kTreeCount - 1);
    EXPECT_LT(atA.rbegin()->first, 1000) << "scene view ids stay below the instantiated ones";

    for (Tree* t : treetest::Trees(b)) {
        auto it = atA.find(t->View()->viewId());
        ASSERT_NE(it, atA.end());
        EXPECT_EQ(it->second.first, t->transform().position());
        EXPECT_EQ(it->second.second, int(t->_Level));
    }
    EXPECT_EQ(treetest::Trees(b).size(), atA.size());

    std::vector<ew::Vector3> positions;
    for (Tree* t : treetest::Trees(a)) {
        ew::Vector3 p = t->transform().position();
        float r = ew::Vector2(p.x, p.z).magnitude();
        EXPECT_GE(r, forest::kInnerRadius);
        EXPECT_LE(r, forest::kOuterRadius);
        EXPECT_GE(ew::Vector3::Distance(p, {12, 0, -12}), 5) << "clear of the watchtower";
        EXPECT_TRUE(t->_Level == TreeLevel::TreeLogFirst || t->_Level == TreeLevel::TreeLogTwo);
        EXPECT_FALSE(t->_EnableGrowth);
        EXPECT_FALSE(t->IsGrowing());
        EXPECT_TRUE(t->_IsSetupComplete);
        EXPECT_EQ(t->_CurrentHealth, 3);
        EXPECT_TRUE(t->_CapsuleCollider->enabled());
        EXPECT_EQ(t->gameObject()->layer, PlayerLayers::Interactable);
        // The shown trunk is solid and on the default layer.
        auto* trunk = t->_TreeMesh->GetComponent<ew::CapsuleCollider>();
        ASSERT_NE(trunk, nullptr);
        EXPECT_FALSE(trunk->isTrigger);
        EXPECT_EQ(t->_TreeMesh->layer, ew::Layers::Default);
        positions.push_back(p);
    }
    float closest = 1e9f;
    for (size_t i = 0; i < positions.size(); ++i)
        for (size_t j = i + 1; j < positions.size(); ++j)
            closest = std::min(closest, ew::Vector3::Distance(positions[i], positions[j]));
    EXPECT_GE(closest, forest::kMinSpacing);

    TreeManager* manager = a.In([] { return TreeManager::Instance(); });
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->_Trees.size(), static_cast<size_t>(forest::kTreeCount));
}

}  // namespace

namespace {

TEST(TreeForest, AFullRoomJoiningTheForestTogetherStaysConnectedAndKeepsItsMaster) {
    // Each peer sets its trees up once its player is in (as the room component does), right after the
    // trees' own start: a forest's worth of requests and answers per joiner, within the service's rate.
    TreeRoom room(content::BuildForest);
    std::vector<gametest::GamePeer*> peers{&room.Host("a")};
    auto checkTrees = [](gametest::GamePeer& p) { p.In([] { TreeManager::Instance()->CheckTree(); }); };
    checkTrees(*peers[0]);
    for (const char* name : {"b", "c", "d", "e"}) {
        auto& p = room.Connected(name);
        p.client().JoinRoom("r");
        peers.push_back(&p);
    }
    for (auto* p : peers) room.WaitForScene(*p);
    for (auto* p : peers) checkTrees(*p);
    room.net.Run(3);

    for (auto* p : peers) {
        EXPECT_TRUE(p->client().InRoom()) << p->name;
        EXPECT_EQ(p->client().PlayerList().size(), 5u) << p->name;
        size_t ready = 0;
        for (Tree* t : treetest::Trees(*p)) ready += t->_IsSetupComplete ? 1 : 0;
        EXPECT_EQ(ready, static_cast<size_t>(content::forest::kTreeCount)) << p->name;
    }
    EXPECT_TRUE(peers[0]->client().IsMasterClient());

    // The master leaves: every other peer asks the new master for its whole forest at once.
    peers[0]->client().LeaveRoom();
    ASSERT_TRUE(room.net.RunUntil([&] { return peers[1]->client().IsMasterClient(); }, 5));
    room.net.Run(3);
    for (size_t i = 1; i < peers.size(); ++i) {
        EXPECT_TRUE(peers[i]->client().InRoom()) << peers[i]->name;
        EXPECT_EQ(peers[i]->client().PlayerList().size(), 4u) << peers[i]->name;
    }
    EXPECT_TRUE(peers[1]->client().IsMasterClient());
}

}  // namespace

namespace {

TEST_F(TreeSync, AMasterHandoffDuringTheFallStillLeavesExactlyOneDrop) {
    Chop(*b, kTreeId, 35);
    ASSERT_TRUE(room.net.RunUntil([&] { return FindTree(*a)->IsFalling(); }, 0.2, kFrame));
    a->In([&] { a->client().SetMasterClient(b->client().LocalActor()); });
    ASSERT_TRUE(room.net.RunUntil([&] { return b->client().IsMasterClient(); }, 1, kFrame));
    room.net.Run(2);
    for (auto* p : All()) EXPECT_EQ(Drops(*p).size(), 1u) << p->name;
    EXPECT_EQ(a->log->Count(kCutdownLine) + b->log->Count(kCutdownLine) + c->log->Count(kCutdownLine), 1);
}

}  // namespace
