// The rules every creature shares: the master takes ownership, a dead creature is removed by the rule
// that fits its owner (the master's own, gone, fixed to another player, transferable), only the owner
// acts on "RPC_OwnerDestroy", and the world-space health bar shows, hides and faces the camera only
// where the creature is controlled.
#include <string>
#include <vector>

#include <engine/Camera.h>
#include <engine/Transform.h>
#include <engine/UI.h>
#include <engine/UIGraphics.h>

#include "AI/CreatureAuthority.h"
#include "AI/HealthBar.h"
#include "CreatureTestSupport.h"

using creaturetest::DuckRoom;
using creaturetest::kFrame;
using creaturetest::RecordedOwner;

namespace {

// A bare creature: a networked object that answers "RPC_OwnerDestroy" and carries a health bar.
struct Critter : ew::Component {
    // Counts arrivals of the RPC rather than removals, so a test can tell a request that was heard
    // and refused (1) from one that never reached the handler (0).
    int ownerDestroyCalls = 0;
    void Awake() override {
        GetComponent<net::NetworkedObject>()->RegisterRpc<>(
            "RPC_OwnerDestroy", net::RpcSender::Master, [this] {
                ++ownerDestroyCalls;
                CreatureAuthority::OwnerDestroy(GetComponent<net::NetworkedObject>());
            });
    }
};

void RegisterCritter(ew::World& world) {
    world.RegisterTemplate("Critter", [](ew::World& w) {
        auto* root = w.CreateObject("Critter");
        root->AddComponent<net::NetworkedObject>();
        root->AddComponent<Critter>();
        // The bar is a child object while HealthBar sits on the root, so switching barRoot off
        // hides the bar without deactivating the component that has to show it again.
        auto* bar = ew::CreateUIObject(w, "Bar", root);
        bar->AddComponent<ew::Canvas>()->renderMode = ew::Canvas::RenderMode::WorldSpace;
        bar->transform().localPosition = {0, 1, 0};
        auto* fill = ew::CreateUIObject(w, "Fill", bar);
        auto* image = fill->AddComponent<ew::Image>();
        image->type = ew::Image::Type::Filled;
        auto* hb = root->AddComponent<HealthBar>();
        hb->barRoot = bar;
        hb->heathBar = image;
        return root;
    });
}

class CritterRoom : public DuckRoom {
  public:
    CritterRoom()
        : DuckRoom([](ew::World& w) {
              auto* cam = w.CreateObject("Main Camera");
              cam->tag = "MainCamera";
              cam->transform().SetPosition({0, 5, -10});
              cam->AddComponent<ew::Camera>();
          }) {}

