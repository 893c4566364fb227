#pragma once
// Plain types shared by the room service and its client: targets, scopes, room members, room list
// entries, remote calls and network instantiations as the game sees them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/Value.h"

namespace net {

// Who receives a remote call.
enum class Target : int {
    ToAll = 0,             // every peer including the sender (the sender runs it at once)
    ToAllBuffered = 1,     // as ToAll, and kept in the room's cache for players who join later
    ToMaster = 2,          // the master only (the master itself runs it at once)
    ToOthers = 3,          // every peer but the sender
    ToOthersBuffered = 4,  // as ToOthers, and cached
    ToAllViaServer = 5,    // every peer including the sender, all copies delivered by the server in order
    ToPlayer = 6,          // one player, named by actor number
};
const char* TargetName(Target t);
inline bool IsBuffered(Target t) {
    return t == Target::ToAllBuffered || t == Target::ToOthersBuffered;
}

// Player-scoped objects leave with their player; room-scoped ones stay and pass to the master.
enum class Scope : int { Player = 0, Room = 1 };
enum class Ownership : int { Fixed = 0, Transferable = 1 };

// Short return codes of refused operations (join, create, property change, master request...).
enum class ErrorCode : int {
    Ok = 0,
    NoSuchRoom = 1,
    RoomFull = 2,
    RoomClosed = 3,
    WrongPassword = 4,
    RoomExists = 5,
    InvalidRequest = 6,
    AlreadyInRoom = 7,
    RejoinRefused = 8,
    NotAuthenticated = 9,
    ConditionFailed = 10,  // expected-value condition of a property change did not hold
    NotAllowed = 11,       // the sender may not do this (not master, not owner, ...)
    NoSuchObject = 12,
    LimitReached = 13,
    InvalidRegion = 14,
    TooManyAttempts = 15,  // too many password attempts in a short time; try again later
    RoomTooLarge = 16,     // the room holds more than this connection can be sent; it cannot be joined
    ServerBusy = 17,       // the server has no capacity for this request now; try again later
};
// The message that goes with a code ("no such room", "room full", "wrong password", ...).
const char* ErrorMessage(ErrorCode c);

enum class DisconnectCause : int {
    None = 0,
    ClientDisconnect,   // this client asked for it
    ConnectFailed,      // the server could not be reached
    ConnectionLost,     // the connection broke
    Timeout,            // nothing heard from the server within the disconnect timeout
    BackgroundTimeout,  // the application stayed in the background longer than the keep-alive time
    ServerDisconnect,   // the server closed the connection (the detail tells why)
    InvalidRegion,      // the name server does not know the region
};
const char* DisconnectCauseName(DisconnectCause c);

// A room member.
struct Player {
    int actor = 0;  // 1 or greater, unique in the room and never reused there
    std::string nickname;
    std::string userId;
    bool inactive = false;  // dropped, may rejoin within the room's player time to live
    Properties props;
    bool isLocal = false;
};

// An entry of the lobby's room list.
struct RoomInfo {
    std::string name;
    int playerCount = 0;
    int maxPlayers = 0;    // 0: no limit
    bool removed = false;  // the room left the list (closed, hidden or gone)
    bool isOpen = true;
    Properties props;  // the lobby-visible properties only
};

struct RoomOptions {
    int maxPlayers = 0;  // 0: the server's limit
    bool isVisible = true;
    bool isOpen = true;
    Properties customProperties;
    // Keys of customProperties shown in the lobby ("hasPwd" may be one of them; "pwd" never is).
    std::vector<std::string> lobbyProperties;
    // The room's password; empty: none. It travels once, with the creation, and the service keeps only a
    // salted hash: it is never a room property, never listed and never sent to anyone. Joiners give it to
    // JoinRoom(name, password); a wrong one fails with ErrorCode::WrongPassword ("wrong password").
    // A string "pwd" in customProperties counts as the password when this is empty, and is taken out of
    // the properties (it is never sent as one).
    std::string password;
    // Time to live in ms of a dropped player and of an empty room; unset: the server's setting.
    std::optional<int> playerTtlMs;
    std::optional<int> emptyRoomTtlMs;
};

// The room the client is in.
struct RoomState {
    std::string name;
    int maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    Properties props;
    int masterActor = 0;
    std::vector<Player> players;  // ordered by actor number, inactive members included
    const Player* Find(int actor) const;
};

// A received remote call, stamped by the server.
struct RemoteCall {
    int viewId = 0;
    std::string name;
    Array args;
    int sender = 0;  // actor number of the sender
    bool senderWasMaster = false;
    int32_t serverTime = 0;  // when the server relayed it (ms, wraps)
    bool local = false;      // run at once on the sender, not relayed
};

struct InstantiateInfo {
    int viewId = 0;
    std::string templateName;
    ew::Vector3 position;
    ew::Quaternion rotation;
    Array data;  // instantiation data
    int creator = 0;
    int owner = 0;
    Scope scope = Scope::Room;
    Ownership ownership = Ownership::Fixed;
    int32_t serverTime = 0;
};

// What the client knows of one networked object. owner 0: the room's (controlled by the master).
struct ObjectInfo {
    int viewId = 0;
    std::string templateName;
    int creator = 0;
    int owner = 0;
    Scope scope = Scope::Room;
    Ownership ownership = Ownership::Fixed;
};

// Scene objects carry fixed view ids below this; instantiated objects get actor * kViewIdsPerActor + n.
constexpr int kViewIdsPerActor = 1000;

}  // namespace net
