#include "SDK/AdManager.h"

#include <exception>

#include <engine/Json.h>
#include <engine/Log.h>
#include <engine/SceneObject.h>
#include <net/scene/Network.h>
#include <platform/AdsSdk.h>
#include <platform/PlatformService.h>

#include "Managers/RoomManager.h"
#include "SDK/AnaliticEventsManager.h"
#include "SDK/AttributionInitializer.h"

namespace {
constexpr const char* kTag = "[ADS] ";

void LogAds(const std::string& text) {
    ew::Log::Info(kTag + text);
}

AnaliticEventsManager* Analytics() {
    return AnaliticEventsManager::Instance();
}
}  // namespace

// --- lifecycle --------------------------------------------------------------------------------------

void AdManager::Awake() {
    if (Instance() && Instance() != this) {
        // The menu scene was built again; the first coordinator keeps the ads. This copy subscribes
        // nothing, so one ad is never handled (rewarded, reported) twice.
        duplicate_ = true;
        return;
    }
    SetInstance(this);
    world().DontDestroyOnLoad(gameObject());
    listenClient_ = &net::Network::Of(world()).client();
    listenClient_->AddListener(this);
}

void AdManager::Start() {
    if (duplicate_) return;
    manager = &world().Service<platform::PlatformService>().ads();
    manager->Build();
    StartRoutine(ConnectAttributionLater());
    manager->rewardedLoaded.Add([this] { HandleRewardedLoaded(); }, this);
    manager->rewardedFailedToLoad.Add([this](const std::string& e) { HandleRewardedFailedToLoad(e); }, this);
    manager->rewardedCompleted.Add([this] { HandleRewardedCompleted(); }, this);
    manager->rewardedClosed.Add([this] { HandleRewardedClosed(); }, this);
    manager->interstitialClosed.Add([this] { HandleInterstitialClosed(); }, this);
    subscribed_ = true;
    StartReadinessPoll();
}

void AdManager::OnDestroy() {
    if (subscribed_ && manager) {
        manager->rewardedLoaded.RemoveAll(this);
        manager->rewardedFailedToLoad.RemoveAll(this);
        manager->rewardedCompleted.RemoveAll(this);
        manager->rewardedClosed.RemoveAll(this);
        manager->interstitialClosed.RemoveAll(this);
        subscribed_ = false;
    }
    if (listenClient_) {
        // The network may have been given a new client since (it is configured before connecting);
        // only the client we listen to is told.
        auto* network = world().FindService<net::Network>();
        if (network && &network->client() == listenClient_) listenClient_->RemoveListener(this);
        listenClient_ = nullptr;
    }
    if (Instance() == this) SetInstance(nullptr);
}

ew::Routine AdManager::ConnectAttributionLater() {
    co_await ew::WaitSeconds(ATTRIBUTION_DELAY);
    AttributionInitializer* attribution = _AttributionInitializer.get();
    if (!attribution) attribution = AttributionInitializer::Instance();
    if (attribution) attribution->ConnectAttribution();
}

// --- readiness poll ---------------------------------------------------------------------------------

ew::Routine AdManager::ReadinessPoll() {
    for (;;) {
        _RewardedADReady = manager && manager->IsRewardedReady();
        if (_RewardedADReady) co_return;
        co_await ew::WaitSeconds(READY_POLL_SECONDS);
    }
}

void AdManager::StartReadinessPoll() {
    StopRoutine(poll_);
    poll_ = StartRoutine(ReadinessPoll());
}

// --- network helpers --------------------------------------------------------------------------------

net::Client* AdManager::Client() const {
    auto* network = world().FindService<net::Network>();
    return network ? &network->client() : nullptr;
}

bool AdManager::Online() const {
    net::Client* c = Client();
    return c && c->InRoom() && !c->OfflineMode();
}

int AdManager::NowTS() {
    ew::World& w = ew::World::Current();
    auto* network = w.FindService<net::Network>();
    if (network && !network->client().OfflineMode()) return network->client().ServerTimestamp();
    return static_cast<int>(w.time.realtimeSinceStartup * 1000.0);
}

// --- ad token ---------------------------------------------------------------------------------------

