#pragma once
// PlayerCanvas: the local player's HUD, created once per player object by PlayerSetup. This part holds
// what the player's status and movement use: the hunger ("eat"), health and armor bars, the hit flash,
// the input manager, the slot row the inventory fills, the flower counter and the rewarded-heal button
// shown while downed. The backpack display, hints, shops and trade panel join it with the HUD's own work.
#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/UIControls.h>
#include <engine/UIGraphics.h>

class InputManager;
class UIGetHit;

class PlayerCanvas : public ew::Component {
  public:
    ew::Transform* slotUIParent = nullptr;  // the inventory's slot row (a transform of the HUD itself)
    ew::Ref<ew::Image> _EatBar, _HealthBar, _ArmorHeathBar;
    ew::Ref<UIGetHit> _UIGetHit;
    ew::Ref<InputManager> _InputManager;

    int _FlowersCount = 0;
    ew::Ref<ew::SceneObject> _FlowersPanel;
    ew::Ref<ew::Text> _FlowersCountTxt, _FlowersInCountTxt;

    ew::Ref<ew::Component> _Inventory;  // the local player's inventory, given at set-up

    ew::Ref<ew::Button> _HealthKit_AD;  // offers a rewarded heal while the player is downed

    // Adds to the flower count (0 refreshes the texts); the panel shows while the count is above 0.
    void Flowers(int add);
    // Shows the rewarded-heal button (when the room manager allows ad prompts) or hides it.
    void HealthKitActive(bool active);
    // The rewarded-heal button: without a ready rewarded ad the button hides; otherwise the ad
    // "HealthRewarded" plays and, once completed, HealthRewarded() runs.
    void HealthRewardedAD();
    // The heal's reward: 100 health for the local player (to every copy), and the button hides.
    void HealthRewarded();

  private:
    bool AdPromptAllowed() const;
};
