#pragma once
// Automation of the menu for tests and demos: starts a solo game, hosts a room or joins the first room
// of the lobby through the room manager's own controls, as a player would, once the menu is ready.
#include <string>

namespace ew {
class World;
}

enum class AutostartMode { None, Solo, Host, Join };

class Autostart {
  public:
    Autostart(AutostartMode mode, double timeoutSeconds) : mode_(mode), timeout_(timeoutSeconds) {}
    // Once per frame before the world steps. False when the automation gave up (the reason in error()).
    bool Tick(ew::World& world);
    bool done() const { return done_; }
    const std::string& error() const { return error_; }

  private:
    AutostartMode mode_;
    double timeout_;
    double started_ = -1;
    double actedAt_ = -1;
    bool acted_ = false;
    bool done_ = false;
    std::string error_;
};