bool AdManager::TryAcquireAdToken() {
    if (!Online()) return true;
    net::Client* c = Client();
    const auto& props = c->CurrentRoom()->props;
    auto it = props.find(ROOM_AD_VIEWER);
    net::Value seen = it == props.end() ? net::Value() : it->second;
    return c->SetRoomProperties({{ROOM_AD_VIEWER, net::Value(c->LocalActor())}}, {{ROOM_AD_VIEWER, seen}});
}

bool AdManager::IsAdTokenOccupiedByOther() {
    if (!Online()) return false;
    net::Client* c = Client();
    int viewer = 0;
    if (!RoomManager::TryGet(&c->CurrentRoom()->props, ROOM_AD_VIEWER, viewer)) return false;
    return viewer != c->LocalActor();
}

void AdManager::ReleaseAdToken() {
    if (!Online()) return;
    net::Client* c = Client();
    // Only our own token is cleared: when two peers asked at once and the room kept the other one, this
    // peer's release must not free the token while that player still watches.
    c->SetRoomProperties({{ROOM_AD_VIEWER, net::Value()}}, {{ROOM_AD_VIEWER, net::Value(c->LocalActor())}});
}

void AdManager::SetMyAdFlag(bool on) {
    net::Client* c = Client();
    if (!c || !c->InRoom()) return;
    c->SetLocalPlayerProperties({{PROP_IN_AD, net::Value(on)}, {PROP_INAD_AT, net::Value(on ? NowTS() : 0)}});
}

bool AdManager::CanShowRewardedNow() {
    return !IsAdTokenOccupiedByOther() && manager && manager->IsRewardedReady();
}

// --- the rewarded flow ------------------------------------------------------------------------------

void AdManager::ShowRewardedVideo(const std::string& placement, Action completeCallback,
                                  Action closeCallback) {
    if (_RewardedShowed) {
        // One ad at a time: a second request must not take over the reward and placement of the ad on
        // screen (its reward would be lost and its completion reported under the wrong placement).
        LogAds("Rewarded already on screen; request for " + placement + " ignored.");
        return;
    }
    _Placement = placement;
    _rewardCompleteCallback = std::move(completeCallback);
    _rewardCloseCallback = std::move(closeCallback);

    if (IsAdTokenOccupiedByOther()) {
        ew::Log::Info("[ADS] Rewarded blocked: another ad is active in room.");
        RunAndForgetClose();
        return;
    }

    if (!manager) manager = &world().Service<platform::PlatformService>().ads();
    manager->LoadRewarded();
    _RewardedADReady = manager->IsRewardedReady();
    if (!_RewardedADReady) {
        if (auto* a = Analytics()) a->NotLoadRewarded(_Placement);
        world().time.timeScale = 1;
        return;
    }

    if (auto* a = Analytics()) a->StartRewarded(_Placement);
    _RewardedShowed = true;
    StopRoutine(poll_);
    if (!TryAcquireAdToken()) {
        LogAds("Rewarded not started: the room's ad token could not be taken.");
        // Nothing is on screen: no later close may count this request as a pending reward.
        _RewardedShowed = false;
        RunAndForgetClose();
        StartReadinessPoll();
        return;
    }

    SetMyAdFlag(true);
    RoomRewardOpened();
    if (net::Client* c = Client(); c && c->InRoom() && c->IsMasterClient() && RoomManager::Instance())
        RoomTryHandoffMaster();
    ShowRewarded();
}

void AdManager::ShowRewarded() {
    userRewardEarned = false;
    if (!manager || !manager->ShowRewarded()) {
        // The SDK had nothing to show after all: end the request as a close without reward, so the
        // viewer mark and the token do not stay behind.
        LogAds("Rewarded could not be shown.");
        HandleRewardedClosed();
    }
}

void AdManager::RunAndForgetClose() {
    Action close = std::move(_rewardCloseCallback);
    _rewardCloseCallback = nullptr;
    if (close) close();
}

void AdManager::ResumeAfterAd() {
    if (net::Client* c = Client()) c->SetMessageQueueRunning(true);
    RoomHideFade();
}

void AdManager::RaiseAvailability(bool value) {
    RewardedAvailabilityChanged()(value);
}

// --- SDK events -------------------------------------------------------------------------------------

void AdManager::HandleRewardedLoaded() {
    LogAds("Rewarded loaded.");
    RaiseAvailability();
}

void AdManager::HandleRewardedFailedToLoad(const std::string& error) {
    LogAds("Rewarded failed to load: " + error);
    RaiseAvailability();
}

