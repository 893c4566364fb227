#pragma once
// The pieces the two scenes and the template registry are assembled from. Each piece lives in its own
// file, owned by the feature it builds; Content.cpp lists them in build order.
namespace ew {
class World;
}

namespace content {

// "MainMenu": the process-wide managers (room manager, settings, ads, analytics, …) and the menu UI.
void BuildMainMenu(ew::World& world);
// "GameScene": ground, spawn points and the world's objects.
void BuildGameScene(ew::World& world);
// Templates instantiated at run time (players, loot, creatures, UI entries, …).
void RegisterTemplates(ew::World& world);
// The "Player" template (content/PlayerContent.cpp).
void RegisterPlayerTemplate(ew::World& world);

}  // namespace content
