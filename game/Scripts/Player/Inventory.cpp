/*
 * Runs a player's inventory: the item stacks, the row of slot widgets, the tools in hand or
 * stowed, and what using, placing or dropping an item does. The widgets are rebuilt from the
 * stacks in slots, while items is a separate set of ids. Equipping creates a networked object per
 * tool, keeps it in equippedWeapons and moves it between bones by a remote call that each peer
 * applies. Item actions end by taking one unit through RemoveSlot, which replaces the widgets.
 * SetSlotContainer has to come before StartSetup for the first stacks to get widgets at once.
 */
#include "Player/Inventory.h"

#include <algorithm>
#include <cmath>

#include <engine/Camera.h>
#include <engine/Log.h>
#include <engine/UI.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/Bed.h"
#include "Enviroment/Fireplace.h"
#include "Enviroment/Ghost.h"
#include "Enviroment/LootableObject.h"
#include "Enviroment/SeedManager.h"
#include "Enviroment/Trap.h"
#include "Managers/InputManager.h"
#include "Player/Axe.h"
#include "Player/Backpack.h"
#include "Player/CameraController.h"
#include "Player/Fleshlight.h"
#include "Player/Gun.h"
#include "Player/InventorySlotUI.h"
#include "Player/PlayerCanvas.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerStatus.h"
#include "SDK/AnaliticEventsManager.h"
#include "Save/WorldSaveManager.h"

namespace {

bool IsFlashlight(const std::string& id) {
    return id == "Old Flashlight" || id == "Big Flashlight";
}

// Slot row layout: widgets side by side from the left edge of the row.
constexpr float kSlotSize = 100;
constexpr float kSlotSpacing = 10;
constexpr float kRowPadding = 15;

}  // namespace

// ---- life ---------------------------------------------------------------------------------------

void Inventory::Awake() {
    // References that are already set are kept; only empty ones are looked up.
    if (!player) player = GetComponent<PlayerMovement>();
    if (!_PlayerStatus) _PlayerStatus = GetComponent<PlayerStatus>();
    if (!_CameraController) _CameraController = gameObject()->GetComponentInChildren<CameraController>(true);
    if (!_Backpack) _Backpack = gameObject()->GetComponentInChildren<Backpack>(true);
    auto* view = View();
    if (!view) return;
    // The two calls accept different senders: loot is granted by the master, while attachments are
    // announced by the player's owner.
    view->RegisterRpc<int>("RPC_ClientAddFromLoot", net::RpcSender::Master,
                           [this](int lootViewId) { RPC_ClientAddFromLoot(lootViewId); });
    view->RegisterRpc<int, std::string, std::string>(
        "AttachWeaponToBone", net::RpcSender::Owner,
        [this](int viewId, std::string bone, std::string itemName) {
            AttachWeaponToBone(viewId, bone, itemName);
        });
}

void Inventory::OnDestroy() {
    // Checked by the widget code and by DropItemUI, so a late call does not build widgets for an
    // inventory that is going away.
    isDestroyed = true;
}

net::NetworkedObject* Inventory::View() const {
    return GetComponent<net::NetworkedObject>();
}

bool Inventory::IsDowned() const {
    return _PlayerStatus && _PlayerStatus->_Downed;
}

namespace {
// Whether remote calls through this view reach the room (otherwise they are applied here directly).
bool Networked(net::NetworkedObject* view, ew::World& world) {
    return view && view->viewId() != 0 && net::Network::Of(world).InRoom();
}
}  // namespace

// ---- set-up -------------------------------------------------------------------------------------

void Inventory::SetSlotContainer(ew::Transform* slotRow) {
    slotUIParent = slotRow;
}

void Inventory::SetHud(PlayerCanvas* canvas, InputManager* input) {
    _CanvasInstance = canvas;
    _InputManager = input;
}

void Inventory::StartSetup() {
    // The saved stacks go in first, so a start item that is already among them is not added a
    // second time.
    if (WorldSaveManager* save = WorldSaveManager::Instance(); save && save->_IsLoadedSave)
        LoadInventoryNow();
    if (!startItem) return;
    const std::string id = startItem->itemName;
    if (!FindSlot(id)) {
        if (startAmount <= 0) return;
        AddItem(startItem, startAmount);
    }
    // The stack's own record is equipped, so its widget shows the highlight.
    if (InventorySlot* slot = FindSlot(id)) ToggleEquip(slot->item);
}

void Inventory::SaveInventoryNow() {
    if (WorldSaveManager* save = WorldSaveManager::Instance()) save->SaveInventory(this);
}

void Inventory::LoadInventoryNow() {
    if (WorldSaveManager* save = WorldSaveManager::Instance()) save->LoadInventory(this);
}

// ---- stacks -------------------------------------------------------------------------------------

InventorySlot* Inventory::FindSlot(const std::string& id) const {
    // Several stacks can share an id; the first one wins. The returned pointer is good only while
    // that stack stays in slots.
    for (const auto& s : slots)
        if (s && s->item && s->item->itemName == id) return s.get();
    return nullptr;
}

