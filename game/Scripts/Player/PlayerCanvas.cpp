/*
 * Keeps the player's HUD in step with the game: backpack room, flower shop, trade rewards,
 * rewarded-ad offers, the solo save offer and timed hints. Handlers change a counter or pass an
 * item to the inventory, then call the method that redraws the widgets concerned, such as
 * BackpackCheck or Flowers. Ad offers work in two steps: one method starts the video, and a second
 * one, run from the completion callback, grants the reward. Routines later undo what a hint or a
 * save showed or hid. Widget references are tested before use, so some may be left unwired.
 */
#include "Player/PlayerCanvas.h"

#include <algorithm>
#include <memory>
#include <string>

#include <engine/Log.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Managers/RoomManager.h"
#include "Managers/SettingManager.h"
#include "Player/Inventory.h"
#include "Player/PlayerStatus.h"
#include "SDK/AdManager.h"
#include "Save/WorldSaveManager.h"
#include "Traider/Trader.h"

// ---- start ---------------------------------------------------------------------------------------------

void PlayerCanvas::Start() {
    if (auto* settings = SettingManager::Instance()) settings->LanguagesAdd(languageSetups);
    // Only a solo world can be saved.
    SaveButton(net::Network::Of(world()).OfflineMode());
    firstHintRoutine_ = StartRoutine(FirstHintRoutine());
}

// Goes through the same trigger as any other caller, so if the fire hint has already been shown by
// then, its flag makes this call do nothing.
ew::Routine PlayerCanvas::FirstHintRoutine() {
    co_await ew::WaitSeconds(FIRST_HINT_DELAY);
    FireHelperActive();
}

// Null both when nothing is wired in and when the wired component is of another type, so callers
// must test the result.
Inventory* PlayerCanvas::inventory() const {
    return dynamic_cast<Inventory*>(_Inventory.get());
}

// Sends a call to every copy of the player that owns this HUD, buffered; outside a room only this copy
// exists, and `local` applies it there.
template <class F, class... Args>
void PlayerCanvas::ToPlayerCopies(const char* rpc, F&& local, Args... args) {
    // The view is looked up among the parents because the HUD hangs below the player object.
    // `local` must have the same effect as the RPC does with `args`, since exactly one of the two
    // paths runs.
    auto* view = gameObject()->GetComponentInParent<net::NetworkedObject>();
    if (view && view->viewId() != 0 && net::Network::Of(world()).InRoom())
        view->Rpc(rpc, net::Target::ToAllBuffered, args...);
    else
        local();
}

// ---- ad prompts ----------------------------------------------------------------------------------------

// The room manager decides when ad prompts may be shown (it keeps them away from master handoffs);
// without one there is nobody to coordinate the ad, so none is offered.
bool PlayerCanvas::AdPromptAllowed() const {
    RoomManager* rm = RoomManager::Instance();
    return rm && rm->AdPromptAllowed();
}

// ---- backpack ------------------------------------------------------------------------------------------

void PlayerCanvas::BackpackCheck() {
    Inventory* inv = inventory();
    if (!inv) return;
    int units = inv->_ItemCount;
    // The inner max keeps the upper bound from dropping below 0, which std::clamp requires. With
    // room for 10, 7 units give a fill of 0.7 and the text "7/10"; 12 units are displayed as 10.
    _BackpackItemCurrentCount = std::clamp(units, 0, std::max(_BackpackItemMaxCount, 0));
    // A capacity of 0 counts as full, which matches the fill of 1 used below to avoid dividing by
    // zero. PlayerInteractor reads this flag to refuse pickups.
    _IsFullBackpack = _BackpackItemCurrentCount >= _BackpackItemMaxCount;
    if (_BackpackItemBar)
        _BackpackItemBar->SetFillAmount(_BackpackItemMaxCount > 0
                                            ? static_cast<float>(_BackpackItemCurrentCount) /
                                                  static_cast<float>(_BackpackItemMaxCount)
                                            : 1.0f);
    if (_BackpackItemCountTxt)
        _BackpackItemCountTxt->text =
            std::to_string(_BackpackItemCurrentCount) + "/" + std::to_string(_BackpackItemMaxCount);
    if (_BackpackFullPanel) _BackpackFullPanel->SetActive(_IsFullBackpack);
    if (_BackpackBarPanel) _BackpackBarPanel->SetActive(!_IsFullBackpack);
    // Runs after the flag is recomputed, so the extra-slot offer appears and disappears together
    // with the full panel.
    BackpackSlotActive(_IsFullBackpack);
}

