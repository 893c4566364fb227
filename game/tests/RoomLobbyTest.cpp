// The lobby: the room list entries (order, text, lock, full rooms), the search filter, creating rooms
// and the password prompt, against the room service on the in-process network.
#include <regex>

#include "RoomTestSupport.h"

namespace {

using namespace roomtest;

// Drives the lobby side of the room manager and reads back its widgets and bookkeeping. The list
// tests pass hand-made room infos straight to OnRoomListUpdate, so order, text, lock and filter
// are checked without a real room. The later tests create rooms from a host's menu and wait until
// the service's own list reaches a guest. Both fixtures first run the net until their peers are in
// the lobby menu, because RM expects the manager that comes with that scene.
net::RoomInfo Room(const std::string& name, int count = 1, int max = 5, std::optional<bool> hasPwd = false) {
    net::RoomInfo r;
    r.name = name;
    r.playerCount = count;
    r.maxPlayers = max;
    // nullopt leaves the key out altogether, which is a different input from a listed false.
    if (hasPwd) r.props["hasPwd"] = *hasPwd;
    return r;
}
net::RoomInfo Removed(const std::string& name) {
    net::RoomInfo r;
    r.name = name;
    r.removed = true;
    return r;
}

// One menu peer in the lobby; room list updates are fed to its manager as the service would.
class RoomLobbyList : public ::testing::Test {
  protected:
    void SetUp() override {
        a = &AddMenuPeer(net, "a");
        ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(*a); }, 5));
    }
    void Update(std::vector<net::RoomInfo> rooms) {
        a->In([&] { RM(*a).OnRoomListUpdate(rooms); });
    }
    ew::SceneObject* Entry(const std::string& name) { return RM(*a).lobby().Entry(name); }
    std::string EntryText(const std::string& name) {
        auto* e = Entry(name);
        auto* t = e ? e->GetComponentInChildren<ew::Text>(true) : nullptr;
        return t ? t->text : "<no entry>";
    }
    // Names of the entries in on-screen (sibling) order.
    std::vector<std::string> ScreenOrder() {
        std::vector<std::string> out;
        auto& rm = RM(*a);
        for (auto* child : rm.roomListContainer->children())
            for (auto& name : rm.lobby().order())
                if (rm.lobby().Entry(name) == child->gameObject()) out.push_back(name);
        return out;
    }
    std::vector<std::string> Shown() {
        std::vector<std::string> out;
        for (auto& name : RM(*a).lobby().order())
            if (auto* e = Entry(name); e && e->activeSelf()) out.push_back(name);
        return out;
    }

    GameNet net{FastRooms()};
    GamePeer* a = nullptr;
};

TEST_F(RoomLobbyList, EntriesKeepTheOrderOfFirstAppearance) {
    Update({Room("Camp"), Room("Room_1234")});
    Update({Room("MyROOMx"), Room("Camp", 3)});  // an update of Camp keeps its place
    using V = std::vector<std::string>;
    EXPECT_EQ(RM(*a).lobby().order(), (V{"Camp", "Room_1234", "MyROOMx"}));
    EXPECT_EQ(ScreenOrder(), (V{"Camp", "Room_1234", "MyROOMx"}));
    EXPECT_EQ(EntryText("Camp"), "Camp   3/5");

    // Removed, then listed again: a new entry at the end.
    ew::SceneObject* oldCamp = Entry("Camp");
    Update({Removed("Camp")});
    net.Run(0.1);
    EXPECT_EQ(RM(*a).lobby().Entry("Camp"), nullptr);
    EXPECT_EQ(RM(*a).lobby().order(), (V{"Room_1234", "MyROOMx"}));
    Update({Room("Camp")});
    EXPECT_EQ(RM(*a).lobby().order(), (V{"Room_1234", "MyROOMx", "Camp"}));
    EXPECT_EQ(ScreenOrder(), (V{"Room_1234", "MyROOMx", "Camp"}));
    EXPECT_NE(Entry("Camp"), oldCamp);
    // Removing a room that was never listed changes nothing.
    Update({Removed("Nowhere")});
    EXPECT_EQ(RM(*a).lobby().order().size(), 3u);
}

