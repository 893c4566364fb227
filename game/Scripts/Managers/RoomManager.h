#pragma once
// RoomManager: carries the player from the menu into a world (solo in offline mode, or a room of the
// lobby) and back; holds the lobby list, the connection watch and reconnect, and the master handoff
// around ads. Lives in the menu scene and survives every scene change; one instance per world.
//
// Other components use: Instance(), the process-wide events AppResumed() and ResyncWorld(), IsMainMenu(),
// SpawnLocalPlayer(), TryGet<T>(table, key, out) and Log(message, color).
#include <string>

#include <engine/Component.h>
#include <engine/Event.h>
#include <engine/World.h>
#include <net/Value.h>

// The room manager's two events, kept per world (each peer of a test has its own).
struct RoomManagerEvents {
    ew::Event<> AppResumed;   // one frame after the application resumed, regained focus or an ad closed
    ew::Event<> ResyncWorld;  // world objects should re-request authoritative state
};

class RoomManager : public ew::Component, public ew::WorldSingleton<RoomManager> {
public:
    static ew::Event<>& AppResumed() { return ew::World::Current().Service<RoomManagerEvents>().AppResumed; }
    static ew::Event<>& ResyncWorld() { return ew::World::Current().Service<RoomManagerEvents>().ResyncWorld; }

    // Typed read of a room or player property: false when the table is null, lacks the key or holds
    // another type; `out` then has T's default.
    template <class T>
    static bool TryGet(const net::Properties* table, const std::string& key, T& out) {
        out = T{};
        if (!table) return false;
        return net::TryGet(*table, key, out);
    }

    // One debug line: "<color=" + color + "> Room Manager : " + message + " </color>".
    static void Log(const std::string& message, const std::string& color);
};
