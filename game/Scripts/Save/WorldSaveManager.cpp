/*
 * Stores a solo world as separate text and number entries in the preference store and rebuilds the
 * scene from them. Markers enter and leave _tracked as they register, and SaveNow turns that map,
 * the campfire, the inventory and the other parts into entries. The single-part savers commit
 * through Flush, which holds back while SaveNow runs so that one commit covers the whole save. The
 * loaders decode an entry completely before they touch the scene, so unreadable text leaves the
 * running game as it is. LoadNow needs the template map built in Awake, and a room when it creates
 * objects over the network.
 */
#include "Save/WorldSaveManager.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <engine/Audio.h>
#include <engine/Log.h>
#include <engine/Prefs.h>
#include <engine/Render.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/UI.h>
#include <net/scene/Network.h>

#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fireplace.h"
#include "Enviroment/KeySpawner.h"
#include "Managers/ChildManager.h"
#include "Managers/CraftManager.h"
#include "Managers/SettingManager.h"
#include "Player/Inventory.h"
#include "Save/SaveableLoot.h"

// ---- lifecycle ---------------------------------------------------------------------------------------

void WorldSaveManager::Awake() {
    WorldSaveManager* live = world().Instance<WorldSaveManager>();
    if (live && live != this) {
        // The menu scene was built again: the first save component keeps its markers and flag.
        duplicate_ = true;
        // Returning right after this matters: the duplicate never takes the instance slot and
        // never subscribes to sceneLoaded, so its sceneLoadedSub_ stays 0 and OnDestroy has
        // nothing to undo.
        world().Destroy(gameObject());
        return;
    }
    world().SetInstance(this);
    world().DontDestroyOnLoad(gameObject());
    // The map is a snapshot: an entry added to templateRegistry after this call is unknown to
    // TemplateFor until the map is built again.
    BuildTemplateMap();
    // A non-empty name means the store was set aside and started empty. The flag outlives this
    // scene and waits for OnSceneLoaded to tell the player.
    if (const std::string& moved = prefs().movedAside(); !moved.empty()) {
        savedWorldLost = true;
        ew::Log::Error(std::string(SAVE_UNREADABLE) + "the preference store was unreadable and is kept as " +
                       moved + "); a new world is started");
    }
    sceneLoadedSub_ = world().sceneLoaded.Add([this](const std::string& scene) { OnSceneLoaded(scene); });
}

void WorldSaveManager::OnDestroy() {
    // The callback captures this, so it has to go before the component does.
    if (sceneLoadedSub_) world().sceneLoaded.Remove(sceneLoadedSub_);
    // A duplicate, or a component that has already been replaced, must not clear the slot that
    // belongs to the live one.
    if (!duplicate_ && world().Instance<WorldSaveManager>() == this)
        world().SetInstance<WorldSaveManager>(nullptr);
}

const LanguageSetup& WorldSaveManager::NewWorldNoticeText() {
    // Built once, on the first call, and shared afterwards; the returned reference stays valid for
    // the rest of the process.
    static const LanguageSetup text = [] {
        LanguageSetup t;
        t.EnglishText = "The saved world could not be read. A new world was started.";
        t.RussianText = "Сохранённый мир не удалось прочитать. Начат новый мир.";
        t.GermanText = "Die gespeicherte Welt konnte nicht gelesen werden. Eine neue Welt wurde begonnen.";
        t.FrenchText = "Le monde sauvegardé n'a pas pu être lu. Un nouveau monde a été commencé.";
        t.SpanishText = "No se pudo leer el mundo guardado. Se ha empezado un mundo nuevo.";
        t.PortugueseText = "Não foi possível ler o mundo salvo. Um novo mundo foi iniciado.";
        return t;
    }();
    return text;
}

void WorldSaveManager::OnSceneLoaded(const std::string& scene) {
    // The first solo game after the loss is the new world the player is told of.
    if (!savedWorldLost || scene != "GameScene" || !net::Network::Of(world()).OfflineMode()) return;
    // Cleared before the banner is built, so later solo games in the same run do not show it
    // again. Loading the menu or an online game returns above and leaves the flag waiting.
    savedWorldLost = false;
    ShowNewWorldNotice();
}

