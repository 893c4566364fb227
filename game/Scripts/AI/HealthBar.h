#pragma once
// HealthBar: a creature's world-space health bar.
//
// The bar (`barRoot`, with the fill image `heathBar`) starts hidden. Show(current, max) shows it with the
// fill current / max and hides it again `visibleTime` seconds of game time after the last show; SyncShow
// sends "Show" to every peer through the creature's networked object. On the peer that controls the
// creature (the master, for creatures) the bar keeps turning to face the main camera every 0.1 s of game
// time; other peers leave its orientation alone.
#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>

namespace ew {
class Image;
class Transform;
class Camera;
}  // namespace ew
namespace net {
class NetworkedObject;
}

class HealthBar : public ew::Component {
  public:
    static constexpr float TURN_INTERVAL = 0.1f;  // seconds of game time between turns

    // ---- fields, in declaration order ---------------------------------------------------------------
    ew::Ref<ew::SceneObject> barRoot;  // the bar's visuals
    ew::Ref<ew::Image> heathBar;       // the fill
    float visibleTime = 2;             // seconds of game time the bar stays after a show
    ew::Ref<ew::Transform> mainCam;    // the camera the bar faces (taken from the main camera when empty)

    // ---- operations ---------------------------------------------------------------------------------
    // Local: shows the bar at current / max and restarts the hide. Also the handler of "Show".
    void Show(float current, float max);
    // Sends "Show" (current, max) to all peers through the creature's networked object.
    void SyncShow(float current, float max);

    bool IsHidePending() const { return hideRoutine_.running(); }
    bool IsTurning() const { return turnRoutine_.running(); }

    // ---- engine hooks -------------------------------------------------------------------------------
    void Awake() override;
    void Start() override;

  private:
    net::NetworkedObject* View() const;
    ew::Routine HideAfterDelay();
    ew::Routine RotateTowardsCamera();
    // The turn towards the camera, once.
    void TurnOnce();

    ew::RoutineHandle hideRoutine_;
    ew::RoutineHandle turnRoutine_;
};
