#pragma once
// GameConnection: where this world's room manager connects (a world service). The app, the runner and
// tests set it before the menu starts; RoomManager combines it with its fixed settings (region "eu",
// protocol fallback on, the "uid" user id).
//
//   auto& c = GameConnection::Of(world);
//   c.server = "rooms.example.net:7350";       // host:port or a full URL
//   c.tlsPin = "ab:cd:…";                       // optional certificate pin (SHA-256, hex)
#include <string>

#include <engine/World.h>
#include <net/Client.h>

struct GameConnection {
    // The room service: host:port (the scheme follows `protocol`) or a full URL. The default is a room
    // service hosted on this machine.
    std::string server = "127.0.0.1:7350";
    // Secure web sockets with the name server in front, as the game ships; a plain ws server or a
    // direct room-service address can be chosen for local hosting and tests.
    net::Protocol protocol = net::Protocol::WebSocketSecure;
    bool useNameServer = true;
    // Pinned SHA-256 of the server certificate (hex, colons allowed); empty: the usual CA checks.
    std::string tlsPin;
    // Nickname shown to the other members of a room (bots of the runner name themselves); may be empty.
    std::string nickname;

    static GameConnection& Of(ew::World& world) { return world.Service<GameConnection>(); }
    static GameConnection& Current() { return Of(ew::World::Current()); }

    // The connection settings for a user id: region "eu", protocol fallback on, and this address.
    net::ConnectSettings Settings(const std::string& userId) const {
        net::ConnectSettings s;
        s.region = "eu";
        s.useNameServer = useNameServer;
        s.server = server;
        s.protocol = protocol;
        s.protocolFallback = true;
        s.tls.pinnedSha256 = tlsPin;
        s.userId = userId;
        s.nickname = nickname;
        return s;
    }
};
