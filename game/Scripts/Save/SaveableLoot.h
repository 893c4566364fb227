#pragma once
// SaveableLoot: the save marker. An object that carries it is one of the world's loose objects that a
// solo save stores (its id, world pose and one extra number) and a continued game restores from its
// template (see WorldSaveManager).
//
// The marker registers itself with the world save while it is enabled and unregisters when it is
// disabled or destroyed. Picking the object up (or a trap closing) marks it consumed: from then on it is
// not saved, even while the object still exists.
//
// The extra number: the gun's rounds (autoAmmoFromGun), the loot item's ammo or battery
// (autoAmmoFromItemData), or the count of logs stacked on a woodpile (autoWoodpileCount; saved only,
// the stacked logs are saved as objects of their own), or how many seconds a farm plot has grown. SetExtra
// restores the first two, a farm plot's growth (autoFarmGrowth), and on a building (an object with a
// placement ghost) it places the building.
#include <string>

#include <engine/Component.h>
#include <engine/Ref.h>

class Ghost;
class Gun;
class LootableObject;
class Woodpile;
class FarmPlot;

class SaveableLoot : public ew::Component {
  public:
    std::string id = "Firewood";  // save id, key of the save's template table; blank: the object's name
    bool saveWhileActive = true;
    bool consumedOrPickedUp = false;
    bool autoAmmoFromGun = false;
    bool autoAmmoFromItemData = false;
    bool autoWoodpileCount = false;
    bool autoFarmGrowth = false;
    ew::Ref<Gun> _gun;
    ew::Ref<LootableObject> _loot;
    ew::Ref<Woodpile> _woodpile;
    ew::Ref<FarmPlot> _farmPlot;
    ew::Ref<Ghost> _ghost;

    const std::string& Id() const { return id; }
    // Saved now: saveWhileActive, the object active in the hierarchy, not consumed.
    bool ShouldSave() const;
    // Used up (picked up, trap closed): never saved again; unregisters from the world save.
    void MarkConsumed();
    int GetExtra() const;
    // Restores the extra number onto a restored object (negative values as 0).
    void SetExtra(int value);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void CacheComponents();
};
