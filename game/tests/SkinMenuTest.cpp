// The skin menu: which skin is chosen from the stored flags, choosing and storing, the menu character,
// the language button, and the small widgets (model rotator, button press feedback, hold forwarder).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <engine/Audio.h>
#include <engine/Prefs.h>
#include <engine/UI.h>
#include <engine/World.h>

#include "Managers/MenuSkinManager.h"
#include "Managers/SettingManager.h"
#include "UI/ButtonAnimation.h"
#include "UI/UIModelRotator.h"
#include "UI/UISkinSlot.h"
#include "content/Pieces.h"

namespace {

using Stored = std::map<std::string, int>;

// A world with the settings (click sound, languages) and the skin menu of the content.
class SkinWorld {
  public:
    // The flags are stored before the build because the menu reads them when it starts. The
    // settings are built ahead of the skin menu, which uses them for clicks and languages, and the
    // closing frame runs Start so that a skin has been chosen when the constructor returns.
    explicit SkinWorld(const Stored& stored = {}) : scope_(world) {
        ew::Logger::SetConsole(false);
        for (auto& [k, v] : stored) prefs().SetInt(k, v);
        {
            ew::World::BuildScope build(world);
            content::AddSettings(world, world.CreateObject("RoomManager"));
            skinObject = content::BuildSkinMenu(world);
        }
        settings = SettingManager::Instance();
        skins = skinObject->GetComponent<MenuSkinManager>();
        Frames(1);  // Start
    }
    ew::Prefs& prefs() { return world.Service<ew::PrefsService>().prefs(); }
    void Frames(int n, double dt = 1.0 / 30.0) {
        for (int i = 0; i < n; ++i) world.Advance(dt);
    }
    Stored StoredFlags() {
        Stored out;
        // Keys that were never written are left out of the map. Comparing it with an expected map
        // therefore tells a missing flag from one stored as 0.
        for (const char* k : {"hooliganSelect", "coolguySelect", "magicianSelect"})
            if (prefs().HasKey(k)) out[k] = prefs().GetInt(k);
        return out;
    }
    // Index of every slot drawn as chosen.
    std::vector<int> DrawnChosen() {
        std::vector<int> out;
        for (auto& ref : skins->_Slots) {
            UISkinSlot* slot = ref.get();
            // A slot shows its choice in three ways: icon, character mesh and panel colour. All
            // three must agree in every slot, so a half-updated slot fails here even if the
            // returned list looks right.
            const bool icon = slot->_SelectIcon->activeSelf();
            const bool mesh = slot->_Skin._SkinMesh->activeSelf();
            const bool color = slot->_ColorPanel->color == slot->_SelecColor;
            EXPECT_EQ(icon, mesh) << "slot " << slot->_Id;
            EXPECT_EQ(icon, color) << "slot " << slot->_Id;
            if (icon) out.push_back(slot->_Id);
        }
        return out;
    }

    ew::World world;
    ew::SceneObject* skinObject = nullptr;
    SettingManager* settings = nullptr;
    MenuSkinManager* skins = nullptr;

  private:
    // Declared after the world so that it is destroyed before it, because it refers to that world.
    ew::World::Scope scope_;
};

}  // namespace

// The flags in stored exist before the menu starts, and after holds the flags expected once its
// own choice has been made, since starting can itself write them.
struct ChoiceCase {
    const char* name;
    Stored stored;
    int chosen;
    Stored after;  // the flags stored after start-up
    friend void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }
};

class SkinChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(SkinChoice, StoredFlagsDecideTheChosenSlotAtStart) {
    const ChoiceCase& c = GetParam();
    SkinWorld w(c.stored);
    EXPECT_EQ(w.skins->_SelectSkinID, c.chosen);
    // A list with exactly one entry also rules out a second slot that is still drawn as chosen.
    EXPECT_EQ(w.DrawnChosen(), std::vector<int>{c.chosen});
    EXPECT_EQ(w.StoredFlags(), c.after);
}

