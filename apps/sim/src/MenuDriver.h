#pragma once
// The menu, as a player's finger sees it: the room manager's menu entry points and the ad coordinator,
// called on a peer's world. Each call answers what happened right away; what the service answers later
// (joined, refused) the peer hears through its network events.
#include <functional>
#include <string>

namespace ew {
class World;
}

namespace sim {

struct Outcome {
    enum Kind {
        Done,          // the action was taken
        Waiting,       // not yet possible (the room is not listed yet): try again next frame
        NotAvailable,  // this build or scene has no such entry point or control
        Failed,        // the action cannot be taken (room full, no password prompt, ...)
    };
    Kind kind = Done;
    std::string detail;

    static Outcome Ok(std::string d = {}) { return {Done, std::move(d)}; }
    static Outcome Wait(std::string d = {}) { return {Waiting, std::move(d)}; }
    static Outcome Missing(std::string d) { return {NotAvailable, std::move(d)}; }
    static Outcome Fail(std::string d) { return {Failed, std::move(d)}; }
};

class MenuDriver {
  public:
    explicit MenuDriver(ew::World& world) : world_(world) {}

    // Whether the world has a room manager (the menu scene's process-wide managers).
    bool HasRoomManager() const;

    Outcome Solo();
    Outcome NewSolo();
    Outcome ContinueSolo();
    Outcome CreateRoom(const std::string& name, const std::string& password);
    // Clicks the room's lobby entry once it is listed; with a password prompt, types `password` and
    // confirms. `promptOpened` tells whether the prompt was used.
    Outcome JoinRoom(const std::string& name, const std::string* password, bool* promptOpened);
    Outcome TypePassword(const std::string& password);
    Outcome ClosePassword();
    Outcome SearchRooms(const std::string& text);
    Outcome RefreshRooms();
    Outcome Leave();
    // A rewarded video through the ad coordinator; the callbacks run when the reward is granted or the
    // ad closes.
    Outcome ShowAd(const std::string& placement, std::function<void()> rewarded,
                   std::function<void()> closed);
    // Clicks the active scene object of that name (a button of the menu or of the HUD) the way a finger
    // would: a press and release at the centre of its rectangle, through the world's event system.
    Outcome Click(const std::string& object);

  private:
    ew::World& world_;
};

}  // namespace sim