// Raises the capacity before the redraw, so a full 10/10 backpack becomes 10/15 and the full panel
// gives way to the bar. Without an inventory the capacity still grows, but BackpackCheck returns
// before drawing it.
void PlayerCanvas::BackpackLevelUp() {
    _BackpackItemMaxCount += LARGE_BACKPACK_ROOM;
    if (Inventory* inv = inventory()) inv->BackpackUpgrade();
    BackpackCheck();
}

void PlayerCanvas::BackpackSlotActive(bool active) {
    if (!_BackpackSlot_AD) return;
    _BackpackSlot_AD->gameObject()->SetActive(active && _BackpackSlotCount > 0 && AdPromptAllowed());
}

void PlayerCanvas::BackpackAddSlotAD() {
    AdManager* ads = AdManager::Instance();
    // Readiness can change between showing the button and pressing it, so it is tested again here.
    if (!ads || !ads->_RewardedADReady) {
        BackpackSlotActive(false);
        return;
    }
    // The callback runs at some later time, so it holds a reference and tests it before touching
    // the HUD.
    ew::Ref<PlayerCanvas> self(this);
    ads->ShowRewardedVideo(
        "BackpackAddSlot",
        [self] {
            if (self) self->BackpackAddSlot();
        },
        nullptr);
}

void PlayerCanvas::BackpackAddSlot() {
    // Guards the count against going below 0 if a reward arrives when no slots are left. Starting
    // from 3 slots and room for 10, three rewards lead to room for 13 and end the offer.
    if (_BackpackSlotCount <= 0) return;
    BackpackSlotActive(false);
    _BackpackItemMaxCount += 1;
    _BackpackSlotCount -= 1;
    // Must follow both counter changes: it redraws from the new maximum and, through
    // BackpackSlotActive, decides from the remaining slots whether the offer returns.
    BackpackCheck();
}

// ---- fairy shop ----------------------------------------------------------------------------------------

void PlayerCanvas::Flowers(int add) {
    // Buy passes a negative amount to spend flowers: with 12 flowers and a price of 5, both texts
    // read " 7". This method does not check for a negative total, so the caller must make sure the
    // flowers suffice.
    _FlowersCount += add;
    std::string txt = " " + std::to_string(_FlowersCount);
    if (_FlowersCountTxt) _FlowersCountTxt->text = txt;
    if (_FlowersInCountTxt) _FlowersInCountTxt->text = txt;
    if (_FlowersPanel) _FlowersPanel->SetActive(_FlowersCount > 0);
}

void PlayerCanvas::OpenFairyPanel(bool active) {
    _IsOpenFairyPanel = active;
    if (_FairyPanel) _FairyPanel->SetActive(active);
    // A price equal to the count is covered, so 5 flowers show the button of an offer costing 5.
    for (auto& seed : _Seeds)
        if (seed._BuyButton) seed._BuyButton->SetActive(_FlowersCount >= seed._Price);
}