// A banner across the top of the screen, over the HUD, for a few seconds.
void WorldSaveManager::ShowNewWorldNotice() {
    ew::World::BuildScope build(world());
    ew::SceneObject* root = world().CreateObject("NewWorldNotice");
    auto* canvas = root->AddComponent<ew::Canvas>();
    canvas->sortingOrder = 50;
    canvas->referenceResolution = ew::Vector2(1280, 720);
    canvas->matchWidthOrHeight = 0.5f;
    ew::SceneObject* band = ew::CreateUIObject(world(), "Band", root);
    // Anchored and pivoted at the top centre: in the 1280 by 720 reference the band starts 70
    // units below the upper edge, is 64 high and so ends at 134.
    band->GetComponent<ew::RectTransform>()->Set({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -70}, {900, 64});
    auto* back = band->AddComponent<ew::Image>();
    back->color = ew::Color(0.08f, 0.06f, 0.05f, 0.82f);
    // The band and its text ignore the pointer, so controls beneath them still receive clicks.
    back->raycastTarget = false;
    auto* text = ew::CreateUIObject(world(), "Text", band)->AddComponent<ew::Text>();
    // Stretched over the band but 24 units narrower, which leaves a margin of 12 on each side: 876
    // of the 900 units are for text.
    text->GetComponent<ew::RectTransform>()->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-24, 0});
    text->fontSize = 24;
    text->alignment = ew::TextAnchor::MiddleCenter;
    text->color = ew::Color(1, 0.93f, 0.8f, 1);
    text->raycastTarget = false;
    const SettingManager* settings = SettingManager::Instance();
    // Without a settings manager language 0 is used, so the notice always has a text to ask for.
    text->text = NewWorldNoticeText().TextFor(settings ? settings->_Language : 0);
    world().Destroy(root, NOTICE_SECONDS);
}

void WorldSaveManager::BuildTemplateMap() {
    _templateMap.clear();
    for (const auto& entry : templateRegistry) {
        // An entry lacking either half is skipped; TemplateFor uses a blank name to mean "none",
        // so a blank template must not get into the map.
        if (entry.id.empty() || entry.templateName.empty()) continue;
        _templateMap[entry.id] = entry.templateName;  // a later entry replaces an earlier one
    }
}

std::string WorldSaveManager::TemplateFor(const std::string& id) const {
    auto it = _templateMap.find(id);
    // Looks up with find because operator[] would insert a blank entry for an unknown id, and
    // cannot be used on a const map.
    return it == _templateMap.end() ? std::string() : it->second;
}

ew::Prefs& WorldSaveManager::prefs() const {
    return world().Service<ew::PrefsService>().prefs();
}

// ---- markers -------------------------------------------------------------------------------------------

void WorldSaveManager::Register(SaveableLoot* marker) {
    if (!marker) return;
    // Keyed by instance id, so registering the same marker twice just overwrites its entry and the
    // object is still saved once.
    _tracked[marker->instanceId()] = ew::Ref<SaveableLoot>(marker);
}

void WorldSaveManager::Unregister(SaveableLoot* marker) {
    if (!marker) return;
    auto it = _tracked.find(marker->instanceId());
    // Only this marker's own entry (a dead handle under the same id goes too).
    if (it != _tracked.end() && (!it->second || it->second.get() == marker)) _tracked.erase(it);
}

// ---- queries and maintenance ---------------------------------------------------------------------------

bool WorldSaveManager::HasAnySave() const {
    const ew::Prefs& p = prefs();
    // Presence is all that counts: nothing is decoded, so an unreadable entry also answers true.
    // The day is an integer without text to test for emptiness, hence HasKey.
    return !p.GetString(saveKey).empty() || !p.GetString(LEGACY_INV_KEY).empty() ||
           p.HasKey(LEGACY_DAY_KEY) || !p.GetString(LEGACY_FIREPLACE_KEY).empty() ||
           !p.GetString(traderWantedKey).empty() || !p.GetString(LEGACY_CRAFT_KEY).empty() ||
           !p.GetString(childrenKey).empty();
}

void WorldSaveManager::DeleteSave() {
    // Removes the loose objects and the campfire, which share this entry. The inventory, day,
    // workbench, children and trader entries stay.
    prefs().DeleteKey(saveKey);
    prefs().Save();
}

void WorldSaveManager::DeleteDay() {
    prefs().DeleteKey(SAVE_KEY_DAY);
    prefs().Save();
}

// ---- the whole world -----------------------------------------------------------------------------------

void WorldSaveManager::Flush() {
    if (!inSave_) prefs().Save();
}

