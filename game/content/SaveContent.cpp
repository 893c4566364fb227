// Menu piece: the world save. One object that survives every scene change:
//
//   WorldSaveManager   WorldSaveManager with the save's template table (save id → template) and the
//                      item records of the loot templates
//
// Built once per world: when the menu scene is built again the first one is still there and nothing is
// added. The table lists every item id of the default world that has a template of its own (loot objects
// and tools are registered under their item id) and the built woodpile.
//
// Save markers: AddSaveMarker(root) puts the marker on a loot template's root, with the extra number
// chosen by what the object carries: a gun's rounds, a woodpile's stacked count, or the ammo/battery of
// the loot's item. The marker's id is the template's name (the loot templates' names are their ids). It
// belongs on objects that lie loose in the world; the held copies of tools are part of the inventory and
// must not carry it.
#include <optional>
#include <string>

#include <engine/SceneObject.h>
#include <engine/World.h>

#include "Enviroment/LootableObject.h"
#include "Enviroment/Woodpile.h"
#include "Player/Gun.h"
#include "Save/SaveableLoot.h"
#include "Save/WorldSaveManager.h"
#include "content/Items.h"
#include "content/Pieces.h"

namespace content {

namespace {

bool IsItemId(const std::string& name) {
    for (const auto& id : ItemIds())
        if (id == name) return true;
    return false;
}

}  // namespace

void AddSaveMarker(ew::SceneObject* root) {
    if (!root || root->GetComponent<SaveableLoot>()) return;
    auto* marker = root->AddComponent<SaveableLoot>();
    marker->id = root->name;
    if (root->GetComponent<Gun>()) {
        marker->autoAmmoFromGun = true;
    } else if (root->GetComponent<Woodpile>()) {
        marker->autoWoodpileCount = true;
    } else if (auto* loot = root->GetComponent<LootableObject>()) {
        const ItemType type = loot->itemData.itemType;
        marker->autoAmmoFromItemData = type == ItemType::Light || loot->itemData.ammo > 0;
    }
}

void BuildWorldSave(ew::World& world) {
    ew::World::Scope scope(world);
    if (WorldSaveManager::Instance()) return;
    ew::World::BuildScope build(world);  // the table is complete before the component wakes
    auto* o = world.CreateObject("WorldSaveManager");
    auto* save = o->AddComponent<WorldSaveManager>();
    for (const auto& id : ItemIds())
        if (world.HasTemplate(id)) save->templateRegistry.push_back({id, id});
    save->templateItemData = [](const std::string& templateName) -> std::optional<ItemData> {
        if (!IsItemId(templateName)) return std::nullopt;
        return Item(templateName);
    };
}

}  // namespace content
