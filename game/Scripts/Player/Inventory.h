#pragma once
// Inventory: the player's stacks of items, the slot row that shows them, and the tools in hand.
//
// The component sits on the player object and is enabled on the owner's peer only; its two remote calls
// run on every copy:
//   "RPC_ClientAddFromLoot"(int lootViewId)   the master → the owner, after granting a pickup (or handing
//                                             back roasted meat); only the owner's copy adds the item
//   "AttachWeaponToBone"(int viewId, string bone, string itemName)
//                                             the owner → all, buffered: hang a held object on this copy's
//                                             hand ("Hand") or carrying bone (by item id)
// Calls from anyone else are dropped by the dispatcher.
//
// Stacks (`slots`) keep their creation order. A stack and its slot widget share the item record by
// reference. Wet and dry units of one id never share a stack; adding to a stack that is below its limit
// adds the whole amount (a stack may thereby exceed its limit).
//
// Equipping network-instantiates the item's held object once (from `itemTemplateDatas`), remembers it in
// `equippedWeapons` and reuses it; equip and holster hang it on a bone on every peer through
// "AttachWeaponToBone" (buffered, so late joiners see it). At most one equip change happens per frame.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>

#include "Player/Handle.h"
#include "Player/ItemData.h"
#include "Player/PlayerSetupLinks.h"

class InventorySlotUI;
class PlayerMovement;
class PlayerStatus;
class PlayerCanvas;
class InputManager;
class CameraController;
class Axe;
class Gun;
class Backpack;
class Fleshlight;
namespace net {
class NetworkedObject;
}

class Inventory : public ew::Component, public PlayerInventoryLink {
  public:
    int _ItemCount = 0;  // units carried, for the backpack capacity on the HUD
    std::vector<InventorySlotPtr> slots;
    std::vector<ew::Ref<InventorySlotUI>> slotsUI;
    std::string slotUITemplate = "InventorySlot";  // template of the slot widget
    ew::Ref<ew::Transform> slotUIParent;           // the HUD's slot row, given at set-up
    ew::Ref<InventorySlotUI> selectedSlotUI;
    ew::Ref<ew::Transform> handBone, backBone, footBone, spearBackBone, lightBackBone;
    ItemDataPtr equippedItem;
    ItemDataPtr startItem;
    int startAmount = 1;
    ew::Ref<PlayerMovement> player;
    ew::Ref<PlayerStatus> _PlayerStatus;
    ew::Ref<PlayerCanvas> _CanvasInstance;
    ew::Ref<InputManager> _InputManager;
    ew::Ref<CameraController> _CameraController;
    bool _IsActivePack = false;
    ew::Ref<ew::SceneObject> _PackRoot, _PackFlowerLable, _PackBerryLable;
    std::vector<ItemTemplateData> itemTemplateDatas;
    std::vector<ItemUseData> itemUseDatas;  // hunger and heal per item id, given at set-up
    bool isDestroyed = false;
    ew::Ref<ew::SceneObject> placingObject;
    ew::RoutineHandle placingRoutine;
    float rotationStep = 15;  // degrees per frame while the rotate input is held during placement
    ew::Ref<Axe> _Axe;
    ew::Ref<Gun> _Gun;
    ew::Ref<Backpack> _Backpack;
    ew::Ref<Fleshlight> _SelectFleshlight;
    std::vector<ew::Ref<Fleshlight>> _Fleshlights;
    std::map<std::string, ew::Ref<ew::SceneObject>> equippedWeapons;
    std::string currentEquippedName;
    ew::Ref<ew::SceneObject> _SpearGO;
    std::set<std::string> items;
    bool _equipBusy = false;
    int _SavedAxeUpgrade = -1;

    // How long the seed pack overlay shows before the seed manager is asked to spawn.
    static constexpr float PACK_SECONDS = 3.5f;
    // Distance in front of the player at which a placed object follows, metres.
    static constexpr float PLACE_DISTANCE = 2.5f;
    // Height above the player's feet at which a dropped item appears.
    static constexpr float DROP_HEIGHT = 0.5f;

    // ---- stacks ---------------------------------------------------------------------------------
    // Adds `amount` units (owner only; nothing for a missing item). A record that opens a new stack is
    // kept by reference.
    void AddItem(ItemDataPtr newItem, int amount);
    // The set of carried ids only.
    bool HasItem(const std::string& id) const;
    void AddItem(const std::string& id);
    void RemoveItem(const std::string& id);
    // Takes one unit from the widget's stack; an emptied stack goes away with its widget.
    void RemoveSlot(InventorySlotUI* slotUI);
    // The first stack with this id (null when none).
    InventorySlot* FindSlot(const std::string& id) const;

