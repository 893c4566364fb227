// Networked objects across several worlds on the in-process network, on one virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <engine/Animator.h>
#include <engine/Clock.h>
#include <engine/Log.h>
#include <engine/World.h>

#include "net/InProcNetwork.h"
#include "net/scene/Network.h"

using namespace net;

namespace {

// A component that records the remote calls it receives and what it saw when it woke up.
struct Crate : ew::Component {
    // Stays -1 until Awake has run; 0 would mean it woke up without a view.
    int viewAtAwake = -1;
    std::vector<std::string> got;
    void Awake() override {
        auto* view = GetComponent<NetworkedObject>();
        viewAtAwake = view ? view->viewId() : 0;
        // The three calls cover the three sender rules, and each handler logs to got, so a test
        // can check both which calls ran and in what order.
        view->RegisterRpc<float>("RPC_SetFuel", RpcSender::Master, [this, view](float f) {
            got.push_back("fuel " + std::to_string(static_cast<int>(f)) + " from " +
                          std::to_string(view->currentRpc().sender));
        });
        view->RegisterRpc<int, std::string>("RPC_Open", RpcSender::Anyone, [this](int n, std::string who) {
            got.push_back("open " + std::to_string(n) + " " + who);
        });
        view->RegisterRpc<>("RPC_Poke", RpcSender::Owner, [this] { got.push_back("poke"); });
    }
};

void RegisterContent(ew::World& w) {
    w.RegisterTemplate("Crate", [](ew::World& world) {
        auto* o = world.CreateObject("Crate");
        o->AddComponent<NetworkedObject>()->observeTransform = true;
        o->AddComponent<Crate>();
        return o;
    });
    // A creature whose attack and flinch the controller fires and every copy shows; "Die" every peer
    // fires by itself, so it is not streamed.
    w.RegisterTemplate("Beast", [](ew::World& world) {
        auto* o = world.CreateObject("Beast");
        auto* view = o->AddComponent<NetworkedObject>();
        auto* anim = o->AddComponent<ew::Animator>();
        view->StreamAnimatorTriggers(anim, {"Attack", "GetHit"});
        return o;
    });
    w.RegisterScene("Menu", [](ew::World&) {});
    w.RegisterScene("Game", [](ew::World& world) {
        auto* fire = world.CreateObject("Fire");
        fire->AddComponent<NetworkedObject>()->sceneViewId = 5;
        fire->AddComponent<Crate>();
    });
}

// One simulated player: a world with its own Network and Client, plus its device on the shared
// network.
struct Peer {
    std::unique_ptr<ew::World> world;
    InProcNetwork::Device* device = nullptr;
    Network& network() { return Network::Of(*world); }
    Client& client() { return network().client(); }
};

class SceneNet : public ::testing::Test {
  protected:
    SceneNet() : net(clock) { ew::Logger::SetConsole(false); }

    Peer& Add(const std::string& user) {
        auto p = std::make_unique<Peer>();
        p->world = std::make_unique<ew::World>(ew::WorldOptions{.name = user, .clock = &clock});
        p->device = &net.AddDevice();
        RegisterContent(*p->world);
        p->network().Configure({.clock = &clock, .transport = p->device});
        ConnectSettings s;
        s.server = InProcNetwork::kUrl;
        s.userId = s.nickname = user;
        p->client().SetAutomaticallySyncScene(true);
        EXPECT_TRUE(p->client().ConnectUsingSettings(s));
        peers.push_back(std::move(p));
        Run(0.5);
        return *peers.back();
    }
    Peer& Join(const std::string& user) {
        Peer& p = Add(user);
        if (peers.size() == 1)
            p.client().CreateRoom("R");
        else
            p.client().JoinRoom("R");
        Run(0.5);
        EXPECT_TRUE(p.client().InRoom()) << user;
        return p;
    }
    void Run(double seconds, double dt = 1.0 / 30.0) {
        for (double t = 0; t < seconds; t += dt) {
            clock.Advance(dt);
            net.Run();
            for (auto& p : peers) p->world->Step();
            net.Run();
        }
    }
    // Network-instantiates a template on a peer, at the origin.
    static ew::SceneObject* Spawn(Peer& p, const std::string& name) {
        ew::World::Scope s(*p.world);
        return p.network().Instantiate(name, {0, 0, 0}, ew::Quaternion::identity());
    }
    // The triggers a peer's copy of an object has fired, in order.
    std::vector<std::string> Fired(Peer& p, int viewId) {
        std::vector<std::string> names;
        auto* v = p.network().Find(viewId);
        if (auto* anim = v ? v->GetComponent<ew::Animator>() : nullptr)
            for (const auto& r : anim->triggerLog()) names.push_back(r.name);
        return names;
    }
    Crate* CrateOn(Peer& p, int viewId) {
        auto* v = p.network().Find(viewId);
        return v ? v->GetComponent<Crate>() : nullptr;
    }

