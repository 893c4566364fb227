// The slot row: what a widget shows, taps by kind, and dragging items out into the world with the mouse
// and with touches, through the event system and the input model as the client feeds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <engine/Camera.h>

#include "Enviroment/Fireplace.h"
#include "InventoryTestKit.h"
#include "Managers/InputManager.h"
#include "Player/Axe.h"
#include "Player/CameraController.h"
#include "Player/Gun.h"

namespace {

using invtest::Item;
using invtest::Peer;

constexpr int kMouse = ew::PointerEventData::kMouse;

// Two channels are fed apart: events() gets pointer presses and moves, input() holds the state of
// mouse and touches. A test can leave one of them out to see how the drag copes.
class SlotRow : public invtest::SoloInventory {
  protected:
    // Screen points: on the floor to the left of the player, high in the sky.
    const ew::Vector2 kGround{300, 160};
    // Screen y grows upwards: 715 looks at the sky, 160 at the floor.
    const ew::Vector2 kSky{640, 715};

    // Looks the widget up anew at each call, because its place shifts as the row fills. The item
    // needs a slot, or there is no widget to ask.
    ew::Vector2 Centre(const std::string& id) { return Peer::ScreenCentre(me.widget(id)->gameObject()); }
    // Takes a point 20 units inside the right edge at half height. With few widgets, which sit
    // centred, this is a bare part of the row that still counts as the row.
    ew::Vector2 RowPoint() {
        ew::Rect r = me.inv->slotUIParent->gameObject()->GetComponent<ew::RectTransform>()->GetWorldRect();
        return {r.xMax() - 20, r.center().y};
    }
    // Where the drop ray through a screen point meets the floor (fails if it meets anything else).
    ew::Vector3 FloorUnder(ew::Vector2 screen) {
        // ASSERT macros need a function returning void, so the checks in this lambda are EXPECTs,
        // and the collider is tested for null before its name is read. Call this before dropping
        // anything, since an object lying at the point could be hit in place of the floor.
        return In([&] {
            ew::Camera* cam = ew::Camera::main(me.world());
            EXPECT_NE(cam, nullptr);
            ew::Ray ray = cam->ScreenPointToRay(screen);
            ew::RaycastHit hit;
            EXPECT_TRUE(me.world().Service<ew::PhysicsWorld>().Raycast(ray.origin, ray.direction, hit, 100));
            EXPECT_NE(hit.collider, nullptr);
            if (hit.collider) {
                EXPECT_EQ(hit.collider->gameObject()->name, "Floor");
            }
            return hit.point;
        });
    }
    // Movement and camera must both be stopped for this to be true; one of them alone gives false.
    bool Locked() {
        return me.movement()->_DisableInput &&
               me.player->GetComponentInChildren<CameraController>(true)->stopControl;
    }
    // Mouse: press on a widget, move past the drag threshold to `to` (the drag begins), button held.
    void MouseDragTo(const std::string& id, ew::Vector2 to) {
        // The button goes down in the input model before the event system sees the press, because
        // the frame's check ends a drag whose button is not held.
        In([&] {
            me.input().SetMousePosition(Centre(id));
            me.input().SetMouseButton(ew::MouseButton::Left, true);
            me.events().PointerDown(Centre(id));
            me.events().PointerMove(to);
            // The input model has to follow the pointer: a drag that the frame's check ends is
            // released at this position.
            me.input().SetMousePosition(to);
        });
    }
    // Tells both channels in one go, so PointerUp ends the drag before a frame can find the button
    // up.
    void MouseUp(ew::Vector2 at) {
        In([&] {
            me.input().SetMousePosition(at);
            me.input().SetMouseButton(ew::MouseButton::Left, false);
            me.events().PointerUp(at);
        });
    }
    // Expects exactly one unit in the world. Height is not compared, because a dropped item is
    // created above the feet and is still falling. A failed ASSERT leaves this helper, not the
    // calling test.
    void ExpectDroppedAt(const std::string& id, ew::Vector3 at) {
        auto loot = LootOf(id);
        ASSERT_EQ(loot.size(), 1u) << id;
        ew::Vector3 p = loot[0]->transform().position();
        EXPECT_NEAR(p.x, at.x, 0.05f);
        EXPECT_NEAR(p.z, at.z, 0.05f);
    }
};

// ---- what a widget shows --------------------------------------------------------------------------

TEST_F(SlotRow, AmountRoundsAndWetMark) {
    struct Case {
        const char* id;
        int amount;
        int ammo;
        bool wet;
        const char* amountText;
        const char* ammoText;
    };
    // An amount is written from two up: 1 gives an empty text, 2 gives "2". Rounds are written
    // above zero: the empty Revolver shows nothing, the flashlight with 7 shows "7".
    const Case cases[] = {
        {"Firewood", 1, 0, false, "", ""},        {"Scrap", 2, 0, false, "2", ""},
        {"Carrot", 5, 0, true, "5", ""},          {"Revolver", 1, 0, false, "", ""},
        {"Big Flashlight", 1, 7, false, "", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Add(Item(c.id, c.ammo, c.wet), c.amount);
        InventorySlotUI* w = me.widget(c.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->amountText->text, c.amountText);
        EXPECT_EQ(w->ammoText->text, c.ammoText);
        EXPECT_EQ(w->dropImage->enabled(), c.wet);
        EXPECT_EQ(w->iconImage->sprite, content::ItemIcon(c.id));
    }
}

TEST_F(SlotRow, WidgetsSitSideBySideCentredInTheRowAndCloseUpWhenMany) {
    const char* const ids[] = {"Firewood", "Scrap",  "Fur",   "Foot",  "Bandage", "Ammo",
                               "Berry",    "Carrot", "Key_1", "Key_2", "Key_3",   "Key_4"};
    // The start axe fills the first slot, so the next id sits at slots.size() - 1: with one slot
    // that is ids[0], Firewood, and the round of 3 stops after Scrap. The round of 12 goes on from
    // there. Each id must open a slot of its own, or the loop would never reach the count.
    for (int count : {3, 12}) {
        SCOPED_TRACE(count);
        while (static_cast<int>(me.inv->slots.size()) < count) Add(Item(ids[me.inv->slots.size() - 1]), 1);
        ew::Rect row = me.inv->slotUIParent->gameObject()->GetComponent<ew::RectTransform>()->GetWorldRect();
        std::vector<ew::Rect> rects;
        for (auto* w : me.widgets()) rects.push_back(w->GetComponent<ew::RectTransform>()->GetWorldRect());
        ASSERT_EQ(rects.size(), static_cast<size_t>(count));
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_GE(rects[i].xMin(), row.xMin());
            EXPECT_LE(rects[i].xMax(), row.xMax() + 0.01f);
            if (i > 0) {
                // Just the left edges have to rise, since widgets may overlap once twelve share
                // the row.
                EXPECT_GT(rects[i].xMin(), rects[i - 1].xMin());
            }
        }
        if (count == 3) {
            EXPECT_LE(rects[0].xMax(), rects[1].xMin());  // apart while they fit
            // Equal gaps at both ends, to within one unit, mean that the group is centred.
            EXPECT_NEAR(rects.front().xMin() - row.xMin(), row.xMax() - rects.back().xMax(), 1.0f);
        }
    }
}

TEST_F(SlotRow, TheAxeSlotWaitsForTheHeldAxeAndShowsItsVariant) {
    // The reference is kept aside and cleared, which puts the slot in the state before the held
    // axe exists.
    ew::Ref<Axe> axe = me.inv->_Axe;
    me.inv->_Axe = nullptr;
    me.peer->log->Clear();
    In([&] { me.widget("Axe")->Refresh(); });
    // Twelve frames must bring at least two log lines, which shows that the slot keeps asking
    // instead of giving up after one try.
    Frames(12);
    EXPECT_FALSE(me.widget("Axe")->iconImage->enabled());
    EXPECT_GE(me.peer->log->Count("Wait Axe"), 2);
    me.inv->_Axe = axe;
    // There is no second Refresh: the waiting slot has to find the axe by itself within these ten
    // frames.
    Frames(10);
    EXPECT_TRUE(me.widget("Axe")->iconImage->enabled());
    EXPECT_EQ(me.widget("Axe")->iconImage->sprite, axe->_Icon);
}

// ---- taps -----------------------------------------------------------------------------------------

TEST_F(SlotRow, TapsActByKind) {
    Add(Item("Firewood"), 2);
    Add(Item("Berry"), 2);
    Add(Item("Revolver", 12), 1);
    Frames(1);
    me.status()->_Hunger = 10;

    ASSERT_TRUE(In([&] { return me.events().ClickObject(me.widget("Firewood")->gameObject()); }));
    EXPECT_EQ(me.amountOf("Firewood"), 2);

    ASSERT_TRUE(In([&] { return me.events().ClickObject(me.widget("Berry")->gameObject()); }));
    EXPECT_EQ(me.amountOf("Berry"), 1);
    // 10 plus the berry's 100 would be 110, so the value is cut at 100.
    EXPECT_NEAR(me.status()->_Hunger, 100, 0.01f);

    ASSERT_TRUE(In([&] { return me.events().ClickObject(me.widget("Revolver")->gameObject()); }));
    EXPECT_EQ(me.inv->currentEquippedName, "Revolver");
    EXPECT_EQ(me.inv->selectedSlotUI.get(), me.widget("Revolver"));
    EXPECT_TRUE(me.widget("Revolver")->highlightFrame->enabled());
    EXPECT_FALSE(me.widget("Axe")->highlightFrame->enabled());
}

TEST_F(SlotRow, AmmoIsUsedOnlyWhenTheRevolverIsNotFull) {
    Add(Item("Revolver", 12), 1);
    Add(Item("Ammo"), 3);
    Frames(1);
    // Equipping comes first because it sets _Gun, the object that the ammo tap refills.
    In([&] { me.events().ClickObject(me.widget("Revolver")->gameObject()); });
    In([&] { me.events().ClickObject(me.widget("Ammo")->gameObject()); });
    EXPECT_EQ(me.amountOf("Ammo"), 3);  // full: nothing to reload
    // The count is lowered on the gun alone, with no frame in between, so the tap has to judge by
    // the gun and not by the 12 rounds given to the slot item.
    me.inv->_Gun->currentAmmo = 4;
    In([&] { me.events().ClickObject(me.widget("Ammo")->gameObject()); });
    EXPECT_EQ(me.amountOf("Ammo"), 2);
    // One unit of Ammo fills the gun from 4 to 12, whatever number is missing.
    EXPECT_EQ(me.inv->_Gun->currentAmmo, 12);
}

TEST_F(SlotRow, ADownedPlayersTapsEquipAndPlaceNothingButStillEat) {
    Add(Item("Spear"), 1);
    Add(Item("Trap"), 1);
    Add(Item("Carrot"), 1);
    In([&] { me.status()->TakeDamage(100); });
    Frames(2);
    // Stops here if the damage did not down the player, as the refusals below would then mean
    // nothing.
    ASSERT_TRUE(me.status()->_Downed);
    In([&] {
        me.events().ClickObject(me.widget("Spear")->gameObject());
        me.events().ClickObject(me.widget("Trap")->gameObject());
        me.events().ClickObject(me.widget("Carrot")->gameObject());
    });
    // The refused tap on the spear must not holster the axe either.
    EXPECT_EQ(me.inv->currentEquippedName, "Axe");
    EXPECT_FALSE(me.inv->IsPlacing());
    // A placement takes its unit when it starts, so an untouched count shows that none began.
    EXPECT_EQ(me.amountOf("Trap"), 1);
    EXPECT_EQ(me.amountOf("Carrot"), 0);
}

TEST_F(SlotRow, APlacementSpendsItsUnitAtOnceBlocksTapsAndConfirmsOnlyInsideTheFire) {
    Add(Item("Woodpile"), 2);
    Add(Item("Berry"), 1);
    Frames(1);
    // On the desktop the mouse button that taps the slot is still held when the placement starts.
    In([&] { me.input().SetMouseButton(ew::MouseButton::Left, true); });
    // A frame passes with the button already down, so the press is an old one when the placement
    // starts and must not be taken as a confirmation.
    Frames(1);
    In([&] { me.events().ClickObject(me.widget("Woodpile")->gameObject()); });
    ASSERT_TRUE(me.inv->IsPlacing());
    // Two were added, so the slot survives and shows 1 while the object is still being placed.
    EXPECT_EQ(me.amountOf("Woodpile"), 1);
    EXPECT_TRUE(me.inv->_InputManager->_RotateButtons->activeSelf());
    In([&] { me.events().ClickObject(me.widget("Berry")->gameObject()); });
    EXPECT_EQ(me.amountOf("Berry"), 1);
    Frames(3);
    EXPECT_TRUE(me.inv->IsPlacing());  // the held button did not confirm
    // The next presses are on the world, not on the slot row.
    In([&] { me.events().PointerMove({640, 360}); });

    // No campfire: a fresh press does not confirm.
    In([&] { me.input().SetMouseButton(ew::MouseButton::Left, false); });
    // The release has to be seen by a frame, or the next SetMouseButton would not be a fresh
    // press.
    Frames(2);
    me.peer->log->Clear();
    In([&] { me.input().SetMouseButton(ew::MouseButton::Left, true); });
    Frames(3);
    EXPECT_TRUE(me.inv->IsPlacing());
    // The log text is Russian for "cannot place the object outside the zone". The log was cleared
    // just before the press, so earlier lines do not count.
    EXPECT_GE(me.peer->log->Count("Нельзя поставить объект вне зоны"), 1);

    // With the campfire around the player, the next press places it.
    In([&] { me.input().SetMouseButton(ew::MouseButton::Left, false); });
    Frames(2);
    In([&] { me.world().CreateObject("Campfire")->AddComponent<Fireplace>(); });
    Frames(2);
    // Taken before the confirming press, so that the object can still be checked once the
    // inventory is done with it. The second ASSERT on it shows that confirming leaves it alive.
    ew::Ref<ew::SceneObject> placed = me.inv->placingObject;
    ASSERT_TRUE(placed);
    In([&] { me.input().SetMouseButton(ew::MouseButton::Left, true); });
    Frames(3);
    In([&] { me.input().SetMouseButton(ew::MouseButton::Left, false); });
    EXPECT_FALSE(me.inv->IsPlacing());
    EXPECT_FALSE(me.inv->placingRoutine.running());
    ASSERT_TRUE(placed);
    // The object ends up about 2.5 units in front of the player, with half a unit of tolerance.
    EXPECT_LT(
        ew::Vector3::Distance(placed->transform().position(),
                              me.player->transform().position() + me.player->transform().forward() * 2.5f),
        0.5f);
    EXPECT_FALSE(me.inv->_InputManager->_RotateButtons->activeSelf());
}

// ---- dragging -------------------------------------------------------------------------------------

TEST_F(SlotRow, OnlyLooseItemsCanBeDraggedOut) {
    struct Case {
        const char* id;
        bool drags;
    };
    const Case cases[] = {{"Axe", false},    {"Map", false},     {"BerrySeeds", false},   {"Firewood", true},
                          {"MeatRaw", true}, {"Revolver", true}, {"Old Flashlight", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The axe is carried from the start. Comparing with a std::string compares the text; two
        // bare char pointers would compare addresses.
        if (c.id != std::string("Axe")) Add(Item(c.id), 1);
        Frames(1);
        MouseDragTo(c.id, kGround);
        // Read before the release, because a dropped single unit takes its widget with it.
        EXPECT_EQ(me.widget(c.id)->isDragging, c.drags);
        EXPECT_EQ(Locked(), c.drags);
        MouseUp(kGround);
        Frames(1);
        EXPECT_EQ(me.amountOf(c.id), c.drags ? 0 : 1);
        EXPECT_FALSE(Locked());
    }
}

TEST_F(SlotRow, ReleasedOverTheSlotRowTheItemStays) {
    Add(Item("Firewood"), 3);
    Frames(1);
    MouseDragTo("Firewood", RowPoint());
    // Without a drag under way the unchanged amount below would prove nothing.
    ASSERT_TRUE(me.widget("Firewood")->isDragging);
    MouseUp(RowPoint());
    Frames(1);
    EXPECT_EQ(me.amountOf("Firewood"), 3);
    EXPECT_TRUE(LootOf("Firewood").empty());
    EXPECT_FALSE(me.widget("Firewood")->isDragging);
    EXPECT_TRUE(me.widget("Firewood")->iconImage->enabled());
    EXPECT_FALSE(me.widget("Firewood")->dragIcon->gameObject()->activeSelf());
}

TEST_F(SlotRow, ReleasedOverTheGroundOneUnitLandsAtThatPoint) {
    Add(Item("Firewood"), 3);
    Frames(1);
    const ew::Vector3 floor = FloorUnder(kGround);
    MouseDragTo("Firewood", kGround);
    MouseUp(kGround);
    // Checked before a frame runs: the unit leaves the stack within the release itself.
    EXPECT_EQ(me.amountOf("Firewood"), 2);
    Frames(1);
    ExpectDroppedAt("Firewood", floor);
}

TEST_F(SlotRow, ReleasedAtTheSkyOneUnitLandsOneMetreAhead) {
    Add(Item("Scrap"), 1);
    Frames(1);
    // forward() has length one, so the sum lies one metre ahead. It is the fallback when the ray
    // finds nothing to land on.
    const ew::Vector3 ahead = me.player->transform().position() + me.player->transform().forward();
    MouseDragTo("Scrap", kSky);
    MouseUp(kSky);
    Frames(1);
    ExpectDroppedAt("Scrap", ahead);
}

TEST_F(SlotRow, ADragReleasedOnItsOwnWidgetIsNotATap) {
    Add(Item("Revolver", 12), 1);
    Frames(1);
    const ew::Vector2 c = Centre("Revolver");
    // The pointer goes 40 units aside and comes back, so press and release are on the same widget.
    // That would be a click, and would equip the revolver, if no drag had begun between them.
    MouseDragTo("Revolver", c + ew::Vector2(40, 0));
    In([&] { me.events().PointerMove(c); });
    MouseUp(c);
    EXPECT_EQ(me.inv->currentEquippedName, "Axe");
    EXPECT_EQ(me.amountOf("Revolver"), 1);
}

TEST_F(SlotRow, AMouseDragLastsWhileTheButtonIsHeldAndEndsWhereItIsReleased) {
    Add(Item("Firewood"), 2);
    Frames(1);
    const ew::Vector3 floor = FloorUnder(kGround);
    // The drag is taken to the sky but released over the ground. Landing on the floor point then
    // shows that the place comes from the release and not from the last pointer move.
    MouseDragTo("Firewood", kSky);
    Frames(10);
    EXPECT_TRUE(me.widget("Firewood")->isDragging);
    EXPECT_TRUE(Locked());
    // The release reaches the input model only (the pointer left the window): the frame's check ends
    // the drag at the mouse position.
    In([&] {
        me.input().SetMousePosition(kGround);
        me.input().SetMouseButton(ew::MouseButton::Left, false);
    });
    Frames(2);
    EXPECT_FALSE(Locked());
    EXPECT_EQ(me.amountOf("Firewood"), 1);
    ExpectDroppedAt("Firewood", floor);
}

class TouchDrag : public SlotRow {
  protected:
    // A finger pressed on a widget and moved to `to`; `inInput` also tells the input model about it.
    void FingerDragTo(int finger, const std::string& id, ew::Vector2 to, bool inInput = true) {
        // The finger number serves both as touch id and as pointer id. As with the mouse, the
        // input model hears of the touch first, so the drag starts with its finger down.
        In([&] {
            if (inInput) me.input().TouchBegin(finger, Centre(id));
            me.events().PointerDown(Centre(id), finger);
            me.events().PointerMove(to, finger);
            if (inInput) me.input().TouchMove(finger, to);
        });
    }
};

TEST_F(TouchDrag, AFingerDragLastsWhileTheFingerIsDownAndEndsWhereItLifts) {
    Add(Item("Firewood"), 2);
    Frames(1);
    const ew::Vector3 floor = FloorUnder(kGround);
    FingerDragTo(0, "Firewood", kGround);
    Frames(5);
    EXPECT_TRUE(me.widget("Firewood")->isDragging);
    // The drag remembers the finger that began it, so that the frame's check can look for that
    // touch.
    EXPECT_EQ(me.widget("Firewood")->activePointerId, 0);
    EXPECT_TRUE(Locked());
    In([&] { me.input().TouchEnd(0, kGround); });  // the event system misses the lift
    Frames(2);
    EXPECT_FALSE(Locked());
    ExpectDroppedAt("Firewood", floor);
}

TEST_F(TouchDrag, AFingerDragWithNoTouchDownEndsInTheNextFrameAtThePointer) {
    Add(Item("Firewood"), 2);
    Frames(1);
    // The finger goes to the ground but the mouse position is on the row. Keeping both units shows
    // that the drag ended at the mouse position; the finger's last point would have dropped one.
    In([&] { me.input().SetMousePosition(RowPoint()); });
    FingerDragTo(0, "Firewood", kGround, false);
    ASSERT_TRUE(me.widget("Firewood")->isDragging);
    Frames(1);
    EXPECT_FALSE(me.widget("Firewood")->isDragging);
    EXPECT_EQ(me.amountOf("Firewood"), 2);  // ended over the slot row
}

TEST_F(TouchDrag, WhenOnlyOtherFingersAreDownTheDragEndsAtTheScreenOrigin) {
    Add(Item("Firewood"), 2);
    Frames(1);
    // Finger 1 is down in the input model while the dragging finger 0 is unknown to it, so the
    // check finds touches but not its own.
    In([&] { me.input().TouchBegin(1, {900, 400}); });
    FingerDragTo(0, "Firewood", kGround, false);
    Frames(2);
    EXPECT_FALSE(me.widget("Firewood")->isDragging);
    EXPECT_EQ(me.amountOf("Firewood"), 1);  // the origin is outside the row: dropped
}

}  // namespace