void PlayerCanvas::Buy(const std::string& name) {
    // Points into _Seeds, so that vector must not change while the purchase runs. If two offers
    // share a name, the later one is used.
    const Seed* offer = nullptr;
    for (auto& seed : _Seeds)
        if (seed._Name == name) offer = &seed;
    Inventory* inv = inventory();
    // Checked before any flowers are spent, so an unknown name or an absent inventory costs
    // nothing.
    if (!offer || !inv) return;
    // The buy button shows only when the flowers cover the price; a press that arrives anyway buys nothing.
    if (_FlowersCount < offer->_Price) return;
    Flowers(-offer->_Price);
    // Each purchase builds its own item object, so packs bought one after another share no state.
    auto pack = std::make_shared<ItemData>();
    pack->itemName = offer->_Name;
    pack->icon = offer->_Icon;
    pack->itemType = ItemType::Seed;
    pack->maxStack = 1;
    pack->isDefault = false;
    inv->AddItem(pack, 1);
    OpenFairyPanel(false);
}

// ---- trade rewards -------------------------------------------------------------------------------------

void PlayerCanvas::OpenTradePanel(bool active, Trader* trader) {
    // A null trader leaves the earlier one in place, which lets ClickGetItem close the panel
    // without naming it.
    if (trader) _Trader = trader;
    _IsOpenTraderPanel = active;
    if (_TraderPanel) _TraderPanel->SetActive(active);
    // Cleared before the early return so that TradeOffers() is empty once the panel is closed.
    tradeOffers_.clear();
    if (!active) return;
    // Widgets stay in the container between openings, so all of them are switched off first and
    // only the offered ones are switched on again below.
    if (_SlotContainer)
        for (ew::Transform* child : _SlotContainer->children()) child->gameObject()->SetActive(false);
    const std::string request = _Trader ? _Trader->_CurrentItemName : std::string();
    const SlotParts* part = nullptr;
    for (const SlotParts& p : _Parts)
        if (p._Name == request) {
            part = &p;
            break;
        }
    if (!part) {
        ew::Log::Warning("Part not found for: " + request);
        return;
    }
    Inventory* inv = inventory();
    auto carried = [&](const std::string& id) { return inv && inv->HasItem(id); };
    // Keeps one spare from standing in for two rewards. If the player carries rewards A and B and
    // the spares are C and D, A becomes C and B becomes D.
    auto offered = [&](const std::string& id) {
        return std::find(tradeOffers_.begin(), tradeOffers_.end(), id) != tradeOffers_.end();
    };
    for (const ItemData& reward : part->_TradeSlot) {
        if (!carried(reward.itemName)) {
            tradeOffers_.push_back(reward.itemName);
            continue;
        }
        for (const ItemData& spare : _SpareItems)
            if (!carried(spare.itemName) && !offered(spare.itemName)) {
                tradeOffers_.push_back(spare.itemName);
                break;
            }
    }
    // Trimmed only after the swaps, so rewards dropped for want of a spare take up no place and
    // the first three that remain are kept in order.
    if (tradeOffers_.size() > MAX_TRADE_OFFERS) tradeOffers_.resize(MAX_TRADE_OFFERS);
    std::vector<ew::RectTransform*> shown;
    for (const std::string& id : tradeOffers_) {
        ew::Transform* widget = nullptr;
        if (_SlotContainer)
            for (ew::Transform* child : _SlotContainer->children())
                if (child->gameObject()->name == id) {
                    // Widgets are matched to rewards by object name, so renaming one in the
                    // container breaks its link to the item id.
                    widget = child;
                    break;
                }
        if (!widget) {
            ew::Log::Warning("Slot not found in UI: " + id);
            continue;
        }
        widget->gameObject()->SetActive(true);
        shown.push_back(widget->gameObject()->GetComponent<ew::RectTransform>());
    }
    // The offered widgets side by side, centred in the container.
    float width = 0;
    // Each widget adds one gap, which is one too many for the row; the start position below takes
    // it off again. Two widgets of 100 sum to 260, the row is 230 wide and starts at -115, and the
    // centres land at -65 and 65.
    for (ew::RectTransform* rt : shown)
        if (rt) width += rt->sizeDelta.x + TRADE_OFFER_GAP;
    float x = -(width - TRADE_OFFER_GAP) / 2;
    for (ew::RectTransform* rt : shown) {
        if (!rt) continue;
        rt->anchoredPosition = {x + rt->sizeDelta.x / 2, rt->anchoredPosition.y};
        x += rt->sizeDelta.x + TRADE_OFFER_GAP;
    }
}

