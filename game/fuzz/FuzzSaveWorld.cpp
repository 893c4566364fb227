// Fuzzes what a continued solo game does with stored entries: the input is stored as the world's
// entry and as the inventory's entry (as given, and Base64-wrapped), then the save component loads them
// into a live world (the campfire scene and the default world's loot templates, offline room "Solo")
// and the world steps a frame. Any crash or sanitizer fault in restoring objects, the campfire or the
// inventory is a finding; afterwards the campfire must be within its table.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <engine/Log.h>
#include <engine/Prefs.h>
#include <engine/SceneObject.h>
#include <engine/World.h>
#include <net/scene/Network.h>

#include "Enviroment/Fireplace.h"
#include "Player/Inventory.h"
#include "Save/SaveRecords.h"
#include "Save/WorldSaveManager.h"
#include "content/Items.h"
#include "content/Pieces.h"

namespace {

struct Fixture {
    std::unique_ptr<ew::World> world;
    WorldSaveManager* save = nullptr;
    Inventory* inventory = nullptr;

    Fixture() {
        ew::Logger::SetConsole(false);
        world = std::make_unique<ew::World>();
        ew::World& w = *world;
        ew::World::Scope scope(w);
        w.logger.minLevel = ew::LogLevel::Error;
        w.RegisterScene("GameScene", [](ew::World& s) { content::BuildCampfireAndSky(s); });
        content::RegisterCampfireTemplates(w);
        content::RegisterLootTemplates(w);
        content::BuildWorldSave(w);
        save = WorldSaveManager::Instance();
        net::Client& client = net::Network::Of(w).client();
        client.SetOfflineMode(true);
        client.CreateRoom("Solo");
        for (int i = 0; i < 10 && !client.InRoom(); ++i) w.Advance(1.0 / 30.0);
        w.LoadScene("GameScene");
        for (int i = 0; i < 3; ++i) w.Advance(1.0 / 30.0);
        ew::World::BuildScope build(w);
        auto* bag = w.CreateObject("Bag");
        w.DontDestroyOnLoad(bag);
        inventory = bag->AddComponent<Inventory>();
        for (const auto& id : content::ItemIds()) inventory->itemTemplateDatas.push_back({id, id});
    }
};

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void LoadInto(Fixture& f, std::string_view stored) {
    ew::World& w = *f.world;
    ew::World::Scope scope(w);
    ew::Prefs& prefs = w.Service<ew::PrefsService>().prefs();
    prefs.SetString(f.save->saveKey, stored);
    prefs.SetString(f.save->playerInvKey, stored);
    f.save->LoadNow();
    f.save->LoadInventory(f.inventory);
    w.Advance(1.0 / 30.0);
    if (Fireplace* fp = Fireplace::Instance()) {
        Check(fp->_Level >= 0 && fp->_Level <= Fireplace::MAX_LEVEL);
        Check(std::isfinite(fp->currentFuel) && fp->currentFuel >= 0 && fp->currentFuel <= fp->maxFuel);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    LoadInto(fixture, input);
    LoadInto(fixture, save::Encode(input));
    return 0;
}
