/*
 * Shows a rewarded video ad as a canvas over the whole screen and keeps it in step with the ads
 * object of the world's PlatformService. Awake builds the object tree once and leaves it hidden;
 * after that, Update reads one AdScreen snapshot per call, switches the canvas to match and
 * rewrites the countdown. Control flows back through the close button, whose press only calls
 * UserClose; the canvas goes away when a later snapshot says the ad is off screen.
 */
#include "platform/RewardedVideoScreen.h"

#include <cmath>

#include "engine/SceneObject.h"
#include "engine/UI.h"
#include "engine/World.h"
#include "platform/AdsSdk.h"
#include "platform/PlatformService.h"

namespace platform {

namespace {
ew::SceneObject* AddText(ew::World& world, const char* name, ew::SceneObject* parent, ew::Vector2 anchor,
                         ew::Vector2 size, int fontSize, ew::Text** out) {
    auto* o = ew::CreateUIObject(world, name, parent);
    o->GetComponent<ew::RectTransform>()->Set(anchor, anchor, {0.5f, 0.5f}, {0, 0}, size);
    auto* t = o->AddComponent<ew::Text>();
    t->fontSize = fontSize;
    t->alignment = ew::TextAnchor::MiddleCenter;
    t->color = ew::Color::white();
    // Text must not catch presses, so that a press on a label reaches the button or backdrop
    // behind it.
    t->raycastTarget = false;
    *out = t;
    return o;
}
}  // namespace

std::string RewardedVideoScreen::CountdownLine(double secondsLeft, bool rewardEarned) {
    if (rewardEarned) return "Reward earned";
    // Rounding up keeps "0 s" off the screen until the time is really over: 2.01 gives 3 and 0.2
    // gives 1. The max turns a negative remainder into 0.
    const double whole = std::ceil(std::max(0.0, secondsLeft));
    return "Reward in " + std::to_string(static_cast<long long>(whole)) + " s";
}

void RewardedVideoScreen::Awake() {
    Build();
}

void RewardedVideoScreen::Build() {
    ew::World& w = world();
    auto* root = w.CreateObject("RewardedVideoCanvas", gameObject());
    auto* canvas = root->AddComponent<ew::Canvas>();
    canvas->sortingOrder = sortingOrder;
    canvas->referenceResolution = {1920, 1080};
    canvas->matchWidthOrHeight = 0.5f;
    root->AddComponent<ew::RectTransform>()->Stretch();

    // The backdrop covers the whole screen and takes every press, so nothing of the game under the ad
    // reacts while it plays.
    auto* backdrop = ew::CreateUIObject(w, "Backdrop", root);
    backdrop->GetComponent<ew::RectTransform>()->Stretch();
    backdrop->AddComponent<ew::Image>()->color = ew::Color(0.05f, 0.05f, 0.08f, 1);

    ew::Text* title = nullptr;
    AddText(w, "Title", backdrop, {0.5f, 0.6f}, {900, 120}, 64, &title);
    title->text = "Rewarded video";
    ew::Text* countdown = nullptr;
    AddText(w, "Countdown", backdrop, {0.5f, 0.45f}, {900, 80}, 40, &countdown);

    auto* closeObj = ew::CreateUIObject(w, "Close", backdrop);
    closeObj->GetComponent<ew::RectTransform>()->Set({1, 1}, {1, 1}, {1, 1}, {-40, -40}, {160, 80});
    closeObj->AddComponent<ew::Image>()->color = ew::Color(0.25f, 0.25f, 0.3f, 1);
    auto* button = closeObj->AddComponent<ew::Button>();
    ew::Text* label = nullptr;
    AddText(w, "Label", closeObj, {0.5f, 0.5f}, {160, 80}, 32, &label);
    label->text = "Close";

    ew::World* worldPtr = &w;
    // The service is looked up at the time of the press. The subscription is kept so that
    // OnDestroy can remove this handler.
    closeSub_ = button->onClick.Add([worldPtr] { worldPtr->Service<PlatformService>().ads().UserClose(); });

    canvas_ = root;
    title_ = title;
    countdown_ = countdown;
    close_ = button;
    // Only this child is switched off. The component sits on the parent object, so Update keeps
    // running and can show the canvas again.
    root->SetActive(false);
}

void RewardedVideoScreen::Update() {
    auto* root = canvas_.get();
    if (!root) return;
    const AdScreen s = world().Service<PlatformService>().ads().screen();
    if (root->activeSelf() != s.onScreen) root->SetActive(s.onScreen);
    if (!s.onScreen) return;
    if (auto* t = countdown_.get()) t->text = CountdownLine(s.secondsLeft, s.rewardEarned);
}

void RewardedVideoScreen::OnDestroy() {
    // The button may already be gone when the tree is torn down, so its handle is checked first.
    if (auto* b = close_.get()) b->onClick.Remove(closeSub_);
}

}  // namespace platform