void WorldSaveManager::SaveNow() {
    // One save is one transaction of the store: the entries below are only flushed together, at the end,
    // so that a save cut short leaves the previous save whole (never a new inventory beside an old world).
    inSave_ = true;
    // Resets the flag on every way out, including an exception from one of the parts below. A flag
    // left true would turn every later Flush into a no-op.
    struct EndSave {
        bool& flag;
        ~EndSave() { flag = false; }
    } endSave{inSave_};
    // With no local inventory this writes nothing, and the inventory entry from the previous save
    // stays.
    SaveInventory(LocalInventory());
    if (auto* bench = world().Instance<CraftManager>()) bench->Save();

    // The clock's day, in a solo (offline) game only.
    if (auto* clock = world().Instance<DayNightCycle>())
        if (net::Network::Of(world()).OfflineMode()) SaveDay(clock->currentDay);
    if (auto* children = world().Instance<ChildManager>()) children->Save();

    // Starts empty rather than from the stored entry, so an object that has been picked up or
    // destroyed since the last save drops out of the new one.
    SaveFile file;
    // The map runs by ascending instance id. That is the order in the file and the order in which
    // LoadNow recreates the objects, and at the limit the highest ids are the ones left out.
    for (const auto& [key, ref] : _tracked) {
        SaveableLoot* marker = ref.get();
        if (!marker || !marker->ShouldSave()) continue;
        // Tested before the push, so the list can reach maxLoot but never pass it; the first
        // savable marker beyond it ends the loop.
        if (file.loot.size() >= SaveLimits::maxLoot) {
            // More would make the whole entry unreadable.
            ew::Log::Warning("[WorldSave] More than " + std::to_string(SaveLimits::maxLoot) +
                             " loose objects; the rest are not saved");
            break;
        }
        const ew::Transform& t = marker->transform();
        const ew::Vector3 p = t.position();
        const ew::Quaternion q = t.rotation();
        LootDTO d;
        d.id = marker->Id();
        d.px = p.x;
        d.py = p.y;
        d.pz = p.z;
        d.rx = q.x;
        d.ry = q.y;
        d.rz = q.z;
        d.rw = q.w;
        d.extra = marker->GetExtra();
        file.loot.push_back(std::move(d));
    }
    // The text is complete before SetString is called. If capturing or encoding throws, the entry
    // keeps its former text and the error is logged.
    try {
        file.fireplace = CaptureFireplace();
        prefs().SetString(saveKey, save::Encode(save::ToJson(file)));
    } catch (const std::exception& e) {
        ew::Log::Error(std::string(SAVE_FAILED) + e.what());
    }
    inSave_ = false;
    // Commits directly instead of through Flush, because the result is needed here to report a
    // store that could not be written.
    if (!prefs().Save())
        ew::Log::Error(std::string(SAVE_FAILED) + "the preference store could not be written");
}

void WorldSaveManager::LoadNow() {
    const std::string stored = prefs().GetString(saveKey);
    if (stored.empty()) return;  // the scene keeps its own objects
    std::string error;
    // Decoding comes before any object is removed: a rejected entry ends the load with the scene's
    // own objects still in place.
    auto file = save::ReadSaveFile(stored, &error);
    if (!file) {
        ew::Log::Error(std::string(LOAD_DECODE_FAILED) + error);
        return;
    }

    net::Network& network = net::Network::Of(world());

    // The objects the scene started with make way for the saved ones.
    std::vector<SaveableLoot*> initial;
    // Collected into a list first because Unregister erases from _tracked, which would invalidate
    // the iterator of this loop. Inactive or consumed objects fail ShouldSave and are not
    // replaced.
    for (const auto& [key, ref] : _tracked)
        if (SaveableLoot* marker = ref.get(); marker && marker->ShouldSave()) initial.push_back(marker);
    for (SaveableLoot* marker : initial) {
        // Taken out by hand so that _tracked is free of the old markers at once, whenever the
        // destruction itself takes effect; otherwise a save in between could store them beside the
        // restored ones.
        Unregister(marker);
        network.Destroy(marker->gameObject());
    }

    // Each key spawner takes the first restored key of its template as its own (else it would spawn
    // another beside it: one more key per continue).
    std::vector<KeySpawner*> spawners = world().FindObjectsOfType<KeySpawner>();
    // A spawner leaves the list once it has a key. With two spawners of one template and three
    // saved keys, the first two keys are adopted in turn and the third stays an ordinary object.
    // The return must follow the erase, which invalidates the iterator.
    auto adoptKey = [&](const std::string& templateName, ew::SceneObject* created) {
        for (auto it = spawners.begin(); it != spawners.end(); ++it)
            if ((*it)->_keyTemplate == templateName) {
                (*it)->AdoptKey(created);
                spawners.erase(it);
                return;
            }
    };

    for (const LootDTO& d : file->loot) {
        if (d.id.empty()) continue;
        const std::string templateName = TemplateFor(d.id);
        // An id without a template costs only that object; the rest of the list is still restored.
        if (templateName.empty()) {
            ew::Log::Warning(std::string(NO_TEMPLATE) + d.id);
            continue;
        }
        const ew::Vector3 position(d.px, d.py, d.pz);
        const ew::Quaternion rotation(d.rx, d.ry, d.rz, d.rw);
        ew::SceneObject* created = nullptr;
        std::string why;
        try {
            // The network path creates the object in the room's scope and needs a room to do so;
            // the other path creates a purely local object. Both report failure as null, and the
            // reason is kept for the warning below.
            if (useNetworkInstantiate) {
                created = network.Instantiate(templateName, position, rotation, net::Scope::Room);
                if (!created)
                    why = network.InRoom() ? "template '" + templateName + "' is not registered"
                                           : "not in a room";
            } else {
                created = world().Instantiate(templateName, position, rotation);
                if (!created) why = "template '" + templateName + "' is not registered";
            }
        } catch (const std::exception& e) {
            created = nullptr;
            why = e.what();
        }
        if (!created) {
            ew::Log::Warning("[WorldSave] Instantiate '" + d.id + "' failed: " + why);
            continue;
        }
        // The number can only be applied once the object exists. A template without a marker
        // simply ignores it.
        if (auto* marker = created->GetComponent<SaveableLoot>()) marker->SetExtra(d.extra);
        adoptKey(templateName, created);
    }

    // Applied even if some objects failed. A save without a campfire record leaves the scene's
    // campfire alone.
    ApplyFireplace(file->fireplace);
}

