/*
 * Runs a workbench: a shredder turns loot into wood and metal blocks, a panel spends them on
 * recipes, and a save keeps piles and stock. Blocks are scene objects held in two vectors, and a
 * block's index there decides its place. The master alone takes loot in and announces each step by
 * remote call, while any peer may craft and broadcast the removal of the cost. Calls that change
 * the piles are buffered for later joiners; those for the trigger and the sound are not. Where a
 * call cannot be sent, its handler runs directly.
 */
#include "Managers/CraftManager.h"

#include <algorithm>
#include <string>

#include <engine/Camera.h>
#include <engine/Json.h>
#include <engine/Log.h>
#include <engine/Screen.h>
#include <engine/UIRect.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Managers/RoomManager.h"
#include "Managers/SettingManager.h"
#include "Player/CraftSlotUI.h"
#include "Player/Inventory.h"
#include "Player/PlayerCanvas.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerSetup.h"
#include "SDK/AnaliticEventsManager.h"
#include "Save/WorldSaveManager.h"

namespace {

// Update() comes here every frame through PlaceOpenButton(), so SetActive is called only on a real
// change. A null object is ignored, which lets callers pass unassigned references.
void Show(ew::SceneObject* object, bool show) {
    if (object && object->activeSelf() != show) object->SetActive(show);
}

void SetText(ew::Text* text, const std::string& value) {
    if (text) text->text = value;
}

void ClickSound() {
    if (auto* settings = SettingManager::Instance()) settings->Click_1();
}

// Crafted buildings are placed in the world; every other crafted item is planted like a seedling.
ItemType CraftedKind(const std::string& name) {
    // The match is on the recipe's exact name, so a new building must be added here or it becomes
    // a seedling.
    if (name == "Map" || name == "Woodpile" || name == "Bed" || name == "Trap") return ItemType::Interactive;
    return ItemType::Seedling;
}

}  // namespace

// ---- helpers ---------------------------------------------------------------------------------------

net::NetworkedObject* CraftManager::View() const {
    return GetComponent<net::NetworkedObject>();
}

// False outside a room, so ShredLoot() takes nothing in there.
bool CraftManager::IsMaster() const {
    auto& network = net::Network::Of(world());
    return network.InRoom() && network.IsMasterClient();
}

// Tells the caller who does the work. On false the caller runs the handler itself; on true it
// leaves the work to the call, because doing both would add or remove blocks twice.
template <class... Args>
bool CraftManager::Sent(const char* name, net::Target target, Args... args) {
    auto* view = View();
    return view && view->viewId() != 0 && net::Network::Of(world()).InRoom() &&
           view->Rpc(name, target, args...);
}

// Fills a row along z, then starts the next one higher. With 4 blocks per row, index 5 is row 1,
// column 1: one vertical and one horizontal spacing from the base. The offset follows the world
// axes; the origin's rotation is not applied. A row length below 1 counts as 1, which keeps the
// division defined.
ew::Vector3 CraftManager::BlockPosition(const ew::Transform* origin, int index) const {
    const int perRow = std::max(blocksPerRow, 1);
    const ew::Vector3 base = origin ? origin->position() : transform().position();
    return base + ew::Vector3(0, verticalSpacing * static_cast<float>(index / perRow),
                              horizontalSpacing * static_cast<float>(index % perRow));
}

// ---- lifecycle -------------------------------------------------------------------------------------

void CraftManager::Awake() {
    if (!Instance()) SetInstance(this);
    if (auto* view = View()) {
        // The intake runs on the master alone, so its four calls are accepted from no other
        // sender.
        view->RegisterRpc<int>("DestroyObjectRPC", net::RpcSender::Master,
                               [this](int id) { DestroyObject(id); });
        view->RegisterRpc<bool>("ToggleShredderUI", net::RpcSender::Master,
                                [this](bool state) { ToggleShredderUI(state); });
        view->RegisterRpc<bool>("PlayShrederSoundRPC", net::RpcSender::Master,
                                [this](bool active) { PlayShrederSound(active); });
        view->RegisterRpc<int, int>("SpawnBlockRPC", net::RpcSender::Master,
                                    [this](int type, int count) { SpawnBlocks(type, count); });
        // Any player may craft: the crafting peer removes the cost from every copy of the piles.
        view->RegisterRpc<int, int>("RemoveBlocksRPC", net::RpcSender::Anyone,
                                    [this](int type, int count) { RemoveBlocks(type, count); });
    }
}

