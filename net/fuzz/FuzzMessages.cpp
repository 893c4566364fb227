// Fuzzes what a client can send: the MessagePack decoder, and the room service fed a stream of
// messages from two sessions (one master, one not) on a virtual clock. The input is split into
// messages by a one-byte length prefix; the first byte of each picks the sender and a time step, and
// whether the message's bytes go to the service as they are or fill the fields of a request (through
// the same field lists the client writes them with), so that well-formed requests with odd values
// reach every handler.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <engine/Clock.h>
#include <engine/Log.h>

#include "Protocol.h"
#include "net/Codec.h"
#include "net/room/RoomService.h"

namespace {

using net::Array;
using net::Table;
using net::Value;
namespace proto = net::proto;
namespace msg = net::proto::msg;

struct NullEndpoint : net::room::Endpoint {
    void Deliver(std::shared_ptr<const std::string> bytes) override {
        // What the service sends must always decode, and read as the message its code names.
        std::size_t offset = 0;
        while (offset < bytes->size()) {
            auto v = net::codec::DecodeNext(*bytes, offset);
            if (!v || !proto::ReadsAsOneOf<proto::ServerMessages>(*v)) __builtin_trap();
        }
    }
    void Close(const std::string&) override { closed = true; }
    bool closed = false;
};

// Fills a request's fields from the fuzzer's bytes: numbers near the ones that matter (actors, view
// ids, targets, limits), names the service treats specially, tables and arrays of a few shapes.
struct Filler {
    std::string_view in;
    std::size_t at = 0;

    uint8_t Byte() { return at < in.size() ? static_cast<uint8_t>(in[at++]) : 0; }
    void Fill(int& v) {
        static const int kInts[] = {0,    1,    2,    3,    6,  -1,  999,       1000,
                                    1001, 1002, 2001, 3001, 64, 129, INT32_MAX, INT32_MIN};
        const uint8_t b = Byte();
        if (b < 240) {
            v = kInts[b % std::size(kInts)];
        } else {
            const int high = Byte();
            v = (high << 8 | Byte()) - 1000;
        }
    }
    void Fill(bool& v) { v = Byte() & 1; }
    void Fill(std::string_view& v) {
        static const std::string kLong(300, 'n');
        static const std::string_view kNames[] = {"",       "R",      "S",      "eu",          "us",
                                                  "pwd",    "curScn", "hasPwd", "RPC_SetFuel", "SyncState",
                                                  "Player", "a",      kLong};
        v = kNames[Byte() % std::size(kNames)];
    }
    void Fill(std::optional<std::string_view>& v) {
        if (Byte() & 1) return v.reset();
        std::string_view s;
        Fill(s);
        v = s;
    }
    void Fill(ew::Vector3& v) { v = {static_cast<float>(Byte()), 0, -1}; }
    void Fill(ew::Quaternion& v) { v = {0, 0, 0, Byte() & 1 ? 1.0f : -0.0f}; }
    void Fill(const Table*& v) {
        static const Table kTables[] = {
            {},
            {{"pwd", "x"}},
            {{"pwd", ""}, {"a", 1}},
            {{"curScn", "GameScene"}},
            {{"hasPwd", true}},
            {{"inAd", true}, {"inAdAt", 5}},
            {{"a", Value()}},
            {{"redirect", "t"}},
            {{"max", 2}, {"lobbyKeys", Array{"hasPwd"}}, {"props", Table{{"hasPwd", 1}}}},
            {{"deep", Array{Array{Array{Array{Array{Array{Array{Array{1}}}}}}}}}}};
        const uint8_t b = Byte();
        v = b % 12 == 11 ? nullptr : &kTables[b % std::size(kTables)];
    }
    void Fill(const Array*& v) {
        static const Array kArrays[] = {{}, {1, "x"}, {Value(), 0.5f, int64_t{1} << 40}, {Table{{"k", 1}}}};
        const uint8_t b = Byte();
        v = b % 5 == 4 ? nullptr : &kArrays[b % std::size(kArrays)];
    }
    void Fill(const Value*& v) {
        static const Value kValues[] = {Value(), Value(7), Value(int64_t{-5}), Value("t"),
                                        Value(Array{1, 2})};
        const uint8_t b = Byte();
        v = b % 6 == 5 ? nullptr : &kValues[b % std::size(kValues)];
    }

    template <class T>
    Filler& Req(T& v) {
        return Fill(v), *this;
    }
    template <class T>
    Filler& Opt(T& v) {
        return Fill(v), *this;
    }
    template <class T>
    Filler& Nullable(T& v) {
        return Fill(v), *this;
    }
    Filler& Trailing(const Value*& v) { return Fill(v), *this; }
};

// The request `which` of the client's messages, its fields filled from `f`.
template <std::size_t I = 0>
std::string MakeRequest(std::size_t which, Filler& f) {
    if constexpr (I < std::tuple_size_v<proto::ClientMessages>) {
        if (which != I) return MakeRequest<I + 1>(which, f);
        std::tuple_element_t<I, proto::ClientMessages> m;
        decltype(m)::Fields(m, f);
        return proto::Encode(m);
    } else {
        return {};
    }
}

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
    // Start from a room with two members so that the in-room handlers are reached.
    const Table noOptions;
    service.OnMessage(s1, proto::Encode(msg::Auth{proto::kVersion, "a", "a"}));
    service.OnMessage(s2, proto::Encode(msg::Auth{proto::kVersion, "b", "b"}));
    service.OnMessage(s1, proto::Encode(msg::CreateRoom{"R", &noOptions}));
    service.OnMessage(s2, proto::Encode(msg::JoinRoom{"R", std::nullopt, std::nullopt, 0, nullptr}));

    size_t i = 0;
    while (i + 2 <= size) {
        uint8_t ctl = data[i];
        size_t len = data[i + 1];
        i += 2;
        if (i + len > size) len = size - i;
        std::string_view bytes(reinterpret_cast<const char*>(data + i), len);
        i += len;
        auto& s = (ctl & 1) ? s2 : s1;
        if (ctl & 2) clock.Advance(0.5);
        if ((ctl & 0xfc) == 0xfc) {
            service.OnClosed(s);
            continue;
        }
        if (ctl & 4) {
            Filler f{bytes};
            const std::string request = MakeRequest(f.Byte() % std::tuple_size_v<proto::ClientMessages>, f);
            service.OnMessage(s, request);
        } else {
            service.OnMessage(s, bytes);
        }
        service.Tick();
    }
    service.OnClosed(s1);
    service.OnClosed(s2);
    service.Tick();
    return 0;
}
