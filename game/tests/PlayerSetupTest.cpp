// The local set-up: one HUD per player object, the HUD wired into movement, status and input, and the
// remote copies left passive.
#include "Enviroment/DayNightCycle.h"
#include "Player/PlayerSetupLinks.h"
#include "PlayerTestKit.h"
#include "UI/UIGetHit.h"

using playertest::PlayerNet;
using playertest::SoloPlayer;

namespace {

// Adds only a suite name to SoloPlayer. Its SetUp has already spawned the player and run 25
// frames, so each test starts with the local set-up finished.
class PlayerSetupTest : public SoloPlayer {};

TEST_F(PlayerSetupTest, RepeatedLocalSetUpCreatesOneHud) {
    // Spawn already ran IsLocalPlayer(true) and Start ran it again.
    EXPECT_EQ(me.hudCount(), 1);
    // Kept to compare identity: a count of one would not reveal a HUD that was destroyed and made
    // again.
    PlayerCanvas* first = me.setup->_CanvasInstance;
    In([&] { me.setup->IsLocalPlayer(true); });
    Frames(2);
    EXPECT_EQ(me.hudCount(), 1);
    EXPECT_EQ(me.setup->_CanvasInstance.get(), first);
    EXPECT_TRUE(me.setup->_IsCanvasSpawned);
}

TEST_F(PlayerSetupTest, TheHudIsWiredIntoMovementStatusAndInput) {
    PlayerCanvas* hud = me.setup->_CanvasInstance;
    ASSERT_NE(hud, nullptr);
    InputManager* input = hud->_InputManager;
    ASSERT_NE(input, nullptr);
    // The pointers are compared with the HUD's own parts, because a link to some other instance
    // would pass a mere null check.
    EXPECT_EQ(me.setup->_InputManager.get(), input);
    EXPECT_EQ(me.movement->_InputManager.get(), input);
    EXPECT_EQ(me.movement->_PlayerCanvas.get(), hud);
    // Instance() is asked inside the peer's context, since each peer has its own world.
    EXPECT_EQ(In([] { return InputManager::Instance(); }), input);
    EXPECT_EQ(me.status->_HealthBar.get(), hud->_HealthBar.get());
    EXPECT_EQ(me.status->_HungerBar.get(), hud->_EatBar.get());
    EXPECT_EQ(me.status->_ArmorHeathBar.get(), hud->_ArmorHeathBar.get());
    EXPECT_EQ(me.status->_UIGetHit.get(), hud->_UIGetHit.get());
    EXPECT_TRUE(me.movement->enabled());
    EXPECT_TRUE(me.status->enabled());
    EXPECT_TRUE(me.setup->_Camera->activeSelf());
    EXPECT_FALSE(me.body->isKinematic);
    // Start-up state of the input manager's buttons.
    EXPECT_FALSE(input->_RotateButtons->activeSelf());
    EXPECT_EQ(input->_AttackImg->sprite, input->_AttackIcon);
    // The same button serves both actions; true swaps the attack icon for the interactive one.
    input->InteractiveButton(true);
    EXPECT_EQ(input->_AttackImg->sprite, input->_InteractiveIcon);
}

TEST_F(PlayerSetupTest, DownedLockOffersTheRewardedHealOnlyWhenAdsAreAllowed) {
    // No room manager here, so no ad prompt may be shown.
    In([&] { me.status->TakeDamage(100); });
    // A hidden prompt means nothing unless the player is really downed.
    ASSERT_TRUE(me.status->_Downed);
    EXPECT_FALSE(me.setup->_CanvasInstance->_HealthKit_AD->gameObject()->activeSelf());
}

// An inventory and an interactor standing in for the real ones, to see the set-up's order of calls.
struct FakeInventory : ew::Component, PlayerInventoryLink {
    // Not owned. It must be set before IsLocalPlayer runs, as the overrides write through it
    // without a null check.
    std::vector<std::string>* calls = nullptr;
    void SetSlotContainer(ew::Transform* row) override { calls->push_back(row ? "slots" : "no slots"); }
    void SetHud(PlayerCanvas* c, InputManager* in) override {
        // Records "hud" only if the canvas already points back to this inventory, so that link has
        // to be made before SetHud is called.
        calls->push_back(c && in && c->_Inventory.get() == this ? "hud" : "hud?");
    }
    void StartSetup() override { calls->push_back("start"); }
};
struct FakeInteractor : ew::Component, PlayerInteractorLink {
    std::vector<std::string>* calls = nullptr;
    void SetInputManager(InputManager* in) override { calls->push_back(in ? "input" : "no input"); }
};

TEST(PlayerSetupLinks, InventoryInteractorAndClockJoinTheLocalSetUpInOrder) {
    PlayerNet pn;
    auto& p = pn.AddPeer("solo");
    PlayerNet::Floor(p);
    pn.Offline(p);
    std::vector<std::string> calls;
    // Created before the player, so the set-up has a clock to give the HUD to.
    DayNightCycle* cycle =
        p.In([&] { return p.world->CreateObject("Cycle")->AddComponent<DayNightCycle>(); });
    ew::SceneObject* o = p.In([&] {
        // Instantiated by hand because PlayerNet::Spawn calls IsLocalPlayer at once, which would
        // leave no moment to attach the fakes.
        auto* made = p.network().Instantiate("Player", {0, 0, 0}, ew::Quaternion::identity());
        auto* inv = made->AddComponent<FakeInventory>();
        inv->calls = &calls;
        auto* inter = made->AddComponent<FakeInteractor>();
        inter->calls = &calls;
        auto* setup = made->GetComponent<PlayerSetup>();
        setup->_Inventory = inv;
        setup->_Interactor = inter;
        setup->IsLocalPlayer(true);
        return made;
    });
    pn.Frames(3);
    // Start has run the set-up again during these frames, yet each call is listed once. The order
    // counts too: slots and HUD must be in place before the inventory starts.
    EXPECT_EQ(calls, (std::vector<std::string>{"slots", "hud", "start", "input"}));
    EXPECT_EQ(cycle->_PlayerCanvas.get(), o->GetComponent<PlayerSetup>()->_CanvasInstance.get());
    EXPECT_TRUE(o->GetComponent<FakeInventory>()->enabled());
}

TEST(PlayerSetupRemote, RemoteCopiesStayPassiveWithoutAHud) {
    PlayerNet pn;
    auto& a = pn.AddPeer("a");
    auto& b = pn.AddPeer("b");
    PlayerNet::Floor(a);
    PlayerNet::Floor(b);
    pn.Room({&a, &b});
    auto mine = pn.Spawn(b, {2, 0.02f, 0}, 3);
    pn.Frames(20);
    auto copy = PlayerNet::CopyOn(a, mine.view->viewId());
    ASSERT_NE(copy.object, nullptr);
    EXPECT_EQ(copy.hudCount(), 0);
    EXPECT_FALSE(copy.movement->enabled());
    EXPECT_FALSE(copy.status->enabled());
    EXPECT_FALSE(copy.setup->_Camera->activeSelf());
    // Kinematic, so this peer's physics does not push the copy about while the owner's pose drives
    // it.
    EXPECT_TRUE(copy.body->isKinematic);
    EXPECT_EQ(copy.status->_SkinID, 3) << "the owner's buffered skin call";
    EXPECT_TRUE(copy.status->_Skins[3]._SkinMesh->activeSelf());
    // Skin 0 is checked as well, to see that choosing 3 leaves no second mesh showing.
    EXPECT_FALSE(copy.status->_Skins[0]._SkinMesh->activeSelf());
    // The owner's copy is the only main camera on its peer; the remote rig's camera is off.
    EXPECT_EQ(b.In([] { return ew::Camera::main(); }), mine.movement->_MainCamera.get());
    // a spawned no player of its own here, so any main camera found could only belong to the
    // remote copy.
    EXPECT_EQ(a.In([] { return ew::Camera::main(); }), nullptr);
    EXPECT_EQ(mine.hudCount(), 1);
}

}  // namespace
