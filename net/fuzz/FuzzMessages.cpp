// Fuzzes what a client can send: the MessagePack decoder, and the room service fed a stream of
// messages from two sessions (one master, one not) on a virtual clock. The input is split into
// messages by a one-byte length prefix; the first byte of each picks the sender and a time step.
#include <cstddef>
#include <cstdint>
#include <string>

#include <engine/Clock.h>
#include <engine/Log.h>

#include "Protocol.h"
#include "net/Codec.h"
#include "net/room/RoomService.h"

namespace {

struct NullEndpoint : net::room::Endpoint {
    void Deliver(std::shared_ptr<const std::string> bytes) override {
        // What the service sends must always decode.
        if (!net::codec::Decode(*bytes)) __builtin_trap();
    }
    void Close(const std::string&) override { closed = true; }
    bool closed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    [[maybe_unused]] static bool quiet = (ew::Logger::SetConsole(false), true);
    std::string_view all(reinterpret_cast<const char*>(data), size);
    (void)net::codec::Decode(all);

    ew::VirtualClock clock;
    net::room::ServiceConfig cfg;
    cfg.logRooms = false;
    cfg.playerTtl = 1;
    cfg.emptyRoomTtl = 1;
    net::room::RoomService service(cfg, clock);
    auto e1 = std::make_shared<NullEndpoint>();
    auto e2 = std::make_shared<NullEndpoint>();
    auto s1 = service.Attach(e1);
    auto s2 = service.Attach(e2);
    using net::Array;
    using net::Value;
    // Start from a room with two members so that the in-room handlers are reached.
    service.OnMessage(s1, net::codec::Encode(Value(Array{net::proto::Auth, net::proto::kVersion, "a", "a"})));
    service.OnMessage(s2, net::codec::Encode(Value(Array{net::proto::Auth, net::proto::kVersion, "b", "b"})));
    service.OnMessage(s1, net::codec::Encode(Value(Array{net::proto::CreateRoom, "R", net::Table{}})));
    service.OnMessage(s2, net::codec::Encode(Value(Array{net::proto::JoinRoom, "R", Value(), Value(), 0})));

    size_t i = 0;
    while (i + 2 <= size) {
        uint8_t ctl = data[i];
        size_t len = data[i + 1];
        i += 2;
        if (i + len > size) len = size - i;
        std::string_view msg(reinterpret_cast<const char*>(data + i), len);
        i += len;
        auto& s = (ctl & 1) ? s2 : s1;
        if (ctl & 2) clock.Advance(0.5);
        if ((ctl & 0xfc) == 0xfc) {
            service.OnClosed(s);
            continue;
        }
        service.OnMessage(s, msg);
        service.Tick();
    }
    service.OnClosed(s1);
    service.OnClosed(s2);
    service.Tick();
    return 0;
}