void CraftManager::Start() {
    if (shredderTrigger) shredderTrigger->isTrigger = true;
    // The save is applied before the slots' Setup(), so that each slot is set up with its restored
    // stock.
    if (auto* save = WorldSaveManager::Instance(); save && save->_IsLoadedSave) {
        if (auto file = save->LoadCraft()) ApplySave(*file);
    }
    for (auto& slot : _Slots)
        if (slot) slot->Setup();
    if (auto* settings = SettingManager::Instance(); settings && !languageSetups.empty())
        settings->LanguagesAdd(languageSetups);
    RefreshCounts();
    FindLocalPlayer();
    Show(_CraftPanel.get(), false);
    Show(_CraftOpenButton.get(), false);
}

void CraftManager::OnEnable() {
    // A new master whose shredder was switched off by the previous master's unfinished intake opens it
    // again (the intake's routine left with that master).
    resyncSub_ = RoomManager::ResyncWorld().Add([this] {
        // `shredding_` rules out an intake of this peer that is still running, since its routine
        // switches the trigger on again itself at the end.
        if (IsMaster() && !shredding_ && shredderTrigger && !shredderTrigger->enabled())
            if (!Sent("ToggleShredderUI", net::Target::ToAll, true)) ToggleShredderUI(true);
    });
}

void CraftManager::OnDisable() {
    // The shredding routine stops with the component.
    shredding_ = false;
    // The callback captures this component, so it must not stay subscribed once the component is
    // off.
    RoomManager::ResyncWorld().Remove(resyncSub_);
    resyncSub_ = 0;
}

void CraftManager::Update() {
    // The player's object may appear after this one, so the search is repeated each frame until it
    // succeeds.
    if (!_initialized) {
        FindLocalPlayer();
        return;
    }
    auto* movement = _PlayerMovement.get();
    if (!movement) return;
    _Distance = ew::Vector3::Distance(transform().position(), movement->transform().position());
    PlaceOpenButton();
}

void CraftManager::FindLocalPlayer() {
    if (_initialized) return;
    for (auto* movement : world().FindObjectsOfType<PlayerMovement>()) {
        auto* view = movement->gameObject()->GetComponentInParent<net::NetworkedObject>();
        // Every player in the world has a movement component; ownership of the view picks out the
        // local one.
        if (view && view->IsMine()) {
            _PlayerMovement = movement;
            Inventory* inventory = movement->GetComponent<Inventory>();
            if (!inventory) inventory = movement->gameObject()->GetComponentInChildren<Inventory>(true);
            _Inventory = inventory;
            // The search ends here whether or not an inventory was found; Craft() checks
            // `_Inventory` for itself.
            _initialized = true;
            return;
        }
    }
}

void CraftManager::PlaceOpenButton() {
    ew::SceneObject* button = _CraftOpenButton.get();
    if (!button) return;
    // While the panel is open its own close control stands in for the open button.
    if (_CraftPanel && _CraftPanel->activeSelf()) {
        Show(button, false);
        return;
    }
    // The limit itself already counts as too far.
    if (_Distance >= OPEN_DISTANCE) {
        Show(button, false);
        return;
    }
    auto* movement = _PlayerMovement.get();
    ew::Camera* camera = movement ? movement->_MainCamera.get() : nullptr;
    if (!camera) return;
    ew::Vector3 sp = camera->WorldToScreenPoint(transform().position() + _buttonOffset);
    // A negative z means the point lies behind the camera. The position is then mirrored through
    // the screen centre: on a 1920 by 1080 screen (300, 200) becomes (1620, 880). The last line
    // keeps the button hidden for as long as z is negative.
    if (sp.z < 0) {
        const auto& screen = ew::Screen::Of(world());
        sp.x = static_cast<float>(screen.width) - sp.x;
        sp.y = static_cast<float>(screen.height) - sp.y;
    }
    if (auto* rect = button->GetComponent<ew::RectTransform>()) rect->SetWorldPivot(ew::Vector2(sp.x, sp.y));
    Show(button, sp.z >= 0);
}