  protected:
    void Prepare(gametest::GamePeer& p) override {
        DuckRoom::Prepare(p);
        RegisterCritter(*p.world);
    }
};

// Instantiates as peer p, which becomes the recorded owner whether or not it is the master. The
// returned view id is the same on every peer, so View can find each peer's copy with it.
int SpawnCritter(gametest::GamePeer& p, ew::Vector3 at,
                 net::Ownership ownership = net::Ownership::Transferable) {
    return p.In([&] {
        // Room scope keeps the creature in the room when its creator leaves, which the "gone"
        // removal case depends on.
        auto* o = p.network().Instantiate("Critter", at, ew::Quaternion::identity(), net::Scope::Room, {},
                                          ownership);
        return o->GetComponent<net::NetworkedObject>()->viewId();
    });
}

// Gives null once this peer has no object with that id, which is how the tests recognise a removed
// creature.
net::NetworkedObject* View(gametest::GamePeer& p, int id) {
    return p.network().Find(id);
}

// ---- ownership and removal -------------------------------------------------------------------------------

TEST(CreatureOwnership, OnlyTheMasterTakesOwnershipAndOnlyFromSomebodyElse) {
    CritterRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    int id = SpawnCritter(b, {0, 0, 0});
    room.net.Run(0.3);
    ASSERT_EQ(RecordedOwner(a, id), b.client().LocalActor());
    EXPECT_FALSE(b.In([&] { return CreatureAuthority::TakeOwnershipIfMaster(View(b, id)); }));
    EXPECT_TRUE(a.In([&] { return CreatureAuthority::TakeOwnershipIfMaster(View(a, id)); }));
    room.net.Run(0.3);
    for (auto* p : {&a, &b}) EXPECT_EQ(RecordedOwner(*p, id), a.client().LocalActor()) << p->name;
    // Already the owner: nothing more to ask for.
    EXPECT_FALSE(a.In([&] { return CreatureAuthority::TakeOwnershipIfMaster(View(a, id)); }));
    EXPECT_TRUE(a.In([&] { return CreatureAuthority::IsMasterOwner(View(a, id)); }));
    EXPECT_FALSE(b.In([&] { return CreatureAuthority::IsMasterOwner(View(b, id)); }));
}

struct RemovalCase {
    const char* name;
    bool createdByMaster;
    net::Ownership ownership;
    // Makes b leave before the removal, so it only makes sense with createdByMaster false, when b
    // is the owner.
    bool ownerLeaves;
    bool destroyedByMaster;  // RemoveDead destroys at once on the master (else the owner does)
};

class CreatureRemoval : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(CreatureRemoval, TheDeadCreatureIsGoneEverywhere) {
    const RemovalCase c = GetParam();
    CritterRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    auto& w = room.Join("w");  // a witness that stays
    int id = SpawnCritter(c.createdByMaster ? a : b, {0, 0, 0}, c.ownership);
    room.net.Run(0.3);
    if (c.ownerLeaves) {
        b.client().LeaveRoom();
        room.net.Run(0.5);
    }
    // Fixed to a player who is still here: the master cannot take it, so that player destroys it.
    bool destroyed = a.In([&] { return CreatureAuthority::RemoveDead(View(a, id)); });
    // False does not mean the removal failed: in the "fixed" case the job falls to b, and the run
    // that follows gives b time to destroy the critter.
    EXPECT_EQ(destroyed, c.destroyedByMaster);
    room.net.Run(0.5);
    for (auto* p : c.ownerLeaves ? std::vector<gametest::GamePeer*>{&a, &w}
                                 : std::vector<gametest::GamePeer*>{&a, &b, &w})
        EXPECT_EQ(View(*p, id), nullptr) << p->name;
}

// "fixed" and "gone" differ only in b leaving: with b present RemoveDead returns false on the
// master, with b gone it returns true. The last argument turns each name into the test's suffix,
// so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Owners, CreatureRemoval,
    ::testing::Values(RemovalCase{"master", true, net::Ownership::Transferable, false, true},
                      RemovalCase{"other", false, net::Ownership::Transferable, false, true},
                      RemovalCase{"fixed", false, net::Ownership::Fixed, false, false},
                      RemovalCase{"gone", false, net::Ownership::Fixed, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CreatureRemoval, OwnerDestroyIsIgnoredByAPeerThatDoesNotOwnTheCreature) {
    CritterRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    int id = SpawnCritter(a, {0, 0, 0});
    room.net.Run(0.3);
    // a is the master, so b's handler accepts the call and counts it; b is not the owner, so
    // OwnerDestroy leaves the critter in place on both peers.
    a.In([&] { View(a, id)->RpcToPlayer("RPC_OwnerDestroy", b.client().LocalActor()); });
    room.net.Run(0.3);
    EXPECT_EQ(View(b, id)->GetComponent<Critter>()->ownerDestroyCalls, 1);
    for (auto* p : {&a, &b}) EXPECT_NE(View(*p, id), nullptr) << p->name;
    // Sent by somebody who is not the master, it is not even heard.
    b.In([&] { View(b, id)->RpcToPlayer("RPC_OwnerDestroy", a.client().LocalActor()); });
    room.net.Run(0.3);
    // a owns the critter, so it would have been destroyed had the handler run here; zero shows
    // that the master-only rule dropped the call before the handler.
    EXPECT_EQ(View(a, id)->GetComponent<Critter>()->ownerDestroyCalls, 0);
    EXPECT_NE(View(a, id), nullptr);
}

// ---- health bar ------------------------------------------------------------------------------------------

TEST(CreatureHealthBar, AShowReachesEveryPeerWithTheSameFillAndHidesAfterItsVisibleTime) {
    CritterRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    int id = SpawnCritter(a, {0, 0, 0});
    room.net.Run(0.3);
    for (auto* p : {&a, &b})
        EXPECT_FALSE(View(*p, id)->GetComponent<HealthBar>()->barRoot->activeSelf()) << p->name;
    // Sent from b, which is neither master nor owner, so starting the bar for everyone needs no
    // control of the creature. 30 of 120 gives the fill of 0.25 expected below.
    b.In([&] { View(b, id)->GetComponent<HealthBar>()->SyncShow(30, 120); });
    room.net.Run(0.3);
    for (auto* p : {&a, &b}) {
        HealthBar* bar = View(*p, id)->GetComponent<HealthBar>();
        EXPECT_TRUE(bar->barRoot->activeSelf()) << p->name;
        EXPECT_FLOAT_EQ(bar->heathBar->fillAmount(), 0.25f) << p->name;
    }
    room.net.Run(1.0);
    // A second show restarts the wait: 1.3 s after the first, 2 s after this one.
    a.In([&] { View(a, id)->GetComponent<HealthBar>()->Show(60, 120); });
    room.net.Run(1.0);
    // 2.3 s have passed since SyncShow but only 1.0 s since Show. Show acts on a's copy alone, so
    // a's bar is still up while b's has run out; 1.1 s later a's has passed its 2 s too.
    EXPECT_TRUE(View(a, id)->GetComponent<HealthBar>()->barRoot->activeSelf());
    EXPECT_FALSE(View(b, id)->GetComponent<HealthBar>()->barRoot->activeSelf());
    room.net.Run(1.1);
    EXPECT_FALSE(View(a, id)->GetComponent<HealthBar>()->barRoot->activeSelf());
}

struct FillCase {
    float current, max, fill;
};

TEST(CreatureHealthBar, TheFillIsTheShareOfHealthKeptWithinTheBar) {
    CritterRoom room;
    auto& a = room.Solo("a");
    int id = SpawnCritter(a, {0, 0, 0});
    room.net.Run(0.3);
    HealthBar* bar = View(a, id)->GetComponent<HealthBar>();
    // -20 of 100 would be -0.2 and is raised to 0; 150 of 100 would be 1.5 and is cut to 1.
    for (FillCase c : {FillCase{50, 100, 0.5f}, FillCase{-20, 100, 0}, FillCase{150, 100, 1},
                       FillCase{10, 0, 0} /* no maximum: empty, not a division by zero */}) {
        a.In([&] { bar->Show(c.current, c.max); });
        EXPECT_FLOAT_EQ(bar->heathBar->fillAmount(), c.fill) << c.current << "/" << c.max;
    }
}

TEST(CreatureHealthBar, OnlyThePeerThatControlsTheCreatureTurnsItsBarToTheCamera) {
    CritterRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    // The sideways position gives the check its force: from the camera at (0, 5, -10) the bar at
    // (4, 1, 0) lies along (4, -4, 10), whose normalized dot product with plain forward is about
    // 0.87, so a bar that never turned would fail the 0.999 limit.
    int id = SpawnCritter(a, {4, 0, 0});
    room.net.Run(0.5);
    HealthBar* mine = View(a, id)->GetComponent<HealthBar>();
    HealthBar* theirs = View(b, id)->GetComponent<HealthBar>();
    EXPECT_TRUE(mine->IsTurning());
    EXPECT_FALSE(theirs->IsTurning());
    ew::Vector3 toBar = mine->barRoot->transform().position() - ew::Vector3(0, 5, -10);
    // The bar's forward runs the same way as the line from camera to bar, so it points away from
    // the viewer, not at the camera.
    ew::Vector3 facing = mine->barRoot->transform().forward();
    EXPECT_GT(ew::Vector3::Dot(facing, toBar.normalized()), 0.999f);
    EXPECT_GT(ew::Vector3::Dot(theirs->barRoot->transform().forward(), ew::Vector3::forward()), 0.999f)
        << "the other peer's bar keeps the orientation it was made with";
}

}  // namespace
