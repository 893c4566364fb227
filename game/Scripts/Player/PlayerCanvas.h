#pragma once
// PlayerCanvas: the local player's HUD, created once per player object by PlayerSetup. It holds the
// hunger ("eat"), health and armor bars, the hit flash, the input manager, the slot row the inventory
// fills, the backpack capacity display, the rewarded-ad offers (heal while downed, one more backpack slot,
// saving a solo world), five timed tutorial hints, the fairy shop (flowers bought into seeds) and the
// trade reward choice.
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/UIControls.h>
#include <engine/UIGraphics.h>

#include "Managers/LanguageSetup.h"
#include "Player/ItemData.h"

class InputManager;
class Inventory;
class Trader;
class UIGetHit;

class PlayerCanvas : public ew::Component {
  public:
    // One offer of the fairy shop: a seed pack bought with flowers.
    struct Seed {
        std::string _Name;  // item id, e.g. "BerrySeeds", "FlowerSeeds"
        std::string _Icon;  // sprite of the bought item
        int _Price = 0;     // in flowers
        ew::Ref<ew::SceneObject> _BuyButton;
    };
    // The rewards the trader offers for one of its requests.
    struct SlotParts {
        std::string _Name;                 // the trader's request id
        std::vector<ItemData> _TradeSlot;  // rewards offered for it, in order
    };

    ew::Transform* slotUIParent = nullptr;  // the inventory's slot row (a transform of the HUD itself)
    ew::Ref<ew::Image> _EatBar, _HealthBar, _ArmorHeathBar;
    ew::Ref<UIGetHit> _UIGetHit;
    ew::Ref<InputManager> _InputManager;

    std::vector<Seed> _Seeds;

    int _FlowersCount = 0;
    ew::Ref<ew::SceneObject> _FlowersPanel;
    ew::Ref<ew::Text> _FlowersCountTxt, _FlowersInCountTxt;

    bool _IsOpenFairyPanel = false;
    ew::Ref<ew::SceneObject> _FairyPanel;

    std::vector<SlotParts> _Parts;
    std::vector<ItemData> _SpareItems;
    std::vector<ItemData> _TradeSlots;  // every reward record a reward widget may name

    ew::Ref<ew::SceneObject> _TraderPanel;
    ew::Transform* _SlotContainer = nullptr;  // one reward widget per item id, each named by the id
    bool _IsOpenTraderPanel = false;

    bool _IsFullBackpack = false;
    int _BackpackItemMaxCount = 10;
    int _BackpackItemCurrentCount = 0;
    ew::Ref<ew::SceneObject> _BackpackBarPanel, _BackpackFullPanel;
    ew::Ref<ew::Image> _BackpackItemBar;
    ew::Ref<ew::Text> _BackpackItemCountTxt;

    // The local player's inventory, given at set-up. Held as a plain component so the set-up can wire
    // any inventory in; the HUD uses it only when it is an Inventory.
    ew::Ref<ew::Component> _Inventory;

    ew::Ref<ew::Button> _HealthKit_AD;     // offers a rewarded heal while the player is downed
    ew::Ref<ew::Button> _BackpackSlot_AD;  // offers a rewarded extra backpack slot while full

    // Hints: each shows alone for a while; the flag is set while it shows (and stays set for the
    // once-only ones).
    ew::Ref<ew::SceneObject> _FireHelper;
    bool _activeFireHelper = false;
    ew::Ref<ew::SceneObject> _DragDropHelper;
    bool _activeDragDropHelper = false;
    ew::Ref<ew::SceneObject> _MeetHelper;
    bool _activeMeetHelper = false;
    ew::Ref<ew::SceneObject> _Fire100Helper;
    bool _activeFire100Helper = false;
    ew::Ref<ew::SceneObject> _RainHelper;
    bool _activeRainHelper = false;
    ew::Ref<ew::SceneObject> _SaveHelper;  // the save offer, shown in solo play
    bool _activeSaveHelper = false;        // a save is in progress

    std::vector<LanguageSetup> languageSetups;  // the HUD's localized texts

    int _BackpackSlotCount = 3;  // extra backpack slots still obtainable by watching ads

