#pragma once
// Flower: a flower grown by a seed spawner, picked with the use input for the fairy shop's currency.
//
//   "RPC_SetSpawner"(int viewID)   master → all, buffered: the spawner that grew it
//   "SetColorIndex"(int index)     the flower's owner when it starts → all, buffered: the colour variant
//                                  every petal shows
//   "StartPickSequence"()          the picking player → all: the pick animation
//
// Picking (Interact, on the picking peer) is ignored once this peer picked it; otherwise it remembers the
// picker's HUD and sends "StartPickSequence". Every peer then lifts the head and opens the petals for
// 0.3 s and waits 0.3 s more; the picker's peer (the only one with a HUD remembered) adds one flower to
// the HUD, and the peer that controls the flower (the master that grew it) tells the spawner and
// network-destroys it. Every peer runs the animation once, however many players pick at the same time,
// so the flower is taken from its point once and grows back once.
#include <vector>

#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>

class SeedSpawner;
class PlayerCanvas;
namespace net {
class NetworkedObject;
}

class Flower : public ew::Component {
  public:
    struct Petal {
        ew::Ref<ew::Transform> petal;
        ew::Vector3 angle;  // local Euler angles at the end of the pick animation, degrees
        std::vector<ew::Ref<ew::SceneObject>> colors;  // one colour variant per index
    };

    static constexpr float PICK_SECONDS = 0.3f;  // the animation
    static constexpr float PICK_PAUSE = 0.3f;    // the wait after it
    static constexpr float HEAD_RISE = 0.2f;     // metres the head rises

    std::vector<Petal> petals;
    ew::Ref<ew::Transform> flowerCenter;
    ew::Ref<SeedSpawner> spawner;
    bool isPicked = false;
    ew::Ref<PlayerCanvas> _Pcanvas;
    int colorIndex = -1;  // the variant shown (-1 until set)

    // The player's interaction for a flower under its aim.
    void Interact(PlayerCanvas* canvas);
    void SetColorIndex(int index);
    // Every peer: runs the pick animation (once per peer).
    void StartPickSequence();
    bool PickRunning() const { return pickStarted_; }

    net::NetworkedObject* View() const;

    void Awake() override;
    void Start() override;

  private:
    ew::Routine PickSequence();
    bool SentByCreatorOrOwner() const;
    bool pickStarted_ = false;
};