    // ---- equipment ------------------------------------------------------------------------------
    void ToggleEquip(ItemDataPtr item);
    void HolsterAll(const std::string& exceptName);
    void AttachToBone(ew::SceneObject* weapon, const std::string& bone, const std::string& itemName);
    void RequestOwnershipIfNeeded(ew::SceneObject* object);
    void UpdateSlotHighlights();

    // ---- using items ----------------------------------------------------------------------------
    void Shoot();
    void AddAmmo(InventorySlotUI* slotUI, ItemDataPtr item);
    void Eat(InventorySlotUI* slotUI, ItemDataPtr item);
    void Cure(InventorySlotUI* slotUI, ItemDataPtr item);
    // "Cure"(value) / "TakeDamage"(value) to every copy of the player's status, buffered.
    void CurePlayer(int value);
    void TakeDamagePlayer(int value);
    // Placement of an Interactive item and the seed pack (timed routines, started by slot clicks).
    ew::Routine InteractiveStack(ew::Ref<InventorySlotUI> slotUI, ItemDataPtr item);
    ew::Routine PackActive(ew::Ref<InventorySlotUI> slotUI, ItemDataPtr item);
    // Starts the routines above on this component (what a slot click calls).
    void StartPlacing(InventorySlotUI* slotUI, ItemDataPtr item);
    void StartPack(InventorySlotUI* slotUI, ItemDataPtr item);
    // Drops one unit of the widget's stack at a world point (a drag released outside the slot row).
    void DropItemUI(InventorySlotUI* slotUI, ew::Vector3 dropWorldPos);

    // ---- tools ----------------------------------------------------------------------------------
    void BackpackUpgrade();
    int GetAxeUpgradeLevel() const;
    void SetSavedAxeUpgrade(int lvl);
    void AxeUpgrade(int upgradeLvl);
    void FleshlightBattery(Fleshlight* fleshlight);
    void AddFleshlight(Fleshlight* fleshlight);
    void RemoveFleshlight(const std::string& name);

    // ---- slot row -------------------------------------------------------------------------------
    void UpdateUI();
    void CreateSlotUI(const InventorySlotPtr& slot);
    void ClearSlotUI();
    // Places the widgets side by side, centred in the slot row.
    void LayoutRow();
    // Locks (true) or releases the camera and the movement input while an item is dragged.
    void StopCameraControl(bool stopped);

    // ---- set-up and save ------------------------------------------------------------------------
    void StartSetup() override;
    void SetSlotContainer(ew::Transform* slotRow) override;
    void SetHud(PlayerCanvas* canvas, InputManager* input) override;
    // Ask the world save, when there is one, to store or restore this inventory.
    void SaveInventoryNow();
    void LoadInventoryNow();

    // The template of an item id (first entry of `itemTemplateDatas`; empty when none).
    std::string GetItemTemplate(const std::string& id) const;
    // What using one unit of an item id does (its entry of `itemUseDatas`); nullptr when it has none.
    const ItemUseData* GetItemUse(const std::string& id) const;
    // The held object of an id (null when none was created).
    ew::SceneObject* HeldObject(const std::string& id) const;
    // Removes this player's held objects of `tmpl` that the inventory does not know (left from before a
    // rejoin).
    void DestroyStrayHeld(const std::string& tmpl);
    bool IsDowned() const;
    bool IsPlacing() const { return static_cast<bool>(placingObject); }

    // ---- remote calls (every copy) --------------------------------------------------------------
    void RPC_ClientAddFromLoot(int lootViewId);
    void AttachWeaponToBone(int viewId, const std::string& bone, const std::string& itemName);

    void Awake() override;
    void OnDestroy() override;

  private:
    net::NetworkedObject* View() const;
    ew::Routine ClearEquipBusy();
    static Handle HandleFor(const std::string& id);
    void SetHandle(const std::string& id);
    void SendInHand(bool inHand, bool buffered);
    void DropAsWorldObject(const ItemDataPtr& item, ew::Vector3 dropWorldPos);
    void Seed(const ItemDataPtr& item, ew::Vector3 dropWorldPos);
    void RefreshWidgets(const std::string& id);
    void SetAmmoOf(const std::string& id, int ammo);
    // The HUD's backpack display and hints.
    void HudBackpackCheck();
    void HudDragDropHint();
    void HudMeatHint();
    ew::RoutineHandle packRoutine_;
};
