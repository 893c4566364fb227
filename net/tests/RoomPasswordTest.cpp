// Room passwords as peers experience them: the password goes to the service with the creation and with
// each join, nobody else ever sees it, and the lobby shows only the creator's "hasPwd" flag.
#include "NetTestSupport.h"

using namespace nettest;

namespace {

class RoomPassword : public NetFixture {
  protected:
    // "Camp", locked with `password`, listed with the menu's two lobby keys.
    Peer& Host(const std::string& password) {
        Peer& h = Connected("host");
        RoomOptions opt;
        opt.maxPlayers = 5;
        opt.password = password;
        // pwd is put among both the custom and the lobby properties, which lets the tests show
        // that the service strips it from them. hasPwd is an ordinary flag set by the creator,
        // true for a non-empty password.
        opt.customProperties = {{"hasPwd", !password.empty()}, {"pwd", password}};
        opt.lobbyProperties = {"hasPwd", "pwd"};
        h->CreateRoom("Camp", opt);
        Pump();
        EXPECT_TRUE(h->InRoom());
        return h;
    }
};

TEST_F(RoomPassword, TheLobbyShowsOnlyTheFlagAndAJoinNeedsTheExactPassword) {
    auto& watcher = Connected("watcher");
    watcher->JoinLobby();
    Pump();
    watcher.rec.Take();
    auto& host = Host("s3cret");
    EXPECT_EQ(watcher.rec.Take("list"), std::vector<std::string>{"list:Camp:1/5:hasPwd"});
    const RoomInfo& listed = watcher->RoomList().at("Camp");
    EXPECT_EQ(listed.props.count("pwd"), 0u);
    EXPECT_EQ(listed.props.at("hasPwd"), Value(true));
    EXPECT_EQ(host->CurrentRoom()->props.count("pwd"), 0u) << "not even the creator gets it back";

    struct Case {
        const char* typed;
        const char* expect;
    };
    const std::vector<Case> cases = {
        {"", "joinFailed:4:wrong password"},
        {"S3cret", "joinFailed:4:wrong password"},  // exact, case-sensitive
        {"s3cret ", "joinFailed:4:wrong password"},
        {"s3cret", "joined"},
    };
    // The cases run in order with the same peer: the three failures stay within the limit on
    // tries, and the match has to come last because it takes the peer out of the lobby and into
    // the room.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        watcher->JoinRoom("Camp", c.typed);
        Pump();
        auto lines = watcher.rec.Take();
        ASSERT_FALSE(lines.empty());
        // Just the first line is compared, as a successful join may record more after it.
        EXPECT_EQ(lines.front(), c.expect);
        if (std::string(c.expect) != "joined") {
            EXPECT_TRUE(watcher->InLobby()) << "a failed join stays in the lobby";
        }
    }
    EXPECT_TRUE(watcher->InRoom());
    EXPECT_EQ(watcher->CurrentRoom()->props.count("pwd"), 0u);
    EXPECT_EQ(watcher->CurrentRoom()->props.at("hasPwd"), Value(true));
}

// Host("") sets hasPwd to false and locks nothing, so a typed password is no reason to turn the
// joiner away.
TEST_F(RoomPassword, ARoomWithoutPasswordOpensToAnyTypedText) {
    Host("");
    auto& j = Connected("j");
    j->JoinRoom("Camp", "whatever");
    Pump();
    EXPECT_TRUE(j->InRoom());
    EXPECT_EQ(j->CurrentRoom()->props.at("hasPwd"), Value(false));
}

TEST_F(RoomPassword, GuessingIsLimitedToAFewTriesPerSecond) {
    Host("s3cret");
    auto& j = Connected("j");
    std::vector<std::string> got;
    // Five wrong guesses 0.02 s apart use up the allowance, so tries six and seven fail with code
    // 15 though they carry the right password. A success would show up too, since joined also
    // starts with join.
    for (int i = 0; i < 7; ++i) {
        j->JoinRoom("Camp", i < 5 ? "guess" : "s3cret");
        Pump(0.02);
        for (auto& l : j.rec.Take("join")) got.push_back(l);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"joinFailed:4:wrong password", "joinFailed:4:wrong password",
                                             "joinFailed:4:wrong password", "joinFailed:4:wrong password",
                                             "joinFailed:4:wrong password", "joinFailed:15:too many attempts",
                                             "joinFailed:15:too many attempts"}));
    // Two quiet seconds are enough for the service to accept a try again.
    Pump(2.0);
    j->JoinRoom("Camp", "s3cret");
    Pump();
    EXPECT_TRUE(j->InRoom()) << Join(j.rec.lines);
}

TEST_F(RoomPassword, OnlyTheMasterChangesOrClearsThePassword) {
    auto& host = Host("old");
    auto& member = Connected("member");
    member->JoinRoom("Camp", "old");
    Pump();
    ASSERT_TRUE(member->InRoom());
    // Goes out beside the host's change; the service refuses it, so mine must not open the room
    // below.
    member->SetRoomProperties({{"pwd", "mine"}});
    host->SetRoomProperties({{"pwd", "new"}, {"hasPwd", true}});
    Pump();
    EXPECT_TRUE(member.rec.Has("refused:SetProperties:not allowed"));
    EXPECT_TRUE(member.rec.Has("roomProps:hasPwd")) << "the password itself is no property change";
    EXPECT_EQ(member->CurrentRoom()->props.count("pwd"), 0u);

    auto& j = Connected("j");
    // old has been replaced, mine was refused, and new is what the host set.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"old", "joinFailed:4:wrong password"}, {"mine", "joinFailed:4:wrong password"}, {"new", "joined"}};
    for (auto& [typed, expect] : cases) {
        j->JoinRoom("Camp", typed);
        Pump();
        EXPECT_EQ(j.rec.Take("join"), std::vector<std::string>{expect}) << typed;
    }
    // j has to leave first, so that the later join is a fresh one made without a password.
    j->LeaveRoom();
    host->SetRoomProperties({{"pwd", ""}, {"hasPwd", false}});
    Pump();
    j->JoinRoom("Camp");
    Pump();
    EXPECT_TRUE(j->InRoom()) << "an empty password unlocks the room";
}

TEST_F(RoomPassword, ARejoinNeedsNoPassword) {
    Host("s3cret");
    auto& b = Connected("b");
    b->JoinRoom("Camp", "s3cret");
    Pump();
    // Cut drops the connection without a leave, so the room keeps the seat of actor 2, and the
    // rejoin finds it again although it passes no password.
    b.device->Cut();
    Pump(1.0);
    ASSERT_TRUE(b->ReconnectAndRejoin());
    Pump(1.0);
    EXPECT_TRUE(b->InRoom()) << Join(b.rec.lines);
    EXPECT_EQ(b->LocalActor(), 2);
}

}  // namespace
