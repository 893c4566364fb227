#pragma once
// InventorySlotUI: one stack of the inventory in the HUD's slot row — icon, amount, the revolver's rounds
// or a flashlight's battery, a water-drop mark for wet items and a frame for the equipped item.
//
// A tap uses the item by its kind (equip, eat, heal, reload, place, open a seed pack). Dragging the widget
// out of the slot row and releasing it drops one unit where the pointer points: on what the main camera
// sees under the pointer (up to 100 m), or 1 m in front of the player when nothing is there. While a drag
// runs the camera and the player's movement are locked.
//
// Every frame while dragging, a watchdog ends drags whose pointer went away without an end-drag event: a
// touch drag ends when its finger lifts or is cancelled (or at the screen origin when other fingers are
// down but not the dragging one); a mouse drag keeps going while the left button is held and ends at the
// mouse position when it is released.
#include <string>

#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/UI.h>

#include "Player/ItemData.h"

class Inventory;

class InventorySlotUI : public ew::Component,
                        public ew::IPointerClickHandler,
                        public ew::IPointerDownHandler,
                        public ew::IBeginDragHandler,
                        public ew::IDragHandler,
                        public ew::IEndDragHandler {
  public:
    std::string _Name;  // the stack's item id
    ew::Ref<ew::Image> iconImage, highlightFrame, dropImage;
    ew::Ref<ew::Text> amountText, ammoText;
    InventorySlotPtr _slot;
    ew::Ref<ew::Canvas> _canvas;
    ew::Ref<ew::Image> dragIcon;
    ew::Ref<Inventory> inventory;
    bool isDragging = false;
    int activePointerId = -1;

    // Scale of the floating icon while it is dragged.
    static constexpr float DRAG_SCALE = 1.7f;
    // How far the drop ray reaches, metres.
    static constexpr float DROP_RAY_LENGTH = 100;
    // Seconds between two looks for the held axe while the axe slot waits for it.
    static constexpr float AXE_WAIT = 0.1f;

    const InventorySlotPtr& Slot() const { return _slot; }

    void Setup(InventorySlotPtr slot, Inventory* inventoryRef);
    void Refresh();
    void AddAmmo(int add);
    void SetHighlight(bool active);
    // Ends a drag at a screen point: inside the inventory's slot row the item stays, elsewhere one unit
    // is dropped into the world there.
    void ForceEndDrag(ew::Vector2 screenPos);

    void OnPointerClick(const ew::PointerEventData& e) override;
    void OnPointerDown(const ew::PointerEventData& e) override;
    void OnBeginDrag(const ew::PointerEventData& e) override;
    void OnDrag(const ew::PointerEventData& e) override;
    void OnEndDrag(const ew::PointerEventData& e) override;

    void Update() override;
    void OnDisable() override;
    // The floating icon lives under the canvas, not under the widget: it goes with the widget.
    void OnDestroy() override;

  private:
    ew::Routine WaitAxe();
    void ShowAmmo(int ammo);
    bool CanDrag() const;
    ew::RoutineHandle axeRoutine_;
};
