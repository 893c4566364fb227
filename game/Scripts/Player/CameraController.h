#pragma once
// CameraController: the local player's yaw/pitch camera rig, in first person (at the eyes, turning the
// body with the yaw) or third person (orbiting a pivot that trails the body). The look input is read late
// in the frame; the rig is placed in the physics step. Remote copies keep their rig inactive.
#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Transform.h>

class PlayerMovement;

class CameraController : public ew::Component {
  public:
    ew::Ref<ew::Transform> target;            // the body that first-person yaw turns
    ew::Ref<ew::Transform> firstPersonView;   // the eye point
    ew::Ref<ew::Transform> thirdPersonPivot;  // the point the third-person camera orbits
    ew::Ref<PlayerMovement> player;
    float distance = 4;
    ew::Vector2 verticalClamp{-60, 60};  // pitch limits, minimum then maximum
    bool isFirstPerson = false;
    bool stopControl = false;  // set while an inventory item is dragged
    float yaw = 0, pitch = 10;

    // How far the pivot may move towards the body per second, and how high above the body it rests.
    static constexpr float PIVOT_SPEED = 15;
    static constexpr float PIVOT_HEIGHT = 2.5f;

    void Start() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    // A pivot left detached in third person goes with the rig.
    void OnDestroy() override;

  private:
    bool Controlling() const;
    void PlaceThirdPerson();
};
