#pragma once
// The local player as a bot sees it: its parts, looked up again every frame (objects come and go with
// scenes and respawns), and the flat distances the bots walk by.
#include <engine/Math.h>

namespace ew {
class World;
class SceneObject;
class Camera;
}  // namespace ew
class PlayerMovement;
class CameraController;
class Inventory;
class PlayerStatus;
class PlayerInteractor;
class InputManager;

namespace sim {

// The player object this world owns (not one being destroyed); nullptr when there is none.
ew::SceneObject* LocalPlayer(ew::World& world);

struct Body {
    ew::SceneObject* player = nullptr;
    PlayerMovement* movement = nullptr;
    CameraController* rig = nullptr;
    ew::Camera* camera = nullptr;
    Inventory* inventory = nullptr;
    PlayerStatus* status = nullptr;
    PlayerInteractor* interactor = nullptr;
    InputManager* input = nullptr;
    ew::Vector3 position;

    // Looks the parts up. False when there is no local player, or it lacks what moving and looking
    // need (movement, camera rig, camera, input manager); the other parts may be null.
    bool Find(ew::World& world);
};

// Metres between two points on the ground plane (heights ignored).
float Horizontal(ew::Vector3 a, ew::Vector3 b);
// The point `distance` metres from `target` on the side of `from` (on the ground plane): where to
// stand to reach something. Straight behind `target` (−z) when `from` is on it.
ew::Vector3 StandOff(ew::Vector3 from, ew::Vector3 target, float distance);

}  // namespace sim