// ---- the panel ---------------------------------------------------------------------------------------

void CraftManager::OpenCraftPanel(bool open) {
    ClickSound();
    if (open) {
        Show(_CraftPanel.get(), true);
        Show(_CraftOpenButton.get(), false);
        Show(_ItemPanel.get(), false);
        // No slot is highlighted on opening. `_CurrentCraftData` is left as it was, so
        // RefreshCounts() goes on colouring the costs of the last choice.
        for (auto& slot : _Slots)
            if (slot) slot->Select(false);
        if (auto* analytics = AnaliticEventsManager::Instance()) analytics->OpenWorkbench();
    } else {
        Show(_CraftPanel.get(), false);
        // Shown at once; the next PlaceOpenButton() decides again by distance and camera.
        Show(_CraftOpenButton.get(), true);
    }
}

void CraftManager::ItemPanel(bool show) {
    Show(_ItemPanel.get(), show);
}

void CraftManager::SelecSlot(CraftSlotUI* slot) {
    if (!slot) return;
    ClickSound();
    ItemPanel(true);
    _CurrentCraftData = slot;
    const CraftData& data = slot->_CraftData;
    if (_CurrentIconImg) _CurrentIconImg->sprite = data._Icon;
    SetText(_CurrentNameTxt.get(), data._Name);
    auto* settings = SettingManager::Instance();
    // Without settings the description falls back to language 0.
    const int language = settings ? settings->_Language : 0;
    SetText(_CurrentDescriptionTxt.get(), data._Description.TextFor(language));
    // A resource the recipe does not need has its cost panel hidden, instead of showing a zero.
    Show(_WoodResourcePanel.get(), slot->_WoodCount > 0);
    Show(_MetalResourcePanel.get(), slot->_MetalCount > 0);
    SetText(_WoodCountSelectItemText.get(), " " + std::to_string(slot->_WoodCount));
    SetText(_MetalCountSelectItemText.get(), " " + std::to_string(slot->_MetalCount));
    Show(_CraftingButton.get(), !data._IsSoldOut);
    // Must follow the change of `_CurrentCraftData`, because the colours compare the piles with
    // that slot's costs.
    RefreshCounts();
    // All slots are cleared before the chosen one is marked, which leaves exactly one selected
    // whatever was selected before.
    for (auto& other : _Slots)
        if (other) other->Select(false);
    slot->Select(true);
}

// The HUD is taken from the movement component or, if that has none, from the player's setup. A
// count equal to the limit is full: with a limit of 10, the tenth item blocks the next craft.
bool CraftManager::BackpackFull() const {
    const Inventory* inventory = _Inventory.get();
    if (!inventory) return false;
    const PlayerCanvas* hud = nullptr;
    if (auto* movement = _PlayerMovement.get()) {
        hud = movement->_PlayerCanvas.get();
        if (!hud)
            if (auto* setup = movement->GetComponent<PlayerSetup>()) hud = setup->_CanvasInstance.get();
    }
    // Without a HUD there is no capacity to measure against.
    return hud && inventory->_ItemCount >= hud->_BackpackItemMaxCount;
}

