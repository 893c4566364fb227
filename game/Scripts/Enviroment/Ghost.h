#pragma once
// Ghost: the placement preview of a building (map board, woodpile, bed, trap, farm plot).
//
// From its creation until the placing player confirms it, every renderer of the building shows the
// translucent ghost material (or the invalid one while the spot is refused) and its colliders stay off
// (they are off in the template). Place() gives every renderer its own materials back and switches the
// colliders on, on every peer; the ghost component removes itself half a second later, the building
// stays.
//
// All preview calls are buffered, so a player who joins later replays the preview history and ends with
// the building placed; calls that arrive after placement are ignored. The calls are accepted from the
// player who created the building (the placing player; also the local world save in a solo game) and
// from whoever controls it now.
//
// A building whose placing player leaves the room before confirming is removed by the master: nobody
// can confirm it any more, and a half-built ghost without colliders would stand in the camp for good.
#include <memory>
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Render.h>
#include <engine/Routine.h>
#include <net/Client.h>

namespace ew {
class Collider;
}
namespace net {
class NetworkedObject;
}
class Minimap;

class Ghost : public ew::Component, private net::Listener {
  public:
    static constexpr float REMOVE_DELAY = 0.5f;  // seconds from placement to the component's removal

    bool _IsInvalid = false;
    ew::MaterialPtr ghostMaterial;
    ew::MaterialPtr invalidMaterial;
    std::vector<ew::Ref<ew::Collider>> _Colliders;
    std::vector<ew::Ref<ew::MeshRenderer>> renderers;
    // Per renderer, its material list before any preview material was applied; empty until captured.
    std::vector<std::vector<ew::MaterialPtr>> originalMaterials;
    bool isPlaced = false;
    ew::Ref<Minimap> _Minimap;

    // Send "ApplyGhostMaterialRPC", "ApplyInvalidMaterialRPC" and "ApplyOriginalMaterialsRPC" to all,
    // buffered (applied at once locally when the object is not networked).
    void SetGhostState();
    void SetInvalidState();
    void Place();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    void CaptureOriginalMaterials();
    void ApplyMaterial(const ew::MaterialPtr& material);
    void ApplyGhostMaterial();
    void ApplyInvalidMaterial();
    void ApplyOriginalMaterials();
    ew::Routine RemoveSelfLater();
    // The placing player or the object's controller sent the call being handled.
    bool FromPlacer() const;
    void Send(const char* name, void (Ghost::*apply)());
    net::NetworkedObject* View() const;

    void OnPlayerLeftRoom(const net::Player& player) override;
    void Listen(bool on);
    net::Client* listening_ = nullptr;
};
