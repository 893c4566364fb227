#pragma once
// The steps of the local player's set-up that other player components take part in. PlayerSetup holds
// the inventory and the interactor as plain components and calls them through these interfaces, so it
// does not depend on their classes: a component joins the set-up by deriving from its interface.
//
//   class Inventory : public ew::Component, public PlayerInventoryLink { ... };
#include <engine/Transform.h>

class PlayerCanvas;
class InputManager;

// The inventory's part of the local set-up, called in this order:
class PlayerInventoryLink {
  public:
    virtual ~PlayerInventoryLink() = default;
    // The HUD's slot row, where the inventory's slot widgets live.
    virtual void SetSlotContainer(ew::Transform* slotRow) = 0;
    // The HUD and its input manager, once the HUD has been given the inventory.
    virtual void SetHud(PlayerCanvas* canvas, InputManager* input) = 0;
    // The start set-up: restore a saved inventory, give and equip the start item.
    virtual void StartSetup() = 0;
};

// The interactor's part: the input manager it reads the use/attack button from.
class PlayerInteractorLink {
  public:
    virtual ~PlayerInteractorLink() = default;
    virtual void SetInputManager(InputManager* input) = 0;
};
