#pragma once
// PlayerSetup: decides, per copy of a player object, whether it is the local player. The local copy
// enables its movement, status, inventory and interactor, activates its camera rig and creates its HUD
// (once per player object) and wires the player's components to it; remote copies keep those disabled,
// their rig inactive and their body kinematic, so they only show the pose streamed from the owner.
//
// Start runs IsLocalPlayer(this copy is owned here) on every peer; the room manager also calls
// IsLocalPlayer(true) right after spawning its own player (after setting _skinID), and the later call
// from Start then finds the HUD created and only re-enables the components.
//
// The inventory and the interactor take part through PlayerInventoryLink / PlayerInteractorLink
// (Player/PlayerSetupLinks.h); a component there that does not derive from them is only enabled and
// disabled.
#include <string>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/SceneObject.h>

class PlayerMovement;
class PlayerStatus;
class PlayerCanvas;
class InputManager;

class PlayerSetup : public ew::Component {
  public:
    int _skinID = 0;
    ew::Ref<PlayerMovement> _Movement;
    ew::Ref<PlayerStatus> _PlayerStatus;
    ew::Ref<ew::Component> _Inventory;
    ew::Ref<ew::Component> _Interactor;
    ew::Ref<ew::SceneObject> _Camera;  // the camera rig
    std::string _PlayerCanvas;         // template name of the HUD
    ew::Ref<InputManager> _InputManager;
    ew::Ref<PlayerCanvas> _CanvasInstance;
    bool _IsCanvasSpawned = false;

    void IsLocalPlayer(bool _active);

    void Start() override;

  private:
    void SpawnCanvas();
};
