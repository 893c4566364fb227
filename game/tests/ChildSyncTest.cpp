// The lost children across peers: a find reaches everybody and raises the night multiplier once, also
// when two players reach the child together and every peer's physics reports both; the camera shows on
// the finder's screen alone; a player who joins later sees the found children seated and marked and the
// same multiplier; a board call from a peer that names nobody changes nothing anywhere.
#include <vector>

#include <engine/Animator.h>
#include <net/scene/NetworkedObject.h>

#include "ChildTestSupport.h"

using childtest::AllNames;
using childtest::BubbleShown;
using childtest::CameraShown;
using childtest::ChildOf;
using childtest::ChildRoom;
using childtest::kFrame;
using childtest::Manager;
using childtest::Marked;
using childtest::Multiplier;
using childtest::Seated;

namespace {

int ViewIdOf(ew::SceneObject* player) {
    return player->GetComponent<net::NetworkedObject>()->viewId();
}

class ChildSync : public ::testing::Test {
  protected:
    ChildRoom room;
    gametest::GamePeer* a = nullptr;  // the master
    gametest::GamePeer* b = nullptr;
    ew::SceneObject* pa = nullptr;
    ew::SceneObject* pb = nullptr;

    void SetUp() override {
        a = &room.Host("a");
        b = &room.Join("b");
        pa = room.SpawnPlayer(*a);
        pb = room.SpawnPlayer(*b);
        room.net.Run(0.3, kFrame);
    }
    std::vector<gametest::GamePeer*> All() { return {a, b}; }
    // Runs until every peer shows the child seated and marked, and a little longer.
    void UntilSeatedEverywhere(ChildName name, std::vector<gametest::GamePeer*> peers) {
        ASSERT_TRUE(room.net.RunUntil(
            [&] {
                for (auto* p : peers)
                    if (!Seated(*p, name) || !Marked(*p, name)) return false;
                return true;
            },
            Child::FIND_TIME + 1, kFrame))
            << ChildNameText(name);
        room.net.Run(0.2, kFrame);
    }
};

TEST_F(ChildSync, AFindByAnyPlayerReachesEveryPeerAndRaisesTheMultiplierOnce) {
    room.WalkTo(*b, pb, ChildName::Jony);
    UntilSeatedEverywhere(ChildName::Jony, All());
    for (auto* p : All()) {
        Child* jony = ChildOf(*p, ChildName::Jony);
        EXPECT_TRUE(jony->_IsFound) << p->name;
        EXPECT_FALSE(jony->_animator->GetBool("Cry")) << p->name;
        EXPECT_FALSE(BubbleShown(*p, ChildName::Jony)) << p->name;
        EXPECT_EQ(Multiplier(*p), 2) << p->name;
    }
}

TEST_F(ChildSync, TwoPlayersReachingAChildTogetherRaiseTheMultiplierByExactlyOne) {
    // Both players stand at the child in the same frame, and every peer's copy sees both of them.
    const int ida = ViewIdOf(pa), idb = ViewIdOf(pb);
    for (auto* p : All()) {
        ChildRoom::Touch(*p, ChildName::Stepan, ida);
        ChildRoom::Touch(*p, ChildName::Stepan, idb);
    }
    room.WalkTo(*a, pa, ChildName::Stepan);
    room.WalkTo(*b, pb, ChildName::Stepan);
    UntilSeatedEverywhere(ChildName::Stepan, All());
    room.net.Run(Child::FIND_TIME + 1, kFrame);
    for (auto* p : All()) EXPECT_EQ(Multiplier(*p), 2) << p->name;
}

TEST_F(ChildSync, FindingAllFourRaisesTheMultiplierByFourEverywhere) {
    for (ChildName name : AllNames()) {
        room.WalkTo(*a, pa, name);
        UntilSeatedEverywhere(name, All());
        room.WalkHome(*a, pa);
        room.net.Run(0.3, kFrame);
    }
    for (auto* p : All()) EXPECT_EQ(Multiplier(*p), 5) << p->name;
}

TEST_F(ChildSync, TheCameraShowsOnTheFindersScreenAlone) {
    room.WalkTo(*b, pb, ChildName::Pepi);
    ASSERT_TRUE(room.net.RunUntil([&] { return Marked(*b, ChildName::Pepi); }, Child::FIND_TIME + 1, kFrame));
    EXPECT_TRUE(CameraShown(*b));
    room.net.Run(0.5, kFrame);
    EXPECT_TRUE(CameraShown(*b)) << "every peer's report reaches the finder; the camera is not cut short";
    EXPECT_FALSE(CameraShown(*a));
    room.net.Run(ChildManager::CAMERA_TIME, kFrame);
    EXPECT_FALSE(CameraShown(*b));
    EXPECT_FALSE(CameraShown(*a));
}

TEST_F(ChildSync, APlayerWhoJoinsLaterSeesTheFoundChildrenSeatedAndMarked) {
    for (ChildName name : {ChildName::Gari, ChildName::Jony}) {
        room.WalkTo(*a, pa, name);
        UntilSeatedEverywhere(name, All());
        room.WalkHome(*a, pa);
        room.net.Run(0.3, kFrame);
    }
    auto& c = room.Join("c");
    room.net.Run(Child::FIND_TIME + 0.5, kFrame);
    for (ChildName name : AllNames()) {
        const bool found = name == ChildName::Gari || name == ChildName::Jony;
        EXPECT_EQ(Seated(c, name), found) << ChildNameText(name);
        EXPECT_EQ(Marked(c, name), found) << ChildNameText(name);
        EXPECT_EQ(BubbleShown(c, name), !found) << ChildNameText(name);
    }
    EXPECT_EQ(Multiplier(c), 3);
    EXPECT_FALSE(CameraShown(c));
    for (auto* p : All()) EXPECT_EQ(Multiplier(*p), 3) << p->name << ": a joiner's replay raises nothing";
}

TEST_F(ChildSync, ABoardCallNamingNobodyChangesNothingAnywhere) {
    b->In([&] { Manager(*b)->CheckChild("Nobody", a->client().LocalActor()); });
    room.net.Run(0.3, kFrame);
    for (auto* p : All()) {
        for (ChildName name : AllNames()) EXPECT_FALSE(Marked(*p, name)) << p->name;
        EXPECT_FALSE(CameraShown(*p)) << p->name;
    }
}

// A hostile peer calls "RPC_FoundChild" itself: in another player's name, or for its own player far
// from the child. Nobody takes it; the night multiplier stays; the honest find afterwards still works.
TEST_F(ChildSync, AFindIsTakenOnlyFromTheFindersOwnPeerWithItsPlayerAtTheChild) {
    struct Case {
        const char* what;
        bool nameTheMaster;  // the call names actor 1 (the master), not the sender
        bool nearTheChild;   // the sender's player stands at the child
        bool taken;
    };
    const std::vector<Case> cases = {
        {"another player's actor, from afar", true, false, false},
        {"another player's actor, at the child", true, true, false},
        {"its own actor, from afar", false, false, false},
        {"its own actor, at the child", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Near: within reach but above the trigger, so that no peer's physics reports a find of its own.
        // (The sender has seated its own copy of the child after its first call: the master's is still
        // in its hut.)
        const ew::Vector3 at = ChildOf(*a, ChildName::Pepi)->transform().position() + ew::Vector3(0, 2.5f, 0);
        b->In([&] { pb->transform().SetPosition(c.nearTheChild ? at : ew::Vector3(0, 0.05f, 3)); });
        room.net.Run(0.3, kFrame);
        const int actor = c.nameTheMaster ? a->client().LocalActor() : b->client().LocalActor();
        b->In([&] {
            ChildOf(*b, ChildName::Pepi)->View()->Rpc("RPC_FoundChild", net::Target::ToAllBuffered, actor);
        });
        room.net.Run(Child::FIND_TIME + 0.5, kFrame);
        EXPECT_EQ(ChildOf(*a, ChildName::Pepi)->_IsFound, c.taken);
        EXPECT_EQ(Seated(*a, ChildName::Pepi), c.taken);
        EXPECT_EQ(Marked(*a, ChildName::Pepi), c.taken) << "nor does the sender's own board call mark it";
        EXPECT_EQ(Multiplier(*a), c.taken ? 2 : 1);
        EXPECT_EQ(Multiplier(*b), c.taken ? 2 : 1);
    }
    for (ChildName name : {ChildName::Gari, ChildName::Jony, ChildName::Stepan})
        for (auto* p : All()) EXPECT_FALSE(Seated(*p, name)) << p->name << " " << ChildNameText(name);
}

}  // namespace
