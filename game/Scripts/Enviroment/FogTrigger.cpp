/*
 * Fades a fog renderer out once on each peer after a player's collider enters. OnTriggerEnter
 * latches _IsEnter and sends the call; FadeOutRPC latches fading_, plays the sound and starts the
 * coroutine that lowers the alpha and finally disables the renderer.
 */
#include "Enviroment/FogTrigger.h"

#include <engine/Audio.h>
#include <engine/Math.h>
#include <engine/SceneObject.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/NetworkedObject.h>

#include "Player/PlayerMovement.h"

namespace {
constexpr const char* kFadeOut = "FadeOutRPC";
}

void FogTrigger::Awake() {
    // Any member's peer may be the first to see a player walk in.
    if (auto* view = GetComponent<net::NetworkedObject>())
        view->RegisterRpc(kFadeOut, net::RpcSender::Anyone, [this] { FadeOutRPC(); });
}

void FogTrigger::OnTriggerEnter(ew::Collider* other) {
    if (_IsEnter || !other || !other->gameObject()) return;
    if (!other->gameObject()->GetComponentInParent<PlayerMovement>()) return;
    _IsEnter = true;
    auto* view = GetComponent<net::NetworkedObject>();
    // The tests run left to right, and a missing view, a zero id or a refused send all fall back
    // to a local fade.
    if (!view || view->viewId() == 0 || !view->Rpc(kFadeOut, net::Target::ToAllBuffered)) FadeOutRPC();
}

void FogTrigger::FadeOutRPC() {
    if (fading_ || !renderer || !renderer->enabled()) return;
    fading_ = true;
    if (_FadeSound) _FadeSound->Play();
    StartRoutine(Fade());
}

ew::Routine FogTrigger::Fade() {
    if (!renderer) co_return;
    ew::Material& material = renderer->material();  // the renderer's own copy
    const float startAlpha = material.color.a;
    float t = 0;
    while (t < FADE_SECONDS) {
        if (!renderer) co_return;
        // Scales the starting alpha, so fog at 0.8 is at 0.4 after half a second.
        renderer->material().color.a = startAlpha * (1 - ew::Mathf::Clamp01(t / FADE_SECONDS));
        t += static_cast<float>(time().deltaTime);
        co_await ew::NextFrame();
    }
    if (!renderer) co_return;
    renderer->material().color.a = 0;
    renderer->SetEnabled(false);
}
