/*
 * Works the game's menu for a scripted player by calling the room manager's and ad manager's own
 * entry points, or by sending a click through the event system. Room steps go through one helper
 * that makes the peer's world current, finds its room manager and passes it to a small lambda. The
 * outcome tells the caller whether the action was taken, should be tried again next frame, has no
 * control to act on, or failed. An action that was taken is not yet an answer from the room
 * service: a join or create is confirmed or refused later, through network events.
 */
#include "MenuDriver.h"

#include <engine/SceneObject.h>
#include <engine/UIControls.h>
#include <engine/UIEvents.h>
#include <engine/World.h>

#include "Managers/RoomManager.h"
#include "SDK/AdManager.h"

namespace sim {

namespace {

constexpr const char* kNoRoomManager = "no RoomManager in this world (the menu scene has not built it)";

// Runs `f` with the world current and its room manager, or answers "not available".
template <class F>
Outcome WithRoomManager(ew::World& world, F&& f) {
    // The scope stays open until `f` has returned, so whatever the manager does inside the call
    // also runs with this world current.
    ew::World::Scope scope(world);
    RoomManager* rm = RoomManager::Instance();
    if (!rm) return Outcome::Missing(kNoRoomManager);
    return f(*rm);
}

// The reference is tested first, so a panel that was not assigned counts as closed.
bool Active(const ew::Ref<ew::SceneObject>& o) {
    return o && o->activeInHierarchy();
}

// The object that takes a click on `o`, as the event system routes it: the nearest one, from `o` up
// through its parents, with an active and enabled click handler. Null when nothing would take it.
ew::SceneObject* ClickHandlerObject(ew::SceneObject* o) {
    // A disabled handler does not end the search; it goes on to the parent. For a label inside a
    // button, the label has no handler and the button is returned.
    for (; o; o = o->parent())
        for (ew::Component* c : o->GetComponents<ew::Component>())
            if (c->isActiveAndEnabled() && dynamic_cast<ew::IPointerClickHandler*>(c)) return o;
    return nullptr;
}

}  // namespace

bool MenuDriver::HasRoomManager() const {
    ew::World::Scope scope(world_);
    return RoomManager::Instance() != nullptr;
}

Outcome MenuDriver::Solo() {
    return WithRoomManager(world_, [](RoomManager& rm) {
        rm.SinglClick();
        // The button leads either to a new game or to the save panel, and the panel being open is
        // what tells the two apart.
        if (Active(rm.saveLoadPanel)) return Outcome::Ok("a saved world exists: the save panel is open");
        return Outcome::Ok();
    });
}

Outcome MenuDriver::NewSolo() {
    return WithRoomManager(world_, [](RoomManager& rm) {
        rm.NewSoloGame();
        return Outcome::Ok();
    });
}

Outcome MenuDriver::ContinueSolo() {
    return WithRoomManager(world_, [](RoomManager& rm) {
        rm.SinglClick();
        // The solo button has been pressed by now, so this failure comes after the new game was
        // started, not instead of it.
        if (!Active(rm.saveLoadPanel))
            return Outcome::Fail("no saved solo world in this profile: the solo button started a new game");
        rm.LoadSoloGame();
        return Outcome::Ok("continue chosen in the save panel (through a rewarded ad)");
    });
}

Outcome MenuDriver::CreateRoom(const std::string& name, const std::string& password) {
    return WithRoomManager(world_, [&](RoomManager& rm) {
        // Tested before the panel is opened, so a missing input leaves the menu as it was.
        if (!rm.createNameInput || !rm.createPasswordInput)
            return Outcome::Missing("the create panel has no name or password input");
        rm.OpenCreatePanel(true);
        // The manager takes no arguments for the create, so both inputs have to be filled before
        // CreateRoomFromUI runs.
        rm.createNameInput->SetText(name);
        rm.createPasswordInput->SetText(password);
        rm.CreateRoomFromUI();
        return Outcome::Ok();
    });
}

Outcome MenuDriver::JoinRoom(const std::string& name, const std::string* password, bool* promptOpened) {
    // Cleared ahead of the early returns, because the caller repeats this call while the room is
    // not listed and must not read an old answer.
    if (promptOpened) *promptOpened = false;
    return WithRoomManager(world_, [&](RoomManager& rm) {
        ew::SceneObject* entry = rm.lobby().Entry(name);
        // Waiting is answered before anything is clicked, so a retry in the next frame cannot
        // click twice.
        if (!entry) return Outcome::Wait("room \"" + name + "\" not listed yet");
        auto* button = entry->GetComponentInChildren<ew::Button>(true);
        if (!button) return Outcome::Missing("the lobby entry of \"" + name + "\" has no button");
        if (!button->IsInteractable())
            return Outcome::Fail("the lobby entry of \"" + name + "\" cannot be clicked (room full)");
        button->onClick.Invoke();
        // Read straight after the click: an open prompt means the join still needs a password, a
        // closed one means the click was enough.
        if (Active(rm.passwordPanel)) {
            if (promptOpened) *promptOpened = true;
            if (!password)
                return Outcome::Fail("room \"" + name + "\" asks for a password and the step gives none");
            if (!rm.joinPasswordInput) return Outcome::Missing("the password prompt has no input");
            rm.joinPasswordInput->SetText(*password);
            rm.TryJoinWithPassword();
            return Outcome::Ok("entry clicked, password typed in the prompt");
        }
        return Outcome::Ok("entry clicked");
    });
}

Outcome MenuDriver::TypePassword(const std::string& password) {
    return WithRoomManager(world_, [&](RoomManager& rm) {
        if (!Active(rm.passwordPanel)) return Outcome::Fail("the password prompt is not open");
        if (!rm.joinPasswordInput) return Outcome::Missing("the password prompt has no input");
        rm.joinPasswordInput->SetText(password);
        rm.TryJoinWithPassword();
        return Outcome::Ok();
    });
}

Outcome MenuDriver::ClosePassword() {
    return WithRoomManager(world_, [](RoomManager& rm) {
        rm.ClosePasswordJoinedPanel();
        return Outcome::Ok();
    });
}

Outcome MenuDriver::SearchRooms(const std::string& text) {
    return WithRoomManager(world_, [&](RoomManager& rm) {
        // The search box reports its changes to the manager; without the box, tell the manager directly.
        if (rm.roomSearchInput)
            rm.roomSearchInput->SetText(text);
        else
            rm.OnRoomSearchChanged(text);
        return Outcome::Ok();
    });
}

Outcome MenuDriver::RefreshRooms() {
    return WithRoomManager(world_, [](RoomManager& rm) {
        rm.RefreshRooms();
        return Outcome::Ok();
    });
}

Outcome MenuDriver::Leave() {
    return WithRoomManager(world_, [](RoomManager& rm) {
        rm.LeaveToMainMenu();
        return Outcome::Ok();
    });
}

Outcome MenuDriver::ShowAd(const std::string& placement, std::function<void()> rewarded,
                           std::function<void()> closed) {
    ew::World::Scope scope(world_);
    AdManager* ads = AdManager::Instance();
    if (!ads) return Outcome::Missing("no AdManager in this world");
    ads->ShowRewardedVideo(placement, std::move(rewarded), std::move(closed));
    return Outcome::Ok();
}

Outcome MenuDriver::Click(const std::string& object) {
    ew::World::Scope scope(world_);
    ew::SceneObject* target = world_.Find(object);
    if (!target) return Outcome::Fail("no active object named \"" + object + "\"");
    ew::SceneObject* handler = ClickHandlerObject(target);
    if (!handler) return Outcome::Fail("\"" + object + "\" is not clickable (nothing on it takes a click)");
    // Asked of the object that takes the click, not of the named one: a label has no Selectable,
    // but the button around it may be switched off.
    for (ew::Selectable* s : handler->GetComponents<ew::Selectable>())
        if (!s->IsInteractable()) return Outcome::Fail("\"" + object + "\" is not interactable");
    // The named object is passed, not its handler, so the press is aimed at what the step named
    // and the event system finds the handler itself.
    if (!ew::EventSystem::Of(world_).ClickObject(target))
        return Outcome::Fail("\"" + object +
                             "\" could not be clicked: it has no rectangle on screen or something covers it");
    return Outcome::Ok("clicked \"" + object + "\"");
}

}  // namespace sim
