#pragma once
// The pieces the two scenes and the template registry are assembled from. Each piece lives in its own
// file, owned by the feature it builds; Content.cpp lists them in build order.
namespace ew {
class World;
class SceneObject;
}  // namespace ew

class Minimap;

namespace content {

// "MainMenu": the process-wide managers (room manager, settings, ads, analytics, …) and the menu UI.
void BuildMainMenu(ew::World& world);
// "GameScene": ground, spawn points and the world's objects.
void BuildGameScene(ew::World& world);
// Pieces of "MainMenu" (called by BuildMainMenu):
// SettingManager on the room manager's object, with the settings canvas (sound, vibration, quality,
// sensitivity, language) and the lose and win panels; returns the canvas object.
ew::SceneObject* AddSettings(ew::World& world, ew::SceneObject* managerObject);
// The skin canvas with its slots, the menu character and MenuSkinManager; returns the manager's object.
ew::SceneObject* BuildSkinMenu(ew::World& world);
// The camp at night behind the menu's panels: its camera, a campfire, the forest (MenuBackdrop.cpp).
void BuildMenuBackdrop(ew::World& world, ew::SceneObject* parent);
// The game's title on the menu: large warm letters with a shadow, between two flames (MenuBackdrop.cpp).
void AddMenuTitle(ew::World& world, ew::SceneObject* bar, const char* title);
// The process-wide SDK objects: AdManager, AnaliticEventsManager, AttributionInitializer.
void BuildSdkObjects(ew::World& world);
// The world save (WorldSaveManager with its template table; content/SaveContent.cpp).
void BuildWorldSave(ew::World& world);
// Puts the save marker on a loose-object template's root (content/SaveContent.cpp).
void AddSaveMarker(ew::SceneObject* root);

// Pieces of "GameScene" (called by BuildGameScene, in this order):
// ground, the five spawn points and the SpawnPoints component (content/GameSceneContent.cpp).
void BuildGroundAndSpawns(ew::World& world);
// the sun, the day-night cycle, the campfire with its light, flames, wall and marker (CampfireContent.cpp).
void BuildCampfireAndSky(ew::World& world);
// steps, rocks and the watchtower with its ladder near the camp (CampGroundsContent.cpp).
void BuildCampGrounds(ew::World& world);
// the workbench at the camp with its recipe panel (content/CraftContent.cpp).
void BuildWorkbench(ew::World& world);

// the forest: the grown trees around the camp and the TreeManager that lists them (TreeContent.cpp).
void BuildForest(ew::World& world);

// the chests, the children's huts with their locked doors, the key spawners and the chests' panel
// (content/ChestContent.cpp); after the forest (chests keep off its trees), before the children.
void BuildChests(ew::World& world);

// the ponds with their duck spawners (content/CreatureContent.cpp).
void BuildCreatures(ew::World& world);
// the orc houses and the orc manager with its raid waves (content/OrcContent.cpp).
void BuildOrcs(ew::World& world);
// the lost children in their huts, their board at the camp and its seats (content/ChildContent.cpp).
void BuildChildren(ew::World& world);
// the settings of the scene's navigation surface, built when the scene has loaded
// (content/NavigationContent.cpp).
void BuildNavigation(ew::World& world);

// the fairy by the flower meadow, the fog walls across the paths and the old carts whose scrap is the
// workbench's metal (content/BuildingContent.cpp).
void BuildFairyAndFog(ew::World& world);
// the forest floor: the floor block spawner's blocks on the Ground layer with their decorations, under
// the object "Ground" (content/BuildingContent.cpp).
void BuildFloor(ew::World& world);
// the seed manager, the flower and berry spawners and the trader with its points (EconomyContent.cpp);
// after the forest (they keep off its trees).
void BuildEconomy(ew::World& world);

// Templates instantiated at run time (players, loot, creatures, UI entries, …).
void RegisterTemplates(ew::World& world);
// The "Player" template (content/PlayerContent.cpp).
void RegisterPlayerTemplate(ew::World& world);
// Templates of the campfire and sky (rain, level-up effects; content/CampfireContent.cpp).
void RegisterCampfireTemplates(ew::World& world);
// Loot objects of every item that lies in the world, the firewood drop and the woodpile
// (content/LootContent.cpp).
void RegisterLootTemplates(ew::World& world);
// The hand-held tools: axe, revolver, spear, bow, flashlights (content/ToolContent.cpp).
void RegisterToolTemplates(ew::World& world);
// "Tree", the tree a planted sprout grows into (content/TreeContent.cpp).
void RegisterTreeTemplates(ew::World& world);
// "WoodBlock" and "MetalBlock", the blocks of the workbench's piles (content/CraftContent.cpp).
void RegisterCraftTemplates(ew::World& world);
// "Duck" and "Wolf", the creatures the spawners create (content/CreatureContent.cpp).
void RegisterCreatureTemplates(ew::World& world);
// "OrcGreen", "OrcRed" and "OrcArrow", the orcs and their arrow (content/OrcContent.cpp).
void RegisterOrcTemplates(ew::World& world);
// "Flower" and "BerryBush" (EconomyContent.cpp).
void RegisterEconomyTemplates(ew::World& world);
// The growing parts of a farm plot on `root` (the building's "FarmPlot"): the FarmPlot component, four
// carrot meshes, and the growth kept by its save marker when it has one.
void AddFarmPlotParts(ew::World& world, ew::SceneObject* root);
// Names the "LightZone" layer (lit lamps' glow) and keeps it from meeting anything
// (content/CreatureContent.cpp; the tools' registration calls it too).
void RegisterLightZoneLayer(ew::World& world);
// The inventory's slot widget and other inventory UI templates (content/InventoryContent.cpp).
void RegisterInventoryTemplates(ew::World& world);

// Parts of the "Player" template added by the features that live on the player:
// the inventory with its item-template table, start item, bones and seed-pack overlay
// (content/InventoryContent.cpp);
void AddInventoryParts(ew::World& world, ew::SceneObject* player);
// the interactor and the backpack (content/ToolContent.cpp).
void AddInteractionParts(ew::World& world, ew::SceneObject* player);
// Parts of the "PlayerCanvas" (HUD) template: backpack display, hints, rewarded offers, fairy shop
// (content/HudContent.cpp).
void AddHudParts(ew::World& world, ew::SceneObject* hud);

// The HUD's trade panel: one reward widget per reward id, the rewards of each request and the spares
// (content/EconomyContent.cpp).
void AddTradePanel(ew::World& world, ew::SceneObject* hud);

// "Map", the map board players build, and its marker "MapMarker" (content/HudContent.cpp).
void RegisterHudTemplates(ew::World& world);
// A MapIcon on `object`, so that map boards show it with these sprites (content/HudContent.cpp).
void AddMapIcon(ew::World& world, ew::SceneObject* object, const char* iconForSelf, const char* iconForOther);

// "Bed", "Trap", "FarmPlot", the floor blocks and their decorations (content/BuildingContent.cpp).
void RegisterBuildingTemplates(ew::World& world);
// Makes a template a building: a placement ghost over all its renderers and colliders (the colliders
// are switched off until it is placed); `minimap` for the map board (content/BuildingContent.cpp).
void AddGhost(ew::World& world, ew::SceneObject* root, Minimap* minimap = nullptr);

// Templates of the menu (room list entry, …; content/MainMenuContent.cpp).
void RegisterMenuTemplates(ew::World& world);

}  // namespace content
