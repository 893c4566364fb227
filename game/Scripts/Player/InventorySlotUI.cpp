/*
 * Turns pointer events on one slot widget into inventory actions and keeps the widget's picture in
 * step with its stack. Setup binds the stack and draws it through Refresh; a tap is passed on by
 * item kind to the inventory, which does the work. A drag starts in OnBeginDrag and ends through
 * OnEndDrag or the watchdog in Update, and both lead to ForceEndDrag, which keeps the item or
 * drops one unit. These steps share `isDragging` and `activePointerId`, so a drag that one path
 * has ended is ignored by the other.
 */
#include "Player/InventorySlotUI.h"

#include <string>

#include <engine/Camera.h>
#include <engine/Input.h>
#include <engine/Log.h>
#include <engine/SceneObject.h>
#include <engine/World.h>
#include <engine/physics/Physics.h>

#include "Player/Axe.h"
#include "Player/Gun.h"
#include "Player/Inventory.h"

namespace {

// Switches only the component, not its object, and skips a reference that is not set.
void Show(ew::Component* c, bool on) {
    if (c) c->SetEnabled(on);
}

}  // namespace

void InventorySlotUI::Setup(InventorySlotPtr slot, Inventory* inventoryRef) {
    _slot = std::move(slot);
    inventory = inventoryRef;
    // Must be set before Refresh, which picks the axe path by this name.
    _Name = _slot && _slot->item ? _slot->item->itemName : std::string();
    Show(dropImage.get(), _slot && _slot->item && _slot->item->IsWet);
    _canvas = gameObject()->GetComponentInParent<ew::Canvas>();
    Refresh();
}

void InventorySlotUI::Refresh() {
    if (!_slot || !_slot->item) return;
    const ItemData& item = *_slot->item;
    if (_Name == "Axe") {
        // Ends the wait of an earlier refresh, so that repeated refreshes do not leave several
        // loops running.
        StopRoutine(axeRoutine_);
        axeRoutine_ = StartRoutine(WaitAxe());
    } else {
        if (iconImage) iconImage->sprite = item.icon;
        // A single unit shows no number: amount 1 gives an empty text, amount 2 gives "2".
        if (amountText) amountText->text = _slot->amount >= 2 ? std::to_string(_slot->amount) : std::string();
        ShowAmmo(item.ammo);
    }
    SetHighlight(item.IsSelected);
}

ew::Routine InventorySlotUI::WaitAxe() {
    // The slot shows the held axe's icon, which changes with its upgrade; until the axe exists it shows none.
    Show(iconImage.get(), false);
    while (!inventory || !inventory->_Axe) {
        ew::Log::Info("Wait Axe");
        co_await ew::WaitSeconds(AXE_WAIT);
    }
    if (iconImage) {
        iconImage->sprite = inventory->_Axe->_Icon;
        // During a drag the floating icon stands in for this one, so it stays hidden until
        // ForceEndDrag shows it again.
        Show(iconImage.get(), !isDragging);
    }
    if (amountText && _slot)
        amountText->text = _slot->amount >= 2 ? std::to_string(_slot->amount) : std::string();
}

void InventorySlotUI::ShowAmmo(int ammo) {
    if (ammoText) ammoText->text = ammo > 0 ? std::to_string(ammo) : std::string();
}

// Replaces the count rather than adding to it: with 2 rounds in the record and `add` = 6 the
// result is 6. The write goes to the shared record, so the stack sees it too.
void InventorySlotUI::AddAmmo(int add) {
    if (_slot && _slot->item) _slot->item->ammo = add;
    ShowAmmo(add);
}

void InventorySlotUI::SetHighlight(bool active) {
    Show(highlightFrame.get(), active);
}

// ---- taps ---------------------------------------------------------------------------------------

void InventorySlotUI::OnPointerClick(const ew::PointerEventData& e) {
    // The release that ends a drag over the slot row is not a tap.
    if (e.dragging) return;
    if (!_slot || !_slot->item || !inventory) return;
    if (inventory->IsPlacing()) return;
    // This own reference keeps the record alive during the action, even if using the last unit
    // takes the stack away.
    ItemDataPtr item = _slot->item;
    // Holds back equipping, placing and seed packs only; taps on food, healing items and ammo are
    // passed on regardless.
    const bool downed = inventory->IsDowned();
    switch (item->itemType) {
        case ItemType::Weapon:
        case ItemType::Light:
            if (downed) return;
            inventory->ToggleEquip(item);
            inventory->selectedSlotUI = this;
            return;
        case ItemType::Food:
            inventory->Eat(this, item);
            return;
        case ItemType::Interactive:
            if (!downed) inventory->StartPlacing(this, item);
            return;
        case ItemType::Seed:
            if (!downed) inventory->StartPack(this, item);
            return;
        case ItemType::Heath:
            inventory->Cure(this, item);
            return;
        case ItemType::None:
            // With a full gun, or none, the tap does nothing and no ammo is used up.
            if (item->itemName == "Ammo" && inventory->_Gun &&
                inventory->_Gun->currentAmmo < inventory->_Gun->maxAmmo)
                inventory->AddAmmo(this, item);
            return;
        case ItemType::Resource:
        case ItemType::Seedling:
        case ItemType::Exchange:
            return;
    }
}

// ---- dragging -----------------------------------------------------------------------------------