void Inventory::AddItem(ItemDataPtr newItem, int amount) {
    if (!newItem) return;
    // On another player's copy nothing is added: the stacks are kept by the owner's peer, or by
    // the only copy when there is no network id.
    if (auto* view = View(); view && view->viewId() != 0 && !view->IsMine()) return;
    // The total changes before the HUD is told to check the backpack.
    _ItemCount += amount;
    HudBackpackCheck();
    const std::string id = newItem->itemName;
    if (id == "Axe") newItem->isDefault = true;

    for (const auto& s : slots) {
        if (!s || !s->item || s->item->itemName != id) continue;
        // A stack has one record for all its units, so wet and dry units of the same item stay in
        // separate stacks. With a maxStack of 5, a stack already holding 5 is passed over and a
        // new one is opened.
        if (s->amount < s->item->maxStack && s->item->IsWet == newItem->IsWet) {
            s->amount += amount;
            UpdateUI();
            items.insert(id);
            return;
        }
    }

    auto slot = std::make_shared<InventorySlot>();
    // The stack keeps the given record itself, not a copy. Equipping compares records by pointer
    // and ammo is written into them, so whoever passes a record in shares it from now on.
    slot->item = newItem;
    slot->amount = amount;
    slots.push_back(slot);
    CreateSlotUI(slot);
    items.insert(id);
    // Food that hurts eaten as it is (raw meat): the hint says to roast it.
    const ItemUseData* use = GetItemUse(id);
    if (use && use->heal < 0)
        HudMeatHint();
    else if (id != "Axe")
        HudDragDropHint();
}

bool Inventory::HasItem(const std::string& id) const {
    return items.count(id) > 0;
}
void Inventory::AddItem(const std::string& id) {
    // Only the id set changes here: no stack, count or widget is touched, and the same goes for
    // RemoveItem below.
    items.insert(id);
}
void Inventory::RemoveItem(const std::string& id) {
    items.erase(id);
}

// Takes one unit off the widget's stack. The closing UpdateUI replaces the whole row, so callers
// must not use slotUI, or another widget pointer they kept, after this returns.
void Inventory::RemoveSlot(InventorySlotUI* slotUI) {
    if (!slotUI || !slotUI->Slot()) return;
    // A shared pointer of its own keeps the stack alive while it is erased from slots and its
    // record is still read.
    InventorySlotPtr slot = slotUI->Slot();
    slot->amount -= 1;
    if (slot->amount <= 0) {
        slots.erase(std::remove(slots.begin(), slots.end(), slot), slots.end());
        if (slot->item) items.erase(slot->item->itemName);
        if (selectedSlotUI.get() == slotUI) selectedSlotUI = nullptr;
        slotsUI.erase(std::remove_if(slotsUI.begin(), slotsUI.end(),
                                     [&](const ew::Ref<InventorySlotUI>& w) { return w.get() == slotUI; }),
                      slotsUI.end());
        ew::SceneObject* widget = slotUI->gameObject();
        // Taken out of the row right away, so the dying widget is no longer among the row's
        // children when they are next walked.
        widget->transform().SetParent(nullptr, false);
        widget->SetActive(false);
        world().Destroy(widget);
    }
    _ItemCount -= 1;
    HudBackpackCheck();
    UpdateUI();
}

// ---- slot row -----------------------------------------------------------------------------------

void Inventory::ClearSlotUI() {
    if (!slotUIParent) return;
    // Detached at once, so the row holds only the new widgets from now on; destroyed at the end of the
    // frame.
    std::vector<ew::Transform*> children = slotUIParent->children();
    // Walks a copy of the list, because detaching a child changes the parent's own.
    for (ew::Transform* child : children) {
        ew::SceneObject* o = child->gameObject();
        child->SetParent(nullptr, false);
        o->SetActive(false);
        world().Destroy(o);
    }
    slotsUI.clear();
}

// Replaces every widget, which suits a change in the stacks themselves. Where only a value such as
// the ammo changed, RefreshWidgets is enough and keeps the widgets alive.
void Inventory::UpdateUI() {
    if (!slotUIParent || isDestroyed) return;
    ClearSlotUI();
    for (const auto& s : slots)
        if (s && s->item) CreateSlotUI(s);
}

void Inventory::CreateSlotUI(const InventorySlotPtr& slot) {
    if (!slotUIParent || isDestroyed || !slot) return;
    if (auto* view = View(); view && view->viewId() != 0 && !view->IsMine()) return;
    ew::SceneObject* o = world().Instantiate(slotUITemplate, ew::Vector3::zero(), ew::Quaternion::identity(),
                                             slotUIParent.get());
    if (!o) return;
    auto* widget = o->GetComponent<InventorySlotUI>();
    // A template without the slot component cannot show a stack, so the object just made is
    // removed again.
    if (!widget) {
        world().Destroy(o);
        return;
    }
    // Listed before LayoutRow, which counts slotsUI to work out the places; the new widget would
    // otherwise get none.
    slotsUI.emplace_back(widget);
    LayoutRow();
    widget->Setup(slot, this);
}

