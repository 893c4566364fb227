#pragma once
// Backpack: shows the player's backpack upgrade on the character. `_Backpack` holds one object per level;
// exactly the one at `_UpdateLvl` is shown on every copy.
//
// Remote call (on the player's NetworkedObject):
//   "RPC_SetSetup"(int level)  owner → all, buffered   set `_UpdateLvl` and show that level
// The owner broadcasts its level when the player object starts; the inventory raises `_UpdateLvl` and
// calls SetSetup() for a "Large Backpack" trade. A level outside `_Backpack` shows none and is kept.
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/SceneObject.h>

namespace net {
class NetworkedObject;
}

class Backpack : public ew::Component {
  public:
    int _UpdateLvl = 0;
    std::vector<ew::Ref<ew::SceneObject>> _Backpack;

    // Owner only: broadcast the current level (buffered).
    void SetSetup();
    // Shows exactly the level object at `_UpdateLvl` on this copy.
    void Setup();

    net::NetworkedObject* View() const;

    void Awake() override;
    void Start() override;

  private:
    void RPC_SetSetup(int level);
};
