#pragma once
// PlayerStatus: the player's health, armor, hunger and downed state, and the skin it wears.
//
// Health, armor and the downed state live on every copy of the player: damage and healing travel as
// remote calls to all peers and each copy applies them to its own numbers, so the copies agree as long
// as they receive the same messages. Hunger lives on the owner's copy alone (the per-frame upkeep runs
// only there; remote copies keep the component disabled and only answer remote calls).
//
// Remote calls (registered on the player's networked object):
//   "TakeDamage"(int)    the master (creatures, traps) or the owner (starvation, raw meat)
//   "Cure"(int)          the owner
//   "SetDowned"(bool)    any peer (each copy that reaches 0 health, or heals a downed player); true
//                        is ignored while this copy has health left, false while it has none
//   "SetArmorRPC"(bool)  true: the owner (armor bought); false: any peer whose copy's armor broke
//   "SkinSetupRPC"(int)  the owner
// Calls from anyone else are dropped with a warning.
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/SceneObject.h>
#include <engine/UIGraphics.h>

#include "Player/SkinSetup.h"

class PlayerMovement;
class UIGetHit;
namespace net {
class NetworkedObject;
}

class PlayerStatus : public ew::Component {
  public:
    int _SkinID = 0;
    std::vector<SkinSetup> _Skins;
    float _Health = 100;
    float _StartHealth = 100;  // the maximum; copied from _Health when the copy wakes and at set-up
    bool _Downed = false;
    float _Hunger = 100, _MaxHunger = 100;
    bool _ActiveArmor = false;
    float _ArmorHeath = 0, _MaxArmorHeath = 100;
    ew::Ref<ew::Image> _ArmorHeathBar;
    ew::Ref<ew::SceneObject> _ArmorMesh;
    float hungerDecayIdle = 0.2f, hungerDecayRunning = 0.7f;
    bool _isRunning = false;
    ew::Ref<ew::Image> _HungerBar, _HealthBar;
    ew::Ref<PlayerMovement> _PlayerMovement;
    ew::Ref<UIGetHit> _UIGetHit;
    float hitRate = 1;
    float lastHitTime = 0;

    // Called once by the local player's set-up: the maximum health from the current one, then the skin
    // to every copy (buffered).
    void Setup();
    // Owner only: hunger rises by `amount`, clamped to [0, _MaxHunger].
    void Eat(float amount);
    bool GetDowned() const { return _Downed; }
    // Shows or hides the armor mesh; showing also wears it with full points.
    void SetArmorActive(bool active);

    // The rules every copy applies when the remote calls arrive.
    void TakeDamage(int amount);
    void Cure(int amount);
    void SetDowned(bool on);
    void SkinSetupRPC(int skin);

    void Awake() override;
    void Update() override;

  private:
    net::NetworkedObject* View() const;
    // Sends to every copy, or applies here at once when the player is not in a room.
    template <class T>
    void SendAll(const char* name, bool buffered, T arg, void (PlayerStatus::*local)(T));
    void UpdateBar(ew::Image* bar, float value, float max);
    void Flash();
};