void PlayerCanvas::ClickGetItem(const std::string& itemName) {
    Inventory* inv = inventory();
    // Looks up the full reward list rather than the current offers; a name without a record grants
    // nothing, yet the trader still hides and the panel closes.
    for (const ItemData& reward : _TradeSlots) {
        if (reward.itemName != itemName) continue;
        if (itemName == "Armor") {
            PlayerStatus* status = gameObject()->GetComponentInParent<PlayerStatus>();
            // The trailing `true` is the RPC's argument and has to agree with the value used in
            // the local call.
            ToPlayerCopies(
                "SetArmorRPC",
                [status] {
                    if (status) status->SetArmorActive(true);
                },
                true);
        } else if (itemName == "Good Axe") {
            if (inv) inv->AxeUpgrade(1);
        } else if (itemName == "Unique Axe") {
            if (inv) inv->AxeUpgrade(2);
        } else if (itemName == "Large Backpack") {
            BackpackLevelUp();
        } else if (inv) {
            // The inventory gets its own copy, so clearing the selection here, or later changes to
            // the carried item, leave the reward record untouched.
            auto item = std::make_shared<ItemData>(reward);
            item->IsSelected = false;
            inv->AddItem(item, 1);
        }
    }
    if (Trader* trader = _Trader.get()) trader->HideTrader();
    OpenTradePanel(false, nullptr);
}

// ---- rewarded heal -------------------------------------------------------------------------------------

void PlayerCanvas::HealthKitActive(bool active) {
    if (!_HealthKit_AD) return;
    // The room manager is asked only when showing; hiding always goes through.
    _HealthKit_AD->gameObject()->SetActive(active && AdPromptAllowed());
}

void PlayerCanvas::HealthRewardedAD() {
    AdManager* ads = AdManager::Instance();
    if (!ads || !ads->_RewardedADReady) {
        HealthKitActive(false);
        return;
    }
    ew::Ref<PlayerCanvas> self(this);
    ads->ShowRewardedVideo(
        "HealthRewarded",
        [self] {
            if (self) self->HealthRewarded();
        },
        nullptr);
}

// The heal goes through the inventory, like a health kit's, to every copy of the player. A HUD on a
// player without an inventory heals the player's status the same way.
void PlayerCanvas::HealthRewarded() {
    HealthKitActive(false);
    if (Inventory* inv = inventory()) {
        inv->CurePlayer(REWARDED_HEAL);
        return;
    }
    PlayerStatus* status = gameObject()->GetComponentInParent<PlayerStatus>();
    // Tested before the call because the local lambda uses the status without a check of its own.
    if (!status) return;
    ToPlayerCopies(
        "Cure", [status] { status->Cure(REWARDED_HEAL); }, REWARDED_HEAL);
}

// ---- save offer ----------------------------------------------------------------------------------------

void PlayerCanvas::GetSave() {
    AdManager* ads = AdManager::Instance();
    // Without a ready ad the offer stays: nothing else would show it again.
    if (!ads || !ads->_RewardedADReady) return;
    ew::Ref<PlayerCanvas> self(this);
    ads->ShowRewardedVideo(
        "SaveProgress",
        [self] {
            if (self) self->SaveProgress();
        },
        nullptr);
}

// Only a solo world has a save: a room's world is never written over it.
void PlayerCanvas::SaveProgress() {
    // The flag stays set through the whole pause, so a second reward that arrives within those 10
    // seconds starts neither another save nor another routine.
    if (_activeSaveHelper) return;
    _activeSaveHelper = true;
    if (net::Network::Of(world()).OfflineMode())
        if (auto* save = WorldSaveManager::Instance()) save->SaveNow();
    SaveButton(false);
    saveRoutine_ = StartRoutine(SaveRoutine());
}