// ---- the campfire --------------------------------------------------------------------------------------

std::optional<FireplaceDTO> WorldSaveManager::CaptureFireplace() const {
    const Fireplace* fp = world().Instance<Fireplace>();
    if (!fp) return std::nullopt;
    FireplaceDTO d;
    d.level = std::max(fp->_Level, 0);
    // The comparison also turns a NaN into 0, since NaN > 0 is false; std::max would depend on the
    // order of its arguments there.
    d.fuel = fp->currentFuel > 0 ? fp->currentFuel : 0.0f;
    return d;
}

void WorldSaveManager::GetLevelParams(int level, const Fireplace* fp, float& maxFuel, float& radius,
                                      float& inner, float& outer, ew::Vector3& wallScale) {
    // These starting values are handed to ParamsForLevel together with the level, so the result
    // can depend on the present light and wall, not on the level alone.
    Fireplace::LevelParams start;
    start.innerSpotAngle = 0;
    start.outerSpotAngle = 0;
    start.wallScale = ew::Vector3::one();
    if (fp) {
        if (const ew::Light* light = fp->_Light.get()) {
            start.innerSpotAngle = light->innerSpotAngle;
            start.outerSpotAngle = light->spotAngle;
        }
        if (const ew::SceneObject* wall = fp->_Wall.get()) start.wallScale = wall->transform().localScale;
    }
    const Fireplace::LevelParams p = Fireplace::ParamsForLevel(level, start);
    maxFuel = p.maxFuel;
    radius = p.radius;
    inner = p.innerSpotAngle;
    outer = p.outerSpotAngle;
    wallScale = p.wallScale;
}

