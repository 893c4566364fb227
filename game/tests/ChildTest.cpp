// The lost children in a solo game: the name texts, walking up to a child (the dance, the seat, the
// board, the camera, the night multiplier), what the trigger ignores, a board call for nobody, and the
// save: the found children written, restored without a find into a continued game, their doors opened,
// and a restored child that is touched again found once more without the camera.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <engine/Animator.h>
#include <engine/UIGraphics.h>
#include <engine/physics/Collider.h>

#include "ChildTestSupport.h"
#include "Managers/SettingManager.h"
#include "Player/PlayerMovement.h"

using childtest::AllNames;
using childtest::BubbleShown;
using childtest::CameraShown;
using childtest::ChildOf;
using childtest::ChildRoom;
using childtest::Entry;
using childtest::kFrame;
using childtest::Manager;
using childtest::Marked;
using childtest::Multiplier;
using childtest::Seated;

namespace {

// Both directions are checked against the same table, so a change to one text must be made in both
// functions. These texts are also what `MarkFound` takes and what the save file holds, so renaming
// one would leave an older save with a name that no longer matches.
TEST(ChildNameText, NamesTravelAsTheirExactText) {
    struct Case {
        ChildName name;
        const char* text;
    };
    const Case cases[] = {{ChildName::Gari, "Gari"},
                          {ChildName::Pepi, "Pepi"},
                          {ChildName::Jony, "Jony"},
                          {ChildName::Stepan, "Stepan"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ChildNameText(c.name), c.text);
        EXPECT_EQ(ParseChildName(c.text), c.name) << c.text;
    }
    // Near misses must not parse: matching is by case and by every character, so "gari" and "Gari
    // " with its trailing blank are as unknown as "Nobody".
    for (const char* other : {"", "gari", "GARI", "Gari ", "Nobody"})
        EXPECT_EQ(ParseChildName(other), std::nullopt) << '"' << other << '"';
    // Values that stand for no child give an empty text, and the empty text in turn parses to no
    // child, so a bad value cannot come back as a real name.
    EXPECT_EQ(ChildNameText(static_cast<ChildName>(4)), "");
    EXPECT_EQ(ChildNameText(static_cast<ChildName>(-1)), "");
}

class SoloChildren : public ::testing::Test {
  protected:
    ChildRoom room;
    // Points at a peer held by `room`, which is declared above it and so outlives it.
    gametest::GamePeer* s = nullptr;
    // Replaced by every `Reload`, because the old scene takes its player with it. Pointers to
    // children, doors or the manager go stale in the same way and have to be fetched again
    // afterwards.
    ew::SceneObject* player = nullptr;

