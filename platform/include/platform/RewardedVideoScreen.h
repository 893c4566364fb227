#pragma once
// RewardedVideoScreen: what the player sees while the ads stand-in shows a rewarded ad — a full-screen
// "rewarded video" canvas with a countdown to the reward and a close button. It is plain engine UI, so
// the client draws it like any other canvas and bots and tests press its button through the event
// system.
//
//   auto* screen = adObject->AddComponent<platform::RewardedVideoScreen>();
//   // every frame it mirrors world.Service<platform::PlatformService>().ads().screen():
//   //   hidden while no ad is on screen; "Reward in N s" while counting down; "Reward earned" after;
//   //   the close button calls AdsSdk::UserClose() (closing before the reward forfeits it).
//
// It reads the SDK in Update, which runs with the game paused (time scale 0) as well, and builds its
// canvas under its own object when it awakes (so the canvas lives and dies with that object).
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace ew {
class SceneObject;
class Text;
class Button;
}  // namespace ew

namespace platform {

class RewardedVideoScreen final : public ew::Component {
  public:
    // Above every game canvas.
    int sortingOrder = 1000;

    ew::SceneObject* canvasObject() const { return canvas_.get(); }
    ew::Text* titleText() const { return title_.get(); }
    ew::Text* countdownText() const { return countdown_.get(); }
    ew::Button* closeButton() const { return close_.get(); }

    // The countdown line for a screen state: "Reward in 3 s" (whole seconds, rounded up), or
    // "Reward earned" once the reward is in.
    static std::string CountdownLine(double secondsLeft, bool rewardEarned);

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void Build();
    ew::Ref<ew::SceneObject> canvas_;
    ew::Ref<ew::Text> title_, countdown_;
    ew::Ref<ew::Button> close_;
    int closeSub_ = 0;
};

}  // namespace platform
