/*
 * Runs a timed hold on a panel. ShowFor() picks the target, UI_HoldDown() starts a routine that
 * fills the progress image frame by frame, and a full hold ends in RequestOpen() on the target.
 */
#include "Managers/ChestManager.h"

#include <engine/Math.h>
#include <engine/Time.h>
#include <engine/Transform.h>
#include <engine/UIGraphics.h>

#include "Enviroment/Chest.h"
#include "Managers/SettingManager.h"

void ChestManager::Awake() {
    SetInstance(this);
    Show(false);
    ResetProgress();
}

void ChestManager::Start() {
    if (auto* settings = SettingManager::Instance(); settings && !languageSetups.empty())
        settings->LanguagesAdd(languageSetups);
}

void ChestManager::OnDestroy() {
    // A manager created later may already hold the instance; it must not be cleared then.
    if (Instance() == this) SetInstance(nullptr);
}

void ChestManager::ShowFor(Chest* chest) {
    if (!chest || chest->IsOpened()) return;
    current = chest;
    ResetProgress();
    Show(true);
}

void ChestManager::Hide(Chest* chest) {
    // A late call from a chest that is no longer current must not close another chest's panel.
    if (!chest || current.get() != chest) return;
    CancelHold();
    Show(false);
    current = nullptr;
}

void ChestManager::Show(bool on) {
    if (ew::SceneObject* p = panel.get(); p && p->activeSelf() != on) p->SetActive(on);
}

void ChestManager::UI_HoldDown() {
    if (!current) return;
    // Stops a hold still running, so two routines never fill the same image.
    CancelHold();
    holdCo = StartRoutine(HoldRoutine());
}

void ChestManager::UI_HoldUpOrCancel() {
    CancelHold();
}

void ChestManager::CancelHold() {
    StopRoutine(holdCo);
    if (ew::SceneObject* p = panel.get()) p->transform().localScale = ew::Vector3::one();
    ResetProgress();
}

void ChestManager::SetProgress(float value) {
    if (ew::Image* fill = progressFill.get()) fill->SetFillAmount(ew::Mathf::Clamp01(value));
}

void ChestManager::ResetProgress() {
    SetProgress(0);
}

ew::Routine ChestManager::HoldRoutine() {
    if (ew::SceneObject* p = panel.get()) p->transform().localScale = ew::Vector3::one() * PRESSED_SCALE;
    float elapsed = 0;
    while (elapsed < holdTime) {
        elapsed += time().deltaTime;
        // At 0.75 s of 1.5 s this gives 0.5. A hold time of 0 skips the loop and opens at once.
        SetProgress(holdTime > 0 ? elapsed / holdTime : 1.0f);
        co_await ew::NextFrame();
    }
    // The panel is put away before the chest is asked: the master opens it at once, and the opening
    // itself hides the panel of whoever stands at it.
    ew::Ref<Chest> chest = current;
    if (ew::SceneObject* p = panel.get()) p->transform().localScale = ew::Vector3::one();
    Show(false);
    // With `current` empty, a Hide() caused by the request below returns early.
    current = nullptr;
    holdCo.reset();
    if (chest) chest->RequestOpen();
}