    void SetUp() override {
        s = &room.Solo("s");
        player = room.SpawnPlayer(*s);
    }
    // Walks up to a child, lets the find run its course and walks back to the camp.
    void Find(ChildName name) {
        // `WalkTo` merely sets the position; the frames run next let physics report the trigger.
        // They last 0.2 s longer than the dance so that the seat, the mark and the multiplier have
        // followed before the player leaves.
        room.WalkTo(*s, player, name);
        room.net.Run(Child::FIND_TIME + 0.2, kFrame);
        room.WalkHome(*s, player);
        room.net.Run(kFrame * 3, kFrame);
    }
    // Saves the found children, then continues the saved world: the scene loads again as the menu loads
    // it for a saved game.
    void SaveAndContinue() {
        s->In([&] { Manager(*s)->Save(); });
        Reload(/*continued=*/true);
    }
    // Loads the scene again, for a continued game or a new one, and spawns the player anew.
    void Reload(bool continued) {
        // This reference empties when the old manager is destroyed. Without that check
        // `WaitForScene` could be content with the old scene, since it asks just for a clock and a
        // manager, and the old ones still satisfy it until the load takes place.
        ew::Ref<ChildManager> before(Manager(*s));
        s->In([&] {
            // The flag is set before the load is requested, so the new scene already starts with
            // it. It alone decides whether the saved list is restored.
            WorldSaveManager::Instance()->_IsLoadedSave = continued;
            s->client().LoadScene("GameScene");
        });
        ASSERT_TRUE(room.net.RunUntil([&] { return !before; }, 1, kFrame)) << "the scene was not replaced";
        room.WaitForScene(*s);
        player = room.SpawnPlayer(*s);
    }
    std::vector<std::string> Stored() {
        return s->In([&] {
            std::optional<ChildrenFile> file = WorldSaveManager::Instance()->LoadChildren();
            // A placeholder entry keeps "no file was saved" apart from "a file with an empty list
            // was saved" when a comparison fails.
            return file ? file->found : std::vector<std::string>{"<nothing stored>"};
        });
    }
};

TEST_F(SoloChildren, ALostChildCriesUntilAPlayerWalksUpThenDancesIsSeatedAndMarkedAndRaisesTheMultiplier) {
    Child* gari = ChildOf(*s, ChildName::Gari);
    for (ChildName name : AllNames()) {
        EXPECT_TRUE(BubbleShown(*s, name));
        EXPECT_EQ(ChildOf(*s, name)->_Icon->sprite, ChildOf(*s, name)->_crySpr);
        EXPECT_FALSE(Marked(*s, name));
        EXPECT_FALSE(Seated(*s, name));
    }
    ASSERT_EQ(Multiplier(*s), 1);

    // The find has two stages. The touch sets `_IsFound` and starts the dance at once, with the
    // laughing bubble; the seat, the board mark and the multiplier wait until `IsFinding` turns
    // false. "Cry" stays set during the dance and is cleared at its end.
    room.WalkTo(*s, player, ChildName::Gari);
    ASSERT_TRUE(room.net.RunUntil([&] { return gari->_IsFound; }, 0.5, kFrame));
    EXPECT_TRUE(gari->IsFinding());
    EXPECT_TRUE(gari->_animator->GetBool("Dance"));
    EXPECT_TRUE(gari->_animator->GetBool("Cry"));
    EXPECT_EQ(gari->_Icon->sprite, gari->_funnySpr);
    EXPECT_FALSE(Seated(*s, ChildName::Gari)) << "seated only when the dance is over";
    EXPECT_EQ(Multiplier(*s), 1);

    ASSERT_TRUE(room.net.RunUntil([&] { return !gari->IsFinding(); }, Child::FIND_TIME + 0.2, kFrame));
    // Two more frames give the results of the finished dance time to arrive before they are
    // checked.
    room.net.Run(kFrame * 2, kFrame);
    EXPECT_FALSE(gari->_animator->GetBool("Cry"));
    EXPECT_FALSE(BubbleShown(*s, ChildName::Gari));
    EXPECT_TRUE(Seated(*s, ChildName::Gari));
    EXPECT_TRUE(Marked(*s, ChildName::Gari));
    EXPECT_EQ(Multiplier(*s), 2);
    for (ChildName other : {ChildName::Pepi, ChildName::Jony, ChildName::Stepan}) {
        EXPECT_FALSE(Marked(*s, other)) << ChildNameText(other);
        EXPECT_TRUE(BubbleShown(*s, other)) << ChildNameText(other);
    }

    // Standing on in the seated child's trigger, or coming back to it, finds nothing more.
    room.WalkHome(*s, player);
    room.net.Run(0.2, kFrame);
    // `WalkTo` reads the child's current position, so this leads to the seat by the board and not
    // to the hut. The multiplier staying at 2 shows that a second entry into the trigger does not
    // count again.
    room.WalkTo(*s, player, ChildName::Gari);
    room.net.Run(Child::FIND_TIME + 0.5, kFrame);
    EXPECT_EQ(Multiplier(*s), 2);
}

TEST_F(SoloChildren, TheFinderSeesTheChildrensCameraForFourSeconds) {
    ASSERT_FALSE(CameraShown(*s));
    room.WalkTo(*s, player, ChildName::Pepi);
    // Waiting for the mark, not for a fixed time, makes the mark the start of the camera's time.
    // The checks then fall at `CAMERA_TIME` - 0.3 s, still shown, and `CAMERA_TIME` + 0.2 s, gone
    // again.
    ASSERT_TRUE(
        room.net.RunUntil([&] { return Marked(*s, ChildName::Pepi); }, Child::FIND_TIME + 0.5, kFrame));
    EXPECT_TRUE(CameraShown(*s));
    room.net.Run(ChildManager::CAMERA_TIME - 0.3, kFrame);
    EXPECT_TRUE(CameraShown(*s));
    room.net.Run(0.5, kFrame);
    EXPECT_FALSE(CameraShown(*s));
}

TEST_F(SoloChildren, FindingAllFourRaisesTheMultiplierByFour) {
    for (ChildName name : AllNames()) Find(name);
    for (ChildName name : AllNames()) {
        EXPECT_TRUE(Seated(*s, name)) << ChildNameText(name);
        EXPECT_TRUE(Marked(*s, name)) << ChildNameText(name);
    }
    // The multiplier starts at 1 and each find adds one: 1 + 4 = 5.
    EXPECT_EQ(Multiplier(*s), 5);
}

TEST_F(SoloChildren, TheTriggerIgnoresWhatIsNoPlayerAndPlayersWithoutANetworkedObject) {
    Child* jony = ChildOf(*s, ChildName::Jony);
    // The log has a collider but no `PlayerMovement`, so it stands for any loose object that rolls
    // into the trigger.
    ew::Collider* log = s->In([&] {
        ew::World::BuildScope build(*s->world);
        auto* o = s->world->CreateObject("Log");
        return static_cast<ew::Collider*>(o->AddComponent<ew::SphereCollider>());
    });
    // A player object that lost its networked object (a copy being torn down).
    ew::Collider* bare = s->In([&] {
        ew::World::BuildScope build(*s->world);
        auto* o = s->world->CreateObject("Bare");
        o->AddComponent<PlayerMovement>();
        return static_cast<ew::Collider*>(o->AddComponent<ew::CapsuleCollider>());
    });
    // The trigger is called directly, so each kind of input is sure to reach it: no collider, a
    // collider without a player, and a player without a networked object.
    s->In([&] {
        jony->OnTriggerEnter(nullptr);
        jony->OnTriggerEnter(log);
        jony->OnTriggerEnter(bare);
    });
    // Longer than a whole find, so one that was started by mistake would have reached the board
    // and the multiplier by the time of the checks.
    room.net.Run(Child::FIND_TIME + 0.5, kFrame);
    EXPECT_FALSE(jony->_IsFound);
    EXPECT_FALSE(Marked(*s, ChildName::Jony));
    EXPECT_EQ(Multiplier(*s), 1);
}

TEST_F(SoloChildren, ABoardCallForNobodyChangesNothing) {
    s->In([&] {
        ChildManager* m = Manager(*s);
        // The local actor is passed as the finder, so a call that was wrongly accepted would also
        // bring up the camera checked at the end.
        m->MarkFound("Nobody", s->client().LocalActor());
        m->MarkFound("gari", s->client().LocalActor());
        m->MarkFound("", s->client().LocalActor());
    });
    room.net.Run(0.2, kFrame);
    for (ChildName name : AllNames()) {
        EXPECT_FALSE(Marked(*s, name)) << ChildNameText(name);
        EXPECT_FALSE(Seated(*s, name)) << ChildNameText(name);
    }
    EXPECT_FALSE(CameraShown(*s));
}

TEST_F(SoloChildren, TheFoundChildrenAreSavedInBoardOrder) {
    // Found in the order Jony, Gari but stored as Gari, Jony: the list follows the manager's
    // `_Childs`, not the order of the finds.
    Find(ChildName::Jony);
    Find(ChildName::Gari);
    s->In([&] { WorldSaveManager::Instance()->SaveNow(); });  // the HUD's save of the whole world
    EXPECT_EQ(Stored(), (std::vector<std::string>{"Gari", "Jony"}));
}

TEST_F(SoloChildren, AContinuedGameSeatsTheSavedChildrenOpensTheirDoorsAndRaisesNothing) {
    Find(ChildName::Gari);
    Find(ChildName::Stepan);
    // Two finds give 1 + 2 = 3. The new scene's clock begins at 1 again, which is why the check
    // after the restore can tell that no multiplier was sent.
    ASSERT_EQ(Multiplier(*s), 3);
    SaveAndContinue();

    ChildManager* m = Manager(*s);
    EXPECT_TRUE(m->_loaded);
    for (ChildName name : {ChildName::Gari, ChildName::Stepan}) {
        ChildData& d = Entry(*s, name);
        EXPECT_TRUE(d._IsFound) << d._Name;
        EXPECT_TRUE(Seated(*s, name)) << d._Name;
        EXPECT_TRUE(Marked(*s, name)) << d._Name;
        EXPECT_FALSE(BubbleShown(*s, name)) << d._Name;
        EXPECT_TRUE(d._Door->isOpened) << d._Name;
        // The entry's `_IsFound` and the child's own `_IsFound` are separate. A restore sets the
        // entry's and leaves the child's false, which is why touching the restored child below
        // still starts a find.
        EXPECT_FALSE(d._Child->_IsFound) << d._Name << ": a restore is no find";
    }
    for (ChildName name : {ChildName::Pepi, ChildName::Jony}) {
        ChildData& d = Entry(*s, name);
        EXPECT_FALSE(d._IsFound) << d._Name;
        EXPECT_FALSE(Marked(*s, name)) << d._Name;
        EXPECT_TRUE(BubbleShown(*s, name)) << d._Name;
        EXPECT_FALSE(d._Door->isOpened) << d._Name;
    }
    EXPECT_EQ(Multiplier(*s), 1) << "a restore sends no multiplier";
    EXPECT_FALSE(CameraShown(*s));

    // The restored child touched again is found once more; the camera stays away in a continued game,
    // for it and for a child found for the first time.
    room.WalkTo(*s, player, ChildName::Gari);
    room.net.Run(Child::FIND_TIME + 0.3, kFrame);
    EXPECT_TRUE(ChildOf(*s, ChildName::Gari)->_IsFound);
    // Counted from the new scene's 1: touching Gari again gives 2, and Pepi's first find gives 3.
    EXPECT_EQ(Multiplier(*s), 2);
    EXPECT_FALSE(CameraShown(*s));
    room.WalkHome(*s, player);
    room.net.Run(kFrame * 3, kFrame);
    Find(ChildName::Pepi);
    EXPECT_TRUE(Marked(*s, ChildName::Pepi));
    EXPECT_EQ(Multiplier(*s), 3);
    room.net.Run(0.1, kFrame);
    EXPECT_FALSE(CameraShown(*s));

    // Saving the continued game keeps the restored children and adds the new one.
    s->In([&] { Manager(*s)->Save(); });
    // Gari appears once although it was both restored and found again, and Pepi comes before
    // Stepan because of the board order.
    EXPECT_EQ(Stored(), (std::vector<std::string>{"Gari", "Pepi", "Stepan"}));
}

TEST_F(SoloChildren, ASavedListWithStrangersAndRepeatsRestoresEachKnownChildOnce) {
    s->In([&] {
        ChildrenFile file;
        // Of the six entries just "Pepi" and "Jony" name a child; the second "Pepi" repeats the
        // first, and "pepi" fails on its case. The unknown ones are skipped without ending the
        // restore, since Jony comes last and is still seated.
        file.found = {"Nobody", "Pepi", "Pepi", "pepi", "", "Jony"};
        WorldSaveManager::Instance()->SaveChildren(file);
    });
    Reload(/*continued=*/true);

    for (ChildName name : AllNames()) {
        const bool saved = name == ChildName::Pepi || name == ChildName::Jony;
        EXPECT_EQ(Marked(*s, name), saved) << ChildNameText(name);
        EXPECT_EQ(Seated(*s, name), saved) << ChildNameText(name);
        EXPECT_EQ(Entry(*s, name)._Door->isOpened, saved) << ChildNameText(name);
    }
    EXPECT_TRUE(Manager(*s)->_loaded);
}

TEST_F(SoloChildren, ANewGameKeepsEveryChildLostWhateverIsSaved) {
    s->In([&] {
        ChildrenFile file;
        file.found = {"Gari", "Pepi"};
        WorldSaveManager::Instance()->SaveChildren(file);
    });
    Reload(/*continued=*/false);
    for (ChildName name : AllNames()) EXPECT_FALSE(Marked(*s, name)) << ChildNameText(name);
    // `_loaded` stays false because the saved list is not applied at all, though it is there to be
    // read.
    EXPECT_FALSE(Manager(*s)->_loaded);
}

TEST(ChildContent, TheWorldHasFourChildrenEachInItsOwnHutAndASeatAtTheBoard) {
    gametest::GameNet net;
    auto& p = net.AddPeer("p");
    p.In([&] { p.world->LoadScene("GameScene"); });
    net.Run(0.2);
    p.In([&] {
        ChildManager* m = ChildManager::Instance();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetComponent<net::NetworkedObject>()->viewId(), 800);
        ASSERT_EQ(m->_Childs.size(), 4u);
        ASSERT_NE(m->_ChildsCamera.get(), nullptr);
        EXPECT_FALSE(m->_ChildsCamera->activeSelf());
        std::vector<const LockDoor*> doors;
        std::vector<int> quarters;
        for (size_t i = 0; i < m->_Childs.size(); ++i) {
            const ChildData& d = m->_Childs[i];
            SCOPED_TRACE(d._Name);
            // The manager's list must keep this order: the saved list and the view ids below both
            // follow it.
            EXPECT_EQ(d._ChildName, AllNames()[i]);
            EXPECT_EQ(d._Name, ChildNameText(d._ChildName));
            const Child* child = d._Child.get();
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(child->_ChildName, d._ChildName);
            EXPECT_EQ(child->GetComponent<net::NetworkedObject>()->viewId(), 801 + static_cast<int>(i));
            const ew::Vector3 at = child->transform().position();
            const float out = ew::Vector3(at.x, 0, at.z).magnitude();
            EXPECT_GE(out, 60);
            EXPECT_LE(out, 90);
            // Numbers the quarter by the signs of x and z: a child at x = -50, z = 50 gives 0 + 2
            // = 2.
            quarters.push_back((at.x >= 0 ? 1 : 0) + (at.z >= 0 ? 2 : 0));
            ASSERT_NE(d._Door.get(), nullptr) << "the hut's door";
            EXPECT_LT((d._Door->transform().position() - at).magnitude(), 5);
            // Counted before this door is added, so a door shared by two children shows up at the
            // second one.
            EXPECT_EQ(std::count(doors.begin(), doors.end(), d._Door.get()), 0);
            doors.push_back(d._Door.get());
            ASSERT_NE(d._SitPoint.get(), nullptr);
            EXPECT_LT((d._SitPoint->position() - ew::Vector3(-6, 0, 2)).magnitude(), 4) << "beside the board";
            ASSERT_NE(d._FoundGrp.get(), nullptr);
            EXPECT_FALSE(d._FoundGrp->activeSelf());
            ASSERT_NE(d._MissingTxt.get(), nullptr);
            EXPECT_FALSE(d._MissingTxt->text.empty());
            ASSERT_NE(d._NameTxt.get(), nullptr);
            EXPECT_EQ(d._NameTxt->text, d._Name);
        }
        // The children are not listed by quarter, so the numbers are sorted first; a quarter used
        // twice would then leave another one out.
        std::sort(quarters.begin(), quarters.end());
        EXPECT_EQ(quarters, (std::vector<int>{0, 1, 2, 3})) << "one child per quarter";
    });
}

