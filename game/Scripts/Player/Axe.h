#pragma once
// Axe: the held axe, a networked object the inventory creates and hangs in the player's hand. It has
// upgrade variants (AxeSetup); exactly the current variant's mesh is shown, and the swing damage and the
// slot icon come from it. Variant 0 is the starting axe, 1 the "Good Axe", 2 the "Unique Axe".
//
// Remote call (registered on the object's NetworkedObject in Awake):
//   "RPC_SetSetup"(int variant)  owner → all, buffered   set `_UpdateAxe` and apply the variant
// A new axe broadcasts its variant as soon as it has a view; the inventory re-broadcasts a stored
// upgrade through SetSetup(). A variant index outside `_Axes` is ignored.
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/SceneObject.h>

namespace net {
class NetworkedObject;
}

// One axe variant.
struct AxeSetup {
    std::string _Name;
    int _DamageValue = 10;
    ew::Ref<ew::SceneObject> _Mesh;  // the object showing this variant (a child of the axe)
    std::string _Icon;               // sprite of the inventory slot
};

class Axe : public ew::Component {
  public:
    int _UpdateAxe = 0;
    int _DamageValue = 10;
    std::string _Icon;
    std::vector<AxeSetup> _Axes;

    // Owner only: broadcast the current variant (buffered) so every copy, and late joiners, show it.
    void SetSetup();
    // Applies `_UpdateAxe` on this copy: shows its mesh, hides the others, takes its damage and icon.
    void Setup();

    net::NetworkedObject* View() const;

    void Awake() override;
    void Start() override;

  private:
    void RPC_SetSetup(int variant);
    bool sentInitial_ = false;
};
