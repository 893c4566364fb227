// The inventory's parts of the player and its slot widget.
//
//   Player
//   ├─ Inventory          on the player object: start item, item templates, bones, seed-pack overlay
//   ├─ Body
//   │  ├─ HandBone        right hand, in front of the body
//   │  ├─ BackBone        between the shoulders (the axe)
//   │  ├─ FootBone        at the right hip (the revolver)
//   │  ├─ SpearBackBone   across the back (the spear)
//   │  └─ LightBackBone   at the left hip (flashlights)
//   └─ SeedPackCanvas     the overlay shown while a seed pack opens (hidden otherwise)
//
//   "InventorySlot"       one widget of the HUD's slot row (100 × 100 UI units):
//   ├─ Frame              highlight of the equipped item (off until equipped)
//   ├─ Icon               the item's sprite
//   ├─ Drop               water-drop mark of a wet item (top right)
//   ├─ Amount             units, bottom right (empty for 1)
//   └─ Ammo               rounds or battery, top left (empty for 0)
#include <memory>

#include <engine/UI.h>
#include <engine/World.h>

#include "Player/CameraController.h"
#include "Player/Inventory.h"
#include "Player/InventorySlotUI.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerSetup.h"
#include "Player/PlayerStatus.h"
#include "content/Items.h"
#include "content/Pieces.h"
#include "content/UiParts.h"

