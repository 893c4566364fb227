#pragma once
// FirewoodDrop: what a fallen tree leaves (network-instantiated by the master with the data
// (int count, bool sprout)). It releases up to `_FirewoodCount` logs and, when asked, a tree sprout, then
// removes itself.
//
// The logs and the sprout must each be a loot object with its own networked identity, and only the root
// of an instantiated template gets a view id. So the template's children are placeholders that give the
// pose of each released object, and the peer that instantiated the drop network-instantiates the real
// loot objects (`_FirewoodTemplate`, `_TreeSproutTemplate`) at those poses; logs released in the rain are
// marked wet there, for everybody ("RPC_SetWet", buffered). Every peer destroys its copy of the
// placeholders and of the drop; the creator also removes the drop from the room.
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/SceneObject.h>

class FirewoodDrop : public ew::Component {
  public:
    bool _TreeSprout = false;
    int _FirewoodCount = 3;
    std::vector<ew::Ref<ew::SceneObject>> _FirewoodPrefans;  // log placeholders, in release order
    ew::Ref<ew::SceneObject> _TreeSproutObject;              // sprout placeholder
    std::string _FirewoodTemplate = "Firewood";
    std::string _TreeSproutTemplate = "TreeSprout";

    // The loot objects this peer released (on the creator only; for tests and the runner).
    const std::vector<ew::Ref<ew::SceneObject>>& released() const { return released_; }

    void Start() override;

  private:
    std::vector<ew::Ref<ew::SceneObject>> released_;
};
