/*
 * Turns room list updates into menu rows and keeps their order, filter and positions in step.
 * Apply passes listed rooms to Upsert and drops removed ones, then calls Layout at most once,
 * restacking only as much as the changes require. entries_ finds a row by name while order_ holds
 * the sequence, so a removal has to reach both. SetSearch runs the same Matches test over the
 * existing rows, and end_ carries the bottom of the stack from one Layout to the next.
 */
#include "Managers/RoomManagerLobby.h"

#include <algorithm>
#include <cctype>
#include <set>

#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/UI.h>
#include <engine/World.h>
#include <net/Value.h>

namespace {

// Works byte by byte; the cast to unsigned char matters because tolower is undefined for negative
// values other than EOF, which a plain char above 127 can become.
std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

template <class T>
bool Prop(const net::Properties& props, const std::string& key, T& out) {
    // Reset first, so a failed lookup does not leave an earlier value of the caller's in place.
    out = T{};
    return net::TryGet(props, key, out);
}

}  // namespace

std::string RoomManagerLobby::Trim(const std::string& s) {
    // The text kept is the half-open range [b, e); for all-blank input b runs up to e and the
    // result is empty.
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

void RoomManagerLobby::Apply(ew::World& world, const View& view, const std::vector<net::RoomInfo>& rooms) {
    // Kept because SetSearch also lays the list out but is given no view.
    gap_ = view.gap;
    const size_t before = order_.size();
    bool removed = false, reshaped = false, appended = false;
    for (const auto& room : rooms) {
        if (!room.removed) {
            Change change = Upsert(world, view, room);
            reshaped |= change == Change::Reshaped;
            appended |= change == Change::Appended;
            continue;
        }
        auto it = entries_.find(room.name);
        if (it == entries_.end()) continue;
        if (it->second) world.Destroy(it->second.get());
        entries_.erase(it);
        removed = true;
    }
    // A room removed and listed again in the same update has a new entry at the end of the list.
    if (removed) {
        std::set<std::string> seen;
        std::vector<std::string> kept;
        kept.reserve(entries_.size());
        // Walking from the back keeps the last occurrence of a name: with A removed and listed
        // again, order_ is A, B, A, kept becomes A, B, and the reversal gives B, A.
        for (auto it = order_.rbegin(); it != order_.rend(); ++it)
            if (entries_.count(*it) && seen.insert(*it).second) kept.push_back(std::move(*it));
        std::reverse(kept.begin(), kept.end());
        order_ = std::move(kept);
    }
    // With nothing removed, new names sit from index `before` on, so three old rows and two new
    // ones need only Layout(3, end_). A removal or a visibility change shifts later rows, which
    // makes end_ useless as a start.
    if (removed || reshaped)
        Layout(0, 0);
    else if (appended)
        Layout(before, end_);
}

RoomManagerLobby::Change RoomManagerLobby::Upsert(ew::World& world, const View& view,
                                                  const net::RoomInfo& room) {
    Change change = Change::None;
    ew::SceneObject* item = nullptr;
    auto it = entries_.find(room.name);
    if (it != entries_.end()) item = it->second.get();
    if (!item) {
        // Entries are made under the container in list order, so the on-screen order is the list's.
        item = world.Instantiate(view.itemTemplate, ew::Vector3::zero(), ew::Quaternion::identity(),
                                 view.container);
        if (!item) return Change::None;
        // A name already in entries_ whose object is gone keeps its place in order_, so the new
        // object may belong mid-list and needs a full layout.
        change = it == entries_.end() ? Change::Appended : Change::Reshaped;
        if (it == entries_.end()) order_.push_back(room.name);
        entries_[room.name] = item;
        ++work_.made;
    }

    bool hasPwd = false;
    Prop(room.props, "hasPwd", hasPwd);
    std::optional<std::string> pwd;
    std::string pwdText;
    if (Prop(room.props, "pwd", pwdText)) pwd = pwdText;
    bool full = room.playerCount >= room.maxPlayers;

    if (auto* label = item->GetComponentInChildren<ew::Text>(true)) {
        label->text = room.name + (hasPwd ? " <sprite index=12>" : "") + "   " +
                      std::to_string(room.playerCount) + "/" + std::to_string(room.maxPlayers);
    }
    if (auto* button = item->GetComponentInChildren<ew::Button>(true)) {
        // Rows are reused between updates; without clearing, one click would also run the handlers
        // added earlier, with their old room state.
        button->onClick.Clear();
        button->interactable = !full;
        // The handler and name are copied into the lambda, since the view and room references may
        // not outlive this call.
        ClickHandler onClick = view.onClick;
        std::string name = room.name;
        button->onClick.Add([onClick, name, hasPwd, pwd, full] {
            if (onClick) onClick(name, hasPwd, pwd, full);
        });
    }
    bool shown = Matches(room.name);
    if (item->activeSelf() != shown) {
        item->SetActive(shown);
        // An appended row that the search hides stays Appended: Layout skips it, and no earlier
        // row moves.
        if (change == Change::None) change = Change::Reshaped;
    }
    return change;
}

void RoomManagerLobby::SetSearch(const std::string& text) {
    search_ = Trim(text);
    searchLower_ = Lower(search_);
    for (const auto& name : order_) {
        auto it = entries_.find(name);
        if (it != entries_.end() && it->second) it->second->SetActive(Matches(name));
    }
    Layout(0, 0);
}

bool RoomManagerLobby::Matches(const std::string& roomName) const {
    if (search_.empty()) return true;
    return Lower(roomName).find(searchLower_) != std::string::npos;
}

ew::SceneObject* RoomManagerLobby::Entry(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second.get();
}

// The shown entries stack down from the top of the list in list order, each below the one before.
void RoomManagerLobby::Layout(size_t from, float y) {
    for (size_t i = from; i < order_.size(); ++i) {
        auto it = entries_.find(order_[i]);
        if (it == entries_.end() || !it->second || !it->second->activeSelf()) continue;
        auto* rect = it->second->GetComponent<ew::RectTransform>();
        if (!rect) continue;
        // y counts downwards while the anchored position counts upwards. With two shown rows 40
        // high and a gap of 5, they land at 0 and -45, and end_ becomes 90, the trailing gap
        // included.
        rect->anchoredPosition.y = -y;
        y += rect->sizeDelta.y + gap_;
        ++work_.positioned;
    }
    end_ = y;
}
