#include "Player/CameraController.h"

#include <engine/SceneObject.h>
#include <engine/Time.h>
#include <engine/World.h>
#include <net/scene/NetworkedObject.h>

#include "Managers/InputManager.h"
#include "Player/PlayerMovement.h"

bool CameraController::Controlling() const {
    if (!player || !target || stopControl) return false;
    return player->IsLocal();
}

void CameraController::Start() {
    yaw = transform().eulerAngles().y;
    pitch = 10;
}

void CameraController::LateUpdate() {
    if (!Controlling() || !player->_InputManager) return;
    const InputManager& in = *player->_InputManager;
    // The movement flips its own flag on the same input but ignores it while its input is locked
    // (downed, dragging); so does the camera, or the two would stay on opposite views from then on.
    if (in._CameraSwitch && !player->_DisableInput && !player->IsDowned()) isFirstPerson = !isFirstPerson;
    yaw += in._ViewControl.x * in._CameraSensity;
    pitch -= in._ViewControl.y * in._CameraSensity;
    pitch = ew::Mathf::Clamp(pitch, verticalClamp.x, verticalClamp.y);
    // The rig hangs under the body, which the physics step may have moved or turned since the rig was
    // placed; in third person its pose depends only on the pivot and the angles, so it is placed again
    // for the frame that is drawn.
    if (!isFirstPerson && thirdPersonPivot) {
        ew::Quaternion r = ew::Quaternion::Euler(pitch, yaw, 0);
        transform().SetPositionAndRotation(thirdPersonPivot->position() + r * ew::Vector3(0, 0, -distance),
                                           r);
    }
}

void CameraController::FixedUpdate() {
    if (!Controlling()) return;
    if (isFirstPerson) {
        float heading = transform().eulerAngles().y;
        transform().SetRotation(ew::Quaternion::Euler(pitch, heading, 0));
        if (firstPersonView) transform().SetPosition(firstPersonView->position());
        if (!player->isOnLadder) {
            ew::Vector3 e = target->eulerAngles();
            target->SetRotation(ew::Quaternion::Euler(e.x, yaw, e.z));
        }
        if (thirdPersonPivot && !thirdPersonPivot->parent()) thirdPersonPivot->SetParent(target.get(), true);
        return;
    }
    PlaceThirdPerson();
}

void CameraController::PlaceThirdPerson() {
    if (!thirdPersonPivot) return;
    ew::Quaternion r = ew::Quaternion::Euler(pitch, yaw, 0);
    transform().SetPositionAndRotation(thirdPersonPivot->position() + r * ew::Vector3(0, 0, -distance), r);
    if (thirdPersonPivot->parent()) thirdPersonPivot->SetParent(nullptr, true);
    ew::Vector3 goal = target->position() + ew::Vector3::up() * PIVOT_HEIGHT;
    thirdPersonPivot->SetPosition(
        ew::Vector3::MoveTowards(thirdPersonPivot->position(), goal, PIVOT_SPEED * time().deltaTime));
}

void CameraController::OnDestroy() {
    if (thirdPersonPivot && !thirdPersonPivot->parent()) world().Destroy(thirdPersonPivot->gameObject());
}