void CraftManager::Craft() {
    CraftSlotUI* slot = _CurrentCraftData.get();
    if (!slot) return;
    CraftData& data = slot->_CraftData;
    // A sold-out recipe has no crafting button; a call that still arrives crafts nothing. So does a
    // craft without a local inventory, which would pay blocks for an item nobody receives.
    if (data._IsSoldOut || !_Inventory) return;
    if (BackpackFull()) return;
    // Last of the checks. All of them come before the first change, so a refused craft costs
    // neither stock nor blocks. Holding exactly the price is enough.
    if (GetWoodCount() < slot->_WoodCount || GetMetalCount() < slot->_MetalCount) return;
    ClickSound();

    // A new object for each craft, so later changes to this item reach neither the recipe nor
    // items crafted earlier.
    auto item = std::make_shared<ItemData>();
    item->itemName = data._Name;
    item->itemType = CraftedKind(data._Name);
    item->icon = data._Icon;
    item->maxStack = data._MaxStack;
    item->isDefault = false;
    item->IsSelected = false;
    item->ammo = 0;
    item->IsWet = false;

    // A stock of 1 drops to 0 and the recipe is sold out at once, which also hides the crafting
    // button below. The count changes on this peer's slot; the calls that follow carry only
    // blocks.
    data._SpawnCount -= 1;
    if (data._SpawnCount <= 0) data._IsSoldOut = true;
    slot->Refresh();
    Show(_CraftingButton.get(), !data._IsSoldOut);

    // Buffered, so that a player who joins later replays the removals together with the spawns.
    if (slot->_WoodCount > 0) {
        // The block type travels as an integer: 1 is wood, and RemoveBlocks() takes any other
        // value as metal.
        if (!Sent("RemoveBlocksRPC", net::Target::ToAllBuffered, 1, slot->_WoodCount))
            RemoveBlocks(1, slot->_WoodCount);
    }
    if (slot->_MetalCount > 0) {
        if (!Sent("RemoveBlocksRPC", net::Target::ToAllBuffered, 2, slot->_MetalCount))
            RemoveBlocks(2, slot->_MetalCount);
    }

    _Inventory->AddItem(item, 1);
    if (auto* analytics = AnaliticEventsManager::Instance()) analytics->Craft(data._Name);
}

// ---- piles -------------------------------------------------------------------------------------------

void CraftManager::AddBlock(CraftBlockType kind) {
    const bool wood = kind == CraftBlockType::Wood;
    auto& pile = wood ? woodBlocks : metalBlocks;
    // A full pile ignores the block. This check also covers callers that do not work out the free
    // room first.
    if (static_cast<int>(pile.size()) >= MAX_PILE_BLOCKS) return;
    const ew::Transform* origin = wood ? woodSpawnPoint.get() : metalSpawnPoint.get();
    // The size before the insertion is the new block's index, so the first block lands at index 0.
    const ew::Vector3 position = BlockPosition(origin, static_cast<int>(pile.size()));
    const std::string& name = wood ? woodBlockTemplate : metalBlockTemplate;
    ew::SceneObject* block = nullptr;
    // The template is looked up first, so an empty or unknown name leads to the marker object
    // below.
    if (!name.empty() && world().HasTemplate(name))
        block = world().Instantiate(name, position, ew::Quaternion::identity());
    if (!block) {
        // Without its template a block is still counted: an empty marker object holds its place.
        block = world().CreateObject(wood ? "WoodBlock" : "MetalBlock");
        block->transform().SetPositionAndRotation(position, ew::Quaternion::identity());
    }
    block->transform().SetParent(&transform(), true);
    pile.emplace_back(block);
}

void CraftManager::SpawnBlocks(int typeInt, int count) {
    const CraftBlockType kind = typeInt == 1 ? CraftBlockType::Wood : CraftBlockType::Metal;
    if (count > 0) {
        auto& pile = kind == CraftBlockType::Wood ? woodBlocks : metalBlocks;
        // Read once before the loop, because the pile grows while blocks are added. With room for
        // 3 and a count of 5, three blocks are added and two are dropped.
        const int room = MAX_PILE_BLOCKS - static_cast<int>(pile.size());
        for (int i = 0; i < std::min(count, room); ++i) AddBlock(kind);
    }
    RefreshCounts();
}

void CraftManager::RemoveBlocks(int typeInt, int count) {
    auto& pile = typeInt == 1 ? woodBlocks : metalBlocks;
    // Takes blocks from the end, so the rest keep their index and place and no gap appears. Asking
    // for 5 from a pile of 3 removes 3 and stops.
    for (int removed = 0; removed < count && !pile.empty(); ++removed) {
        // The reference is copied before the pop, which destroys the vector's own entry. A block
        // whose object is already gone still counts as one removed.
        ew::Ref<ew::SceneObject> block = pile.back();
        pile.pop_back();
        if (block) world().Destroy(block.get());
    }
    RefreshCounts();
}

