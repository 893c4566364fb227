/*
 * Turns the enums of the network layer into text for logs and figures, and looks up players in a
 * room's state. The name functions return string literals, which are never null, need no freeing
 * and stay valid for the whole run.
 */
#include "net/Types.h"

namespace net {

// The switch has no default, so a compiler can warn when a new target lacks its name here.
const char* TargetName(Target t) {
    switch (t) {
        case Target::ToAll:
            return "ToAll";
        case Target::ToAllBuffered:
            return "ToAllBuffered";
        case Target::ToMaster:
            return "ToMaster";
        case Target::ToOthers:
            return "ToOthers";
        case Target::ToOthersBuffered:
            return "ToOthersBuffered";
        case Target::ToAllViaServer:
            return "ToAllViaServer";
        case Target::ToPlayer:
            return "ToPlayer";
    }
    // Reached only by a number outside the enum, such as one cast from an integer.
    return "?";
}

// The server's metrics use these texts as the labels of refusal counts, so changing one renames
// its figure.
const char* ErrorMessage(ErrorCode c) {
    switch (c) {
        case ErrorCode::Ok:
            return "ok";
        case ErrorCode::NoSuchRoom:
            return "no such room";
        case ErrorCode::RoomFull:
            return "room full";
        case ErrorCode::RoomClosed:
            return "room closed";
        case ErrorCode::WrongPassword:
            return "wrong password";
        case ErrorCode::RoomExists:
            return "room exists";
        case ErrorCode::InvalidRequest:
            return "invalid request";
        case ErrorCode::AlreadyInRoom:
            return "already in room";
        case ErrorCode::RejoinRefused:
            return "rejoin refused";
        case ErrorCode::NotAuthenticated:
            return "not authenticated";
        case ErrorCode::ConditionFailed:
            return "condition failed";
        case ErrorCode::NotAllowed:
            return "not allowed";
        case ErrorCode::NoSuchObject:
            return "no such object";
        case ErrorCode::LimitReached:
            return "limit reached";
        case ErrorCode::InvalidRegion:
            return "invalid region";
        case ErrorCode::TooManyAttempts:
            return "too many attempts";
        case ErrorCode::RoomTooLarge:
            return "room too large to deliver";
        case ErrorCode::ServerBusy:
            return "server busy";
    }
    // The metrics snapshot casts plain numbers to ErrorCode; codes without a case all end up under
    // this one label.
    return "error";
}

// Gives the cause in lower-case words, ready to stand inside a log line.
const char* DisconnectCauseName(DisconnectCause c) {
    switch (c) {
        case DisconnectCause::None:
            return "none";
        case DisconnectCause::ClientDisconnect:
            return "client disconnect";
        case DisconnectCause::ConnectFailed:
            return "connect failed";
        case DisconnectCause::ConnectionLost:
            return "connection lost";
        case DisconnectCause::Timeout:
            return "timeout";
        case DisconnectCause::BackgroundTimeout:
            return "background timeout";
        case DisconnectCause::ServerDisconnect:
            return "server disconnect";
        case DisconnectCause::InvalidRegion:
            return "invalid region";
    }
    return "?";
}

// Searches from the front and returns the first match, or null when no player has that actor
// number. The pointer leads into `players` itself, so it must not be kept across a change to that
// container.
const Player* RoomState::Find(int actor) const {
    // The reference is needed: with a copy, the returned address would dangle.
    for (auto& p : players)
        if (p.actor == actor) return &p;
    return nullptr;
}

}  // namespace net