void Inventory::LayoutRow() {
    if (!slotUIParent) return;
    // Side by side, centred in the row; when there are more than fit, they close up.
    const int count = static_cast<int>(slotsUI.size());
    float step = kSlotSize + kSlotSpacing;
    float rowWidth = 0;
    if (auto* row = slotUIParent->gameObject()->GetComponent<ew::RectTransform>()) {
        rowWidth = row->size().x;
        // The space that the steps from the first widget to the last may use. In a row 600 wide it
        // is 600 - 30 - 100 = 470: five widgets keep the full step of 110, since 470 / 4 = 117.5,
        // while six close up to 470 / 5 = 94.
        const float room = rowWidth - 2 * kRowPadding - kSlotSize;
        if (count > 1 && room > 0) step = std::min(step, room / static_cast<float>(count - 1));
    }
    const float used = kSlotSize + step * static_cast<float>(std::max(count - 1, 0));
    // In the same row five widgets use 540 and start at 30; six use 570 and start at 15. The
    // padding is also the lower bound when the row has no RectTransform and its width counts as 0.
    const float left = std::max(kRowPadding, (rowWidth - used) / 2);
    for (int i = 0; i < count; ++i) {
        if (!slotsUI[i]) continue;
        if (auto* rect = slotsUI[i]->gameObject()->GetComponent<ew::RectTransform>())
            rect->Set({0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {left + step * static_cast<float>(i), 0},
                      {kSlotSize, kSlotSize});
    }
}

void Inventory::UpdateSlotHighlights() {
    if (!slotUIParent || isDestroyed) return;
    for (ew::Transform* child : slotUIParent->children()) {
        auto* widget = child->gameObject()->GetComponent<InventorySlotUI>();
        if (!widget || !widget->Slot() || !widget->Slot()->item) continue;
        // Records are compared by pointer, not by name, so of two stacks with the same id only the
        // one that was equipped lights up. This is why callers equip the stack's own record.
        const bool on = equippedItem && equippedItem == widget->Slot()->item;
        widget->Slot()->item->IsSelected = on;
        widget->SetHighlight(on);
    }
}

void Inventory::RefreshWidgets(const std::string& id) {
    for (auto& w : slotsUI)
        if (w && w->_Name == id) w->Refresh();
}

// Writes the count into every stack of this id, since the tool object is tracked by id and not by
// stack.
void Inventory::SetAmmoOf(const std::string& id, int ammo) {
    for (const auto& s : slots)
        if (s && s->item && s->item->itemName == id) s->item->ammo = ammo;
    RefreshWidgets(id);
}

// Looking around and the player's input are stopped and released together, so a caller must pair
// each true with a later false.
void Inventory::StopCameraControl(bool stopped) {
    if (_CameraController) _CameraController->stopControl = stopped;
    if (player) player->_DisableInput = stopped;
}

// ---- HUD ----------------------------------------------------------------------------------------
// The HUD's backpack display and tutorial hints (only the local player has a HUD).

void Inventory::HudBackpackCheck() {
    if (_CanvasInstance) _CanvasInstance->BackpackCheck();
}
void Inventory::HudDragDropHint() {
    if (_CanvasInstance) _CanvasInstance->DragDropHelperActive();
}
void Inventory::HudMeatHint() {
    if (_CanvasInstance) _CanvasInstance->MeetHelperActive();
}

// ---- equipment ----------------------------------------------------------------------------------

std::string Inventory::GetItemTemplate(const std::string& id) const {
    // An empty result means the item has no object of its own; ToggleEquip and DropAsWorldObject
    // then create nothing.
    for (const auto& t : itemTemplateDatas)
        if (t.itemName == id) return t.itemTemplate;
    return {};
}

const ItemUseData* Inventory::GetItemUse(const std::string& id) const {
    // Points into itemUseDatas, so the result must not be kept across a change of that list.
    for (const auto& u : itemUseDatas)
        if (u.itemName == id) return &u;
    return nullptr;
}

ew::SceneObject* Inventory::HeldObject(const std::string& id) const {
    // Looked up with find, since operator[] would add an empty entry for each id that was merely
    // asked about.
    auto it = equippedWeapons.find(id);
    return it == equippedWeapons.end() ? nullptr : it->second.get();
}

// After a rejoin the room still holds this player's held tools from before (player-scoped objects stay
// with an inactive player), while the inventory starts afresh and makes new ones. The old copies hung on
// the same bone on the peers that saw them attached, but lay loose on a peer that joined later (only the
// newest attach call is replayed): peers disagreed on the loose items. So the old copy of a tool goes
// before a new one is made. Tools dropped into the world are room-scoped and stay.
void Inventory::DestroyStrayHeld(const std::string& tmpl) {
    auto& network = net::Network::Of(world());
    net::Client& client = network.client();
    // Outside a room or in offline mode there is no earlier session to clean up after.
    if (!client.InRoom() || client.OfflineMode()) return;
    const int me = client.LocalActor();
    std::vector<ew::SceneObject*> stray;
    for (net::NetworkedObject* view : network.Objects()) {
        if (!view || view->viewId() == 0 || view->templateName() != tmpl || view->gameObject()->destroying())
            continue;
        auto info = client.Object(view->viewId());
        // Three things mark a leftover: the same template, created by this actor, and player
        // scope. An object still listed in equippedWeapons, under whatever id, is spared.
        if (!info || info->creator != me || info->scope != net::Scope::Player) continue;
        bool known = false;
        for (const auto& [name, ref] : equippedWeapons) known = known || ref.get() == view->gameObject();
        if (!known) stray.push_back(view->gameObject());
    }
    // Destroyed in a second pass, so the network's object list does not change while it is being
    // walked.
    for (ew::SceneObject* o : stray) network.Destroy(o);
}

ew::Routine Inventory::ClearEquipBusy() {
    // The flag holds until the next frame, which limits equipping to one toggle per frame.
    co_await ew::NextFrame();
    _equipBusy = false;
}

Handle Inventory::HandleFor(const std::string& id) {
    if (id == "Axe") return Handle::Axe;
    if (id == "Revolver") return Handle::Pistol;
    if (id == "Bow") return Handle::Bow;
    if (id == "Spear") return Handle::Spear;
    if (IsFlashlight(id)) return Handle::Fleshlight;
    return Handle::None;
}

void Inventory::SetHandle(const std::string& id) {
    if (player) player->_Handle = HandleFor(id);
}

void Inventory::SendInHand(bool inHand, bool buffered) {
    auto* view = View();
    // Outside a room nothing is sent and nothing is applied in its place, unlike the other calls
    // that fall back to a direct one.
    if (!Networked(view, world())) return;
    view->Rpc("SetInHandRPC", buffered ? net::Target::ToAllBuffered : net::Target::ToAll, inHand);
}

void Inventory::ToggleEquip(ItemDataPtr item) {
    // Two toggles in the same frame would take the tool in hand and put it straight back, so the
    // second is refused.
    if (!item || IsDowned() || _equipBusy) return;
    _equipBusy = true;
    if (StartRoutine(ClearEquipBusy()).finished()) _equipBusy = false;  // not running: nothing to clear it

    const std::string id = item->itemName;
    // Compared by id, so choosing any stack of the item in hand puts it away. HolsterAll runs
    // first, while the held objects are still listed, and the highlight is updated once
    // equippedItem is empty.
    if (currentEquippedName == id) {
        HolsterAll("");
        currentEquippedName.clear();
        equippedItem = nullptr;
        UpdateSlotHighlights();
        return;
    }

    // The object is made the first time the item is equipped and then stays in equippedWeapons.
    // Holstering only hangs it elsewhere, so later toggles skip this block.
    if (!HeldObject(id)) {
        const std::string tmpl = GetItemTemplate(id);
        if (tmpl.empty()) return;
        DestroyStrayHeld(tmpl);
        ew::SceneObject* held = net::Network::Of(world()).Instantiate(
            tmpl, ew::Vector3::zero(), ew::Quaternion::identity(), net::Scope::Player);
        if (!held) return;
        equippedWeapons[id] = held;
        if (id == "Axe") {
            _Axe = held->GetComponent<Axe>();
            // A new axe starts from its template, so a saved level above 0 is written in and
            // SetSetup run to apply it.
            if (_Axe && _SavedAxeUpgrade > 0) {
                _Axe->_UpdateAxe = _SavedAxeUpgrade;
                _Axe->SetSetup();
            }
        } else if (id == "Revolver") {
            _Gun = held->GetComponent<Gun>();
            if (_Gun) _Gun->currentAmmo = item->ammo;
        } else if (id == "Spear") {
            auto* v = held->GetComponent<net::NetworkedObject>();
            if (v && v->HasRpc("SetKinematic")) v->Rpc("SetKinematic", net::Target::ToAllBuffered, true);
            _SpearGO = held;
        } else if (IsFlashlight(id)) {
            if (auto* light = held->GetComponent<Fleshlight>()) {
                // The charge goes out before AddFleshlight switches the lamp on, because the lamp
                // update reads the battery to decide between light and dark.
                if (auto* v = light->View()) v->Rpc("RPC_SetAmmo", net::Target::ToAllBuffered, item->ammo);
                AddFleshlight(light);
            }
        }
    }

    ew::SceneObject* held = HeldObject(id);
    // A restore of the saved inventory forgets the axe and the gun but not their held objects: take them
    // back from those (the gun loaded as the restored stack says).
    if (id == "Axe" && !_Axe) _Axe = held->GetComponent<Axe>();
    if (id == "Revolver" && !_Gun) {
        _Gun = held->GetComponent<Gun>();
        if (_Gun) _Gun->currentAmmo = item->ammo;
    }

    // Everything is stowed first, the chosen tool included. HolsterAll also clears the handle and
    // sends "not in hand", so the attach, SetHandle and SendInHand(true) must follow it; in the
    // other order the character would end up empty-handed.
    HolsterAll("");
    RequestOwnershipIfNeeded(held);
    AttachToBone(held, "Hand", id);
    currentEquippedName = id;
    SetHandle(id);
    SendInHand(true, false);
    equippedItem = item;
    UpdateSlotHighlights();
}

void Inventory::HolsterAll(const std::string& exceptName) {
    for (auto& [id, obj] : equippedWeapons) {
        if (!obj) continue;
        // An empty exceptName spares nothing; otherwise the tool of that name stays where it
        // hangs.
        if (!exceptName.empty() && id == exceptName) continue;
        AttachToBone(obj.get(), "Back", id);
    }
    if (player) player->_Handle = Handle::None;
    SendInHand(false, false);
}

void Inventory::RequestOwnershipIfNeeded(ew::SceneObject* object) {
    if (!object) return;
    auto* v = object->GetComponent<net::NetworkedObject>();
    // Ownership is asked for only where the object allows a transfer and belongs to someone else.
    if (!v || v->viewId() == 0 || v->IsMine() || v->ownership != net::Ownership::Transferable) return;
    v->TransferOwnership(net::Network::Of(world()).LocalActor());
}

void Inventory::AttachToBone(ew::SceneObject* weapon, const std::string& bone, const std::string& itemName) {
    if (!weapon) return;
    auto* target = weapon->GetComponent<net::NetworkedObject>();
    // The remote call names the tool by its network id, so one without an id cannot be attached.
    if (!target || target->viewId() == 0) return;
    auto* view = View();
    if (Networked(view, world()))
        view->Rpc("AttachWeaponToBone", net::Target::ToAllBuffered, target->viewId(), bone, itemName);
    else
        AttachWeaponToBone(target->viewId(), bone, itemName);
}

void Inventory::AttachWeaponToBone(int viewId, const std::string& bone, const std::string& itemName) {
    // A replayed call may name a tool that has since been destroyed; it is then ignored.
    net::NetworkedObject* v = net::Network::Of(world()).Find(viewId);
    if (!v) return;
    // Only this player's own held objects hang on its bones: the object must belong to (or have been
    // created by) the player's owner, so no call can pull another player's tool or a world object here.
    if (auto* own = View(); own && own->viewId() != 0) {
        const int owner = own->ownerActor();
        // Either link is enough: a tool this player made, or one whose ownership has passed to
        // them.
        if (v->ownerActor() != owner && v->creatorActor() != owner) {
            ew::Log::Warning("[Inventory] AttachWeaponToBone: object " + std::to_string(viewId) +
                             " does not belong to this player");
            return;
        }
    }

    ew::Transform* target = handBone.get();
    // Any bone name other than "Hand" means stowed; which bone is used then depends on the item,
    // not on the name passed.
    if (bone != "Hand") {
        if (itemName == "Axe")
            target = backBone.get();
        else if (itemName == "Revolver")
            target = footBone.get();
        else if (itemName == "Spear")
            target = spearBackBone.get();
        else if (IsFlashlight(itemName))
            target = lightBackBone.get();
    }

    // Works only because ToggleEquip sets _Gun before it attaches the revolver. The pointer test
    // keeps another gun object of the same name from being marked as held.
    if (itemName == "Revolver" && _Gun && _Gun->gameObject() == v->gameObject()) _Gun->SetHeldState(true);
    if (IsFlashlight(itemName) && !_Fleshlights.empty()) {
        for (auto& light : _Fleshlights) {
            if (!light) continue;
            // At most one lamp burns: the named flashlight is lit in the hand and dark when
            // stowed, and every other one is switched off. The match needs _Name to equal the item
            // id.
            if (light->_Name == itemName) {
                _SelectFleshlight = light;
                light->SelLightState(bone == "Hand");
            } else {
                light->SelLightState(false);
            }
        }
    }

    // The other peers' copies learn what the character holds from where its tools hang (their figures
    // aim a shot or swing by it); the owner's copy sets it itself when it equips and holsters.
    if (player && !player->IsLocal()) {
        const Handle h = HandleFor(itemName);
        // Stowing clears the handle only if it still shows this kind of tool. HolsterAll sends one
        // call per tool, so a spear going to the back leaves a pistol in hand alone.
        if (bone == "Hand")
            player->_Handle = h;
        else if (player->_Handle == h)
            player->_Handle = Handle::None;
    }

    if (!target) return;
    ew::Transform& t = v->gameObject()->transform();
    // The tool takes the bone's exact position and rotation, so any offset has to come from the
    // bone or from the tool's own children.
    t.SetParent(target, false);
    t.localPosition = ew::Vector3::zero();
    t.localRotation = ew::Quaternion::identity();
}

// ---- using items --------------------------------------------------------------------------------

void Inventory::Shoot() {
    if (!_Gun) return;
    _Gun->TryShoot(ew::Camera::main(world()));
    // The gun's count is copied to the stack after each attempt, fired or not, which keeps the
    // widget and the record equal to the gun.
    SetAmmoOf("Revolver", _Gun->currentAmmo);
}

void Inventory::AddAmmo(InventorySlotUI* slotUI, ItemDataPtr item) {
    if (item && item->itemName == "Ammo" && _Gun) {
        // Filled up, not added to: with the default maximum of 12, a gun with 3 rounds left ends
        // at 12. The stack's record follows, as it is what a newly made gun is loaded from.
        _Gun->currentAmmo = _Gun->maxAmmo;
        SetAmmoOf("Revolver", _Gun->maxAmmo);
    }
    RemoveSlot(slotUI);
}

void Inventory::Eat(InventorySlotUI* slotUI, ItemDataPtr item) {
    if (!item) return;
    // Food feeds; raw meat also hurts.
    const ItemUseData* use = GetItemUse(item->itemName);
    if (use && use->hunger > 0) {
        if (_PlayerStatus) _PlayerStatus->Eat(use->hunger);
        if (auto* analytics = AnaliticEventsManager::Instance()) {
            if (use->report == ItemUseReport::Berry) analytics->AteBerry();
            if (use->report == ItemUseReport::FriedMeat) analytics->AteFriedMeat();
        }
        // The sign of heal chooses the path: -5 becomes 5 points of damage, 5 becomes a cure of 5,
        // and 0 does neither.
        if (use->heal < 0) TakeDamagePlayer(-use->heal);
        if (use->heal > 0) CurePlayer(use->heal);
    }
    RemoveSlot(slotUI);
}

void Inventory::Cure(InventorySlotUI* slotUI, ItemDataPtr item) {
    if (!item) return;
    const ItemUseData* use = GetItemUse(item->itemName);
    if (use && use->heal > 0) CurePlayer(use->heal);
    RemoveSlot(slotUI);
}

void Inventory::CurePlayer(int value) {
    auto* view = View();
    // In a room the broadcast reaches this copy too, so the status is not also called directly;
    // doing both would count the value twice. TakeDamagePlayer follows the same rule.
    if (Networked(view, world()))
        view->Rpc("Cure", net::Target::ToAllBuffered, value);
    else if (_PlayerStatus)
        _PlayerStatus->Cure(value);
}

void Inventory::TakeDamagePlayer(int value) {
    auto* view = View();
    if (Networked(view, world()))
        view->Rpc("TakeDamage", net::Target::ToAllBuffered, value);
    else if (_PlayerStatus)
        _PlayerStatus->TakeDamage(value);
}

// ---- placing and seed packs -----------------------------------------------------------------------

void Inventory::StartPlacing(InventorySlotUI* slotUI, ItemDataPtr item) {
    // One placement at a time. The object and the routine are both checked, and the routine clears
    // both when it ends.
    if (placingObject || placingRoutine.running()) return;
    placingRoutine = StartRoutine(InteractiveStack(ew::Ref<InventorySlotUI>(slotUI), std::move(item)));
}

void Inventory::StartPack(InventorySlotUI* slotUI, ItemDataPtr item) {
    StartRoutine(PackActive(ew::Ref<InventorySlotUI>(slotUI), std::move(item)));
}

// Places a building: the object is created in front of the player, follows them as a ghost, and
// stays put once the use input is pressed at a valid spot. The item is spent when the ghost
// appears, not when it is confirmed.
ew::Routine Inventory::InteractiveStack(ew::Ref<InventorySlotUI> slotUI, ItemDataPtr item) {
    if (!item) co_return;
    const std::string id = item->itemName;
    if (id != "Map" && id != "Woodpile" && id != "Bed" && id != "Trap") co_return;
    const bool anywhere = id == "Trap";
    std::string tmpl = GetItemTemplate(id);
    // Without a template entry the item id itself serves as the template name.
    if (tmpl.empty()) tmpl = id;
    const ew::Vector3 start = transform().position() + transform().forward() * PLACE_DISTANCE;
    ew::SceneObject* made =
        net::Network::Of(world()).Instantiate(tmpl, start, ew::Quaternion::identity(), net::Scope::Room);
    // Checked before RemoveSlot, so a failed creation does not cost the item.
    if (!made) co_return;
    placingObject = made;
    ew::Ref<Ghost> ghost(made->GetComponent<Ghost>());
    if (ghost) ghost->SetGhostState();
    RemoveSlot(slotUI.get());
    if (_InputManager) _InputManager->RotateButtons(true);

    // A confirmation is a press of the use input that began after the placement did: on the desktop the
    // mouse button that tapped the slot is still reported held in the first frames.
    bool pressSeenOff = !(_InputManager && _InputManager->_LeftMouse);
    while (placingObject) {
        ew::Transform& t = placingObject->transform();
        Fireplace* fire = Fireplace::Instance();
        // A trap may stand anywhere. The others need a fireplace in the world and a position
        // inside its zone, so without a fireplace no spot is valid for them.
        const bool valid = anywhere || (fire && fire->IsInside(t.position()));
        // One buffered call per change of the verdict, not one per frame.
        if (ghost && valid && ghost->_IsInvalid) ghost->SetGhostState();
        if (ghost && !valid && !ghost->_IsInvalid) ghost->SetInvalidState();

        const ew::Vector3 target = transform().position() + transform().forward() * PLACE_DISTANCE;
        // The ghost covers a share of the remaining way each frame: at 0.02 s per frame a fifth of
        // it. From 0.1 s upwards the clamp makes it 1, so a slow frame lands on the target instead
        // of overshooting.
        const float k = std::clamp(static_cast<float>(time().deltaTime) * 10.0f, 0.0f, 1.0f);
        t.SetPosition(t.position() + (target - t.position()) * k);

        const float rotate = _InputManager ? _InputManager->_Rotate : 0.0f;
        // Only the sign of the input counts. The turn is one rotationStep per frame while the
        // input is held, so its speed follows the frame rate.
        if (rotate != 0) t.Rotate(ew::Vector3(0, rotate > 0 ? rotationStep : -rotationStep, 0), true);

        const bool pressed = _InputManager && _InputManager->_LeftMouse;
        if (!pressed) pressSeenOff = true;
        if (pressed && pressSeenOff) {
            if (valid) {
                if (player) player->AttackSound(3);
                if (id == "Bed")
                    if (auto* bed = placingObject->GetComponent<Bed>()) bed->Activate();
                if (id == "Trap")
                    if (auto* trap = placingObject->GetComponent<Trap>()) trap->Active();
                if (ghost) ghost->Place();
                if (_InputManager) _InputManager->RotateButtons(false);
                // Both are emptied, because StartPlacing refuses a new placement while either is
                // still set.
                placingObject = nullptr;
                placingRoutine.reset();
                co_return;
            }
            ew::Log::Debug("Нельзя поставить объект вне зоны");
            pressSeenOff = false;  // one refusal per press
        }
        co_await ew::NextFrame();
    }
    // The building went away before it was confirmed (its placing player's room was closed, the master
    // removed it): nothing is being placed any more.
    if (_InputManager) _InputManager->RotateButtons(false);
    placingRoutine.reset();
}

ew::Routine Inventory::PackActive(ew::Ref<InventorySlotUI> slotUI, ItemDataPtr item) {
    if (_IsActivePack) co_await ew::NextFrame();
    _IsActivePack = true;
    // The id is copied before RemoveSlot and the wait, and is all that the later steps need.
    const std::string id = item ? item->itemName : std::string();
    RemoveSlot(slotUI.get());
    if (_PackRoot) _PackRoot->SetActive(true);
    if (_PackBerryLable) _PackBerryLable->SetActive(id == "BerrySeeds");
    if (_PackFlowerLable) _PackFlowerLable->SetActive(id == "FlowerSeeds");
    // The pack is shown for PACK_SECONDS before the seeds are spawned, although the item was
    // already spent above.
    co_await ew::WaitSeconds(PACK_SECONDS);
    if (SeedManager* seeds = SeedManager::Instance()) seeds->SpawnRPC(SeedManager::PackType(id));
    if (_PackRoot) _PackRoot->SetActive(false);
    _IsActivePack = false;
}

// ---- dropping -----------------------------------------------------------------------------------

void Inventory::DropItemUI(InventorySlotUI* slotUI, ew::Vector3 dropWorldPos) {
    if (isDestroyed || !slotUI || !slotUI->Slot() || !slotUI->Slot()->item) return;
    // A shared pointer of its own: the record is needed by the steps below, whatever happens to
    // the widget and its stack.
    ItemDataPtr item = slotUI->Slot()->item;
    const std::string id = item->itemName;
    auto& network = net::Network::Of(world());

    // A held revolver, spear or flashlight goes with its item. The hand is emptied only when that item
    // was the one in hand.
    auto leaveHand = [&] {
        if (currentEquippedName != id) return;
        currentEquippedName.clear();
        if (equippedItem == item) equippedItem = nullptr;
        if (player) player->_Handle = Handle::None;
        SendInHand(false, true);
    };
    if (id == "Revolver" && _Gun) {
        // The rounds are saved to the record before the held gun is destroyed; DropAsWorldObject
        // then loads the lying gun from it.
        item->ammo = _Gun->currentAmmo;
        network.Destroy(_Gun->gameObject());
        _Gun = nullptr;
        leaveHand();
        equippedWeapons.erase("Revolver");
    } else if (id == "Spear" && _SpearGO) {
        network.Destroy(_SpearGO.get());
        _SpearGO = nullptr;
        leaveHand();
        equippedWeapons.erase("Spear");
    } else if (IsFlashlight(id) && !_Fleshlights.empty()) {
        RemoveFleshlight(id);
        leaveHand();
    }

    // Seedlings go through Seed, which may plant or build them; every other type becomes an object
    // lying in the world.
    if (item->itemType == ItemType::Seedling)
        Seed(item, dropWorldPos);
    else
        DropAsWorldObject(item, dropWorldPos);

    if (player) player->AttackSound(1);
    // Comes last, since it may destroy the stack and replaces the widgets.
    RemoveSlot(slotUI);
}

void Inventory::DropAsWorldObject(const ItemDataPtr& item, ew::Vector3 dropWorldPos) {
    const std::string tmpl = GetItemTemplate(item->itemName);
    if (tmpl.empty()) return;
    auto& network = net::Network::Of(world());
    // Only x and z come from the drop point. The height is the player's own plus DROP_HEIGHT, so
    // the item starts above the player's level wherever the pointer was.
    const ew::Vector3 at(dropWorldPos.x, transform().position().y + DROP_HEIGHT, dropWorldPos.z);
    ew::SceneObject* o = network.Instantiate(tmpl, at, ew::Quaternion::identity(), net::Scope::Room);
    if (!o) return;
    // The new object starts with its template's values, so the rounds, or below the battery
    // charge, are carried over from the record.
    if (auto* gun = o->GetComponent<Gun>()) gun->currentAmmo = item->ammo;
    if (item->itemType == ItemType::Light)
        if (auto* light = o->GetComponent<Fleshlight>())
            if (auto* v = light->View()) v->Rpc("RPC_SetAmmo", net::Target::ToAllBuffered, item->ammo);
    if (auto* loot = o->GetComponent<LootableObject>()) loot->SetOwner(network.LocalActor(), *item);
}

void Inventory::Seed(const ItemDataPtr& item, ew::Vector3 dropWorldPos) {
    const std::string& id = item->itemName;
    auto& network = net::Network::Of(world());
    if (id == "TreeSprout") {
        const float fireRadius = player ? player->_FireRadius : 0.0f;
        // The distance is measured from the world origin. With a radius of 10, a sprout dropped at
        // (6, 0, 8) is exactly 10 away and stays a loose item, while one at (9, 0, 12) is 15 away
        // and becomes a tree.
        if (dropWorldPos.magnitude() > fireRadius) {
            // A random quarter turn, so trees face one of four directions.
            const float heading = 90.0f * static_cast<float>(world().random.Range(0, 4));
            network.Instantiate("Tree", dropWorldPos, ew::Quaternion::Euler(0, heading, 0), net::Scope::Room,
                                net::Array{net::Value(int32_t{0}), net::Value(true)});
        } else {
            DropAsWorldObject(item, dropWorldPos);
        }
    } else if (id == "FarmPlot" || id == "Map") {
        // Built where it was dropped: placed at once, without a preview.
        ew::SceneObject* built =
            network.Instantiate(id, dropWorldPos, ew::Quaternion::identity(), net::Scope::Room);
        if (auto* ghost = built ? built->GetComponent<Ghost>() : nullptr) ghost->Place();
    }
}

// ---- tools --------------------------------------------------------------------------------------

void Inventory::BackpackUpgrade() {
    if (!_Backpack) return;
    _Backpack->_UpdateLvl += 1;
    // SetSetup runs after the level is raised, so that it works with the new value.
    _Backpack->SetSetup();
}

int Inventory::GetAxeUpgradeLevel() const {
    // The live axe has the current level. Before one has been made, the saved level stands in for
    // it.
    if (const Axe* axe = _Axe.get()) return axe->_UpdateAxe;
    return std::max(_SavedAxeUpgrade, 0);
}

void Inventory::SetSavedAxeUpgrade(int lvl) {
    // Kept even without an axe, so that ToggleEquip can apply it to the one it makes later; a
    // negative level becomes 0.
    _SavedAxeUpgrade = std::max(lvl, 0);
    if (_Axe) {
        _Axe->_UpdateAxe = _SavedAxeUpgrade;
        _Axe->SetSetup();
    }
}

void Inventory::AxeUpgrade(int upgradeLvl) {
    if (!_Axe) return;
    _Axe->_UpdateAxe = upgradeLvl;
    _Axe->SetSetup();
    RefreshWidgets("Axe");
    // The saved level follows the upgrade, so an axe made anew later starts at this level too.
    _SavedAxeUpgrade = upgradeLvl;
}

// Called by the flashlight's battery routine at each drain step. Writing the charge into the
// stack's record is what lets a dropped or newly made flashlight keep it.
void Inventory::FleshlightBattery(Fleshlight* fleshlight) {
    if (!fleshlight) return;
    const int battery = fleshlight->Battery();
    for (auto& w : slotsUI) {
        if (!w || w->_Name != fleshlight->_Name || !w->Slot() || !w->Slot()->item) continue;
        w->Slot()->item->ammo = battery;
        w->Refresh();
    }
}

void Inventory::AddFleshlight(Fleshlight* fleshlight) {
    if (!fleshlight) return;
    _Fleshlights.emplace_back(fleshlight);
    // The held state goes first because it hands this inventory to the flashlight. The battery
    // routine started by the next call reports its first step at once and needs it.
    fleshlight->SetHeldState(true, this);
    fleshlight->SelLightState(true);
    _SelectFleshlight = fleshlight;
}

void Inventory::RemoveFleshlight(const std::string& name) {
    equippedWeapons.erase(name);
    for (auto it = _Fleshlights.begin(); it != _Fleshlights.end(); ++it) {
        if (!*it || (*it)->_Name != name) continue;
        net::Network::Of(world()).Destroy((*it)->gameObject());
        // Erasing makes the iterator unusable, so the search ends here with the first flashlight
        // of that name.
        _Fleshlights.erase(it);
        _SelectFleshlight = nullptr;
        return;
    }
}

// ---- remote calls -------------------------------------------------------------------------------

void Inventory::RPC_ClientAddFromLoot(int lootViewId) {
    auto* view = View();
    // Only the owner's copy takes the loot, since the stacks live there.
    if (view && !view->IsMine()) return;
    net::NetworkedObject* lootView = net::Network::Of(world()).Find(lootViewId);
    if (!lootView) return;
    auto* loot = lootView->GetComponent<LootableObject>();
    if (!loot || loot->itemData.itemName.empty()) return;  // no item behind it
    // The stack gets a record of its own, so later changes to its ammo or selection do not reach
    // the loot object, nor the other way round.
    auto copy = std::make_shared<ItemData>(loot->itemData);
    // The copied flag may still be set from an earlier time in hand; a newly picked up item is not
    // the equipped one.
    copy->IsSelected = false;
    AddItem(copy, 1);
}