TEST_F(RoomLobbyList, SearchIsCaseInsensitiveAndTrimmed) {
    Update({Room("Room_1234"), Room("MyROOMx"), Room("Camp")});
    using V = std::vector<std::string>;
    struct Case {
        const char* search;
        V shown;
    };
    const Case cases[] = {
        {"room", {"Room_1234", "MyROOMx"}},
        {"  ROOM\t", {"Room_1234", "MyROOMx"}},
        {"camp", {"Camp"}},
        {"zzz", {}},
        {"", {"Room_1234", "MyROOMx", "Camp"}},
        {"   ", {"Room_1234", "MyROOMx", "Camp"}},
    };
    // The cases share one list, so each also shows that the previous filter is undone: "zzz" hides
    // all three rooms and the empty text brings them back.
    for (const Case& c : cases) {
        a->In([&] { SetInputText(RM(*a).roomSearchInput, c.search); });  // the box reports every change
        EXPECT_EQ(Shown(), c.shown) << "search '" << c.search << "'";
    }
    // A room listed while a search is set follows the filter.
    a->In([&] { RM(*a).OnRoomSearchChanged("room"); });
    // Lakeside does not contain "room" and BigRoom does, so just the latter joins the two already
    // shown.
    Update({Room("Lakeside"), Room("BigRoom")});
    EXPECT_EQ(Shown(), (V{"Room_1234", "MyROOMx", "BigRoom"}));
}

TEST_F(RoomLobbyList, FullRoomCannotBeClicked) {
    Update({Room("Full", 5, 5)});
    EXPECT_EQ(EntryText("Full"), "Full   5/5");
    auto* button = Entry("Full")->GetComponentInChildren<ew::Button>(true);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->interactable);
    // The event is invoked directly, without the interactable check that ClickEntry makes, so the
    // refusal must hold even when the callback runs.
    a->In([&] { button->onClick.Invoke(); });
    net.Run(0.5);
    EXPECT_FALSE(RM(*a).selectedRoomName.has_value());
    EXPECT_FALSE(a->client().InRoom());

    // Once a place is free again the same entry can be clicked.
    Update({Room("Full", 4, 5)});
    // This is the button fetched before the update, so the entry has to be changed in place rather
    // than rebuilt.
    EXPECT_TRUE(button->interactable);
    EXPECT_EQ(EntryText("Full"), "Full   4/5");
}

TEST_F(RoomLobbyList, LockedRoomShowsTheLockAndOpensThePrompt) {
    Update({Room("Locked", 2, 5, true), Room("NoFlag", 1, 5, std::nullopt)});
    EXPECT_EQ(EntryText("Locked"), "Locked <sprite index=12>   2/5");
    EXPECT_EQ(EntryText("NoFlag"), "NoFlag   1/5");  // without "hasPwd": no lock

    // The click selects the room and swaps the list buttons for the prompt; it does not join yet.
    ClickEntry(*a, "Locked");
    RoomManager& rm = RM(*a);
    EXPECT_EQ(rm.selectedRoomName, "Locked");
    EXPECT_FALSE(rm.selectedRoomPwd.has_value());  // the password is never listed
    EXPECT_TRUE(Active(rm.passwordPanel));
    EXPECT_FALSE(Active(rm.listButtons));

    a->In([&] { rm.ClosePasswordJoinedPanel(); });
    EXPECT_FALSE(Active(rm.passwordPanel));
    EXPECT_TRUE(Active(rm.listButtons));
    EXPECT_EQ(rm.joinPasswordInput->text(), "");
}

TEST_F(RoomLobbyList, JoinFailureIsLogged) {
    a->In([&] {
        // Set by hand because an unlisted room has no entry to click.
        RM(*a).selectedRoomName = "Gone";
        RM(*a).JoinSelectedRoom();
    });
    net.Run(0.5);
    EXPECT_TRUE(a->log->Contains(Colored("Join failed: no such room (1)", "red")));
    EXPECT_TRUE(InLobbyMenu(*a));
}

