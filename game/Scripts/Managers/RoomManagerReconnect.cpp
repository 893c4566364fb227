#include "Managers/RoomManagerReconnect.h"

#include <algorithm>

#include <engine/Log.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/UI.h>
#include <net/Client.h>
#include <platform/Device.h>
#include <platform/PlatformService.h>

#include "Managers/RoomManager.h"

namespace {

constexpr float kPoll = 0.5f;  // seconds between two looks at the client during an attempt

void SetActive(const ew::Ref<ew::SceneObject>& o, bool on) {
    if (o) o->SetActive(on);
}
bool IsActive(const ew::Ref<ew::SceneObject>& o) {
    return o && o->activeSelf();
}

// The pauses between attempts: the first, then doubling up to the cap.
struct Backoff {
    float waited = 0, nextTry = 0, pause = RoomManagerReconnect::kRetryFirst;
    bool Due() const { return waited >= nextTry; }
    void Tried() {
        nextTry = waited + pause;
        pause = std::min(pause * 2, RoomManagerReconnect::kRetryMax);
    }
};

}  // namespace

bool RoomManagerReconnect::HasInternet() const {
    return rm_.world().Service<platform::PlatformService>().device().IsInternetReachable();
}

void RoomManagerReconnect::UpdateNetUI() {
    if (rm_.client().OfflineMode()) SetActive(rm_.notInternetPanel, false);
    bool lobby;
    if (HasInternet()) {
        HideOfflineOverlay();
        lobby = rm_.IsMainMenu();
    } else {
        ShowOfflineOverlay();
        lobby = false;
    }
    SetActive(rm_.serverPanel, lobby);
    if (rm_.roomListContainer) rm_.roomListContainer->gameObject()->SetActive(lobby);
    SetActive(rm_.listButtons, lobby && !IsActive(rm_.createPanel) && !IsActive(rm_.passwordPanel));
    if (!lobby) {
        SetActive(rm_.createPanel, false);
        SetActive(rm_.passwordPanel, false);
    }
}

void RoomManagerReconnect::ShowOfflineOverlay() {
    if (rm_.client().OfflineMode()) {
        HideOfflineOverlay();
        return;
    }
    if (rm_._Canvas && !rm_._Canvas->gameObject()->activeSelf()) {
        rm_._Canvas->gameObject()->SetActive(true);
        forcedCanvas_ = true;
    }
    SetActive(rm_.notInternetPanel, true);
}

void RoomManagerReconnect::HideOfflineOverlay() {
    SetActive(rm_.notInternetPanel, false);
    if (forcedCanvas_ && !rm_.IsMainMenu()) {
        if (rm_._Canvas) rm_._Canvas->gameObject()->SetActive(false);
        forcedCanvas_ = false;
    }
}

void RoomManagerReconnect::OnDisconnected(net::DisconnectCause cause) {
    if (rm_._goingOffline) {
        rm_._goingOffline = false;
        return;
    }
    if (rm_.client().OfflineMode()) return;
    ew::Log::Warning(std::string("[Net] Disconnected: ") + net::DisconnectCauseName(cause));
    ShowOfflineOverlay();
    SetActive(rm_.loadingServerPanel, false);
    if (rm_.world().activeSceneName() == rm_.gameSceneName) {
        bool alreadyLeaving = rm_.leaveCoro_.running();
        rm_.LeaveToMainMenu();
        if (!alreadyLeaving) rm_.leaveAfterLoss_ = true;
    }
    UpdateNetUI();
    StartIfIdle();
}

void RoomManagerReconnect::StartIfIdle() {
    if (!rm_._reconnectCoro.running()) rm_._reconnectCoro = rm_.StartRoutine(Run());
}

void RoomManagerReconnect::OnJoinRoomFailed() {
    if (rejoinPending_) rejoinRefused_ = true;
}

void RoomManagerReconnect::OnJoinedRoom() {
    rejoinPending_ = false;
    reconnecting_ = false;
    rm_.StopRoutine(rm_._reconnectCoro);
    rm_._reconnectCoro.reset();
}

void RoomManagerReconnect::Finish() {
    reconnecting_ = false;
    rm_._reconnectCoro.reset();
}

void RoomManagerReconnect::GiveUp() {
    Finish();
    rm_.LeaveToMainMenu();
}

ew::Routine RoomManagerReconnect::Run() {
    net::Client& c = rm_.client();
    if (c.OfflineMode() || reconnecting_) co_return;
    reconnecting_ = true;

    float offlineCount = 0;
    while (!HasInternet()) {
        ShowOfflineOverlay();
        offlineCount += 1;
        if (offlineCount < kOfflineToMenu) {
            co_await ew::WaitRealtime(1);
            continue;
        }
        GiveUp();
        co_return;
    }

    bool success = false;
    if (rm_._wasInRoom && !rm_._lastRoom.empty()) {
        // Back into the last room. An attempt that cannot reach the service (it is restarting, the route
        // is down) is repeated after a pause; a refusal (the room is gone, or this player's place expired)
        // ends the rejoin at once, since waiting cannot bring the room back.
        Backoff retry;
        rejoinRefused_ = false;
        bool attempted = false;
        while (retry.waited < kRejoinDeadline) {
            if (c.InRoom() || (c.IsConnected() && c.InLobby())) {
                success = true;
                break;
            }
            if (rejoinRefused_) break;
            if (c.State() == net::ClientState::Disconnected && retry.Due()) {
                if (!c.ReconnectAndRejoin()) break;  // nothing to rejoin with
                attempted = true;
                rejoinPending_ = true;
                retry.Tried();
            }
            co_await ew::WaitRealtime(kPoll);
            retry.waited += kPoll;
        }
        if (attempted) rejoinPending_ = false;
    }

    if (!success) {
        Backoff retry;
        while (retry.waited < kReconnectDeadline) {
            if (c.IsConnectedAndReady()) {
                success = true;
                break;
            }
            if (c.State() == net::ClientState::Disconnected && retry.Due()) {
                c.Reconnect();
                retry.Tried();
            }
            co_await ew::WaitRealtime(kPoll);
            retry.waited += kPoll;
        }
        if (!success) {
            GiveUp();
            co_return;
        }
    }

    Finish();
    HideOfflineOverlay();
    // A refused rejoin leaves the client connected but outside the lobby (a connection made to rejoin
    // raises no connected event, so nothing else joins it); the menu needs the lobby for its room list.
    if (rm_.IsMainMenu() && c.State() == net::ClientState::ConnectedToMaster) c.JoinLobby();
    RoomManager::ResyncWorld().Invoke();
}
