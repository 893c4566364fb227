#pragma once
// LockDoor: a hut door held shut by a padlock. It opens when a loot object carrying the door's key item
// (`_KeyName`) is dropped into the door's trigger: the peer whose physics sees the key enter tells
// everybody to open the door ("OpenDoorRPC", buffered) and to destroy their copy of the key
// ("DestroyObjectRPC", buffered). Opening disables the blocking collider, hides the padlock, stops the
// door's key spawner and swings the leaf open over about 0.9 s (at the default speed).
//
// A player walking through the trigger with the key in the backpack does nothing: only loot objects
// count. Open() is also used by the children's save restore.
#include <string>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>

namespace ew {
class Collider;
class Transform;
}  // namespace ew
namespace net {
class NetworkedObject;
}
class KeySpawner;
class LootableObject;

class LockDoor : public ew::Component {
  public:
    // ---- fields, in declaration order ---------------------------------------------------------------
    std::string _KeyName;                  // item id of the key that opens the door
    ew::Ref<ew::Collider> doorCollider;    // blocks the doorway until opened
    ew::Ref<ew::SceneObject> lockMesh;     // the padlock, hidden when opened
    ew::Ref<ew::Transform> doorTransform;  // the door leaf that swings
    float openAngle = -130;                // the opened heading (degrees about y)
    float openSpeed = 100;                 // the swing parameter advances by deltaTime * openSpeed / 90
    ew::Ref<KeySpawner> _KeySpawner;       // the spawner of this door's key
    bool isOpened = false;
    ew::Ref<LootableObject> lootableObject;  // the last loot object that entered the trigger

    // Opens the door on every peer (buffered, so later joiners see it open). Does nothing once open.
    void Open();

    // The opening itself ("OpenDoorRPC"), once per peer.
    void ApplyOpen();
    // "DestroyObjectRPC": destroys this peer's copy of the networked object `viewId`, if it still exists.
    void DestroyObject(int viewId);

    bool IsSwinging() const { return swing_.running(); }

    net::NetworkedObject* View() const;

    // ---- engine hooks -------------------------------------------------------------------------------
    void Awake() override;
    void OnTriggerEnter(ew::Collider* other) override;

  private:
    bool InRoom() const;
    ew::Routine SwingRoutine();
    ew::RoutineHandle swing_;
};
