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

// Templates instantiated at run time (players, loot, creatures, UI entries, …).
void RegisterTemplates(ew::World& world);
// The "Player" template (content/PlayerContent.cpp).
void RegisterPlayerTemplate(ew::World& world);

}  // namespace content
