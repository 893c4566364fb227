#pragma once
// Child: one of the lost children, crying in its hut until a player walks up to it.
//
// The peer whose own player enters the child's trigger tells everybody ("RPC_FoundChild", buffered, with
// its actor number). A receiver takes the call only as the sender's report of its own player (the actor
// number is the sender's), and, for a call sent while this peer was in the room, only once that player
// is within FIND_REACH of the child here (its synchronised position may arrive up to FIND_CONFIRM_TIME
// after the call); a call replayed from before this peer came in is taken on the
// sender's word (the player may have walked off since). The first call taken on each peer starts the
// find; later ones are ignored. The find: the child dances and its bubble turns happy;
// 1.5 s (game time) later it stops crying and the bubble hides; the master then raises the world clock's
// night multiplier by one, and every peer asks the child manager to mark the child on the board and seat
// it at the camp (ChildManager::CheckChild).
//
// A child restored from a save is seated by the manager without the find; its own _IsFound stays false,
// so touching it again runs the find once more.
#include <map>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>

#include "Enviroment/ChildName.h"

namespace ew {
class Animator;
class Collider;
class Image;
class Transform;
}  // namespace ew
namespace net {
class NetworkedObject;
}
class ChildManager;

class Child : public ew::Component {
  public:
    static constexpr float FIND_TIME = 1.5f;  // seconds of game time the child dances before it is seated
    // How far from the child the finder's player may be on a receiving peer: the trigger's radius and
    // what the synchronised position may lag behind the finder's own.
    static constexpr float FIND_REACH = 4.0f;
    static constexpr float FIND_CONFIRM_TIME = 1.0f;  // seconds of game time

    // ---- fields, in declaration order ---------------------------------------------------------------
    ChildName _ChildName = ChildName::Gari;
    bool _IsFound = false;
    ew::Ref<ChildManager> _Manager;       // the scene's child manager (the scene's Instance when empty)
    ew::Ref<ew::Animator> _animator;      // bools "Dance" and "Cry"
    ew::Ref<ew::SceneObject> _PopupRoot;  // the speech bubble above the child
    ew::Ref<ew::Image> _Icon;             // the picture in the bubble
    std::string _funnySpr;                // happy picture
    std::string _crySpr;                  // crying picture

    // ---- operations ---------------------------------------------------------------------------------
    // The child's name text ("Gari" ...).
    std::string NameText() const;
    // "RPC_FoundChild": starts the find, once per game on this peer.
    void OnFound(int actorNumber);
    // "RPC_FoundChild" as received: taken when it comes from the finder itself, near the child.
    void OnFoundCall(int actorNumber);
    // Seats the child: hides the bubble and moves the child to the point's world position and rotation.
    void FoundChild(ew::Transform* point);

    bool IsFinding() const { return find_.running(); }
    net::NetworkedObject* View() const;

    // ---- engine hooks -------------------------------------------------------------------------------
    void Awake() override;
    void OnTriggerEnter(ew::Collider* other) override;

  private:
    ChildManager* Manager() const;
    ew::Routine FindRoutine(int actorNumber);
    ew::Routine ConfirmRoutine(int actorNumber);
    bool PlayerNear(int actorNumber) const;
    ew::RoutineHandle find_;
    std::map<int, ew::RoutineHandle> confirming_;  // by actor
    int32_t awakeServerTime_ = 0;  // server time when this copy woke: calls sent before it are replays
};