    // Members are destroyed in reverse order: the worlds first, then the network, then the clock
    // they all read. Changing the order would leave them with a dead clock or network.
    ew::VirtualClock clock;
    InProcNetwork net;
    std::vector<std::unique_ptr<Peer>> peers;
};

}  // namespace

TEST_F(SceneNet, InstantiationReachesEveryPeerAndLateJoinersWithTheViewIdKnownAtAwake) {
    Peer& a = Join("a");
    Peer& b = Join("b");
    ew::SceneObject* made;
    {
        ew::World::Scope s(*a.world);
        made =
            a.network().Instantiate("Crate", {1, 0, 2}, ew::Quaternion::identity(), Scope::Room, {Value(7)});
    }
    ASSERT_NE(made, nullptr);
    int id = made->GetComponent<NetworkedObject>()->viewId();
    EXPECT_EQ(id, 1001);
    EXPECT_EQ(made->GetComponent<Crate>()->viewAtAwake, id);
    Run(0.3);
    Crate* onB = CrateOn(b, id);
    ASSERT_NE(onB, nullptr);
    EXPECT_EQ(onB->viewAtAwake, id);
    EXPECT_EQ(onB->transform().position(), ew::Vector3(1, 0, 2));
    auto* viewB = onB->GetComponent<NetworkedObject>();
    EXPECT_EQ(viewB->templateName(), "Crate");
    ASSERT_EQ(viewB->instantiationData().size(), 1u);
    EXPECT_EQ(viewB->instantiationData()[0], Value(7));
    EXPECT_FALSE(viewB->IsMine());

    Peer& c = Join("c");
    Run(0.3);
    ASSERT_NE(CrateOn(c, id), nullptr);

    // Destruction by its creator removes it everywhere, and from the replay.
    {
        ew::World::Scope s(*a.world);
        a.network().Destroy(made);
    }
    Run(0.3);
    EXPECT_EQ(CrateOn(b, id), nullptr);
    EXPECT_EQ(CrateOn(c, id), nullptr);
    Peer& d = Join("d");
    Run(0.3);
    EXPECT_EQ(CrateOn(d, id), nullptr);
}

TEST_F(SceneNet, RemoteCallsAreCheckedForSenderAndArgumentTypes) {
    Peer& a = Join("a");  // master
    Peer& b = Join("b");
    ew::SceneObject* made;
    {
        ew::World::Scope s(*a.world);
        made = a.network().Instantiate("Crate", {}, ew::Quaternion::identity(), Scope::Room);
    }
    int id = made->GetComponent<NetworkedObject>()->viewId();
    Run(0.3);
    auto* viewA = a.network().Find(id);
    auto* viewB = b.network().Find(id);
    ASSERT_TRUE(viewA && viewB);

    ew::LogCapture logA(a.world->logger);
    {
        ew::World::Scope s(*b.world);
        viewB->Rpc("RPC_SetFuel", Target::ToAll, 50.0f);  // not master: dropped everywhere
        viewB->Rpc("RPC_Open", Target::ToAll, "x", 3);    // wrong types: dropped
        viewB->Rpc("RPC_Open", Target::ToAll, 3, "bee");  // fine
        viewB->Rpc("RPC_Poke", Target::ToAll);            // b does not own it: dropped
    }
    {
        ew::World::Scope s(*a.world);
        viewA->Rpc("RPC_SetFuel", Target::ToAll, 60.0f);
    }
    // The master's own ToAll call ran at once, before any network traffic.
    EXPECT_EQ(viewA->GetComponent<Crate>()->got, (std::vector<std::string>{"fuel 60 from 1"}));
    Run(0.3);
    EXPECT_EQ(viewA->GetComponent<Crate>()->got, (std::vector<std::string>{"fuel 60 from 1", "open 3 bee"}));
    EXPECT_EQ(viewB->GetComponent<Crate>()->got, (std::vector<std::string>{"open 3 bee", "fuel 60 from 1"}));
    EXPECT_TRUE(
        logA.Contains("[Net] Dropped RPC_SetFuel on view 1001 from actor 2: only the master may send it"));
    EXPECT_TRUE(
        logA.Contains("[Net] Dropped RPC_Open on view 1001 from actor 2: arguments (string,int) do not match "
                      "(int,string)"));
    EXPECT_TRUE(logA.Contains(
        "[Net] Dropped RPC_Poke on view 1001 from actor 2: only the object's owner may send it"));
}

