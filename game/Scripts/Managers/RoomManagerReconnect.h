#pragma once
// RoomManagerReconnect: the room manager's connection watch, owned by RoomManager. It keeps the offline
// overlay and the lobby controls in step with the device's reachability, takes a lost connection (to the
// menu, the overlay up) and runs the reconnect: back into the last room first (a rejoin, with the same
// actor), else a plain connection to the service, each attempt repeated with a growing pause while it
// fails, until its deadline; then the player is sent to the menu.
#include <string>

#include <engine/Routine.h>
#include <net/Types.h>

class RoomManager;

class RoomManagerReconnect {
  public:
    // Time limits, in seconds of real time.
    static constexpr float kRejoinDeadline = 50;
    static constexpr float kReconnectDeadline = 20;
    static constexpr float kOfflineToMenu = 30;  // checks of the device's reachability, one a second
    // Pause after the first failed attempt; it doubles after each failure, up to kRetryMax.
    static constexpr float kRetryFirst = 0.5f;
    static constexpr float kRetryMax = 8;

    explicit RoomManagerReconnect(RoomManager& rm) : rm_(rm) {}

    bool HasInternet() const;
    // The overlay, the server panel and the lobby controls as the reachability and the scene say.
    void UpdateNetUI();
    void ShowOfflineOverlay();
    void HideOfflineOverlay();

    void OnDisconnected(net::DisconnectCause cause);
    // A join was refused: if it was the rejoin, the reconnect goes on with the plain connection at once.
    void OnJoinRoomFailed();
    // In a room again: the reconnect is over.
    void OnJoinedRoom();
    // Called when the client is not connected (resume): starts the reconnect unless it runs.
    void StartIfIdle();

    bool reconnecting() const { return reconnecting_; }
    bool rejoinPending() const { return rejoinPending_; }

    // The routine RoomManager runs for one reconnect.
    ew::Routine Run();

  private:
    void Finish();
    void GiveUp();

    RoomManager& rm_;
    bool reconnecting_ = false;
    bool rejoinPending_ = false;  // a reconnect-and-rejoin attempt is under way
    bool rejoinRefused_ = false;  // the service refused that rejoin
    bool forcedCanvas_ = false;   // the overlay brought the menu canvas up over the game
};