TEST_F(RoomLobbyList, RefreshJoinsTheLobbyAgainOnce) {
    a->In([&] { RM(*a).RefreshRooms(); });
    // The flag is already up when RefreshRooms returns, before the net has run; that is how the
    // second call can be ignored.
    EXPECT_TRUE(RM(*a)._refreshing);
    a->In([&] { RM(*a).RefreshRooms(); });  // ignored while the first runs
    ASSERT_TRUE(net.RunUntil([&] { return !RM(*a)._refreshing; }, 5));
    EXPECT_TRUE(a->client().InLobby());
    // Had the second call gone through as well, the message would appear a third time.
    EXPECT_EQ(a->log->Count(Colored("We're in the Lobby", "orange")), 2);  // start-up and the refresh
}

// The list's cost follows the rooms an update names, not the rooms listed: a lobby of two thousand
// rooms in one update positions each entry once; new rooms are placed below the last entry without
// moving the others; a changed player count moves nothing; a removal of half the list lays out the rest
// once. (Laying the whole list out for
// every room of an update made a lobby of 10,000 rooms take seconds and one of 30,000 freeze the menu.)
TEST_F(RoomLobbyList, AnUpdateCostsTheRoomsItNamesNotTheListSquared) {
    constexpr int kRooms = 2000;
    std::vector<net::RoomInfo> rooms;
    for (int i = 0; i < kRooms; ++i) rooms.push_back(Room("R" + std::to_string(i)));
    Update(rooms);
    const RoomManagerLobby& lobby = RM(*a).lobby();
    EXPECT_EQ(lobby.size(), size_t(kRooms));
    EXPECT_EQ(lobby.work().made, size_t(kRooms));
    EXPECT_EQ(lobby.work().positioned, size_t(kRooms));

    // Stacked in list order: each entry one entry height and the gap below the one before.
    auto* first = Entry("R0")->GetComponent<ew::RectTransform>();
    auto* last = Entry("R" + std::to_string(kRooms - 1))->GetComponent<ew::RectTransform>();
    ASSERT_TRUE(first && last);
    float step = first->sizeDelta.y + RoomManager::kRoomListGap;
    EXPECT_FLOAT_EQ(first->anchoredPosition.y, 0);
    EXPECT_FLOAT_EQ(last->anchoredPosition.y, -step * (kRooms - 1));

    Update({Room("New1"), Room("New2")});
    EXPECT_EQ(lobby.work().positioned, size_t(kRooms + 2)) << "new rooms moved the entries before them";
    EXPECT_FLOAT_EQ(Entry("New2")->GetComponent<ew::RectTransform>()->anchoredPosition.y,
                    -step * (kRooms + 1));
    Update({Room("R7", 3), Room("R9", 4)});
    EXPECT_EQ(lobby.work().positioned, size_t(kRooms + 2)) << "a player count moved entries";
    EXPECT_EQ(EntryText("R7"), "R7   3/5");

    std::vector<net::RoomInfo> gone;
    for (int i = 0; i < kRooms; i += 2) gone.push_back(Removed("R" + std::to_string(i)));
    Update(gone);
    EXPECT_EQ(lobby.size(), size_t(kRooms / 2 + 2));
    EXPECT_EQ(lobby.work().positioned, size_t(kRooms + 2 + kRooms / 2 + 2));
    EXPECT_EQ(lobby.order().front(), "R1");
    EXPECT_FLOAT_EQ(Entry("R1")->GetComponent<ew::RectTransform>()->anchoredPosition.y, 0);
    EXPECT_FLOAT_EQ(Entry("New2")->GetComponent<ew::RectTransform>()->anchoredPosition.y,
                    -step * (kRooms / 2 + 1));
}

// A room removed and listed again within one update gets a fresh entry at the end of the list.
TEST_F(RoomLobbyList, RemovedAndListedAgainInOneUpdateMovesToTheEnd) {
    Update({Room("A"), Room("B"), Room("C")});
    Update({Removed("A"), Room("A", 2)});
    using V = std::vector<std::string>;
    EXPECT_EQ(RM(*a).lobby().order(), (V{"B", "C", "A"}));
    EXPECT_EQ(EntryText("A"), "A   2/5");
}

// ---- against real rooms ------------------------------------------------------------------------------

class RoomLobbyRooms : public ::testing::Test {
  protected:
    void SetUp() override {
        host = &AddMenuPeer(net, "host");
        guest = &AddMenuPeer(net, "guest");
        ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(*host) && InLobbyMenu(*guest); }, 5));
    }
    GameNet net{FastRooms()};
    GamePeer* host = nullptr;
    GamePeer* guest = nullptr;
};

