/*
 * Flash() sets the alpha and leaves the fade to a single routine, stopped first on a new hit so
 * that two fades never write alpha together.
 */
#include "UI/UIGetHit.h"

#include <engine/Math.h>
#include <engine/Time.h>

void UIGetHit::Flash() {
    if (!_CanvasGroup) return;
    StopRoutine(flashRoutine);
    _CanvasGroup->alpha = flashAlpha;
    flashRoutine = StartRoutine(FlashFade());
}

ew::Routine UIGetHit::FlashFade() {
    float elapsed = 0;
    while (elapsed < fadeDuration) {
        co_await ew::NextFrame();
        elapsed += time().deltaTime;
        if (!_CanvasGroup) co_return;
        float t = fadeDuration > 0 ? ew::Mathf::Clamp01(elapsed / fadeDuration) : 1.0f;
        _CanvasGroup->alpha = flashAlpha * (1 - t);
    }
    // Also clears the overlay when fadeDuration is 0 and the loop never runs.
    if (_CanvasGroup) _CanvasGroup->alpha = 0;
}
