#pragma once
// CraftManager: the workbench. Its shredder turns wood and metal loot into piles of blocks on the bench;
// its panel (local to each player) shows the recipes, and crafting one pays its cost from the piles and
// puts the crafted item into the local player's inventory.
//
// Authority: only the master takes loot into the shredder (its trigger, switched off while the shredder
// runs). It destroys the loot everywhere ("DestroyObjectRPC", buffered), runs the shredder for 2 s
// ("ToggleShredderUI", "PlayShrederSoundRPC") and then adds the blocks on every peer ("SpawnBlockRPC",
// buffered, so players who join later build the same piles). Crafting is decided by each player against
// its own copy of the piles; the crafting peer removes the cost everywhere ("RemoveBlocksRPC", buffered
// as well, so that a later joiner's replay ends with the piles everybody else has). Recipe stock and
// sold-out state change on the crafting peer only.
//
// The piles and the recipe stock are part of the world save ("CRAFT_B64"): Save() stores them, and in a
// continued world the workbench restores them when it starts.
//
// Instance() is the first workbench created; later ones do not replace it.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <engine/Animator.h>
#include <engine/Audio.h>
#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Render.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/UIGraphics.h>
#include <engine/World.h>
#include <net/Types.h>

#include "Enviroment/LootableObject.h"
#include "Managers/LanguageSetup.h"
#include "Managers/StateReport.h"
#include "Save/SaveRecords.h"

class CraftSlotUI;
class PlayerMovement;
class Inventory;
namespace ew {
class Collider;
}
namespace net {
class NetworkedObject;
}

class CraftManager : public ew::Component, public StateReport, public ew::WorldSingleton<CraftManager> {
  public:
    // The open button hovers over the bench while the local player is closer than this, metres.
    static constexpr float OPEN_DISTANCE = 5;
    // How long the shredder runs before the blocks appear, seconds of game time.
    static constexpr float SHRED_SECONDS = 2;
    // Most blocks a pile holds: more spawned or restored blocks are not built (every block is a scene
    // object, and a damaged save or a runaway count must not build millions of them).
    static constexpr int MAX_PILE_BLOCKS = 1000;

    // Recipe name → (sold out, stock), as the save restores it.
    using SlotStateMap = std::map<std::string, std::pair<bool, int>>;

    // ---- set by content ---------------------------------------------------------------------------
    ew::Ref<ew::Animator> shredderAnimator;  // trigger "Active"
    ew::Ref<ew::Collider> shredderTrigger;   // the shredder's intake volume (made a trigger at start)
    ew::Ref<ew::Transform> woodSpawnPoint, metalSpawnPoint;
    std::string woodBlockTemplate, metalBlockTemplate;  // local (not networked) block objects
    float horizontalSpacing = 0.3f;                     // along world z, within a row
    float verticalSpacing = 0.2f;                       // along world y, between rows
    int blocksPerRow = 3;
    ew::Ref<ew::SceneObject> _Canvas;
    ew::Ref<ew::Image> _CurrentIconImg;
    ew::Ref<ew::Text> _CurrentNameTxt, _CurrentDescriptionTxt;
    ew::Ref<ew::Text> _WoodCountSelectItemText, _MetalCountSelectItemText;
    ew::Ref<ew::Text> _WoodCountCurrentText, _MetalCountCurrentText;
    ew::Color _TrueResourceColor = ew::Color::white();
    ew::Color _FalseResourceColor = ew::Color::red();
    ew::Ref<ew::SceneObject> _WoodResourcePanel, _MetalResourcePanel, _CraftingButton, _CraftPanel,
        _CraftOpenButton, _ItemPanel;
    ew::Vector3 _buttonOffset = ew::Vector3::zero();
    std::vector<ew::Ref<CraftSlotUI>> _Slots;
    ew::Ref<ew::SceneObject> _ShrederGizmo;
    ew::Ref<ew::TextMesh> woodCountText, metalCountText;
    ew::Ref<ew::AudioSource> _AudioSource;
    ew::AudioClipPtr _ShrederSound;
    std::vector<LanguageSetup> languageSetups;

    // ---- state ------------------------------------------------------------------------------------
    std::vector<ew::Ref<ew::SceneObject>> woodBlocks, metalBlocks;  // the piles
    ew::Ref<CraftSlotUI> _CurrentCraftData;                         // the selected recipe slot
    ew::Ref<PlayerMovement> _PlayerMovement;
    ew::Ref<Inventory> _Inventory;
    bool _initialized = false;
    float _Distance = 0;

    // ---- the panel ---------------------------------------------------------------------------------
    void OpenCraftPanel(bool open);
    void SelecSlot(CraftSlotUI* slot);
    void Craft();
    void ItemPanel(bool show);

    // ---- piles and save -----------------------------------------------------------------------------
    int GetWoodCount() const { return static_cast<int>(woodBlocks.size()); }
    int GetMetalCount() const { return static_cast<int>(metalBlocks.size()); }
    // Local only: rebuilds both piles with these counts (a continued world).
    void SetBlockCountsLocal(int wood, int metal);
    // Sets stock and sold-out of every slot whose recipe is in the map; nothing for no map.
    void ApplySlotStates(const SlotStateMap* states);
    // The texts of both piles and the selected recipe's cost colours.
    void RefreshCounts();
    // World position of block `index` of the pile that starts at `origin`.
    ew::Vector3 BlockPosition(const ew::Transform* origin, int index) const;
    // Asks the world save, when there is one, to store the workbench.
    void Save();
    // The workbench's save entry and its restore (what Save() stores and a continued world applies).
    CraftSaveFile CaptureSave() const;
    void ApplySave(const CraftSaveFile& file);

    // ---- the shredder (master) -----------------------------------------------------------------------
    // Takes wood or metal loot into the shredder; anything else, any loot on a peer that is not the
    // master, and loot while the shredder runs are ignored.
    void ShredLoot(LootableObject* loot);
    bool IsShredding() const { return shredding_; }

    // ---- StateReport: the piles, whether the shredder runs, and this peer's recipe stock ---------------
    std::string ReportName() const override { return "workbench"; }
    void ReportState(ew::Json& out) const override;

    // ---- engine hooks ---------------------------------------------------------------------------------
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnTriggerEnter(ew::Collider* other) override;

  private:
    net::NetworkedObject* View() const;
    bool IsMaster() const;
    // Sends a call on the workbench's view; false without a room or a view id (the caller then runs the
    // receiver here alone).
    template <class... Args>
    bool Sent(const char* name, net::Target target, Args... args);

    ew::Routine Shredding(CraftBlockType kind, int count, float delay);
    void FindLocalPlayer();
    void PlaceOpenButton();
    bool BackpackFull() const;

    // Remote-call receivers.
    void DestroyObject(int viewId);
    void ToggleShredderUI(bool state);
    void PlayShrederSound(bool active);
    void SpawnBlocks(int typeInt, int count);
    void RemoveBlocks(int typeInt, int count);
    void AddBlock(CraftBlockType kind);

    bool shredding_ = false;
    ew::RoutineHandle shredRoutine_;
    int resyncSub_ = 0;
};
