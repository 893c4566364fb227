#pragma once
// RoomManagerLobby: the menu's list of the lobby's rooms, owned by RoomManager. One entry object per
// listed room (made from the entry template under the list container), kept in the order the rooms first
// appeared, shown when the name passes the search text, and stacked down from the top of the list.
//
// An update costs time in proportion to the rooms it names: entries are found by name, new entries are
// placed below the last one, and only an update that removes or shows or hides an entry lays the whole
// stack out again (once); a changed player count moves nothing.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <engine/Ref.h>
#include <net/Types.h>

namespace ew {
class SceneObject;
class Transform;
class World;
}  // namespace ew

class RoomManagerLobby {
  public:
    // A click on a room's entry: the room's name, its lock flag, its listed "pwd" (if any) and whether
    // it is full.
    using ClickHandler = std::function<void(const std::string& name, bool hasPwd,
                                            const std::optional<std::string>& pwd, bool full)>;

    // Where entries are made; set by the owner before the first update.
    struct View {
        ew::Transform* container = nullptr;
        std::string itemTemplate;
        float gap = 0;  // space between two entries, in UI units
        ClickHandler onClick;
    };

    // Work done so far (entries positioned by the layout, entries made), for tests and reports.
    struct Work {
        size_t positioned = 0;
        size_t made = 0;
    };

    // Applies one room list update from the service (new, changed and removed rooms).
    void Apply(ew::World& world, const View& view, const std::vector<net::RoomInfo>& rooms);
    // Sets the search text (trimmed) and shows the entries that pass it.
    void SetSearch(const std::string& text);
    const std::string& search() const { return search_; }
    // Whether a room name passes the search text (case-insensitive substring; an empty search passes all).
    bool Matches(const std::string& roomName) const;

    // The entry of a listed room (null when the room is not listed).
    ew::SceneObject* Entry(const std::string& name) const;
    // Listed room names in list order.
    const std::vector<std::string>& order() const { return order_; }
    size_t size() const { return entries_.size(); }
    const Work& work() const { return work_; }

    // The text without leading and trailing white space.
    static std::string Trim(const std::string& s);

  private:
    enum class Change { None, Appended, Reshaped };
    // Makes or refreshes the entry of one room: Appended for a new entry at the end of the list,
    // Reshaped when an entry in the list was shown, hidden or made again.
    Change Upsert(ew::World& world, const View& view, const net::RoomInfo& room);
    // Positions the shown entries from list position `from` on, below `y`.
    void Layout(size_t from, float y);

    std::map<std::string, ew::Ref<ew::SceneObject>> entries_;
    std::vector<std::string> order_;
    std::string search_;
    std::string searchLower_;
    float gap_ = 0;
    float end_ = 0;  // where the next shown entry goes
    Work work_;
};