TEST_F(SceneNet, ObservedTransformStreamsFromTheOwnerAndIsInterpolated) {
    Peer& a = Join("a");
    Peer& b = Join("b");
    ew::SceneObject* mine;
    {
        ew::World::Scope s(*b.world);
        mine = b.network().Instantiate("Crate", {0, 0, 0}, ew::Quaternion::identity());
    }
    int id = mine->GetComponent<NetworkedObject>()->viewId();
    // Created by the second player: 2 * 1000 + 1.
    EXPECT_EQ(id, 2001);
    Run(0.3);
    // A move of 5 units, below the 10 at which Update jumps, so the copy on a has to glide there.
    mine->transform().SetPosition({3, 0, 4});
    Run(1.0);
    auto* copy = a.network().Find(id);
    ASSERT_NE(copy, nullptr);
    EXPECT_LT(ew::Vector3::Distance(copy->transform().position(), {3, 0, 4}), 0.05f);
    // The copy never sends its own pose back.
    copy->transform().SetPosition({-9, 0, 0});
    Run(0.5);
    EXPECT_EQ(mine->transform().position(), ew::Vector3(3, 0, 4));
}

// An object at rest costs nothing: its state goes out when it changes, and once more for everyone when
// a player joins, so a late joiner still sees where it came to rest.
TEST_F(SceneNet, ObservedStateIsSentWhenItChangesAndOnceMoreForANewPlayer) {
    Peer& a = Join("a");
    Join("b");
    ew::SceneObject* crate;
    {
        ew::World::Scope s(*a.world);
        crate = a.network().Instantiate("Crate", {0, 0, 0}, ew::Quaternion::identity());
    }
    const int id = crate->GetComponent<NetworkedObject>()->viewId();
    crate->transform().SetPosition({5, 0, -2});
    Run(0.5);
    // Over 2 s at rest only the connection's own keep-alives go out (30 states at 15 Hz otherwise).
    const uint64_t atRest = a.client().stats().messagesOut;
    Run(2.0);
    // Pings go out once per second, so 2 seconds give two, with one to spare for where the window
    // starts.
    EXPECT_LE(a.client().stats().messagesOut - atRest, 3u);

    // One unit is far above the 0.001 tolerance, so sending starts again.
    crate->transform().SetPosition({6, 0, -2});
    Run(0.5);
    auto* onB = peers[1]->network().Find(id);
    ASSERT_NE(onB, nullptr);
    EXPECT_LT(ew::Vector3::Distance(onB->transform().position(), {6, 0, -2}), 0.05f);

    Peer& c = Join("c");
    Run(1.0);
    auto* copy = c.network().Find(id);
    ASSERT_NE(copy, nullptr);
    // The crate was created at the origin, so this position can only come from an observed state,
    // not from the creation data.
    EXPECT_LT(ew::Vector3::Distance(copy->transform().position(), {6, 0, -2}), 0.05f);
}

TEST_F(SceneNet, SceneSyncLoadsTheMastersSceneAndHoldsMessagesUntilItIsThere) {
    Peer& a = Join("a");
    Peer& b = Join("b");
    // The master stores the scene in the room's properties and loads it itself; b follows because
    // Add turned scene sync on.
    a.client().LoadScene("Game");
    Run(0.3);
    EXPECT_EQ(a.world->activeSceneName(), "Game");
    EXPECT_EQ(b.world->activeSceneName(), "Game");

    // A late joiner gets the scene and then the buffered call on the scene object, in that order.
    {
        ew::World::Scope s(*a.world);
        // View 5 comes from the scene, so the call depends on every peer having loaded "Game".
        a.network().Find(5)->Rpc("RPC_SetFuel", Target::ToAllBuffered, 42.0f);
    }
    Peer& c = Join("c");
    Run(0.5);
    EXPECT_EQ(c.world->activeSceneName(), "Game");
    ASSERT_NE(CrateOn(c, 5), nullptr);
    // Without the hold during the load, the call would arrive before view 5 exists and be dropped.
    // A single entry also shows that it was not delivered twice.
    EXPECT_EQ(CrateOn(c, 5)->got, (std::vector<std::string>{"fuel 42 from 1"}));
    EXPECT_EQ(CrateOn(b, 5)->got, (std::vector<std::string>{"fuel 42 from 1"}));
}