// Rebuilds both piles from nothing to the given numbers. No call is sent, so other peers' piles
// stay as they are.
void CraftManager::SetBlockCountsLocal(int wood, int metal) {
    for (auto* pile : {&woodBlocks, &metalBlocks}) {
        while (!pile->empty()) {
            ew::Ref<ew::SceneObject> block = pile->back();
            pile->pop_back();
            if (block) world().Destroy(block.get());
        }
    }
    // Brings saved numbers into range: -2 becomes 0, and anything above the limit becomes the
    // limit.
    const int woodCount = std::clamp(wood, 0, MAX_PILE_BLOCKS);
    const int metalCount = std::clamp(metal, 0, MAX_PILE_BLOCKS);
    for (int i = 0; i < woodCount; ++i) AddBlock(CraftBlockType::Wood);
    for (int i = 0; i < metalCount; ++i) AddBlock(CraftBlockType::Metal);
    RefreshCounts();
}

void CraftManager::RefreshCounts() {
    const std::string wood = std::to_string(GetWoodCount());
    const std::string metal = std::to_string(GetMetalCount());
    if (woodCountText) woodCountText->text = wood;
    if (metalCountText) metalCountText->text = metal;
    SetText(_WoodCountCurrentText.get(), wood);
    SetText(_MetalCountCurrentText.get(), metal);
    // The cost colours depend on the piles as well as on the selection, so they are refreshed with
    // every count. Holding 4 for a price of 4 already gives the "true" colour.
    if (CraftSlotUI* slot = _CurrentCraftData.get()) {
        if (_WoodCountSelectItemText)
            _WoodCountSelectItemText->color =
                GetWoodCount() >= slot->_WoodCount ? _TrueResourceColor : _FalseResourceColor;
        if (_MetalCountSelectItemText)
            _MetalCountSelectItemText->color =
                GetMetalCount() >= slot->_MetalCount ? _TrueResourceColor : _FalseResourceColor;
    }
}

// ---- save --------------------------------------------------------------------------------------------

void CraftManager::ApplySlotStates(const SlotStateMap* states) {
    if (!states) return;
    for (auto& ref : _Slots) {
        CraftSlotUI* slot = ref.get();
        if (!slot) continue;
        // States are matched by recipe name, not by position, so reordering the slots keeps a save
        // valid while renaming a recipe loses its state. A slot the save does not name keeps its
        // current stock.
        auto it = states->find(slot->_CraftData._Name);
        if (it == states->end()) continue;
        // The pair holds the sold-out flag first and the remaining stock second, as ApplySave()
        // fills it.
        slot->_CraftData._IsSoldOut = it->second.first;
        slot->_CraftData._SpawnCount = it->second.second;
        slot->Refresh();
    }
    RefreshCounts();
}

CraftSaveFile CraftManager::CaptureSave() const {
    CraftSaveFile file;
    file.wood = GetWoodCount();
    file.metal = GetMetalCount();
    for (const auto& ref : _Slots) {
        const CraftSlotUI* slot = ref.get();
        if (!slot) continue;
        file.slots.push_back(
            SlotState{slot->_CraftData._Name, slot->_CraftData._IsSoldOut, slot->_CraftData._SpawnCount});
    }
    return file;
}

void CraftManager::ApplySave(const CraftSaveFile& file) {
    SetBlockCountsLocal(file.wood, file.metal);
    SlotStateMap states;
    for (const SlotState& s : file.slots)
        if (!s.name.empty()) states[s.name] = {s.isSoldOut, s.spawnCount};  // a later duplicate wins
    ApplySlotStates(&states);
}

void CraftManager::Save() {
    if (auto* save = WorldSaveManager::Instance()) save->SaveCraft(CaptureSave());
}

// ---- the shredder ------------------------------------------------------------------------------------

void CraftManager::OnTriggerEnter(ew::Collider* other) {
    if (!other || !other->gameObject()) return;
    // The collider may belong to a child of the loot, so the search goes up through the parents.
    ShredLoot(other->gameObject()->GetComponentInParent<LootableObject>());
}

