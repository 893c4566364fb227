/*
 * Shows a creature's bar whenever new health values arrive and turns it to the camera on the peer
 * that owns the creature. SyncShow sends the values, and each receiving peer runs Show on its own
 * bar.
 */
#include "AI/HealthBar.h"

#include <algorithm>

#include <engine/Camera.h>
#include <engine/Transform.h>
#include <engine/UIGraphics.h>
#include <engine/World.h>
#include <net/scene/NetworkedObject.h>

namespace {
constexpr const char* kShow = "Show";
}

net::NetworkedObject* HealthBar::View() const {
    return GetComponentInParent<net::NetworkedObject>();
}

void HealthBar::Awake() {
    // Every peer that hears of a health change sends "Show", so any member of the room may send it.
    if (auto* view = View())
        view->RegisterRpc<float, float>(kShow, net::RpcSender::Anyone,
                                        [this](float current, float max) { Show(current, max); });
}

void HealthBar::Start() {
    if (barRoot) barRoot->SetActive(false);
    auto* view = View();
    if (view && view->IsMine()) turnRoutine_ = StartRoutine(RotateTowardsCamera());
}

void HealthBar::Show(float current, float max) {
    if (barRoot) barRoot->SetActive(true);
    // A bar without a positive maximum reads as empty rather than dividing by zero.
    float fill = max > 0 ? std::clamp(current / max, 0.0f, 1.0f) : 0.0f;
    if (heathBar) heathBar->SetFillAmount(fill);
    // The earlier hide has to go first: with a `visibleTime` of 2, shows at 0 s and 1.5 s would
    // otherwise hide the bar at 2 s instead of 3.5 s.
    StopRoutine(hideRoutine_);
    hideRoutine_ = StartRoutine(HideAfterDelay());
}

void HealthBar::SyncShow(float current, float max) {
    if (auto* view = View()) view->Rpc(kShow, net::Target::ToAll, current, max);
}

ew::Routine HealthBar::HideAfterDelay() {
    co_await ew::WaitSeconds(visibleTime);
    if (barRoot) barRoot->SetActive(false);
}

void HealthBar::TurnOnce() {
    // The lookup is repeated on each turn until a main camera exists.
    if (!mainCam) {
        if (auto* cam = ew::Camera::main(world())) mainCam = &cam->transform();
    }
    if (!mainCam || !barRoot) return;
    // Points from the camera to the bar; a near-zero direction gives no usable rotation and is
    // skipped.
    ew::Vector3 dir = barRoot->transform().position() - mainCam->position();
    if (dir.sqrMagnitude() > 1e-10f) barRoot->transform().SetRotation(ew::Quaternion::LookRotation(dir));
}

ew::Routine HealthBar::RotateTowardsCamera() {
    while (true) {
        TurnOnce();
        co_await ew::WaitSeconds(TURN_INTERVAL);
    }
}
