/*
 * Plays a player's part to finish one job: craft a named recipe at the workbench, or put up a
 * building the player carries. Frame is called with a running clock and advances a state machine
 * by one small step, sending input through hands_, walking with walk_ and searching with eyes_.
 * Crafting returns to its Check phase until the bench has enough wood and metal, while placing
 * goes through its phases once. Success is read from the game's state (piles, inventory,
 * placement), not assumed from a click. Release lets go of the input and must run while the world
 * still exists.
 */
#include "Builder.h"

#include <algorithm>
#include <sstream>

#include <engine/Camera.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/UI.h>
#include <engine/World.h>

#include "Enviroment/Chest.h"
#include "Enviroment/Ghost.h"
#include "Enviroment/LootableObject.h"
#include "Managers/ChestManager.h"
#include "Managers/CraftManager.h"
#include "Player/CameraController.h"
#include "Player/CraftSlotUI.h"
#include "Player/Inventory.h"
#include "Player/InventorySlotUI.h"
#include "Player/PlayerCanvas.h"
#include "Woodcutter.h"

namespace sim {

namespace {
constexpr const char* kFirewood = "Firewood";
constexpr const char* kScrap = "Scrap";
// Only used to judge whether the carried scrap covers the missing metal: 2 scraps count as 4
// blocks. What the shredder really gave is read from the bench.
constexpr int kScrapBlocks = 2;         // metal blocks a scrap gives the shredder
constexpr float kScrapSearch = 150;     // metres: scrap further off is not gone for
constexpr double kWalkGiveUp = 90;      // seconds of walking to one place
constexpr double kShredWait = 6;        // seconds for the shredder to take a dragged unit
constexpr double kPreviewSettle = 0.8;  // seconds for a preview to come to its place
constexpr float kPlaceDistance = Inventory::PLACE_DISTANCE;
// This and the hopper point are added to the bench's position along the world axes; the bench's
// rotation is not taken into account.
const ew::Vector3 kStandAtHopper{0, 0, 1.6f};     // from the bench, where to stand to feed it
const ew::Vector3 kHopperPoint{0, 1.15f, 0.55f};  // from the bench, where to drop onto

// Ground coordinates for messages, height left out. The precision counts significant digits, not
// decimals: 12.345 prints as 12.3 and 123.4 as 123.
std::string At(ew::Vector3 p) {
    std::ostringstream s;
    s.precision(3);
    s << "(" << p.x << ", " << p.z << ")";
    return s.str();
}
}  // namespace

bool Builder::IsBuilding(const std::string& id) {
    return id == "Map" || id == "Woodpile" || id == "Bed" || id == "Trap" || id == "FarmPlot";
}

// The buildings that are placed through a preview and a confirming press. FarmPlot is a building
// but not in this list, so PlaceFrame drags its slot onto the ground instead.
bool Builder::IsPreviewed(const std::string& id) {
    return id == "Map" || id == "Woodpile" || id == "Bed" || id == "Trap";
}

Builder::Builder(ew::World& world, bool crafting)
    : world_(world), crafting_(crafting), hands_(world), walk_(hands_), eyes_(world) {}

// Destroying an unfinished builder must not leave keys held or the panel open. Release enters the
// world's scope, so the world has to outlive the builder.
Builder::~Builder() {
    Release();
}

std::unique_ptr<Builder> Builder::Craft(ew::World& world, std::string recipe) {
    std::unique_ptr<Builder> b(new Builder(world, true));
    b->recipe_ = std::move(recipe);
    return b;
}

// The point's y becomes the world's z, and the height is taken as 0.
std::unique_ptr<Builder> Builder::Place(ew::World& world, ew::Vector2 at) {
    std::unique_ptr<Builder> b(new Builder(world, false));
    b->at_ = ew::Vector3(at.x, 0, at.y);
    return b;
}

void Builder::Release() {
    // The woodcutter is built on the world and not on hands_, so what it holds down has to be let
    // go by its own Release.
    if (cutter_) cutter_->Release();
    hands_.CancelDrag();
    hands_.ReleaseAll();
    // A craft broken off (a danger, the night, a failure) leaves the workbench's panel open over the
    // middle of the screen, where every later press of the attack input would land on it: no swing, no
    // pickup, no harvest ever again. Closed as a player closes it.
    ew::World::Scope scope(world_);
    // Release can be called from outside Frame, so it enters the world's scope itself before
    // ClosePanel asks for the bench instance.
    ClosePanel();
}

// Does nothing when there is no bench or the panel is already closed. Only direct children of the
// panel are searched for the "Close" button.
void Builder::ClosePanel() {
    CraftManager* bench = CraftManager::Instance();
    if (!bench || !bench->_CraftPanel || !bench->_CraftPanel->activeSelf()) return;
    for (ew::Transform* c : bench->_CraftPanel->transform().children())
        if (c->gameObject()->name == "Close") hands_.Click(c->gameObject());
}

// Resets the clock, the taps and the walk for the new phase. A waitUntil_ of -1 means that nothing
// is awaited, so phases testing now_ >= waitUntil_ act on their first frame. failures_ is
// deliberately not touched here: failed drags keep adding up when Shred is left and entered again,
// and only a growing pile clears them.
void Builder::SetPhase(Phase p) {
    phase_ = p;
    phaseStart_ = now_;
    waitUntil_ = -1;
    taps_ = 0;
    walk_.Reset();
}

std::string Builder::phaseName() const {
    switch (phase_) {
        case Phase::Check:
            return "getting ready";
        case Phase::GatherWood:
            return "gathering wood";
        case Phase::FindScrap:
            return "looking for scrap";
        case Phase::PickScrap:
            return "picking up scrap";
        case Phase::WalkToChest:
            return "walking to a chest for scrap";
        case Phase::OpenChest:
            return "opening a chest";
        case Phase::WalkToBench:
            return "walking to the workbench";
        case Phase::Shred:
            return "feeding the shredder";
        case Phase::OpenPanel:
            return "opening the workbench";
        case Phase::PickRecipe:
            return "choosing the recipe";
        case Phase::PressCraft:
            return "crafting";
        case Phase::AwaitItem:
            return "waiting for the crafted item";
        case Phase::WalkToSpot:
            return "walking to the spot";
        case Phase::Face:
            return "facing the spot";
        case Phase::TapSlot:
            return "tapping the building's slot";
        case Phase::Settle:
            return "watching the preview";
        case Phase::Confirm:
            return "confirming";
        case Phase::AwaitPlaced:
            return "waiting for the building";
        case Phase::DragOnto:
            return "dragging the building onto the spot";
    }
    return "?";
}

// Call once per frame with a clock that does not run backwards. While the local player is missing,
// for instance during a respawn, the phase is kept and simply resumed later, though its time
// limits go on counting.
Outcome Builder::Frame(double now) {
    now_ = now;
    // The clock need not start at 0, so the first phase is dated from the first call; otherwise
    // InPhase would count time from before the builder existed.
    if (phaseStart_ == 0 && phase_ == Phase::Check) phaseStart_ = now;
    ew::World::Scope scope(world_);
    hands_.BeginFrame();
    Body b;
    if (!b.Find(world_)) return Outcome::Wait("waiting for the local player");
    if (!b.inventory) return Outcome::Missing("the player has no inventory");
    return crafting_ ? CraftFrame(b) : PlaceFrame(b);
}

// ---- craft ------------------------------------------------------------------------------------------

bool Builder::Missing(int& wood, int& metal) const {
    // Works out what the bench's own piles still lack, not counting what the player carries. A
    // recipe of 5 wood with 3 in the pile gives 2, and a surplus gives 0. When it returns false
    // the outputs are untouched, so callers set them to 0 first.
    CraftManager* bench = CraftManager::Instance();
    if (!bench) return false;
    for (auto& s : bench->_Slots) {
        if (!s || s->_CraftData._Name != recipe_) continue;
        wood = std::max(s->_WoodCount - bench->GetWoodCount(), 0);
        metal = std::max(s->_MetalCount - bench->GetMetalCount(), 0);
        return true;
    }
    return false;
}

// Bench, recipe slot, shortage and carried units are looked up afresh each frame, so the phases
// react to what others do at the same bench. `wood` and `metal` below are what is still to be
// shredded.
Outcome Builder::CraftFrame(Body& b) {
    CraftManager* bench = CraftManager::Instance();
    if (!bench) return Outcome::Missing("the world has no workbench");
    CraftSlotUI* slot = nullptr;
    for (auto& s : bench->_Slots)
        if (s && s->_CraftData._Name == recipe_) slot = s.get();
    if (!slot) return Outcome::Missing("the workbench has no recipe \"" + recipe_ + "\"");
    int wood = 0, metal = 0;
    Missing(wood, metal);
    const int carriedWood = Eyes::DryFirewood(b);
    const int carriedScrap = Eyes::Units(b, kScrap);
    const ew::Vector3 benchAt = bench->transform().position();

    switch (phase_) {
        // Check picks the next errand from the current counts. Lacking 4 wood and 3 metal with 1
        // firewood carried, it gathers with a carry of 3, comes back here, and feeds the wood;
        // with only metal lacking, it then goes for scrap.
        case Phase::Check: {
            if (slot->_CraftData._IsSoldOut)
                return Outcome::Fail("the recipe \"" + recipe_ + "\" is sold out");
            if (carriedWood < wood) {
                WoodcutterOptions o;
                o.carry = std::max(wood - carriedWood, 1);
                o.economy = false;  // it gathers for this recipe: no flowers, trades or other crafts
                cutter_ = std::make_unique<Woodcutter>(world_, o);
                SetPhase(Phase::GatherWood);
            } else if (wood > 0 || (metal > 0 && carriedScrap > 0)) {
                // A single scrap is reason enough to go. With 3 metal lacking, one scrap brings 2
                // blocks, and Check then sends the bot out for another.
                SetPhase(Phase::WalkToBench);  // the wood goes in first: it frees the backpack for scrap
            } else if (carriedScrap * kScrapBlocks < metal) {
                SetPhase(Phase::FindScrap);
            } else {
                // Nothing is lacking any more; WalkToBench sees that and goes straight on to
                // opening the panel.
                SetPhase(Phase::WalkToBench);
            }
            return Outcome::Wait(phaseName());
        }
        case Phase::GatherWood: {
            // The woodcutter is released before it is destroyed, so that its input does not run on
            // into this builder's own. Check then counts again, since the pile may have changed
            // meanwhile.
            if (carriedWood >= wood) {
                cutter_->Release();
                cutter_.reset();
                SetPhase(Phase::Check);
                return Outcome::Wait(phaseName());
            }
            cutter_->Frame(now_);
            if (!cutter_->missing().empty()) return Outcome::Missing("gathering wood: " + cutter_->missing());
            return Outcome::Wait("gathering wood: " + cutter_->phaseName());
        }
        case Phase::FindScrap: {
            if (Eyes::BackpackFull(b))
                return Outcome::Fail("the backpack is full: no room for the scrap the recipe needs");
            // Only scrap without a parent object counts as lying about, and objects passed to Skip
            // earlier are meant to be left out.
            scrap_ = eyes_.Nearest<LootableObject>(b.position, kScrapSearch, [](LootableObject* l) {
                return l->itemData.itemName == kScrap && !l->gameObject()->destroying() &&
                       !l->transform().parent();
            });
            if (!scrap_) {
                // None lying about: what a closed chest holds may be.
                chest_ = eyes_.NearestClosedChest(b, kScrapSearch);
                if (chest_) {
                    SetPhase(Phase::WalkToChest);
                    return Outcome::Wait(phaseName());
                }
                std::ostringstream s;
                s << "the recipe \"" << recipe_ << "\" needs " << metal
                  << " more metal blocks and there is no scrap "
                  << "lying and no closed chest within " << kScrapSearch << " m (carried: " << carriedScrap
                  << ")";
                return Outcome::Fail(s.str());
            }
            SetPhase(Phase::PickScrap);
            return Outcome::Wait(phaseName());
        }
        case Phase::PickScrap: {
            LootableObject* l = scrap_.get();
            // The piece may disappear on the way, for instance because another player takes it.
            // Check recounts rather than assuming that this bot got it.
            if (!l || l->gameObject()->destroying()) {
                SetPhase(Phase::Check);
                return Outcome::Wait(phaseName());
            }
            // A tap counts only once more scrap is carried than before it. After one second
            // without that, the bot aims and taps again, up to six times for one piece.
            if (waitUntil_ >= 0) {  // after a tap: the master grants it and the slot row shows it
                if (carriedScrap > before_) {
                    SetPhase(Phase::Check);
                    return Outcome::Wait(phaseName());
                }
                if (now_ < waitUntil_) return Outcome::Wait(phaseName());
                waitUntil_ = -1;
            }
            const ew::Vector3 p = Eyes::CentreOf(l);
            // Walking aims for 1.2 m but stops as soon as 2.2 m is reached. The slack keeps small
            // shifts from sending the bot back to walking between taps.
            if (Horizontal(b.position, p) > 2.2f) {
                if (InPhase() > kWalkGiveUp || walk_.stuck() > 8) {
                    eyes_.Skip(l);
                    SetPhase(Phase::FindScrap);
                    return Outcome::Wait(phaseName());
                }
                walk_.Approach(b, now_, p, 1.2f, false);
                return Outcome::Wait(phaseName());
            }
            hands_.StickRelease();
            if (taps_ >= 6) {
                eyes_.Skip(l);
                SetPhase(Phase::FindScrap);
                return Outcome::Wait(phaseName());
            }
            // AimAt turns the view over several frames and returns false until the target is near
            // enough to the centre, so the tap is held back until then.
            if (!hands_.AimAt(b, p, 4)) return Outcome::Wait(phaseName());
            before_ = carriedScrap;
            hands_.TapAttack(b);
            ++taps_;
            waitUntil_ = now_ + 1.0;
            return Outcome::Wait(phaseName());
        }
        case Phase::WalkToChest: {
            Chest* c = chest_.get();
            if (!c || c->IsOpened()) {
                SetPhase(Phase::FindScrap);
                return Outcome::Wait(phaseName());
            }
            if (InPhase() > kWalkGiveUp || walk_.stuck() > 8) {
                eyes_.Skip(c);
                SetPhase(Phase::FindScrap);
                return Outcome::Wait(phaseName());
            }
            const ew::Vector3 at = c->transform().position();
            ChestManager* m = ChestManager::Instance();
            const bool shown = m && m->current.get() == c && m->panel && m->panel->activeInHierarchy();
            // Arrived when the game shows the panel for this very chest within its radius, or when
            // the walk has come close. A radius of 3 m walks to 1.5 m; one of 1.5 m walks to 1 m,
            // the lower bound.
            if ((shown && Horizontal(b.position, at) <= c->interactRadius) ||
                walk_.To(b, now_, at, std::max(1.0f, c->interactRadius * 0.5f), false)) {
                hands_.StickRelease();
                // SetPhase does not reset these two, and values left from an earlier chest would
                // make OpenChest believe it had already been opened.
                holdFrom_ = openedAt_ = -1;
                SetPhase(Phase::OpenChest);
            }
            return Outcome::Wait(phaseName());
        }
        case Phase::OpenChest: {
            // The hold-to-open panel: pressed for its hold time and a little more.
            hands_.StickRelease();
            Chest* c = chest_.get();
            // Tested before the chest pointer, so the pause for the falling contents is kept even
            // if the chest object vanishes after opening.
            if (openedAt_ >= 0) {  // what fell out settles beside it; then look for scrap again
                if (now_ - openedAt_ < 1.5) return Outcome::Wait(phaseName());
                SetPhase(Phase::FindScrap);
                return Outcome::Wait(phaseName());
            }
            if (!c) {
                hands_.ReleaseHold();
                SetPhase(Phase::FindScrap);
                return Outcome::Wait(phaseName());
            }
            if (c->IsOpened()) {
                hands_.ReleaseHold();
                eyes_.Skip(c);
                openedAt_ = now_;
                return Outcome::Wait(phaseName());
            }
            ChestManager* m = ChestManager::Instance();
            ew::SceneObject* panel = m ? m->panel.get() : nullptr;
            if (hands_.holding()) {
                // The extra 1.3 s allows for delay before the game counts the hold: a hold time of
                // 1.5 s is pressed for 2.8 s. After three holds that open nothing, the chest is
                // skipped.
                if (now_ - holdFrom_ < (m ? m->holdTime : 1.5) + 1.3) return Outcome::Wait(phaseName());
                hands_.ReleaseHold();
                if (++taps_ >= 3) {
                    eyes_.Skip(c);
                    SetPhase(Phase::FindScrap);
                }
                return Outcome::Wait(phaseName());
            }
            // The panel must belong to this chest, or the hold would open a neighbour. If it is
            // not up, the bot steps closer until the phase is 5 s old, then skips the chest.
            if (!m || !panel || !panel->activeInHierarchy() || m->current.get() != c) {
                if (InPhase() > 5) {
                    eyes_.Skip(c);
                    SetPhase(Phase::FindScrap);
                    return Outcome::Wait(phaseName());
                }
                walk_.To(b, now_, c->transform().position(), 0.8f, false);
                return Outcome::Wait(phaseName());
            }
            ew::RectTransform* rect = Hands::PressableRect(panel);
            if (!rect) return Outcome::Fail("the chest panel has no button to hold");
            hands_.PressHold(rect->GetWorldRect().center());
            holdFrom_ = now_;
            return Outcome::Wait(phaseName());
        }
        case Phase::WalkToBench: {
            if (wood == 0 && metal == 0) {
                SetPhase(Phase::OpenPanel);
                return Outcome::Wait(phaseName());
            }
            // Example: 2 wood and 1 metal lacking, with neither firewood nor scrap in the
            // backpack. The walk would be pointless, so Check chooses what to fetch.
            if ((wood == 0 || carriedWood == 0) && (metal == 0 || carriedScrap == 0)) {
                SetPhase(Phase::Check);  // nothing it carries is wanted yet
                return Outcome::Wait(phaseName());
            }
            if (walk_.To(b, now_, benchAt + kStandAtHopper, 0.4f, false)) {
                SetPhase(Phase::Shred);
                return Outcome::Wait(phaseName());
            }
            if (InPhase() > kWalkGiveUp) return Outcome::Fail("could not reach the workbench");
            return Outcome::Wait(phaseName());
        }
        case Phase::Shred: {
            hands_.StickRelease();
            const int pile = fed_ == kFirewood ? bench->GetWoodCount() : bench->GetMetalCount();
            // A drag spans several frames and needs DragFrame in each of them; nothing else may
            // steer the view or the pointer until it ends.
            if (hands_.dragging()) {
                hands_.DragFrame();
                return Outcome::Wait(phaseName());
            }
            if (waitUntil_ >=
                0) {  // a unit is on its way into the hopper: the pile grows when it is shredded
                // The grown pile is the proof that the unit was shredded. It also clears
                // failures_, so only three failed drags without a success between them end the
                // craft.
                if (pile > pileBefore_) {
                    waitUntil_ = -1;
                    failures_ = 0;
                } else if (now_ < waitUntil_) {
                    return Outcome::Wait("the shredder is working");
                } else {
                    waitUntil_ = -1;
                    if (++failures_ >= 3)
                        return Outcome::Fail("the shredder does not take the \"" + fed_ +
                                             "\" dragged onto its hopper");
                }
            }
            if (wood == 0 && metal == 0) {
                SetPhase(Phase::OpenPanel);
                return Outcome::Wait(phaseName());
            }
            // The walk ended within 0.4 m, and only beyond 1.2 m is it repeated, so being nudged a
            // little does not start an endless to and fro.
            if (Horizontal(b.position, benchAt + kStandAtHopper) > 1.2f) {
                SetPhase(Phase::WalkToBench);
                return Outcome::Wait(phaseName());
            }
            const ew::Vector3 hopper = benchAt + kHopperPoint;
            if (!hands_.AimAt(b, hopper, 3)) {
                if (InPhase() > 15) return Outcome::Fail("cannot look at the workbench's hopper");
                return Outcome::Wait(phaseName());
            }
            // Wood first, then scrap.
            const bool wantWood = wood > 0 && carriedWood > 0;
            const bool wantScrap = metal > 0 && carriedScrap > 0;
            InventorySlotUI* w = wantWood    ? Eyes::FirewoodWidget(b)
                                 : wantScrap ? Eyes::WidgetOf(b, kScrap)
                                             : nullptr;
            // Nothing carried is wanted any more although the recipe is still short, so Check
            // sends the bot out for the rest.
            if (!w) {
                SetPhase(Phase::Check);
                return Outcome::Wait(phaseName());
            }
            fed_ = wantWood ? kFirewood : kScrap;
            // Noted before the drag begins, as the later comparison needs the count without this
            // unit. The six seconds set below run from the start of the drag and therefore include
            // it.
            pileBefore_ = wantWood ? bench->GetWoodCount() : bench->GetMetalCount();
            if (!hands_.BeginSlotDragOnto(b, w, hopper)) {
                if (InPhase() > 15)
                    return Outcome::Fail("the workbench's hopper is behind the slot row on the screen");
                return Outcome::Wait(phaseName());
            }
            waitUntil_ = now_ + kShredWait;
            return Outcome::Wait(phaseName());
        }
        case Phase::OpenPanel: {
            if (bench->_CraftPanel && bench->_CraftPanel->activeSelf()) {
                SetPhase(Phase::PickRecipe);
                return Outcome::Wait(phaseName());
            }
            // Stays 1.5 m inside the opening distance, so that a small shift does not take the bot
            // out of reach of the button.
            if (Horizontal(b.position, benchAt) > CraftManager::OPEN_DISTANCE - 1.5f) {
                if (!walk_.To(b, now_, benchAt + kStandAtHopper, 0.5f, false))
                    return Outcome::Wait(phaseName());
            }
            hands_.StickRelease();
            if (!hands_.AimAt(b, benchAt + ew::Vector3(0, 0.9f, 0), 5)) return Outcome::Wait(phaseName());
            // The first click comes as soon as the aim is right, later ones half a second apart to
            // give the panel time to appear. The seventh ends the attempt.
            if (now_ >= waitUntil_) {
                hands_.ClickNamed("CraftOpenButton");
                waitUntil_ = now_ + 0.5;
                if (++taps_ > 6) return Outcome::Fail("the workbench's open button does not open its panel");
            }
            return Outcome::Wait(phaseName());
        }
        case Phase::PickRecipe: {
            // The bench itself says which recipe is selected. Going on after a mere click could
            // craft whatever was chosen before.
            if (bench->_CurrentCraftData.get() == slot) {
                SetPhase(Phase::PressCraft);
                return Outcome::Wait(phaseName());
            }
            if (now_ >= waitUntil_) {
                hands_.Click(slot->gameObject());
                waitUntil_ = now_ + 0.3;
                if (++taps_ > 6) return Outcome::Fail("the recipe's slot does not take the tap");
            }
            return Outcome::Wait(phaseName());
        }
        case Phase::PressCraft: {
            if (slot->_CraftData._IsSoldOut && Eyes::Units(b, recipe_) == 0)
                return Outcome::Fail("the recipe \"" + recipe_ + "\" is sold out");
            // What was shredded has left the backpack; the crafted item needs a free place in it.
            if (Eyes::BackpackFull(b))
                return Outcome::Fail("the backpack is full: the crafted item has no room");
            // Counted before the click, because an item that arrived at once would otherwise be
            // part of the baseline and never be noticed.
            before_ = Eyes::Units(b, recipe_);
            if (!bench->_CraftingButton || !hands_.Click(bench->_CraftingButton.get()))
                return Outcome::Fail("the craft button does not take the tap");
            SetPhase(Phase::AwaitItem);
            return Outcome::Wait(phaseName());
        }
        case Phase::AwaitItem: {
            // Compared with the earlier count, so an item of the same name already carried is not
            // taken for the new one.
            if (Eyes::Units(b, recipe_) > before_) {
                // Close the panel again, as a player does.
                ClosePanel();
                return Outcome::Ok("crafted " + recipe_);
            }
            if (InPhase() > 2)
                return Outcome::Fail("crafting \"" + recipe_ + "\" put nothing into the inventory");
            return Outcome::Wait(phaseName());
        }
        default:
            return Outcome::Fail("lost its way");
    }
}

// ---- place ------------------------------------------------------------------------------------------

InventorySlotUI* Builder::BuildingWidget(const Body& b) const {
    // Overwritten at each match, so the last building in the row wins: Bed, Firewood, Trap gives
    // Trap. Stays null when the player carries none.
    InventorySlotUI* last = nullptr;
    if (!b.inventory || !b.inventory->slotUIParent) return nullptr;
    for (ew::Transform* c : b.inventory->slotUIParent->children())
        if (auto* w = c->gameObject()->GetComponent<InventorySlotUI>())
            if (IsBuilding(w->_Name)) last = w;
    return last;
}

// After Check and WalkToSpot the way splits. Previewed buildings go through Face, TapSlot, Settle
// and Confirm; a FarmPlot goes to DragOnto, which finishes the job by itself.
Outcome Builder::PlaceFrame(Body& b) {
    Inventory* inv = b.inventory;
    switch (phase_) {
        case Phase::Check: {
            // TapSlot takes a running placement as the result of its own tap, so one that was
            // already there would be mistaken for this builder's.
            if (inv->IsPlacing()) return Outcome::Fail("a placement is already running");
            InventorySlotUI* w = BuildingWidget(b);
            if (!w)
                return Outcome::Fail("the player carries no building (Map, Woodpile, Bed, Trap, FarmPlot)");
            // Only the name is kept; later phases look the slot widget up again instead of holding
            // a pointer to it.
            item_ = w->_Name;
            // In first person the body turns with the view, and the preview goes where the bot looks.
            if (!b.rig->isFirstPerson) {
                if (now_ >= waitUntil_) {
                    if (++taps_ > 3)
                        return Outcome::Missing("the camera switch does not switch to first person");
                    hands_.TapButton("CameraSwitch");
                    waitUntil_ = now_ + 1.0;
                }
                return Outcome::Wait(phaseName());
            }
            SetPhase(Phase::WalkToSpot);
            return Outcome::Wait(phaseName());
        }
        case Phase::WalkToSpot: {
            // A preview appears the placing distance ahead of the player, so standing exactly that
            // far off and facing the point puts it on the spot. A dragged FarmPlot only needs the
            // ground in view, from 2 m.
            const float stand = IsPreviewed(item_) ? kPlaceDistance : 2.0f;
            if (walk_.Approach(b, now_, at_, stand, false)) {
                SetPhase(IsPreviewed(item_) ? Phase::Face : Phase::DragOnto);
                return Outcome::Wait(phaseName());
            }
            if (InPhase() > kWalkGiveUp || walk_.stuck() > 10)
                return Outcome::Fail("could not reach " + At(at_));
            return Outcome::Wait(phaseName());
        }
        case Phase::Face: {
            hands_.StickRelease();
            // Level with the eyes: the body turns to the point, the preview goes 2.5 m ahead of it.
            ew::Vector3 eyes = b.camera->transform().position();
            // Aiming at the height of the eyes keeps the view level, so only the turn to the side
            // matters.
            if (!hands_.AimAt(b, ew::Vector3(at_.x, eyes.y, at_.z), 2)) {
                if (InPhase() > 10) return Outcome::Fail("cannot turn to " + At(at_));
                return Outcome::Wait(phaseName());
            }
            SetPhase(Phase::TapSlot);
            return Outcome::Wait(phaseName());
        }
        case Phase::TapSlot: {
            // Looked at before tapping, so a placement started by the previous tap is seen first
            // and the slot is not tapped again. placing_ remembers the preview for the next
            // phases.
            if (inv->IsPlacing()) {
                placing_ = inv->placingObject.get();
                SetPhase(Phase::Settle);
                return Outcome::Wait(phaseName());
            }
            if (now_ >= waitUntil_) {
                InventorySlotUI* w = Eyes::WidgetOf(b, item_);
                if (!w) return Outcome::Fail("no \"" + item_ + "\" in the slot row");
                if (++taps_ > 4)
                    return Outcome::Fail("tapping the \"" + item_ + "\" slot starts no placement");
                hands_.TapSlot(w);
                waitUntil_ = now_ + 0.4;
            }
            return Outcome::Wait(phaseName());
        }
        case Phase::Settle: {
            if (InPhase() < kPreviewSettle) return Outcome::Wait(phaseName());
            ew::SceneObject* o = placing_.get();
            if (!o) return Outcome::Fail("the preview went away before it was confirmed");
            auto* ghost = o->GetComponent<Ghost>();
            // The game's own verdict on the position, read only after the preview has settled. A
            // preview without a Ghost component goes on to be confirmed.
            if (ghost && ghost->_IsInvalid)
                return Outcome::Fail("refused: " + item_ + " at " + At(o->transform().position()) +
                                     " is outside the campfire's zone");
            SetPhase(Phase::Confirm);
            return Outcome::Wait(phaseName());
        }
        case Phase::Confirm: {
            // The end of the placing mode counts as success. If the placed object is still there
            // its real position is reported, otherwise the one asked for.
            if (!inv->IsPlacing()) {
                ew::SceneObject* o = placing_.get();
                return Outcome::Ok("placed " + item_ + " at " +
                                   (o ? At(o->transform().position()) : At(at_)));
            }
            if (now_ >= waitUntil_) {
                if (++taps_ > 4) return Outcome::Fail("pressing the use input does not confirm the " + item_);
                hands_.TapAttack(b);
                waitUntil_ = now_ + 0.5;
            }
            return Outcome::Wait(phaseName());
        }
        case Phase::DragOnto: {
            hands_.StickRelease();
            if (hands_.dragging()) {
                // DragFrame returns true when the drag has ended; the game then gets 0.3 s to
                // build before the units are counted.
                if (hands_.DragFrame()) waitUntil_ = now_ + 0.3;
                return Outcome::Wait(phaseName());
            }
            if (waitUntil_ >= 0) {
                if (now_ < waitUntil_) return Outcome::Wait(phaseName());
                // Having fewer units than before the drag is the sign that the building was made.
                // If none has gone, the drag is repeated, and the third failure ends the job.
                if (Eyes::Units(b, item_) < before_) return Outcome::Ok("built " + item_ + " at " + At(at_));
                waitUntil_ = -1;
                if (++failures_ >= 3)
                    return Outcome::Fail("dragging the \"" + item_ + "\" slot onto " + At(at_) +
                                         " builds nothing");
            }
            if (!hands_.AimAt(b, at_, 3)) {
                if (InPhase() > 10) return Outcome::Fail("cannot look at " + At(at_));
                return Outcome::Wait(phaseName());
            }
            InventorySlotUI* w = Eyes::WidgetOf(b, item_);
            if (!w) return Outcome::Fail("no \"" + item_ + "\" in the slot row");
            before_ = Eyes::Units(b, item_);
            // When the drag cannot start, waitUntil_ stays at -1, so the next frame simply tries
            // again until the phase is 10 s old.
            if (!hands_.BeginSlotDragOnto(b, w, at_)) {
                if (InPhase() > 10) return Outcome::Fail(At(at_) + " is behind the slot row on the screen");
            }
            return Outcome::Wait(phaseName());
        }
        // Reached only in a phase that belongs to crafting, which the transitions above never set.
        default:
            return Outcome::Fail("lost its way");
    }
}

}  // namespace sim