TEST(ChildContent, TheBoardSpeaksThePlayersLanguageAndAFoundChildStaysMarked) {
    gametest::GameNet net;
    auto& p = net.AddPeer("p");
    p.In([&] { p.world->LoadScene("MainMenu"); });
    net.Run(0.2);
    p.In([&] { p.world->LoadScene("GameScene"); });
    net.Run(0.2);
    p.In([&] {
        SettingManager* settings = SettingManager::Instance();
        ChildManager* m = ChildManager::Instance();
        ASSERT_NE(settings, nullptr);
        ASSERT_NE(m, nullptr);
        ew::TextMesh* title = p.world->Find("ChildrenBoard")
                                  ->transform()
                                  .Find("Title")
                                  ->gameObject()
                                  ->GetComponent<ew::TextMesh>();
        ChildData& gari = m->_Childs.front();
        // Marked before the language changes, because `LanguageCheck` rewrites the board's texts
        // and must leave this one empty. The actor -1 stands for no player in the room.
        m->MarkFound(gari._Name, -1);
        settings->_Language = static_cast<int>(Languages::Russian);
        settings->LanguageCheck();
        EXPECT_EQ(title->text, "Потерянные дети");
        ew::TextMesh* foundLabel = gari._FoundGrp->GetComponentInChildren<ew::TextMesh>(true);
        ASSERT_NE(foundLabel, nullptr);
        EXPECT_EQ(foundLabel->text, "Найден!");
        EXPECT_TRUE(gari._MissingTxt->text.empty())
            << "a change of language brings no found child's mark back";
        EXPECT_EQ(gari._NameTxt->text, "Gari");
    });
}