    ew::Ref<Trader> _Trader;  // the trader whose panel is open
    static constexpr int MAX_TRADE_OFFERS = 3;
    static constexpr float TRADE_OFFER_GAP = 30;  // UI units between two offered reward widgets

    // Hint timings, in seconds of game time.
    static constexpr float FIRST_HINT_DELAY = 5;
    static constexpr float HINT_SHOW_TIME = 5;
    static constexpr float RAIN_HINT_SHOW_TIME = 10;
    static constexpr float SAVE_OFFER_PAUSE = 10;
    static constexpr int LARGE_BACKPACK_ROOM = 5;  // units a "Large Backpack" adds
    static constexpr int REWARDED_HEAL = 100;

    void Start() override;

    // Recomputes the backpack display from the inventory's unit count: fill, "n/max" text, the full or
    // the bar panel, and the extra-slot offer. Called on every add and removal.
    void BackpackCheck();
    // A larger backpack: 5 more units of room and the backpack on the character one level up.
    void BackpackLevelUp();
    // The extra-slot offer shows exactly when ad prompts are allowed, slots are left and `active`.
    void BackpackSlotActive(bool active);
    // The extra-slot button: without a ready rewarded ad the button hides; otherwise the ad
    // "BackpackAddSlot" plays and, once completed, BackpackAddSlot() runs.
    void BackpackAddSlotAD();
    // The extra slot's reward: one more unit of room, one fewer slot left.
    void BackpackAddSlot();

    // Adds to the flower count (0 refreshes the texts); the panel shows while the count is above 0.
    void Flowers(int add);
    // Shows or hides the fairy shop; each offer's buy button shows when the flowers cover its price.
    void OpenFairyPanel(bool active);
    // Buys the offer `name`: spends its price in flowers, adds a one-unit seed pack, closes the shop.
    void Buy(const std::string& name);

    // Shows (with the rewards for the trader's current request) or hides the trade panel. A reward the
    // player carries already is swapped for the first spare the player lacks, or left out; at most three
    // are offered. A request without rewards logs "Part not found for: <id>", a reward without a widget
    // "Slot not found in UI: <id>".
    void OpenTradePanel(bool active, Trader* trader);
    // The ids of the rewards the open panel offers, in order (empty when closed).
    const std::vector<std::string>& TradeOffers() const { return tradeOffers_; }
    // A chosen trade reward (armor, axe upgrade, larger backpack or an item); the trader hides and the
    // trade panel closes.
    void ClickGetItem(const std::string& itemName);

    // Shows the rewarded-heal button (when the room manager allows ad prompts) or hides it.
    void HealthKitActive(bool active);
    // The rewarded-heal button: without a ready rewarded ad the button hides; otherwise the ad
    // "HealthRewarded" plays and, once completed, HealthRewarded() runs.
    void HealthRewardedAD();
    // The heal's reward: 100 health for the local player (to every copy), and the button hides.
    void HealthRewarded();

    // The save offer: the rewarded ad "SaveProgress", then SaveProgress().
    void GetSave();
    // Saves the solo world (once at a time), hiding the offer for a while; it returns afterwards.
    void SaveProgress();
    // Shows or hides the save offer.
    void SaveButton(bool active);

    // Hint triggers. A trigger is ignored while its hint's flag is set.
    void FireHelperActive();      // 5 s after the HUD starts; once
    void DragDropHelperActive();  // first new stack of a droppable item; once
    void MeetHelperActive();      // first new stack of raw meat; once
    void Fire100HelperActive();   // each campfire level-up
    void RainHelperActive();      // each start of rain

  private:
    enum class Hint { Fire, DragDrop, Meet, Fire100, Rain };

    bool AdPromptAllowed() const;
    Inventory* inventory() const;
    template <class F, class... Args>
    void ToPlayerCopies(const char* rpc, F&& local, Args... args);
    ew::Ref<ew::SceneObject>& HintObject(Hint hint);
    bool& HintFlag(Hint hint);
    void ShowHint(Hint hint);
    ew::Routine HintRoutine(Hint hint, float seconds, bool again);
    ew::Routine FirstHintRoutine();
    ew::Routine SaveRoutine();
    void RefreshTexts();

    std::vector<std::string> tradeOffers_;
    ew::RoutineHandle firstHintRoutine_, saveRoutine_;
    ew::RoutineHandle hintRoutines_[5];
};