void WorldSaveManager::ApplyFireplace(const std::optional<FireplaceDTO>& dto) {
    if (!dto) return;
    net::Client& client = net::Network::Of(world()).client();
    // A connected guest in a room leaves the campfire to the master. Offline or as master, the
    // record is applied.
    if (client.IsConnected() && client.InRoom() && !client.IsMasterClient()) return;
    Fireplace* fp = world().Instance<Fireplace>();
    if (!fp) return;

    // GetLevelParams fills all of these. It has to run before the fuel is handled, because the
    // fuel's upper bound is the level's maxFuel.
    float maxFuel = 100, radius = 8, inner = 0, outer = 0;
    ew::Vector3 wallScale = ew::Vector3::one();
    GetLevelParams(dto->level, fp, maxFuel, radius, inner, outer, wallScale);
    fp->_Level = std::clamp(dto->level, 0, Fireplace::MAX_LEVEL);
    fp->maxFuel = maxFuel;
    fp->_Radius = radius;
    // The decal is sized by diameter: a radius of 8 gives 16 by 16, with a fixed depth of 3.
    if (auto* decal = fp->_DecalProjector.get()) decal->size = ew::Vector3(2 * radius, 2 * radius, 3);
    if (auto* wall = fp->_Wall.get()) wall->transform().localScale = wallScale;
    if (auto* light = fp->_Light.get()) {
        light->innerSpotAngle = inner;
        light->spotAngle = outer;
    }
    // std::clamp would pass a NaN through, so non-finite fuel becomes 0 first. With a maxFuel of
    // 100, a stored 250 becomes 100 and a stored -5 becomes 0, which means the fire is out.
    const float fuel = std::isfinite(dto->fuel) ? std::clamp(dto->fuel, 0.0f, maxFuel) : 0.0f;
    fp->currentFuel = fuel;
    const bool burning = fuel > 0;
    if (auto* effect = fp->_FireEffect.get()) effect->SetActive(burning);
    if (auto* floorLight = fp->_FloorFireLight.get()) floorLight->SetActive(burning);
    if (auto* light = fp->_Light.get()) light->SetEnabled(burning);
    if (auto* source = fp->_FireSource.get()) {
        fp->_FireSoundActive = burning;
        if (burning) {
            if (fp->_FireSound) source->clip = fp->_FireSound;
            source->loop = true;
            // On a continued game this method runs twice, from LoadFireplace and again from
            // LoadNow; the check keeps the second run from restarting the sound.
            if (!source->isPlaying()) source->Play();
        } else {
            source->Stop();
        }
    }
}

SaveFile WorldSaveManager::ReadSaveFileFromPrefs() const {
    const std::string stored = prefs().GetString(saveKey);
    if (!stored.empty())
        if (auto file = save::ReadSaveFile(stored)) return *std::move(file);
    // A missing or unreadable entry reads as an empty record, so callers need no separate failure
    // path.
    return SaveFile{};
}

void WorldSaveManager::WriteSaveFileToPrefs(const SaveFile& file) {
    prefs().SetString(saveKey, save::Encode(save::ToJson(file)));
    Flush();
}

void WorldSaveManager::LoadFireplace(Fireplace* fp) {
    if (!fp) return;
    SaveFile file = ReadSaveFileFromPrefs();
    if (file.fireplace) ApplyFireplace(file.fireplace);
}

void WorldSaveManager::SaveFireplace(Fireplace* fp) {
    if (!fp) return;
    // The campfire shares its entry with the loose objects, so the stored record is read, only its
    // campfire part is replaced, and the whole is written back with the loot list as it was.
    SaveFile file = ReadSaveFileFromPrefs();
    FireplaceDTO d;
    d.level = std::max(fp->_Level, 0);
    d.fuel = fp->currentFuel > 0 ? fp->currentFuel : 0.0f;
    file.fireplace = d;
    WriteSaveFileToPrefs(file);
}

// ---- the day -------------------------------------------------------------------------------------------

void WorldSaveManager::SaveDay(int day) {
    prefs().SetInt(SAVE_KEY_DAY, std::max(day, 1));
    Flush();
}

int WorldSaveManager::LoadDay() const {
    const int day = prefs().GetInt(SAVE_KEY_DAY, 1);
    // Days start at 1: a missing entry, 0 and -3 all give 1, while a stored 5 gives 5.
    return day < 2 ? 1 : day;
}

// ---- the inventory -------------------------------------------------------------------------------------

Inventory* WorldSaveManager::LocalInventory() {
    if (Inventory* inv = inventory.get()) return inv;
    // A world that was never loaded: the local player's inventory is the enabled one (it is enabled on
    // its owner's peer only).
    for (Inventory* inv : world().FindObjectsOfType<Inventory>())
        if (inv->isActiveAndEnabled()) return inv;
    return nullptr;
}

void WorldSaveManager::SaveInventory(Inventory* inv) {
    if (!inv) return;
    InventoryFile file;
    file.axeUpgrade = inv->GetAxeUpgradeLevel();
    for (const auto& slot : inv->slots) {
        // Empty slots are skipped, so the file holds the order of the stacks but not their slot
        // positions.
        if (!slot || !slot->item) continue;
        InvItem item;
        item.name = slot->item->itemName;
        item.amount = slot->amount;
        item.ammo = slot->item->ammo;
        item.wet = slot->item->IsWet;
        file.items.push_back(std::move(item));
    }
    prefs().SetString(playerInvKey, save::Encode(save::ToJson(file)));
    Flush();
}