TEST_F(RoomLobbyRooms, CreatedRoomsAreNamedFromTheInputOrGenerated) {
    struct Case {
        const char* typed;
        const char* pattern;
    };
    const Case cases[] = {{"  Camp  ", "Camp"}, {"", "Room_[0-9]{4}"}, {" \t ", "Room_[0-9]{4}"}};
    for (const Case& c : cases) {
        CreateFromMenu(net, *host, c.typed);
        std::string name = host->client().CurrentRoom()->name;
        // regex_match needs the whole name to fit, so "Camp" fails if the typed spaces were kept.
        EXPECT_TRUE(std::regex_match(name, std::regex(c.pattern))) << "'" << c.typed << "' made " << name;
        if (name.rfind("Room_", 0) == 0) {
            int n = std::stoi(name.substr(5));
            // The pattern alone would accept 0000 or 9999; the two bounds narrow the number to
            // 1000 through 9998.
            EXPECT_GE(n, 1000);
            EXPECT_LE(n, 9998);
        }
        EXPECT_EQ(host->client().CurrentRoom()->maxPlayers, 5);
        host->In([&] { RM(*host).LeaveToMainMenu(); });
        // The next case creates a room from the same menu, so wait for the lobby and for the end
        // of leaving.
        ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(*host) && !RM(*host).Leaving(); }, 8));
    }
}

TEST_F(RoomLobbyRooms, RoomWithoutPasswordIsJoinedAtOnce) {
    CreateFromMenu(net, *host, "Open", "");
    ASSERT_TRUE(net.RunUntil([&] { return RM(*guest).lobby().Entry("Open") != nullptr; }, 5));
    const net::RoomInfo& listed = guest->client().RoomList().at("Open");
    bool hasPwd = true;
    EXPECT_TRUE(RoomManager::TryGet(&listed.props, "hasPwd", hasPwd));
    EXPECT_FALSE(hasPwd);
    ClickEntry(*guest, "Open");
    EXPECT_FALSE(Active(RM(*guest).passwordPanel));
    ASSERT_TRUE(net.RunUntil(
        [&] { return guest->client().InRoom() && guest->world->activeSceneName() == "GameScene"; }, 5));
    EXPECT_EQ(guest->client().LocalActor(), 2);
}

TEST_F(RoomLobbyRooms, PasswordIsCheckedByTheServiceAndThePromptStaysOpenOnAWrongOne) {
    CreateFromMenu(net, *host, "Secret", "Ember42");
    ASSERT_TRUE(net.RunUntil([&] { return RM(*guest).lobby().Entry("Secret") != nullptr; }, 5));

    // The lobby shows the lock, never the password.
    const net::RoomInfo& listed = guest->client().RoomList().at("Secret");
    bool hasPwd = false;
    EXPECT_TRUE(RoomManager::TryGet(&listed.props, "hasPwd", hasPwd));
    EXPECT_TRUE(hasPwd);
    EXPECT_EQ(listed.props.count("pwd"), 0u);
    EXPECT_EQ(host->client().CurrentRoom()->props.count("pwd"), 0u);

    ClickEntry(*guest, "Secret");
    RoomManager& rm = RM(*guest);
    ASSERT_TRUE(Active(rm.passwordPanel));

    for (const char* wrong : {"ember42", "Ember42 ", ""}) {
        guest->log->Clear();
        guest->In([&] {
            SetInputText(rm.joinPasswordInput, wrong);
            rm.TryJoinWithPassword();
        });
        net.Run(1.0);
        EXPECT_FALSE(guest->client().InRoom()) << "'" << wrong << "'";
        EXPECT_TRUE(guest->log->Contains(Colored("Wrong password!", "red"))) << "'" << wrong << "'";
        EXPECT_TRUE(Active(rm.passwordPanel));
    }

    guest->In([&] {
        SetInputText(rm.joinPasswordInput, "Ember42");
        rm.TryJoinWithPassword();
    });
    ASSERT_TRUE(net.RunUntil(
        [&] { return guest->client().InRoom() && guest->world->activeSceneName() == "GameScene"; }, 5));
    EXPECT_FALSE(Active(rm.passwordPanel));
    EXPECT_EQ(CountLocalPlayers(*guest), 1);
}

}  // namespace
