#pragma once
// WorldSaveManager: the local save of a solo world, in the preference store. One per process: it lives
// in "MainMenu" and survives scene changes; a copy created later (the menu scene built again) destroys
// its own object at once. Instance() is the live one.
//
// Entries (keys as the fields below name them):
//   "WORLD_LOOT_B64"  SaveFile: the loose objects (every live save marker) and the campfire
//   "PLAYER_INV_B64"  InventoryFile: the local player's stacks and axe upgrade
//   "CRAFT_B64"       CraftSaveFile: the workbench's piles and recipe stock
//   "CHILDREN_B64"    ChildrenFile: the children found
//   "TRADER_WANTED"   TraderWantedState, plain JSON
//   "WORLD_DAY_INT"   the day number, an int of at least 1
// Every write is followed by a flush of the store; SaveNow flushes all its entries in one transaction.
// Reading never trusts the stored text: see SaveRecords.h for what is rejected and what is bounded.
//
// Flow: the HUD's save action calls SaveNow(). The menu sets _IsLoadedSave before it loads the game scene
// of a continued world; the scene's components restore their own parts as they start (the clock its day
// through LoadDay, the campfire through LoadFireplace, the inventory through LoadInventory); one second
// after the load was requested the menu calls LoadNow(), which replaces the scene's saveable objects by the
// saved ones and applies the campfire again. The menu clears the flag on every return.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/World.h>

#include "Managers/LanguageSetup.h"
#include "Player/ItemData.h"

#include "Save/SaveRecords.h"

class SaveableLoot;
class Inventory;
class Fireplace;
namespace ew {
class Prefs;
}

class WorldSaveManager : public ew::Component, public ew::WorldSingleton<WorldSaveManager> {
  public:
    bool _IsLoadedSave = false;
    std::string saveKey = "WORLD_LOOT_B64";
    std::string playerInvKey = "PLAYER_INV_B64";
    std::string traderWantedKey = "TRADER_WANTED";
    static constexpr const char* SAVE_KEY_DAY = "WORLD_DAY_INT";
    static constexpr const char* SAVE_CRAFT_KEY = "CRAFT_B64";
    std::string childrenKey = "CHILDREN_B64";
    bool useNetworkInstantiate = true;
    std::vector<TemplateEntry> templateRegistry;                // set up with the scene
    std::unordered_map<std::string, std::string> _templateMap;  // id → template name, built at creation
    std::map<unsigned long, ew::Ref<SaveableLoot>> _tracked;    // live markers by instance id
    ew::Ref<Inventory> inventory;                               // remembered by LoadInventory
    // The item record that the loot object of a template carries (nullopt for a template without loot).
    // Templates are built in code, so the record is looked up instead of read off an instance; content
    // sets this up with the template registry.
    std::function<std::optional<ItemData>(const std::string& templateName)> templateItemData;

    // Keys only tested for presence by HasAnySave (never written).
    static constexpr const char* LEGACY_INV_KEY = "INV_B64";
    static constexpr const char* LEGACY_DAY_KEY = "DAY_NUM";
    static constexpr const char* LEGACY_FIREPLACE_KEY = "FIREPLACE_B64";
    static constexpr const char* LEGACY_CRAFT_KEY = "CRAFT_RES_B64";

    // Log texts.
    static constexpr const char* SAVE_FAILED = "[WorldSave] Save failed: ";
    static constexpr const char* LOAD_DECODE_FAILED = "[WorldSave] Load decode failed: ";
    static constexpr const char* INVENTORY_DECODE_FAILED = "[WorldSave] Inventory load decode failed: ";
    static constexpr const char* NO_TEMPLATE = "[WorldSave] No template registered for id: ";
    static constexpr const char* SAVE_CRAFT_FAILED = "[WorldSave] SaveCraft failed: ";
    static constexpr const char* LOAD_CRAFT_FAILED = "[WorldSave] LoadCraft failed: ";
    static constexpr const char* SAVE_CHILDREN_FAILED = "[WorldSave] SaveChildren failed: ";
    static constexpr const char* LOAD_CHILDREN_FAILED = "[WorldSave] LoadChildren failed: ";

    // ---- the whole world --------------------------------------------------------------------------
    bool HasAnySave() const;
    void Register(SaveableLoot* marker);
    void Unregister(SaveableLoot* marker);
    void SaveNow();
    void LoadNow();
    void DeleteSave();
    void DeleteDay();

    // ---- parts restored by their own components -----------------------------------------------------
    void SaveInventory(Inventory* inv);
    void LoadInventory(Inventory* inv);
    void SaveDay(int day);
    int LoadDay() const;
    void LoadFireplace(Fireplace* fp);
    void SaveFireplace(Fireplace* fp);

    // The workbench's, the children's and the trader's entries, as records: their components build and
    // apply the records (the stored text and its checks are here).
    void SaveCraft(const CraftSaveFile& file);
    std::optional<CraftSaveFile> LoadCraft() const;
    void SaveChildren(const ChildrenFile& file);
    std::optional<ChildrenFile> LoadChildren() const;
    void SaveTraderWanted(const TraderWantedState& state);
    std::optional<TraderWantedState> LoadTraderWanted() const;

    // ---- pieces -----------------------------------------------------------------------------------
    SaveFile ReadSaveFileFromPrefs() const;
    void WriteSaveFileToPrefs(const SaveFile& file);
    std::optional<FireplaceDTO> CaptureFireplace() const;
    void ApplyFireplace(const std::optional<FireplaceDTO>& dto);
    // The campfire's parameters at `level` (clamped to 0..10), starting from its light's current angles
    // and its wall's current scale (0, 0 and (1, 1, 1) without them).
    static void GetLevelParams(int level, const Fireplace* fp, float& maxFuel, float& radius, float& inner,
                               float& outer, ew::Vector3& wallScale);
    static bool LooksLikeBase64(std::string_view text) { return save::LooksLikeBase64(text); }
    // The template name registered for a save id ("" for none).
    std::string TemplateFor(const std::string& id) const;

    // The saved world could not be read at all (the preference store was damaged or cut short to nothing
    // and started empty): said once in the log when this component wakes; the next solo game tells the
    // player on screen that a new world was started.
    bool savedWorldLost = false;
    static constexpr const char* SAVE_UNREADABLE = "[WorldSave] The saved world could not be read (";
    static constexpr float NOTICE_SECONDS = 8.0f;
    // The on-screen notice (the object named "NewWorldNotice"), in the player's language.
    static const LanguageSetup& NewWorldNoticeText();

    void Awake() override;
    void OnDestroy() override;

  private:
    ew::Prefs& prefs() const;
    // The local player's inventory: the remembered one, else the enabled one of the scene.
    Inventory* LocalInventory();
    void BuildTemplateMap();
    void OnSceneLoaded(const std::string& scene);
    void ShowNewWorldNotice();
    int sceneLoadedSub_ = 0;
    // Commits the store, except inside SaveNow, which commits all its entries at once.
    void Flush();
    bool duplicate_ = false;
    bool inSave_ = false;
};