bool InventorySlotUI::CanDrag() const {
    if (!_slot || !_slot->item) return false;
    const ItemData& item = *_slot->item;
    return !item.isDefault && item.itemType != ItemType::Interactive && item.itemType != ItemType::Seed;
}

// A new press clears whatever an earlier drag left behind, so the lock is taken again only if this
// press becomes a drag.
void InventorySlotUI::OnPointerDown(const ew::PointerEventData&) {
    isDragging = false;
    if (inventory) inventory->StopCameraControl(false);
}

void InventorySlotUI::OnBeginDrag(const ew::PointerEventData& e) {
    if (!CanDrag()) return;
    isDragging = true;
    activePointerId = e.pointerId;
    if (inventory) inventory->StopCameraControl(true);

    // Created on the first drag and then reused; later drags only refresh its sprite and size.
    if (!dragIcon) {
        ew::SceneObject* parent = _canvas ? _canvas->gameObject() : gameObject();
        ew::SceneObject* o = ew::CreateUIObject(world(), "DragIcon", parent);
        auto* img = o->AddComponent<ew::Image>();
        // The icon sits under the pointer and would otherwise catch the UI raycasts meant for what
        // lies below it.
        img->raycastTarget = false;
        dragIcon = img;
    }
    auto* rect = dragIcon->rectTransform();
    if (iconImage) {
        dragIcon->sprite = iconImage->sprite;
        if (rect && iconImage->rectTransform()) rect->SetSize(iconImage->rectTransform()->size());
    }
    dragIcon->gameObject()->SetActive(true);
    // Last among its siblings, it is drawn over the other widgets.
    dragIcon->transform().SetAsLastSibling();
    if (rect) rect->SetWorldPivot(e.position);
    Show(iconImage.get(), false);
}

void InventorySlotUI::OnDrag(const ew::PointerEventData& e) {
    if (!isDragging || !dragIcon) return;
    if (auto* rect = dragIcon->rectTransform()) rect->SetWorldPivot(e.position);
    dragIcon->transform().localScale = ew::Vector3(DRAG_SCALE, DRAG_SCALE, 1);
}

void InventorySlotUI::OnEndDrag(const ew::PointerEventData& e) {
    // When the watchdog has already ended this drag, the late event stops here; otherwise one
    // release would drop two units.
    if (!isDragging || !_slot || !_slot->item) return;
    if (_slot->item->isDefault || _slot->item->itemType == ItemType::Interactive) return;
    if (dragIcon) dragIcon->transform().localScale = ew::Vector3::one();
    ForceEndDrag(e.position);
}

void InventorySlotUI::ForceEndDrag(ew::Vector2 screenPos) {
    // Cleared before the drop, so neither Update nor a late end event can run it again.
    isDragging = false;
    activePointerId = -1;
    if (inventory) inventory->StopCameraControl(false);
    Show(iconImage.get(), true);
    if (dragIcon) dragIcon->gameObject()->SetActive(false);
    if (!inventory) return;

    if (inventory->slotUIParent)
        if (auto* row = inventory->slotUIParent->gameObject()->GetComponent<ew::RectTransform>())
            if (row->ContainsScreenPoint(screenPos)) return;

    // What the main camera sees under the pointer, or 1 m in front of the player.
    const ew::Transform& body = inventory->transform();
    // Fallback point, kept when there is no main camera or the ray hits nothing.
    ew::Vector3 point = body.position() + body.forward();
    if (ew::Camera* cam = ew::Camera::main(world())) {
        const ew::Ray ray = cam->ScreenPointToRay(screenPos);
        ew::RaycastHit hit;
        if (world().Service<ew::PhysicsWorld>().Raycast(ray.origin, ray.direction, hit, DROP_RAY_LENGTH))
            point = hit.point;
    }
    // Nothing may follow this that needs the widget: an emptied stack goes away together with it.
    inventory->DropItemUI(this, point);
}

void InventorySlotUI::Update() {
    if (!isDragging) return;
    const ew::Input& in = world().Service<ew::Input>();

    // A drag begun by the mouse lasts while its button is held and ends where the mouse is released.
    if (activePointerId == ew::PointerEventData::kMouse) {
        if (!in.GetMouseButton(ew::MouseButton::Left)) ForceEndDrag(in.mousePosition());
        return;
    }

    bool anyDown = false;
    for (const ew::Touch& t : in.touches()) {
        const bool ended = t.phase == ew::TouchPhase::Ended || t.phase == ew::TouchPhase::Canceled;
        if (t.fingerId == activePointerId) {
            if (ended) ForceEndDrag(t.position);
            // The dragging finger is still listed, so the other touches do not matter.
            return;
        }
        anyDown = anyDown || !ended;
    }
    // Reached only when the dragging finger is missing from the list. For example, if finger 2 was
    // dragging and only finger 0 is still down, the drag ends at (0, 0).
    if (!anyDown)
        ForceEndDrag(in.mousePosition());
    else
        ForceEndDrag(ew::Vector2(0, 0));
}

// Cancels a running drag without dropping anything, and restores the icon so the widget looks
// right when it is enabled again.
void InventorySlotUI::OnDisable() {
    if (dragIcon) dragIcon->gameObject()->SetActive(false);
    Show(iconImage.get(), true);
    isDragging = false;
    activePointerId = -1;
    if (inventory) inventory->StopCameraControl(false);
}

void InventorySlotUI::OnDestroy() {
    if (dragIcon) world().Destroy(dragIcon->gameObject());
}