namespace content {

namespace {

// ---- the values a level designer sets on the inventory -------------------------------------------
constexpr const char* kStartItem = "Axe";
constexpr int kStartAmount = 1;

struct BoneSpot {
    const char* name;
    ew::Vector3 local;  // in the body's space, feet at 0, facing +z
    ew::Vector3 euler;  // how a held object is turned on it
};
const BoneSpot kBones[] = {
    {"HandBone", {0.38f, 1.05f, 0.35f}, {0, 0, 0}},
    {"BackBone", {0.0f, 1.35f, -0.42f}, {0, 0, 35}},
    {"FootBone", {0.3f, 0.85f, 0.0f}, {90, 0, 0}},
    {"SpearBackBone", {-0.1f, 1.2f, -0.45f}, {0, 0, -30}},
    {"LightBackBone", {-0.32f, 0.9f, 0.05f}, {90, 0, 0}},
};

constexpr float kSlotSize = 100;
const ew::Color kSlotBack = ew::Color(0.08f, 0.07f, 0.06f, 0.6f);
const ew::Color kFrame = ew::Color::FromBytes(250, 200, 80);
const ew::Color kDrop = ew::Color::FromBytes(90, 160, 240);

ew::SceneObject* FindChild(ew::SceneObject* parent, const char* name) {
    ew::Transform* t = parent->transform().Find(name);
    return t ? t->gameObject() : nullptr;
}

ew::Text* SlotText(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector2 anchor,
                   ew::TextAnchor align) {
    auto* o = ew::CreateUIObject(w, name, parent);
    o->GetComponent<ew::RectTransform>()->Set(
        anchor, anchor, anchor, {anchor.x < 0.5f ? 6.0f : -6.0f, anchor.y < 0.5f ? 4.0f : -4.0f}, {60, 32});
    auto* t = o->AddComponent<ew::Text>();
    t->fontSize = 24;
    t->fontStyle = ew::Text::FontStyle::Bold;
    t->alignment = align;
    t->raycastTarget = false;
    return t;
}

ew::SceneObject* BuildSlot(ew::World& w) {
    auto* root = w.CreateObject("InventorySlot");
    root->AddComponent<ew::RectTransform>()->SetSize({kSlotSize, kSlotSize});
    // The background takes the pointer for the whole widget.
    auto* back = root->AddComponent<ew::Image>();
    back->color = kSlotBack;
    auto* slot = root->AddComponent<InventorySlotUI>();

    auto* frame = ew::CreateUIObject(w, "Frame", root);
    frame->GetComponent<ew::RectTransform>()->Stretch();
    auto* frameImg = frame->AddComponent<ew::Image>();
    frameImg->sprite = "slot_frame";
    frameImg->color = kFrame;
    frameImg->raycastTarget = false;
    frameImg->SetEnabled(false);
    slot->highlightFrame = frameImg;

    auto* icon = UiElement(w, "Icon", root, {0.5f, 0.5f}, {0, 0}, {80, 80});
    auto* iconImg = icon->AddComponent<ew::Image>();
    iconImg->preserveAspect = true;
    iconImg->raycastTarget = false;
    slot->iconImage = iconImg;

    auto* drop = UiElement(w, "Drop", root, {1, 1}, {-14, -14}, {22, 22});
    auto* dropImg = drop->AddComponent<ew::Image>();
    dropImg->sprite = "icon_water_drop";
    dropImg->color = kDrop;
    dropImg->raycastTarget = false;
    dropImg->SetEnabled(false);
    slot->dropImage = dropImg;

    slot->amountText = SlotText(w, "Amount", root, {1, 0}, ew::TextAnchor::LowerRight);
    slot->ammoText = SlotText(w, "Ammo", root, {0, 1}, ew::TextAnchor::UpperLeft);
    return root;
}

// The overlay of an opening seed pack: a screen-space canvas of its own on the player, hidden until a
// pack opens, with one label per kind of seeds.
void BuildSeedPack(ew::World& w, ew::SceneObject* player, Inventory* inv) {
    auto* root = w.CreateObject("SeedPackCanvas", player);
    auto* canvas = root->AddComponent<ew::Canvas>();
    canvas->sortingOrder = 20;
    canvas->referenceResolution = {1920, 1080};
    canvas->matchWidthOrHeight = 0.5f;

    auto* pack = UiElement(w, "SeedPack", root, {0.5f, 0.5f}, {0, 80}, {420, 300});
    auto* packImg = pack->AddComponent<ew::Image>();
    packImg->sprite = "seed_pack";
    packImg->color = ew::Color::FromBytes(200, 170, 110);
    packImg->raycastTarget = false;
    auto* berry = UiElement(w, "BerryLabel", pack, {0.5f, 0.2f}, {0, 0}, {400, 60});
    UiLabel(w, berry, "Berry seeds", 36);
    auto* flower = UiElement(w, "FlowerLabel", pack, {0.5f, 0.2f}, {0, 0}, {400, 60});
    UiLabel(w, flower, "Flower seeds", 36);
    berry->SetActive(false);
    flower->SetActive(false);
    pack->SetActive(false);

    inv->_PackRoot = pack;
    inv->_PackBerryLable = berry;
    inv->_PackFlowerLable = flower;
}

}  // namespace

void RegisterInventoryTemplates(ew::World& world) {
    world.RegisterTemplate("InventorySlot", BuildSlot);
}

void AddInventoryParts(ew::World& world, ew::SceneObject* player) {
    auto* inv = player->AddComponent<Inventory>();
    inv->slotUITemplate = "InventorySlot";
    inv->player = player->GetComponent<PlayerMovement>();
    inv->_PlayerStatus = player->GetComponent<PlayerStatus>();
    inv->_CameraController = player->GetComponentInChildren<CameraController>(true);
    inv->startItem = std::make_shared<ItemData>(Item(kStartItem));
    inv->startAmount = kStartAmount;
    // Every item's world object (dropped, planted, held) is the template named by its id.
    for (const std::string& id : ItemIds()) inv->itemTemplateDatas.push_back({id, id});
    // What eating or applying each item does, from the item table.
    for (const std::string& id : ItemIds()) inv->itemUseDatas.push_back(ItemUse(id));

    ew::SceneObject* body = FindChild(player, "Body");
    if (!body) body = player;
    ew::Ref<ew::Transform>* bones[] = {&inv->handBone, &inv->backBone, &inv->footBone, &inv->spearBackBone,
                                       &inv->lightBackBone};
    for (size_t i = 0; i < std::size(kBones); ++i) {
        auto* bone = world.CreateObject(kBones[i].name, body);
        bone->transform().localPosition = kBones[i].local;
        bone->transform().SetLocalEulerAngles(kBones[i].euler);
        *bones[i] = &bone->transform();
    }

    BuildSeedPack(world, player, inv);

    if (auto* setup = player->GetComponent<PlayerSetup>()) setup->_Inventory = inv;
}

}  // namespace content
