#pragma once
// The pieces the two scenes and the template registry are assembled from. Each piece lives in its own
// file, owned by the feature it builds; Content.cpp lists them in build order.
namespace ew {
class World;
class SceneObject;
}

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
// The process-wide SDK objects: AdManager, AnaliticEventsManager, AttributionInitializer.
void BuildSdkObjects(ew::World& world);

// Pieces of "GameScene" (called by BuildGameScene, in this order):
// ground, the five spawn points and the SpawnPoints component (content/GameSceneContent.cpp).
void BuildGroundAndSpawns(ew::World& world);
// the sun, the day-night cycle, the campfire with its light, flames, wall and marker (CampfireContent.cpp).
void BuildCampfireAndSky(ew::World& world);
// steps, rocks and the watchtower with its ladder near the camp (CampGroundsContent.cpp).
void BuildCampGrounds(ew::World& world);

// Templates instantiated at run time (players, loot, creatures, UI entries, …).
void RegisterTemplates(ew::World& world);
// The "Player" template (content/PlayerContent.cpp).
void RegisterPlayerTemplate(ew::World& world);
// Templates of the campfire and sky (rain, level-up effects; content/CampfireContent.cpp).
void RegisterCampfireTemplates(ew::World& world);
// Templates of the menu (room list entry, …; content/MainMenuContent.cpp).
void RegisterMenuTemplates(ew::World& world);

}  // namespace content