void WorldSaveManager::LoadInventory(Inventory* inv) {
    if (!inv) return;
    // Remembered before the entry is even looked at, so LocalInventory finds it in a new world
    // that has nothing stored yet.
    inventory = inv;
    const std::string stored = prefs().GetString(playerInvKey);
    if (stored.empty()) return;  // the inventory keeps its start items
    std::string error;
    auto file = save::ReadInventoryFile(stored, &error);
    if (!file) {
        ew::Log::Error(std::string(INVENTORY_DECODE_FAILED) + error);
        return;
    }

    // Reached only with a decoded file. The equipped name and the gun and axe references belong to
    // the old stacks and are dropped with them.
    inv->currentEquippedName.clear();
    inv->_Gun = nullptr;
    inv->_Axe = nullptr;
    inv->slots.clear();
    // The carried count and the set of ids describe the stacks; they start again with them.
    inv->_ItemCount = 0;
    inv->items.clear();
    inv->UpdateUI();
    inv->SetSavedAxeUpgrade(std::max(file->axeUpgrade, 0));

    for (const InvItem& saved : file->items) {
        if (saved.name.empty() || saved.amount < 1) continue;
        std::optional<ItemData> known;
        const std::string templateName = inv->GetItemTemplate(saved.name);
        // Calling an empty std::function throws, so the lookup is made only when one has been set.
        // Without it the defaults below apply.
        if (!templateName.empty() && templateItemData) known = templateItemData(templateName);
        // A new record for each stack: ammo and wetness belong to the single stack, and a shared
        // record would make two guns show the same rounds.
        auto item = std::make_shared<ItemData>();
        item->itemName = saved.name;
        if (known) {
            item->itemType = known->itemType;
            item->isDefault = known->isDefault;
            item->icon = known->icon;
            item->maxStack = known->maxStack;
        } else {
            // Without template data only the name is left to go by: "Axe" becomes a weapon,
            // anything else has no type, and stacks hold 10.
            item->itemType = saved.name == "Axe" ? ItemType::Weapon : ItemType::None;
            item->isDefault = false;
            item->maxStack = 10;
        }
        item->IsSelected = false;
        item->ammo = saved.ammo;
        item->IsWet = saved.wet;
        inv->AddItem(item, saved.amount);
    }
}

// ---- workbench, children, trader -----------------------------------------------------------------------

void WorldSaveManager::SaveCraft(const CraftSaveFile& file) {
    try {
        prefs().SetString(SAVE_CRAFT_KEY, save::Encode(save::ToJson(file)));
        Flush();
    } catch (const std::exception& e) {
        // Logged and not passed on, so a workbench that cannot be encoded does not stop the
        // caller; the stored entry keeps its former text.
        ew::Log::Error(std::string(SAVE_CRAFT_FAILED) + e.what());
    }
}

std::optional<CraftSaveFile> WorldSaveManager::LoadCraft() const {
    const std::string stored = prefs().GetString(SAVE_CRAFT_KEY);
    if (stored.empty()) return std::nullopt;
    std::string error;
    auto file = save::ReadCraftSaveFile(stored, &error);
    // No entry and an unreadable entry both return nullopt; only the unreadable one is logged.
    if (!file) ew::Log::Error(std::string(LOAD_CRAFT_FAILED) + error);
    return file;
}

void WorldSaveManager::SaveChildren(const ChildrenFile& file) {
    try {
        prefs().SetString(childrenKey, save::Encode(save::ToJson(file)));
        Flush();
    } catch (const std::exception& e) {
        // As for the workbench, a failed encoding is logged here and leaves the former children
        // entry in place.
        ew::Log::Error(std::string(SAVE_CHILDREN_FAILED) + e.what());
    }
}

std::optional<ChildrenFile> WorldSaveManager::LoadChildren() const {
    const std::string stored = prefs().GetString(childrenKey);
    // No children entry is the normal state of a new world and is not reported as an error.
    if (stored.empty()) return std::nullopt;
    std::string error;
    auto file = save::ReadChildrenFile(stored, &error);
    if (!file) ew::Log::Error(std::string(LOAD_CHILDREN_FAILED) + error);
    return file;
}

void WorldSaveManager::SaveTraderWanted(const TraderWantedState& state) {
    prefs().SetString(traderWantedKey, save::ToJson(state));
    Flush();
}

std::optional<TraderWantedState> WorldSaveManager::LoadTraderWanted() const {
    const std::string stored = prefs().GetString(traderWantedKey);
    if (stored.empty()) return std::nullopt;
    return save::ReadTraderWantedState(stored);  // unreadable: as if there were none
}