void CraftManager::ShredLoot(LootableObject* loot) {
    if (!loot || loot->craftBlockType == CraftBlockType::None) return;
    // One intake at a time: loot that enters while `shredding_` is set is not taken. The check for
    // destruction keeps an object on its way out from paying twice.
    if (!IsMaster() || shredding_ || loot->gameObject()->destroying()) return;
    auto* lootView = loot->View();
    if (!lootView || lootView->viewId() == 0) return;
    // Kind and count are copied now because the destroy step below may remove the loot, and the
    // routine needs both after its wait.
    const CraftBlockType kind = loot->craftBlockType;
    const int count = loot->_SpawnBlockCount;
    // Set before the calls below, so that a trigger event during them cannot start a second
    // intake.
    shredding_ = true;
    if (!Sent("DestroyObjectRPC", net::Target::ToAllBuffered, lootView->viewId()))
        DestroyObject(lootView->viewId());
    // The trigger stays off for the whole intake; Shredding() switches it on again.
    if (!Sent("ToggleShredderUI", net::Target::ToAll, false)) ToggleShredderUI(false);
    if (shredderAnimator) shredderAnimator->SetTrigger("Active");
    shredRoutine_ = StartRoutine(Shredding(kind, count, SHRED_SECONDS));
    if (auto* analytics = AnaliticEventsManager::Instance()) analytics->PutLogsWorkbench();
}

// Holds the sound for the length of the wait, then stops it, opens the trigger and delivers the
// blocks. Delivery comes last, so an intake cut short during the wait yields no blocks.
ew::Routine CraftManager::Shredding(CraftBlockType kind, int count, float delay) {
    if (!Sent("PlayShrederSoundRPC", net::Target::ToAll, true)) PlayShrederSound(true);
    co_await ew::WaitSeconds(delay);
    if (!Sent("PlayShrederSoundRPC", net::Target::ToAll, false)) PlayShrederSound(false);
    if (!Sent("ToggleShredderUI", net::Target::ToAll, true)) ToggleShredderUI(true);
    // SpawnBlocks() reads 1 as wood, so this cast relies on CraftBlockType::Wood having the value
    // 1.
    if (!Sent("SpawnBlockRPC", net::Target::ToAllBuffered, static_cast<int>(kind), count))
        SpawnBlocks(static_cast<int>(kind), count);
    shredding_ = false;
}

// ---- remote-call receivers ---------------------------------------------------------------------------

void CraftManager::DestroyObject(int viewId) {
    auto& network = net::Network::Of(world());
    net::NetworkedObject* view = network.Find(viewId);
    // The call may name an object that is already gone or on its way out here; there is nothing
    // left to do then.
    if (!view || !view->gameObject() || view->gameObject()->destroying()) return;
    // The shredder takes loot only; a view id of anything else is not this call's to destroy.
    if (!view->GetComponent<LootableObject>()) return;
    // The master also takes the object out of the room, so later joiners never create it.
    if (network.InRoom() && network.IsMasterClient()) {
        network.Destroy(view->gameObject());
        return;
    }
    // A peer that is not the master removes just its own copy.
    world().Destroy(view->gameObject());
}

void CraftManager::ToggleShredderUI(bool state) {
    // Trigger and gizmo change together. The trigger's enabled state is also what the resync
    // callback in OnEnable() reads to find a shredder left closed.
    if (shredderTrigger) shredderTrigger->SetEnabled(state);
    Show(_ShrederGizmo.get(), state);
}

void CraftManager::PlayShrederSound(bool active) {
    ew::AudioSource* source = _AudioSource.get();
    if (!source) return;
    if (active) {
        source->clip = _ShrederSound;
        // Loops until the call with false, so the sound lasts the whole intake whatever the clip's
        // length.
        source->loop = true;
        source->Play();
    } else {
        source->Stop();
    }
}

// ---- report ------------------------------------------------------------------------------------------

void CraftManager::ReportState(ew::Json& out) const {
    out["wood"] = GetWoodCount();
    out["metal"] = GetMetalCount();
    out["shredding"] = shredding_;
    // Created as an array up front, so a bench without slots reports an empty list and not a null
    // value.
    ew::Json recipes = ew::Json::array();
    for (const auto& ref : _Slots) {
        const CraftSlotUI* slot = ref.get();
        if (!slot) continue;
        recipes.push_back({{"name", slot->_CraftData._Name},
                           {"stock", slot->_CraftData._SpawnCount},
                           {"soldOut", slot->_CraftData._IsSoldOut}});
    }
    out["recipes"] = std::move(recipes);
}
