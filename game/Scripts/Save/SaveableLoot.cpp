/*
 * Ties a scene object to the world save: it registers with the WorldSaveManager while enabled,
 * tells whether it should be saved, and condenses its state into one number. GetExtra reads that
 * number from the components cached by CacheComponents, and SetExtra applies a restored one.
 * Without a manager, registration is skipped.
 */
#include "Save/SaveableLoot.h"

#include <algorithm>
#include <cctype>

#include <engine/SceneObject.h>
#include <engine/World.h>

#include "Enviroment/FarmPlot.h"
#include "Enviroment/Ghost.h"
#include "Enviroment/LootableObject.h"
#include "Enviroment/Woodpile.h"
#include "Player/Gun.h"
#include "Save/WorldSaveManager.h"

namespace {

// An empty string counts as blank too. The unsigned char parameter matters because isspace is
// undefined for other negative values.
bool IsBlank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

void SaveableLoot::Awake() {
    if (IsBlank(id)) id = gameObject()->name;
    CacheComponents();
}

// Fills only pointers that are still null, so SetExtra can call it again.
void SaveableLoot::CacheComponents() {
    if (!_gun) _gun = GetComponent<Gun>();
    if (!_loot) _loot = GetComponent<LootableObject>();
    if (!_woodpile) _woodpile = GetComponent<Woodpile>();
    if (!_farmPlot) _farmPlot = GetComponent<FarmPlot>();
    if (!_ghost) _ghost = GetComponent<Ghost>();
}

void SaveableLoot::OnEnable() {
    if (auto* save = world().Instance<WorldSaveManager>()) save->Register(this);
}

void SaveableLoot::OnDisable() {
    if (auto* save = world().Instance<WorldSaveManager>()) save->Unregister(this);
}

void SaveableLoot::OnDestroy() {
    if (auto* save = world().Instance<WorldSaveManager>()) save->Unregister(this);
}

bool SaveableLoot::ShouldSave() const {
    return saveWhileActive && !consumedOrPickedUp && gameObject()->activeInHierarchy();
}

// The flag keeps ShouldSave false even if the object is enabled and registered again.
void SaveableLoot::MarkConsumed() {
    consumedOrPickedUp = true;
    if (auto* save = world().Instance<WorldSaveManager>()) save->Unregister(this);
}

// The first enabled source whose component exists wins, so a gun's rounds take precedence over
// item data.
int SaveableLoot::GetExtra() const {
    if (autoAmmoFromGun && _gun) return _gun->currentAmmo;
    if (autoAmmoFromItemData && _loot) return _loot->itemData.ammo;
    if (autoWoodpileCount && _woodpile) {
        // Null entries are not counted: five entries with two null give 3.
        int count = 0;
        for (const auto& log : _woodpile->stacked)
            if (log) ++count;
        return count;
    }
    if (autoFarmGrowth && _farmPlot) return _farmPlot->GrowthSeconds();
    return 0;
}

void SaveableLoot::SetExtra(int value) {
    // With maxAmmo 12, a restored 30 loads 12 rounds and -4 loads none.
    value = std::max(value, 0);
    if (autoAmmoFromGun && _gun) {
        // A gun never holds more rounds than it takes.
        _gun->currentAmmo = std::min(value, std::max(_gun->maxAmmo, 0));
        return;
    }
    if (autoAmmoFromItemData && _loot) {
        _loot->itemData.ammo = value;
        return;
    }
    if (autoFarmGrowth && _farmPlot) _farmPlot->RestoreGrowth(value);
    // A building comes back placed (its real materials and colliders), neither activated nor armed.
    CacheComponents();
    if (_ghost) _ghost->Place();
}