void AdManager::HandleRewardedCompleted() {
    userRewardEarned = true;
    _RewardedShowed = false;
    _RewardedADReady = true;

    SetMyAdFlag(false);
    ReleaseAdToken();
    if (net::Client* c = Client(); c && c->InRoom())
        c->SetLocalPlayerProperties({{PROP_RWD_AT, net::Value(c->ServerTimestamp())}});

    RoomRewardClosed();
    if (_rewardCompleteCallback) _rewardCompleteCallback();

    world().time.timeScale = 1;
    ResumeAfterAd();

    if (auto* a = Analytics()) a->CompletedRewarded(_Placement);
    StartReadinessPoll();
    LogAds("Rewarded completed: reward granted.");
    RaiseAvailability();
}

void AdManager::HandleRewardedClosed() {
    if (!userRewardEarned) LogAds("Rewarded closed: the user was not rewarded.");
    _RewardedShowed = false;
    SetMyAdFlag(false);
    ReleaseAdToken();
    world().time.timeScale = 1;
    RoomRewardClosed();
    ResumeAfterAd();
    // The close action is the "no reward" answer (as when the token is taken or the ad closes early); an
    // ad that already paid its reward only forgets it.
    if (userRewardEarned)
        _rewardCloseCallback = nullptr;
    else
        RunAndForgetClose();
    // The poll was stopped when the ad started; keep the ready flag current for the ad buttons.
    if (!poll_.running()) StartReadinessPoll();
    RaiseAvailability();
}

void AdManager::HandleInterstitialClosed() {
    ew::Log::Info("Interstitial ad full screen content closed");
    SetMyAdFlag(false);
    ReleaseAdToken();
    ResumeAfterAd();
    if (_RewardedShowed && !userRewardEarned) {
        RoomRewardClosed();
        Action reward = std::move(_rewardCompleteCallback);
        _rewardCompleteCallback = nullptr;
        if (reward) {
            try {
                reward();
            } catch (const std::exception& e) {
                LogAds(std::string("Reward action failed: ") + e.what());
            } catch (...) {
                LogAds("Reward action failed.");
            }
        }
        if (auto* a = Analytics()) a->CompletedRewarded(_Placement);
        LogAds("Reward granted: the rewarded ad closed through the interstitial channel.");
        userRewardEarned = true;
    }
    _RewardedShowed = false;
    if (!poll_.running()) StartReadinessPoll();
    RaiseAvailability();
}

// --- room events ------------------------------------------------------------------------------------

void AdManager::OnJoinedRoom() {
    RaiseAvailability();
}

void AdManager::OnLeftRoom() {
    RaiseAvailability(false);
}

void AdManager::OnRoomPropertiesUpdate(const net::Properties& changed) {
    if (changed.count(ROOM_AD_VIEWER)) RaiseAvailability();
}

// --- the room manager's side ------------------------------------------------------------------------

void AdManager::RoomRewardOpened() {
    if (auto* rm = RoomManager::Instance()) rm->OnRewardOpened();
}

void AdManager::RoomRewardClosed() {
    if (auto* rm = RoomManager::Instance()) rm->OnRewardClosed();
}

void AdManager::RoomTryHandoffMaster() {
    if (auto* rm = RoomManager::Instance()) rm->TryHandoffMaster();
}

void AdManager::RoomHideFade() {
    if (auto* rm = RoomManager::Instance()) {
        if (auto* fade = rm->fade.get()) fade->SetActive(false);
    }
}

// --- report -----------------------------------------------------------------------------------------

void AdManager::ReportState(ew::Json& out) const {
    out["rewardedShowed"] = _RewardedShowed;
    out["rewardedReady"] = _RewardedADReady;
    out["userRewardEarned"] = userRewardEarned;
    out["placement"] = _Placement;
    ew::Json viewer = nullptr;
    if (net::Client* c = Client(); c && c->InRoom()) {
        int actor = 0;
        if (RoomManager::TryGet(&c->CurrentRoom()->props, ROOM_AD_VIEWER, actor)) viewer = actor;
    }
    out["adViewer"] = std::move(viewer);
    if (manager) {
        const platform::AdScreen screen = manager->screen();
        out["plan"] = manager->plan().ToString();
        out["sdkReady"] = manager->IsRewardedReady();
        out["onScreen"] = screen.onScreen;
    }
}