TEST_F(SceneNet, OfflineModeRunsTheSameCallsInProcess) {
    ew::World w({.name = "solo", .clock = &clock});
    RegisterContent(w);
    auto& network = Network::Of(w);
    network.client().SetOfflineMode(true);
    // Accepted without waiting, because offline mode counts as connected from the moment it is
    // switched on.
    network.client().CreateRoom("Solo");
    // The room itself is created through the in-process service, so the answer needs the world to
    // be stepped.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(0.02);
        w.Step();
    }
    ASSERT_TRUE(network.InRoom());
    EXPECT_TRUE(network.IsMasterClient());
    ew::World::Scope s(w);
    auto* crate = network.Instantiate("Crate", {}, ew::Quaternion::identity());
    ASSERT_NE(crate, nullptr);
    auto* view = crate->GetComponent<NetworkedObject>();
    EXPECT_TRUE(view->IsMine());
    view->Rpc("RPC_SetFuel", Target::ToAll, 5.0f);
    view->Rpc("RPC_Open", Target::ToOthers, 1, "nobody");  // there are no others
    // A single entry: ToAll ran locally inside Rpc, and ToOthers does not run on its sender.
    EXPECT_EQ(crate->GetComponent<Crate>()->got, (std::vector<std::string>{"fuel 5 from 1"}));
}

// Triggers fired on the controller reach every other copy once each: not repeated while the object
// rests, not lost when several fire between two state messages, not replayed to a late joiner, and a
// firing at rest costs one state message.
TEST_F(SceneNet, StreamedAnimatorTriggersFireOnceOnEveryCopy) {
    using Names = std::vector<std::string>;
    Peer& a = Join("a");
    Peer& b = Join("b");
    ew::SceneObject* beast = Spawn(a, "Beast");
    const int id = beast->GetComponent<NetworkedObject>()->viewId();
    auto* anim = beast->GetComponent<ew::Animator>();
    Run(0.5);
    ASSERT_NE(b.network().Find(id), nullptr);
    EXPECT_EQ(Fired(b, id), Names{});

    const uint64_t before = a.client().stats().messagesOut;
    anim->SetTrigger("Attack");
    Run(2.0);
    EXPECT_EQ(Fired(b, id), Names{"Attack"});
    EXPECT_LE(a.client().stats().messagesOut - before, 3u) << "one state message (and keep-alives)";

    // Three firings within one frame, between two state messages; "Die" is not streamed.
    anim->SetTrigger("GetHit");
    anim->SetTrigger("Attack");
    anim->SetTrigger("Attack");
    anim->SetTrigger("Die");
    Run(0.5);
    EXPECT_EQ(Fired(b, id), (Names{"Attack", "Attack", "Attack", "GetHit"}));

    // A late joiner starts from what was fired before it came.
    Peer& c = Join("c");
    Run(1.0);
    ASSERT_NE(c.network().Find(id), nullptr);
    EXPECT_EQ(Fired(c, id), Names{});
    anim->SetTrigger("GetHit");
    Run(0.5);
    EXPECT_EQ(Fired(c, id), Names{"GetHit"});
    EXPECT_EQ(Fired(b, id).size(), 5u);

    // A copy's own firing stays on that copy.
    auto* onB = b.network().Find(id)->GetComponent<ew::Animator>();
    onB->SetTrigger("Attack");
    Run(0.5);
    EXPECT_EQ(Fired(a, id).size(), 6u) << "the controller's own six, nothing back";
    EXPECT_EQ(Fired(c, id), Names{"GetHit"});
}

// Counters wrap at one byte and go on with whoever takes the object over.
TEST_F(SceneNet, StreamedTriggerCountersWrapAndGoOnWithANewController) {
    Peer& a = Join("a");
    Peer& b = Join("b");
    ew::SceneObject* beast = Spawn(a, "Beast");
    const int id = beast->GetComponent<NetworkedObject>()->viewId();
    Run(0.5);
    const int rounds = NetworkedObject::kTriggerCounterWrap + 5;
    for (int i = 0; i < rounds; ++i) {
        beast->GetComponent<ew::Animator>()->SetTrigger("Attack");
        Run(0.1);
    }
    EXPECT_EQ(Fired(b, id).size(), static_cast<size_t>(rounds));

    NetworkedObject* onB = b.network().Find(id);
    {
        ew::World::Scope s(*a.world);
        ASSERT_TRUE(beast->GetComponent<NetworkedObject>()->TransferOwnership(b.client().LocalActor()));
    }
    Run(0.5);
    ASSERT_TRUE(onB->IsMine());
    ASSERT_FALSE(beast->GetComponent<NetworkedObject>()->IsMine());
    onB->GetComponent<ew::Animator>()->SetTrigger("GetHit");
    Run(0.5);
    const std::vector<std::string> onA = Fired(a, id);
    ASSERT_EQ(onA.size(), static_cast<size_t>(rounds + 1));
    EXPECT_EQ(onA.back(), "GetHit");
}
