#pragma once
// ChestManager: the hold-to-open panel of the chests. The chest the local player stands at calls
// ShowFor(); holding the panel's button (UI_HoldDown) for `holdTime` seconds fills the progress image
// and then asks that chest to open; releasing or leaving the button early (UI_HoldUpOrCancel) resets
// the progress and nothing opens.
//
// Instance() is the one created last.
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>
#include <engine/World.h>

#include "Managers/LanguageSetup.h"

namespace ew {
class Canvas;
class Image;
}  // namespace ew
class Chest;

class ChestManager : public ew::Component, public ew::WorldSingleton<ChestManager> {
  public:
    static constexpr float PRESSED_SCALE = 1.2f;  // the panel's scale while the button is held

    // ---- fields, in declaration order ---------------------------------------------------------------
    ew::Ref<ew::Canvas> canvas;                 // the UI canvas (not read by the logic)
    ew::Ref<ew::SceneObject> panel;             // the hold-to-open panel
    ew::Ref<ew::Image> progressFill;            // fill amount shows the progress
    float holdTime = 1.5f;                      // seconds
    ew::Ref<Chest> current;                     // the chest the local player stands at
    ew::RoutineHandle holdCo;                   // the running hold routine
    std::vector<LanguageSetup> languageSetups;  // the panel's localized texts, given to the settings

    // Shows the panel for `chest` (ignored for an opened chest).
    void ShowFor(Chest* chest);
    // Hides the panel if `chest` is the current one.
    void Hide(Chest* chest);
    void Show(bool on);

    // Bound to the panel button's press and release.
    void UI_HoldDown();
    void UI_HoldUpOrCancel();
    void CancelHold();

    void SetProgress(float value);
    void ResetProgress();

    bool IsHolding() const { return holdCo.running(); }

    // ---- engine hooks -------------------------------------------------------------------------------
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    ew::Routine HoldRoutine();
};