// In the world as built: a player standing against the outside of a hut's back wall does not reach the
// child inside; one standing in the hut by the child does.
TEST(ChildContent, AChildIsReachedInsideItsHutNotThroughItsBackWall) {
    gametest::GameNet net;
    auto& p = net.AddPeer("p");
    p.In([&] {
        p.client().SetOfflineMode(true);
        p.client().CreateRoom("Solo");
    });
    ASSERT_TRUE(net.RunUntil([&] { return p.client().InRoom(); }, 2));
    p.In([&] { p.client().LoadScene("GameScene"); });
    ASSERT_TRUE(net.RunUntil([&] { return p.In([] { return ChildManager::Instance() != nullptr; }); }, 5));
    net.Run(0.2);
    for (ChildName name : AllNames()) {
        SCOPED_TRACE(ChildNameText(name));
        Child* child = p.In([&] {
            for (ChildData& d : ChildManager::Instance()->_Childs)
                if (d._ChildName == name) return d._Child.get();
            // The cast gives both returns the type `Child*`; a bare `nullptr` has its own type,
            // and the lambda's return type could not be deduced.
            return static_cast<Child*>(nullptr);
        });
        ASSERT_NE(child, nullptr);
        const ew::Vector3 at = child->transform().position();
        // The child's backward direction in the world, so the same offsets work for huts turned
        // any way.
        const ew::Vector3 back = child->transform().rotation() * ew::Vector3(0, 0, -1);
        // The wall's outer face is 0.875 m behind the child; a player's capsule has a radius of 0.35 m.
        ew::SceneObject* player = p.In([&] {
            // Wall and capsule take up 0.875 + 0.35 = 1.225 m, so at 1.24 m the player stands
            // 0.015 m clear of the wall, about as close as it can get from outside.
            ew::SceneObject* made =
                p.network().Instantiate("Player", at + back * 1.24f, ew::Quaternion::identity());
            made->GetComponent<PlayerSetup>()->IsLocalPlayer(true);
            return made;
        });
        net.Run(1.0);
        EXPECT_FALSE(child->_IsFound) << "found through the back wall";
        // A negative step along `back` puts the player half a metre in front of the child. This
        // comes after the check from outside, since a found child could no longer show that the
        // wall keeps players out.
        p.In([&] { player->transform().SetPosition(at + back * -0.5f + ew::Vector3(0, 0.1f, 0)); });
        EXPECT_TRUE(net.RunUntil([&] { return child->_IsFound; }, 1)) << "not found from inside the hut";
        // Each child gets a fresh player, so a find can be put down to the one placed at this hut.
        p.In([&] { p.network().Destroy(player); });
        net.Run(0.1);
    }
}

TEST(ChildManagerRestore, WithoutAChildListARestoreIsNoContinuedGame) {
    gametest::GameNet net;
    auto& p = net.AddPeer("p", false);
    p.In([&] {
        ew::World::BuildScope build(*p.world);
        // The manager is built bare, with no entries in `_Childs`. Applying a valid name then
        // matches nothing, and `_loaded` must stay false, as it would otherwise pass for a
        // continued game and hold back the camera.
        auto* m = p.world->CreateObject("ChildManager")->AddComponent<ChildManager>();
        m->ApplyFoundByName("Gari");
        EXPECT_FALSE(m->_loaded);
        EXPECT_TRUE(m->CaptureFound().found.empty());
    });
}

}  // namespace
