#pragma once
// UIGetHit: the red hit flash of the local player's HUD. Flash() shows the overlay at flashAlpha and fades
// it linearly to 0 over fadeDuration seconds of game time; a new hit restarts it at full opacity.
#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/UIRect.h>

class UIGetHit : public ew::Component {
  public:
    ew::Ref<ew::CanvasGroup> _CanvasGroup;
    float flashAlpha = 1;
    float fadeDuration = 0.5f;
    ew::RoutineHandle flashRoutine;

    void Flash();

  private:
    ew::Routine FlashFade();
};