// The offer comes back after the pause: a solo world goes on after a save, and a later save keeps the
// later progress.
ew::Routine PlayerCanvas::SaveRoutine() {
    co_await ew::WaitSeconds(SAVE_OFFER_PAUSE);
    // The mode is read again instead of simply showing the button, so the offer stays hidden if
    // the world is no longer solo when the pause ends.
    SaveButton(net::Network::Of(world()).OfflineMode());
    _activeSaveHelper = false;
}

void PlayerCanvas::SaveButton(bool active) {
    if (_SaveHelper) _SaveHelper->SetActive(active);
}

// ---- hints ---------------------------------------------------------------------------------------------

ew::Ref<ew::SceneObject>& PlayerCanvas::HintObject(Hint hint) {
    // The cases leave out a default, and Rain falls out to the final return, so each path yields a
    // reference. A new hint needs a case here and in HintFlag, a place in ShowHint's list and a
    // larger hintRoutines_ array.
    switch (hint) {
        case Hint::Fire:
            return _FireHelper;
        case Hint::DragDrop:
            return _DragDropHelper;
        case Hint::Meet:
            return _MeetHelper;
        case Hint::Fire100:
            return _Fire100Helper;
        case Hint::Rain:
            break;
    }
    return _RainHelper;
}

// Returns a reference so that ShowHint can set the flag and HintRoutine can clear it.
bool& PlayerCanvas::HintFlag(Hint hint) {
    switch (hint) {
        case Hint::Fire:
            return _activeFireHelper;
        case Hint::DragDrop:
            return _activeDragDropHelper;
        case Hint::Meet:
            return _activeMeetHelper;
        case Hint::Fire100:
            return _activeFire100Helper;
        case Hint::Rain:
            break;
    }
    return _activeRainHelper;
}

void PlayerCanvas::RefreshTexts() {
    if (auto* settings = SettingManager::Instance()) settings->LanguageCheck();
}

void PlayerCanvas::ShowHint(Hint hint) {
    bool& flag = HintFlag(hint);
    if (flag) return;
    RefreshTexts();
    flag = true;
    // Switches off the other hints' objects but not their flags or routines. If the meat hint
    // starts 2 seconds into the rain hint, the rain object vanishes at once, while its flag is
    // still cleared only after the full 10 seconds.
    for (Hint h : {Hint::Fire, Hint::DragDrop, Hint::Meet, Hint::Fire100, Hint::Rain})
        if (auto& o = HintObject(h)) o->SetActive(h == hint);
    const bool again = hint == Hint::Fire100 || hint == Hint::Rain;
    const float seconds = hint == Hint::Rain ? RAIN_HINT_SHOW_TIME : HINT_SHOW_TIME;
    // The enum value is the array index, so each hint has its own handle and starting one does not
    // replace another's.
    hintRoutines_[static_cast<int>(hint)] = StartRoutine(HintRoutine(hint, seconds, again));
}

ew::Routine PlayerCanvas::HintRoutine(Hint hint, float seconds, bool again) {
    co_await ew::WaitSeconds(seconds);
    if (auto& o = HintObject(hint)) o->SetActive(false);
    // Only repeatable hints get their flag back; for the others it stays set, and that is what
    // makes them show once.
    if (again) HintFlag(hint) = false;
}

void PlayerCanvas::FireHelperActive() {
    ShowHint(Hint::Fire);
}
void PlayerCanvas::DragDropHelperActive() {
    ShowHint(Hint::DragDrop);
}
void PlayerCanvas::MeetHelperActive() {
    ShowHint(Hint::Meet);
}
void PlayerCanvas::Fire100HelperActive() {
    ShowHint(Hint::Fire100);
}
void PlayerCanvas::RainHelperActive() {
    ShowHint(Hint::Rain);
}