// In "hooligan" just one flag is stored, yet all three are present afterwards: choosing skin 1
// writes its own flag as 1 and the other two as 0.
INSTANTIATE_TEST_SUITE_P(
    Skin, SkinChoice,
    ::testing::Values(
        // Choosing the default skin at start writes the three flags as they are.
        ChoiceCase{
            "nothingStored", {}, 0, {{"hooliganSelect", 0}, {"coolguySelect", 0}, {"magicianSelect", 0}}},
        ChoiceCase{"hooligan",
                   {{"hooliganSelect", 1}},
                   1,
                   {{"hooliganSelect", 1}, {"coolguySelect", 0}, {"magicianSelect", 0}}},
        ChoiceCase{"coolguy",
                   {{"coolguySelect", 1}, {"magicianSelect", 0}},
                   2,
                   {{"hooliganSelect", 0}, {"coolguySelect", 1}, {"magicianSelect", 0}}},
        // Two flags set: the slot later in index order wins, and only its flag stays.
        ChoiceCase{"coolguyAndMagician",
                   {{"coolguySelect", 1}, {"magicianSelect", 1}},
                   3,
                   {{"hooliganSelect", 0}, {"coolguySelect", 0}, {"magicianSelect", 1}}},
        // Only exactly 1 counts as chosen.
        ChoiceCase{"notExactlyOne",
                   {{"hooliganSelect", 2}},
                   0,
                   {{"hooliganSelect", 0}, {"coolguySelect", 0}, {"magicianSelect", 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SkinMenu, ChoosingASkinMarksOnlyItsSlotAndStoresItsFlag) {
    SkinWorld w;
    w.skins->SelectSkin(3);
    EXPECT_EQ(w.skins->_SelectSkinID, 3);
    EXPECT_EQ(w.DrawnChosen(), std::vector<int>{3});
    EXPECT_TRUE(w.skins->magicianSelect);
    EXPECT_EQ(w.StoredFlags(), (Stored{{"hooliganSelect", 0}, {"coolguySelect", 0}, {"magicianSelect", 1}}));
    // Click leads to the same result as SelectSkin. Moving from 3 to 1 also has to clear the
    // magician's flag, or the next start would find two flags set and choose slot 3.
    w.skins->Click(1);
    EXPECT_EQ(w.DrawnChosen(), std::vector<int>{1});
    EXPECT_EQ(w.StoredFlags(), (Stored{{"hooliganSelect", 1}, {"coolguySelect", 0}, {"magicianSelect", 0}}));
}

TEST(SkinMenu, DefaultSkinKeepsTheFlagsSoTheNextStartBringsBackTheStoredSkin) {
    Stored stored;
    {
        SkinWorld w({{"coolguySelect", 1}});
        // Skin 0 has no flag of its own, and choosing it does not clear the others. The menu shows
        // 0 for now, but coolguySelect stays 1, so a menu started from these flags comes up with
        // skin 2.
        w.skins->SelectSkin(0);
        EXPECT_EQ(w.skins->_SelectSkinID, 0);
        EXPECT_EQ(w.DrawnChosen(), std::vector<int>{0});
        stored = w.StoredFlags();
    }
    EXPECT_EQ(stored.at("coolguySelect"), 1);
    SkinWorld next(stored);
    EXPECT_EQ(next.skins->_SelectSkinID, 2);
}

TEST(SkinMenu, TappingASlotOnTheShownMenuChoosesItWithAClick) {
    SkinWorld w;
    w.skins->HideCharacter(false);
    w.Frames(1);
    // Drops sounds queued earlier, so the first one found after the tap belongs to the tap.
    ew::AudioListener::Of(w.world).TakePendingOneShots();
    // The tap goes through the event system to the slot's object, which tests the slot's
    // connection to the manager as well as the choice itself.
    ASSERT_TRUE(ew::EventSystem::Of(w.world).ClickObject(w.skins->_Slots[2]->gameObject()));
    EXPECT_EQ(w.skins->_SelectSkinID, 2);
    auto shots = ew::AudioListener::Of(w.world).TakePendingOneShots();
    ASSERT_FALSE(shots.empty());
    EXPECT_EQ(shots.front().clip->name, "Click_1");
}

TEST(SkinMenu, HideCharacterShowsOrHidesCanvasAndCharacterAndRedrawsTheChoice) {
    SkinWorld w({{"magicianSelect", 1}});
    // Shown as the menu opens, so a first-time player can pick a skin and a language.
    EXPECT_TRUE(w.skins->_Canvas->activeSelf()) << "shown at start";
    EXPECT_TRUE(w.skins->_PlayerRoot->activeSelf());
    w.skins->HideCharacter(true);
    EXPECT_FALSE(w.skins->_Canvas->activeSelf());
    EXPECT_FALSE(w.skins->_PlayerRoot->activeSelf());
    w.skins->HideCharacter(false);
    EXPECT_TRUE(w.skins->_Canvas->activeSelf());
    EXPECT_TRUE(w.skins->_PlayerRoot->activeSelf());
    // Showing the character again redraws the slots from the current choice, so skin 3 is still
    // the one marked.
    EXPECT_EQ(w.DrawnChosen(), std::vector<int>{3});
}

TEST(SkinMenu, LanguageButtonMovesToTheNextLanguageAndShowsItsFlag) {
    SkinWorld w;
    ew::Text* title = w.skins->languageSetup.front().textUI.get();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, "Choose your look");
    // The button hands the change to the SettingManager, which moves from 0 to 1, stores it and
    // rewrites the registered texts. The menu itself then updates the flag on its button.
    w.skins->Language();
    EXPECT_EQ(w.settings->_Language, 1);
    EXPECT_EQ(w.skins->_LanguageImgButton->sprite, "flag_ru");
    EXPECT_EQ(title->text, "Выберите облик");
    EXPECT_EQ(w.prefs().GetInt("_Language", -1), 1);
    // The slots' names follow too.
    EXPECT_EQ(w.skins->_Slots[1]->languageSetup.front().textUI->text, "Хулиган");
}

TEST(SkinMenu, TheChoiceOutlivesTheMenuSceneUntilTheNextMenuReplacesIt) {
    SkinWorld w({{"hooliganSelect", 1}});
    // The scene is empty, so a skin manager found after loading it can only be the one that
    // outlived the menu.
    w.world.RegisterScene("Other", [](ew::World&) {});
    w.world.LoadScene("Other");
    w.Frames(2);
    ASSERT_NE(MenuSkinManager::Instance(), nullptr);
    EXPECT_EQ(MenuSkinManager::Instance()->_SelectSkinID, 1);

    ew::SceneObject* second = nullptr;
    {
        ew::World::BuildScope build(w.world);
        second = content::BuildSkinMenu(w.world);
    }
    // Frames are run so that the new manager can take over and the old one can be removed before
    // they are counted.
    w.Frames(2);
    EXPECT_EQ(MenuSkinManager::Instance(), second->GetComponent<MenuSkinManager>());
    // Objects already being destroyed are not counted, because they can still be in the world's
    // list although they no longer matter to the game.
    int managers = 0;
    for (auto& o : w.world.objects())
        if (!o->destroying() && o->GetComponent<MenuSkinManager>()) ++managers;
    EXPECT_EQ(managers, 1);
}

// ---- widgets ---------------------------------------------------------------------------------------

namespace {
// The scope is declared after the world because it is built from it and must be released first.
struct WidgetWorld : ::testing::Test {
    ew::World world;
    ew::World::Scope scope{world};
    void Frames(int n, double dt = 1.0 / 30.0) {
        for (int i = 0; i < n; ++i) world.Advance(dt);
    }
    // The event carries just a horizontal movement, the part that turns the model.
    static ew::PointerEventData Drag(float dx) {
        ew::PointerEventData e;
        e.delta = {dx, 0};
        return e;
    }
    // Turns the forward vector by the rotation and reads its angle in the horizontal plane, in
    // degrees. The result jumps at 180, so tests that compare successive angles must stay below
    // half a turn.
    static float Yaw(ew::Transform& t) {
        const ew::Vector3 f = t.rotation() * ew::Vector3(0, 0, 1);
        return std::atan2(f.x, f.z) * 180.0f / 3.14159265f;
    }
};
}  // namespace

using SkinWidgets = WidgetWorld;

TEST_F(SkinWidgets, DragTurnsTheTargetAboutTheVerticalAxisBySensitivity) {
    auto* target = world.CreateObject("Model");
    auto* rotator = world.CreateObject("Area")->AddComponent<UIModelRotator>();
    rotator->target = &target->transform();
    // Inertia is off so that the angle depends on the drags alone and not on the frames run
    // afterwards.
    rotator->enableInertia = false;
    Frames(1);
    rotator->OnPointerDown({});
    rotator->OnDrag(Drag(100));  // 100 px × 0.3°
    EXPECT_NEAR(Yaw(target->transform()), 30.0f, 0.01f);
    EXPECT_EQ(rotator->lastDeltaX, 100);
    rotator->invert = true;
    // With invert set, the same sensitivity works in the other direction: 50 px × 0.3° = 15° is
    // taken off the 30° already there.
    rotator->OnDrag(Drag(50));
    EXPECT_NEAR(Yaw(target->transform()), 15.0f, 0.01f);
    rotator->OnPointerUp({});
    Frames(5);
    EXPECT_NEAR(Yaw(target->transform()), 15.0f, 0.01f) << "no inertia: it stays";
}

TEST_F(SkinWidgets, FlickKeepsTurningAndSlowingUntilTheNextPress) {
    auto* target = world.CreateObject("Model");
    auto* rotator = world.CreateObject("Area")->AddComponent<UIModelRotator>();
    rotator->target = &target->transform();
    Frames(1);
    rotator->OnPointerDown({});
    rotator->OnDrag(Drag(20));  // 6° in one frame of 1/30 s: 180°/s
    EXPECT_NEAR(rotator->inertiaVel, 180.0f, 0.5f);
    rotator->OnPointerUp({});

    float last = Yaw(target->transform());
    float lastVel = rotator->inertiaVel;
    // The speed starts at 180°/s, so a frame adds less than about 6° and five frames add less than
    // about 30° to the first 6°. The angle stays far from 180, and each one can be compared with
    // the last.
    for (int i = 0; i < 5; ++i) {
        Frames(1);
        const float yaw = Yaw(target->transform());
        EXPECT_GT(yaw, last) << "frame " << i;
        EXPECT_LT(rotator->inertiaVel, lastVel);
        EXPECT_GT(rotator->inertiaVel, 0.0f);
        last = yaw;
        lastVel = rotator->inertiaVel;
    }
    rotator->OnPointerDown({});
    // A press clears the speed at once, without waiting for a frame, so the model stops under the
    // finger.
    EXPECT_EQ(rotator->inertiaVel, 0.0f);
    Frames(3);
    EXPECT_NEAR(Yaw(target->transform()), last, 1e-4f);
}

TEST_F(SkinWidgets, ButtonPressAnimatesOnceWithinItsTime) {
    auto* root = world.CreateObject("Button");
    auto* img = root->AddComponent<ew::Image>();
    auto* anim = root->AddComponent<ButtonAnimation>();
    anim->_Strenght = 0.9f;
    anim->_PressColor = ew::Color::red();
    anim->_DefaultColor = ew::Color::white();
    anim->_Images = {img};
    anim->_Root = &root->transform();
    Frames(1);

    anim->Click();
    EXPECT_EQ(img->color, ew::Color::red());
    EXPECT_FLOAT_EQ(root->transform().localScale.x, 0.9f);
    Frames(6);  // 0.2 s
    // The new colour shows whether the second click had any effect: the image would turn blue if
    // it were not ignored.
    anim->_PressColor = ew::Color::blue();
    anim->Click();  // ignored: the first press is still showing
    EXPECT_EQ(img->color, ew::Color::red());
    // Thirteen frames of 1/30 s make about 0.43 s since the first press but only 0.23 s since the
    // second. Had the second click restarted the time, the button would still look pressed here.
    Frames(7);  // past 0.4 s from the first press
    EXPECT_EQ(img->color, ew::Color::white());
    EXPECT_FLOAT_EQ(root->transform().localScale.x, 1.0f);
    EXPECT_FALSE(anim->_isClick);
    // Once the time is over, clicks count again, and this one picks up the blue set earlier.
    anim->Click();
    EXPECT_EQ(img->color, ew::Color::blue());
}

TEST_F(SkinWidgets, ButtonDisabledMidPressComesBackAtOnce) {
    auto* root = world.CreateObject("Button");
    auto* img = root->AddComponent<ew::Image>();
    auto* anim = root->AddComponent<ButtonAnimation>();
    anim->_Strenght = 1.2f;
    anim->_PressColor = ew::Color::red();
    anim->_Images = {img};
    anim->_Root = &root->transform();
    Frames(1);
    anim->Click();
    // No frame runs before the checks, so the colour, the scale and the flag must be restored
    // while the object is being switched off, not by the timer.
    root->SetActive(false);
    EXPECT_EQ(img->color, anim->_DefaultColor);
    EXPECT_FLOAT_EQ(root->transform().localScale.x, 1.0f);
    EXPECT_FALSE(anim->_isClick);
    root->SetActive(true);
    // If the flag had stayed set through the switch-off, this click would be ignored as part of a
    // press still showing.
    anim->Click();
    EXPECT_TRUE(anim->_isClick);
}
