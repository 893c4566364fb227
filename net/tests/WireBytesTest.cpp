// The bytes on the wire, pinned: two clients on the in-process network go through a session that uses
// every message of the protocol, and every message each client sent and received must be, byte for
// byte, what the protocol's first writers produced. Peers of other builds and the fuzzer's seeds rely
// on these bytes; a change here is a change of the protocol.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "Protocol.h"

using namespace nettest;

namespace {

// Writes two lower-case hex digits per byte, high half first, so the byte 0x92 becomes "92". The
// loop variable is unsigned because a byte from 0x80 up held in a signed char would be negative,
// and so would its index into the digits. The token search and the decoding back to bytes in the
// test rely on the fixed width of two digits.
std::string Hex(std::string_view bytes) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// A transport that writes down every message its connections send ("> hex") and receive ("< hex"),
// one line per message even when a frame carries several.
struct Recording : Transport {
    explicit Recording(Transport& inner) : inner(inner) {}
    // Wraps one inner connection and owns it. The lines belong to the Recording and are held by
    // reference, so every connection a client opens through it adds to one list, in the order
    // things happened.
    struct Conn : Connection {
        Conn(std::unique_ptr<Connection> c, std::vector<std::string>& lines)
            : c(std::move(c)), lines(lines) {}
        void Send(std::string bytes) override {
            // Recorded before the move on the next line, after which the string can no longer be
            // relied on to hold the message.
            lines.push_back("> " + Hex(bytes));
            c->Send(std::move(bytes));
        }
        void Close() override { c->Close(); }
        void Poll(std::vector<ConnectionEvent>& out) override {
            // The caller's vector may already hold events; only those added by this poll are
            // recorded, or older ones would be written down twice.
            const std::size_t from = out.size();
            c->Poll(out);
            for (std::size_t i = from; i < out.size(); ++i) {
                if (out[i].kind != ConnectionEvent::Message) continue;
                const std::string& frame = out[i].data;
                std::size_t offset = 0;
                while (offset < frame.size()) {
                    const std::size_t start = offset;
                    // Moves offset past one message, which is why its start is saved first. Bytes
                    // that do not decode end the loop without a line, but the event still reaches
                    // the client unchanged.
                    if (!codec::DecodeNext(frame, offset)) break;
                    lines.push_back("< " + Hex(std::string_view(frame).substr(start, offset - start)));
                }
            }
        }
        std::unique_ptr<Connection> c;
        std::vector<std::string>& lines;
    };
    std::unique_ptr<Connection> Open(const std::string& url, const TlsSettings& tls) override {
        return std::make_unique<Conn>(inner.Open(url, tls), lines);
    }
    Transport& inner;
    std::vector<std::string> lines;
};

class WireBytes : public NetFixture {
  protected:
    // Replaces the peer's client with one that talks through a Recording around the same device.
    // The new client starts without listeners, so the peer's recorder is attached again. It keeps
    // a plain pointer to the Recording, which the caller owns through rec. The fixture's clock
    // makes the times inside messages repeatable.
    Peer& Recorded(const std::string& user, std::unique_ptr<Recording>& rec) {
        Peer& p = AddPeer(user);
        rec = std::make_unique<Recording>(*p.device);
        ClientConfig cfg;
        cfg.clock = &clock;
        cfg.transport = rec.get();
        p.client = std::make_unique<Client>(cfg);
        p.client->AddListener(&p.rec);
        p.client->SetSceneListener(&p.rec);
        return p;
    }
    // The rejoin tokens are random: each is written as zeros.
    static void MaskTokens(std::vector<std::string>& lines, const std::vector<std::string>& tokens) {
        for (auto& t : tokens) {
            // The zeros are as long as the token's hex, so the string's length prefix and
            // everything after it stay as sent: a 32-character token remains d920 followed by 64
            // digits.
            const std::string hex = Hex(t), zeros(hex.size(), '0');
            for (auto& l : lines)
                for (auto at = l.find(hex); at != std::string::npos; at = l.find(hex))
                    l.replace(at, hex.size(), zeros);
        }
    }
    static void Expect(const std::vector<std::string>& got, const std::vector<std::string>& want,
                       const char* who) {
        // Builds the whole list as quoted, comma-ended lines in the form of the tables below.
        // EXPECT rather than ASSERT lets b's list be compared even when a's differs.
        std::string all;
        for (auto& l : got) all += "        \"" + l + "\",\n";
        EXPECT_EQ(got, want) << who << " sent and received:\n" << all;
    }
};

// The Pump lengths are part of what is pinned. Pings carry the clock in milliseconds and come
// about once a second: a's at 20, 1040 and 2040, b's at 320, 1320 and 2320. A longer, shorter or
// extra Pump changes those numbers or moves a ping to another place in the lists.
TEST_F(WireBytes, EveryMessageOfASessionHasTheBytesOfTheFirstWriters) {
    std::unique_ptr<Recording> ra, rb;
    Peer& a = Recorded("a", ra);
    Peer& b = Recorded("b", rb);

    // a: the name server, the lobby, a room with lobby properties.
    ConnectSettings sa = Settings("a");
    sa.useNameServer = true;
    ASSERT_TRUE(a->ConnectUsingSettings(sa));
    Pump(0.1);
    ASSERT_TRUE(a->JoinLobby());
    Pump(0.1);
    RoomOptions opt;
    opt.maxPlayers = 4;
    // The three values cover a bool, a one-byte integer and a 64-bit one: 1 << 33 is written as
    // d704 and eight bytes, lowest first. On the wire the keys are sorted, so day comes before
    // hasPwd.
    opt.customProperties = {{"hasPwd", false}, {"day", 3}, {"seed", int64_t{1} << 33}};
    // The lobby list b receives later shows hasPwd alone of the three properties.
    opt.lobbyProperties = {"hasPwd"};
    opt.playerTtlMs = 5000;
    opt.emptyRoomTtlMs = 2000;
    ASSERT_TRUE(a->CreateRoom("R", opt));
    Pump(0.1);
    ASSERT_TRUE(a->InRoom());

    // b: straight to the room service; a failed join, the lobby's list, then the room.
    ConnectSettings sb = Settings("b");
    sb.useNameServer = false;
    ASSERT_TRUE(b->ConnectUsingSettings(sb));
    Pump(0.1);
    // True means only that the request went out; the refusal, code 1 with "no such room", arrives
    // during the Pump.
    ASSERT_TRUE(b->JoinRoom("missing"));
    Pump(0.1);
    ASSERT_TRUE(b->JoinLobby());
    Pump(0.1);
    // The one use of the leave-lobby message (9104); a goes from the lobby to its room without it.
    ASSERT_TRUE(b->LeaveLobby());
    Pump(0.1);
    ASSERT_TRUE(b->JoinRoom("R"));
    Pump(0.1);
    ASSERT_TRUE(b->InRoom());

    // Properties with and without conditions, one refused.
    a->SetRoomProperties({{"day", 4}, {"fog", 0.5f}}, {{"day", 3}});
    b->SetPlayerProperties(2, {{"inAd", true}, {"inAdAt", 1234}});
    // The refused one: b gets code 11, "not allowed", and a hears nothing. The JoinOk of b's
    // rejoin still shows hasPwd false, next to the day 4 that a's conditional change set.
    b->SetRoomProperties({{"hasPwd", true}});
    Pump(0.1);

    // Objects, calls to every target, observed state, ownership, master hand-over.
    const int player =
        a->Instantiate("Player", {1, 2.5f, -3}, {0, 0.7071f, 0, 0.7071f}, Scope::Player, {"skin", 2});
    // Ids are known before any Pump and travel in the request: 1001 (cd03e9) for player 1's
    // object, 2001 (cd07d1) for player 2's.
    const int log = b->Instantiate("Log", {0, 0, 0}, {0, 0, 0, 1});
    Pump(0.1);
    // One value of each kind, since each has its own encoding: 3.5f stays a 32-bit float (ca),
    // 0.25 a double (cb), and int64_t{-7} takes eight bytes although it is small.
    const Array args = {1,
                        -2,
                        3.5f,
                        0.25,
                        "axe",
                        true,
                        Value(),
                        ew::Vector2{1, 2},
                        ew::Vector3{1, 2, 3},
                        Array{1, "x"},
                        Table{{"k", int64_t{-7}}}};
    a->RemoteCall(player, "RPC_SetFuel", Target::ToAllBuffered, args);
    // Must come before the call: it turns the last field of the SyncState message to true (c3),
    // where the other calls send false (c2).
    a->MarkLatestOnly("SyncState");
    a->RemoteCall(player, "SyncState", Target::ToOthersBuffered, {7});
    b->RemoteCall(player, "RPC_RequestChop", Target::ToMaster, {int64_t{5}});
    a->RemoteCall(player, "RPC_ClientAddFromLoot", Target::ToPlayer, {"Firewood"}, 2);
    // b receives this call back from the service, unlike its ToOthers call below. No arguments are
    // written as an empty array, 90.
    b->RemoteCall(log, "RPC_ViaServer", Target::ToAllViaServer);
    // One argument that is itself an empty array, written 9190, as opposed to no arguments.
    b->RemoteCall(log, "RPC_Others", Target::ToOthers, {Array{}});
    a->SendObservedState(player, Value(Array{ew::Vector3{1, 2, 3}, ew::Quaternion{0, 0, 0, 1}, 0.5f}));
    Pump(0.1);
    // Neither object made here has id 7, yet the service announces the change to both clients and
    // repeats it to b after the rejoin.
    a->TransferOwnership(7, 2);
    b->Destroy(log);
    // 99999 needs the 32-bit form ce0001869f. The client sends it unchecked; b alone gets the
    // refusal, code 12.
    b->Destroy(99999);  // refused: no such object
    Pump(0.1);
    a->SetMasterClient(2);
    Pump(0.1);

    // b leaves for a while and comes back with its token; then both leave.
    ASSERT_TRUE(b->LeaveRoom(true));
    Pump(0.1);
    // Sends b's token and its old player number, 2. The service then replays the player object and
    // the two buffered calls with their first time, 999, but not the call made to b alone.
    ASSERT_TRUE(b->RejoinRoom());
    Pump(1.2);  // a ping each
    ASSERT_TRUE(b->InRoom());
    // Both leaves are sent before the next Pump. b still hears that a left, that it is master and
    // that a's object is gone; a hears nothing of b.
    ASSERT_TRUE(b->LeaveRoom(false));
    ASSERT_TRUE(a->LeaveRoom(false));
    Pump(0.1);

    std::vector<std::string> tokens;
    for (auto* rec : {ra.get(), rb.get()})
        for (auto& l : rec->lines) {
            if (l.rfind("< ", 0) != 0) continue;
            std::string bytes;
            // Skips the two-character direction mark and turns each pair of digits back into a
            // byte.
            for (std::size_t i = 2; i + 1 < l.size(); i += 2)
                bytes += static_cast<char>(std::stoi(l.substr(i, 2), nullptr, 16));
            auto v = codec::Decode(bytes);
            auto* m = v ? v->As<Array>() : nullptr;
            // The token is element 10 of the 13 in a JoinOk; the size is checked before indexing.
            if (m && m->size() > 10 && (*m)[0] == Value(proto::JoinOk) && (*m)[10].As<std::string>())
                tokens.push_back(*(*m)[10].As<std::string>());
        }
    ASSERT_EQ(tokens.size(), 3u) << "a's room, b's join and b's rejoin";
    // Masked only after all tokens are collected, and in sent lines too, because b's rejoin
    // request repeats its token.
    MaskTokens(ra->lines, tokens);
    MaskTokens(rb->lines, tokens);

    // Each line is a MessagePack array whose first element is the message's code: 9201a26575 is
    // code 1 with "eu". Neighbouring literals without a comma between them form one message.
    Expect(ra->lines,
           {
               "> 9201a26575",
               "< 9365a26575a0",
               "> 920ed7041400000000000000",
               "> 940201a161a161",
               "< 9376d704140000000000000014",
               "< 936614a161",
               "> 9103",
               "< 9167",
               "< 926990",
               "> "
               "9305a15287a8656d70747954746ccd07d0a96c6f6262794b65797391a6686173507764a36d617804a46f70656ec3a"
               "9706c6179657254746ccd1388a570726f707383a364617903a6686173507764c2a473656564d70400000000020000"
               "00a776697369626c65c3",
               "< "
               "9d6ac3a152010183a364617903a6686173507764c2a473656564d704000000000200000004c3c3919501a161a161c"
               "280d9200000000000000000000000000000000000000000000000000000000000000000d7040000000000000000d7"
               "040000000000000000",
               "< 936d9502a162a162c280c2",
               "> 94080082a364617904a3666f67ca3f00000081a364617903",
               "< 94700082a364617904a3666f67ca3f00000001",
               "< 94700282a4696e4164c3a6696e41644174cd04d202",
               "> "
               "980acd03e9a6506c61796572c70c020000803f00002040000040c0d803000000008104353f000000008104353f92a"
               "4736b696e020001",
               "< "
               "9b7202cd07d1a34c6f67c70c02000000000000000000000000d8030000000000000000000000000000803f9000010"
               "2cd0383",
               "> "
               "9709cd03e9ab5250435f5365744675656c01009b01feca40600000cb3fd0000000000000a3617865c3c0d70100008"
               "03f00000040c70c020000803f00000040000040409201a17881a16bd704f9ffffffffffffffc2",
               "> 9709cd03e9a953796e63537461746504009107c3",
               "> 9709cd03e9b55250435f436c69656e7441646446726f6d4c6f6f74060291a846697265776f6f64c2",
               "> 930fcd03e993c70c020000803f0000004000004040d8030000000000000000000000000000803fca3f000000",
               "< 977102cd03e9af5250435f5265717565737443686f7091d7040500000000000000cd03e7c2",
               "< 977102cd07d1ad5250435f56696153657276657290cd03e7c2",
               "< 977102cd07d1aa5250435f4f74686572739190cd03e7c2",
               "> 920ed7041004000000000000",
               "< 9376d7041004000000000000cd040f",
               "> 930c0702",
               "< 9474070002",
               "< 9373cd07d102",
               "> 920d02",
               "< 936f0201",
               "< 936e02c3",
               "< 936f0102",
               "< 936d9502a162a162c282a4696e4164c3a6696e41644174cd04d2c3",
               "> 920ed704f807000000000000",
               "< 9376d704f807000000000000cd07f8",
               "> 9207c2",
               "< 916c",
           },
           "a");
    // The same session seen by b. Its second JoinOk names player 1 as master, since a became
    // master again when b left.
    Expect(rb->lines,
           {
               "> 940201a162a162",
               "< 9366cd012ca162",
               "> 920ed7044001000000000000",
               "< 9376d7044001000000000000cd0140",
               "> 9506a76d697373696e67c0c000",
               "< 936b01ac6e6f207375636820726f6f6d",
               "> 9103",
               "< 9167",
               "< 92699196a1520104c2c381a6686173507764c2",
               "> 9104",
               "< 9168",
               "> 9506a152c0c000",
               "< "
               "9d6ac2a152020183a364617903a6686173507764c2a473656564d704000000000200000004c3c3929501a161a161c"
               "2809502a162a162c280d9200000000000000000000000000000000000000000000000000000000000000000d70400"
               "00000000000000d7040000000000000000",
               "> 94080282a4696e4164c3a6696e41644174cd04d2c0",
               "> 94080081a6686173507764c3c0",
               "< 94700082a364617904a3666f67ca3f00000001",
               "< 94700282a4696e4164c3a6696e41644174cd04d202",
               "< 9477080bab6e6f7420616c6c6f776564",
               "> 980acd07d1a34c6f67c70c02000000000000000000000000d8030000000000000000000000000000803f900001",
               "< "
               "9b7201cd03e9a6506c61796572c70c020000803f00002040000040c0d803000000008104353f000000008104353f9"
               "2a4736b696e02000101cd0383",
               "> 9709cd03e9af5250435f5265717565737443686f70020091d7040500000000000000c2",
               "> 9709cd07d1ad5250435f566961536572766572050090c2",
               "> 9709cd07d1aa5250435f4f746865727303009190c2",
               "< "
               "977101cd03e9ab5250435f5365744675656c9b01feca40600000cb3fd0000000000000a3617865c3c0d7010000803"
               "f00000040c70c020000803f00000040000040409201a17881a16bd704f9ffffffffffffffcd03e7c3",
               "< 977101cd03e9a953796e6353746174659107cd03e7c3",
               "< 977101cd03e9b55250435f436c69656e7441646446726f6d4c6f6f7491a846697265776f6f64cd03e7c3",
               "< 947501cd03e993c70c020000803f0000004000004040d8030000000000000000000000000000803fca3f000000",
               "< 977102cd07d1ad5250435f56696153657276657290cd03e7c2",
               "> 920bcd07d1",
               "> 920bce0001869f",
               "< 9474070002",
               "< 94770b0cae6e6f2073756368206f626a656374",
               "< 936f0201",
               "> 9207c3",
               "< 916c",
               "> 920ed7042805000000000000",
               "< 9376d7042805000000000000cd0528",
               "> 9506a152c0d920000000000000000000000000000000000000000000000000000000000000000002",
               "< "
               "9d6ac2a152020184a364617904a3666f67ca3f000000a6686173507764c2a473656564d704000000000200000004c"
               "3c3929501a161a161c2809502a162a162c282a4696e4164c3a6696e41644174cd04d2d92000000000000000000000"
               "00000000000000000000000000000000000000000000d7040400000000000000d704ad00000000000000",
               "< "
               "9b7201cd03e9a6506c61796572c70c020000803f00002040000040c0d803000000008104353f000000008104353f9"
               "2a4736b696e02000101cd0383",
               "< "
               "977101cd03e9ab5250435f5365744675656c9b01feca40600000cb3fd0000000000000a3617865c3c0d7010000803"
               "f00000040c70c020000803f00000040000040409201a17881a16bd704f9ffffffffffffffcd03e7c3",
               "< 977101cd03e9a953796e6353746174659107cd03e7c3",
               "< 9474070002",
               "> 920ed7041009000000000000",
               "< 9376d7041009000000000000cd0910",
               "> 9207c2",
               "< 936e01c2",
               "< 936f0201",
               "< 9373cd03e901",
               "< 916c",
           },
           "b");
}

}  // namespace
