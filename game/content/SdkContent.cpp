// Menu piece: the SDK objects. Three objects that survive every scene change:
//
//   AdManager               AdManager and the ads stand-in's full-screen "rewarded video"
//   AnaliticEventsManager   AnaliticEventsManager
//   AttributionInitializer  AttributionInitializer (its store key is the attribution key setting)
//
// They are built once per world: when the menu scene is built again (after leaving a room) the first
// ones are still there and nothing is added.
#include <engine/World.h>
#include <platform/Attribution.h>
#include <platform/RewardedVideoScreen.h>

#include "SDK/AdManager.h"
#include "SDK/AnaliticEventsManager.h"
#include "SDK/AttributionInitializer.h"
#include "content/Pieces.h"

namespace content {

void BuildSdkObjects(ew::World& world) {
    ew::World::Scope scope(world);

    AttributionInitializer* attribution = AttributionInitializer::Instance();
    if (!attribution) {
        auto* o = world.CreateObject("AttributionInitializer");
        attribution = o->AddComponent<AttributionInitializer>();
        attribution->GOOGLEPLAY_KEY = platform::AttributionKeySetting();
    }

    if (!AnaliticEventsManager::Instance()) {
        world.CreateObject("AnaliticEventsManager")->AddComponent<AnaliticEventsManager>();
    }

    if (!AdManager::Instance()) {
        auto* o = world.CreateObject("AdManager");
        auto* ads = o->AddComponent<AdManager>();
        ads->_AttributionInitializer = attribution;
        o->AddComponent<platform::RewardedVideoScreen>();
    }

    BuildWorldSave(world);
}

}  // namespace content
