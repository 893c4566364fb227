#pragma once
// AdManager: rewarded video ads over the ads SDK, coordinated across the room. Only one player of a
// room is inside an ad at a time: the room property "adViewer" is the ad token, taken by compare-and-set
// and released when the ad ends (also by compare-and-set: a peer only ever clears its own token). While the
// ad runs the viewer is marked in its player properties
// ("inAd", "inAdAt") so that the master role moves away from it; a completed ad writes "rwdAt", runs the
// caller's reward and restarts the readiness poll. Instance() is the first one created; its object
// survives scene loads; a later copy stays inert. A request made while an ad is on screen is ignored.
//
//   AdManager::Instance()->ShowRewardedVideo("AddFuel", [&] { AddFuel(50); }, nullptr);
//   AdManager::RewardedAvailabilityChanged().Add([](bool canShow) { ... });
#include <functional>
#include <string>

#include <engine/Component.h>
#include <engine/Event.h>
#include <engine/Ref.h>
#include <engine/World.h>
#include <net/Client.h>

#include "Managers/RoomManagerHandoff.h"
#include "Managers/StateReport.h"

namespace platform {
class AdsSdk;
}
class AttributionInitializer;

// The ad coordinator's event, kept per world so that subscribers may come and go with their scenes.
struct AdManagerEvents {
    ew::Event<bool> RewardedAvailabilityChanged;
};

class AdManager : public ew::Component,
                  public net::Listener,
                  public StateReport,
                  public ew::WorldSingleton<AdManager> {
  public:
    using Action = std::function<void()>;

    // The ad marks and the room's ad token, as the master handoff reads them.
    static constexpr const char* PROP_IN_AD = handoff::kInAd;
    static constexpr const char* ROOM_AD_VIEWER = handoff::kAdViewer;
    static constexpr const char* PROP_INAD_AT = handoff::kInAdAt;
    static constexpr const char* PROP_RWD_AT = handoff::kRewardAt;
    static constexpr float READY_POLL_SECONDS = 2.0f;
    static constexpr float ATTRIBUTION_DELAY = 0.5f;

    // Whether a rewarded ad can be shown now may have changed; the argument is the new answer.
    static ew::Event<bool>& RewardedAvailabilityChanged() {
        return ew::World::Current().Service<AdManagerEvents>().RewardedAvailabilityChanged;
    }

    bool _RewardedShowed = false;         // started, not yet completed or closed
    bool _RewardedADReady = false;        // last known readiness; callers check it before asking
    bool userRewardEarned = false;        // the current ad granted its reward
    platform::AdsSdk* manager = nullptr;  // the world's ads SDK, built at start
    Action _rewardCompleteCallback;
    Action _rewardCloseCallback;
    ew::Ref<AttributionInitializer> _AttributionInitializer;
    std::string _Placement;

    void ShowRewardedVideo(const std::string& placement, Action completeCallback, Action closeCallback);
    void ShowRewarded();
    bool CanShowRewardedNow();
    bool TryAcquireAdToken();
    bool IsAdTokenOccupiedByOther();
    void ReleaseAdToken();
    void SetMyAdFlag(bool on);
    static int NowTS();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Room events.
    void OnJoinedRoom() override;
    void OnLeftRoom() override;
    void OnRoomPropertiesUpdate(const net::Properties& changed) override;

    // Runner report: the rewarded flow's flags, the room's ad token and the SDK's state.
    std::string ReportName() const override { return "adManager"; }
    void ReportState(ew::Json& out) const override;

  private:
    // SDK events.
    void HandleRewardedLoaded();
    void HandleRewardedFailedToLoad(const std::string& error);
    void HandleRewardedCompleted();
    void HandleRewardedClosed();
    void HandleInterstitialClosed();

    ew::Routine ReadinessPoll();
    ew::Routine ConnectAttributionLater();
    void StartReadinessPoll();
    void RaiseAvailability(bool value);
    void RaiseAvailability() { RaiseAvailability(CanShowRewardedNow()); }
    void RunAndForgetClose();
    void ResumeAfterAd();  // message dispatch on and the room manager's fade hidden

    // The room manager's side of an ad (each does nothing without a RoomManager).
    void RoomRewardOpened();
    void RoomRewardClosed();
    void RoomTryHandoffMaster();
    void RoomHideFade();

    net::Client* Client() const;
    bool Online() const;  // in a room and not in offline mode

    ew::RoutineHandle poll_;
    bool duplicate_ = false;  // a later copy (the menu loaded again): it stays inert
    bool subscribed_ = false;
    net::Client* listenClient_ = nullptr;
};
