// The forest's chests, the children's huts with their locked doors, the doors' key spawners and the
// chests' hold-to-open panel.
//
//   Chest_1 … Chest_8   scene view ids 700-707, 25-90 m from the fire; Chest_3 and Chest_7 hold the rare
//   │                   table, the others the common one
//   ├─ Body             the box (solid)
//   └─ LidHinge         the lid's hinge along the back top edge (`Chest.lid`), with the Lid mesh
//   Hut_1 … Hut_4       one per quarter, 60-90 m out, each around the spot its child waits at (the
//   │                   children's content ties each child to the nearest door); local +z faces the door
//   ├─ Floor, walls with a doorway in the front wall, Roof
//   ├─ Door             LockDoor (scene view ids 710-713): the doorway's trigger, reaching out in front
//   │                   of the doorway so a key dropped there lands in it
//   └─ DoorHinge        the swinging leaf (`doorTransform`) with its solid collider and the Padlock
//   KeySpawner_1 … _4   scene view ids 720-723, 30-50 m from their huts, spawning "Key_1" … "Key_4"
//   ChestManager        ChestManager with its own canvas: the hold-to-open panel on the right, at mid
//                       height (clear of the HUD's bars, slot row, offers, hints and buttons)
//
// Chests and key spawners keep off the trees: each has a preferred spot, and when a trunk stands too
// close to it the spot turns around the fire in small steps until it is clear (the forest is the same on
// every peer, so are these spots).
#include <cmath>
#include <string>
#include <vector>

#include <engine/Render.h>
#include <engine/UI.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/Chest.h"
#include "Enviroment/KeySpawner.h"
#include "Enviroment/LockDoor.h"
#include "Enviroment/Tree.h"
#include "Managers/ChestManager.h"
#include "UI/HoldButtonForwarder.h"
#include "content/Pieces.h"
#include "content/UiParts.h"

namespace content {

namespace {

// ---- scene view ids ----------------------------------------------------------------------------------
constexpr int kFirstChestViewId = 700;
constexpr int kFirstDoorViewId = 710;
constexpr int kFirstSpawnerViewId = 720;

// ---- chests ------------------------------------------------------------------------------------------
constexpr ew::Vector3 kChestSize{0.9f, 0.5f, 0.55f};
constexpr float kLidThickness = 0.1f;
constexpr float kTreeClearance = 3;  // metres between a chest or key spawner and any trunk
constexpr float kClearStep = 2;      // degrees the spot turns around the fire per try
constexpr int kClearTries = 90;

// A spot in polar form around the fire: heading (degrees, 0 = +z, 90 = +x) and distance.
struct Spot {
    float heading;
    float distance;
};
struct ChestSpec {
    Spot spot;
    bool rare;
};
const ChestSpec kChests[] = {
    {{20, 28}, false},  {{75, 45}, false},  {{130, 62}, true}, {{165, 35}, false},
    {{215, 52}, false}, {{250, 30}, false}, {{300, 84}, true}, {{340, 58}, false},
};

const std::vector<Chest::LootEntry> kCommonTable{
    {"Bandage", 3}, {"Ammo", 2}, {"MeatRaw", 2}, {"Old Flashlight", 1}};
const std::vector<Chest::LootEntry> kRareTable{
    {"HeathKit", 2}, {"Revolver", 1}, {"Big Flashlight", 1}, {"Spear", 1}, {"Scrap", 3}};

const ew::Color kChestWood = ew::Color::FromBytes(120, 80, 45);
const ew::Color kRareWood = ew::Color::FromBytes(95, 60, 90);
const ew::Color kIron = ew::Color::FromBytes(70, 70, 75);

// ---- huts --------------------------------------------------------------------------------------------
// Each hut stands around the spot its child waits at, its door towards where the child looks; the key
// spawner stands `keyDistance` metres from the hut's centre at `keyHeading`.
struct HutPlan {
    ew::Vector3 child;  // where the child waits (the children's content places it there)
    float yaw;          // the way the child faces: towards the door
    const char* key;
    float keyHeading;
    float keyDistance;
};
const HutPlan kHuts[] = {
    {{22, 0, 74}, 180, "Key_1", 250, 40},
    {{-72, 0, 22}, 90, "Key_2", 160, 35},
    {{-28, 0, -74}, 0, "Key_3", 60, 45},
    {{73, 0, -20}, -90, "Key_4", 330, 38},
};
constexpr float kHutWidth = 4, kHutDepth = 4, kHutHeight = 2.6f, kWall = 0.15f;
constexpr float kChildFromCentre = 1.2f;  // the child stands this far behind the hut's centre
constexpr float kDoorWidth = 1.2f, kDoorHeight = 2.1f, kDoorThickness = 0.08f;
constexpr float kDoorTriggerDepth = 2.2f;  // from just inside the doorway to 1.8 m out
constexpr float kKeyHeight = 0.4f;
const ew::Color kHutWood = ew::Color::FromBytes(110, 85, 60);
const ew::Color kRoof = ew::Color::FromBytes(85, 60, 45);
const ew::Color kDoorWood = ew::Color::FromBytes(140, 100, 60);
const ew::Color kBrass = ew::Color::FromBytes(205, 170, 70);

// ---- panel -------------------------------------------------------------------------------------------
constexpr ew::Vector2 kPanelAnchor{1, 0.5f};
constexpr ew::Vector2 kPanelPosition{-190, 60};
constexpr ew::Vector2 kPanelSize{300, 140};
const UiTexts kHoldText{"Hold to open",          "Удерживай, чтобы открыть", "Halten zum Öffnen",
                        "Maintiens pour ouvrir", "Mantén para abrir",        "Segure para abrir"};

// ---- helpers -----------------------------------------------------------------------------------------

ew::SceneObject* Block(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector3 size,
                       ew::Color colour, ew::Vector3 localPosition, bool solid = true) {
    auto* o = w.CreateObject(name, parent);
    o->transform().localPosition = localPosition;
    o->AddComponent<ew::MeshFilter>()->mesh = ew::Mesh::Box(size);
    o->AddComponent<ew::MeshRenderer>()->materials = {ew::Material::Create(name, colour)};
    if (solid) o->AddComponent<ew::BoxCollider>()->size = size;
    return o;
}

ew::Vector3 At(Spot s) {
    float a = s.heading * ew::Mathf::Deg2Rad;
    return {s.distance * std::sin(a), 0, s.distance * std::cos(a)};
}

bool ClearOfTrees(const std::vector<ew::Vector3>& trunks, ew::Vector3 p) {
    for (const ew::Vector3& t : trunks) {
        ew::Vector3 d = t - p;
        d.y = 0;
        if (d.sqrMagnitude() < kTreeClearance * kTreeClearance) return false;
    }
    return true;
}

// The first spot clear of the trunks, turning around the fire from the preferred one, alternately
// one way and the other.
ew::Vector3 ClearSpot(const std::vector<ew::Vector3>& trunks, Spot preferred) {
    for (int i = 0; i < kClearTries; ++i) {
        float turn = static_cast<float>((i + 1) / 2) * kClearStep * (i % 2 ? 1.0f : -1.0f);
        ew::Vector3 p = At({preferred.heading + turn, preferred.distance});
        if (ClearOfTrees(trunks, p)) return p;
    }
    return At(preferred);
}

std::vector<ew::Vector3> Trunks(ew::World& w) {
    std::vector<ew::Vector3> out;
    for (Tree* tree : w.FindObjectsOfType<Tree>(/*includeInactive=*/true))
        out.push_back(tree->transform().position());
    return out;
}

float HeadingTowards(ew::Vector3 from, ew::Vector3 to) {
    return std::atan2(to.x - from.x, to.z - from.z) * ew::Mathf::Rad2Deg;
}

void BuildChest(ew::World& w, int index, ew::Vector3 position, bool rare) {
    auto* root = w.CreateObject("Chest_" + std::to_string(index + 1));
    root->transform().SetPositionAndRotation(
        position, ew::Quaternion::Euler(0, HeadingTowards(position, ew::Vector3::zero()), 0));
    root->AddComponent<net::NetworkedObject>()->sceneViewId = kFirstChestViewId + index;
    root->AddComponent<ew::SphereCollider>()->center = {0, kChestSize.y / 2, 0};

    const ew::Color wood = rare ? kRareWood : kChestWood;
    const float bodyHeight = kChestSize.y - kLidThickness;
    Block(w, "Body", root, {kChestSize.x, bodyHeight, kChestSize.z}, wood, {0, bodyHeight / 2, 0});
    // The lid turns about its hinge on the back top edge (local -z is the back: the front faces the fire).
    auto* hinge = w.CreateObject("LidHinge", root);
    hinge->transform().localPosition = {0, bodyHeight, -kChestSize.z / 2};
    Block(w, "Lid", hinge, {kChestSize.x, kLidThickness, kChestSize.z}, wood,
          {0, kLidThickness / 2, kChestSize.z / 2},
          /*solid=*/false);
    Block(w, "Clasp", hinge, {0.12f, 0.14f, 0.03f}, kIron, {0, 0, kChestSize.z + 0.015f}, /*solid=*/false);

    auto* chest = root->AddComponent<Chest>();
    chest->lid = &hinge->transform();
    chest->loot = rare ? kRareTable : kCommonTable;
    // The sphere trigger takes its radius from the chest when the chest is created.
    root->GetComponent<ew::SphereCollider>()->radius = chest->interactRadius;
}

KeySpawner* BuildKeySpawner(ew::World& w, int index, ew::Vector3 position, const char* key) {
    auto* root = w.CreateObject("KeySpawner_" + std::to_string(index + 1));
    root->transform().SetPosition(position + ew::Vector3(0, kKeyHeight, 0));
    root->AddComponent<net::NetworkedObject>()->sceneViewId = kFirstSpawnerViewId + index;
    auto* spawner = root->AddComponent<KeySpawner>();
    spawner->_IsActive = true;
    spawner->_keyTemplate = key;
    return spawner;
}

void BuildHut(ew::World& w, int index, const HutPlan& plan, KeySpawner* spawner) {
    const ew::Quaternion rotation = ew::Quaternion::Euler(0, plan.yaw, 0);
    const ew::Vector3 forward = rotation * ew::Vector3(0, 0, 1);
    auto* root = w.CreateObject("Hut_" + std::to_string(index + 1));
    root->transform().SetPositionAndRotation(plan.child + forward * kChildFromCentre, rotation);

    const float halfW = kHutWidth / 2, halfD = kHutDepth / 2;
    Block(w, "Floor", root, {kHutWidth, 0.05f, kHutDepth}, kHutWood, {0, 0.025f, 0});
    Block(w, "BackWall", root, {kHutWidth, kHutHeight, kWall}, kHutWood, {0, kHutHeight / 2, -halfD});
    Block(w, "LeftWall", root, {kWall, kHutHeight, kHutDepth}, kHutWood, {-halfW, kHutHeight / 2, 0});
    Block(w, "RightWall", root, {kWall, kHutHeight, kHutDepth}, kHutWood, {halfW, kHutHeight / 2, 0});
    const float side = (kHutWidth - kDoorWidth) / 2;
    Block(w, "FrontLeft", root, {side, kHutHeight, kWall}, kHutWood,
          {-(kDoorWidth + side) / 2, kHutHeight / 2, halfD});
    Block(w, "FrontRight", root, {side, kHutHeight, kWall}, kHutWood,
          {(kDoorWidth + side) / 2, kHutHeight / 2, halfD});
    Block(w, "Lintel", root, {kDoorWidth, kHutHeight - kDoorHeight, kWall}, kHutWood,
          {0, (kHutHeight + kDoorHeight) / 2, halfD});
    Block(w, "Roof", root, {kHutWidth + 0.6f, 0.2f, kHutDepth + 0.6f}, kRoof, {0, kHutHeight + 0.1f, 0});

    // The leaf hangs on its hinge at the doorway's left edge and reaches across the doorway.
    auto* hinge = w.CreateObject("DoorHinge", root);
    hinge->transform().localPosition = {-kDoorWidth / 2, 0, halfD};
    auto* leaf = Block(w, "Leaf", hinge, {kDoorWidth, kDoorHeight, kDoorThickness}, kDoorWood,
                       {kDoorWidth / 2, kDoorHeight / 2, 0});
    auto* padlock = Block(w, "Padlock", leaf, {0.12f, 0.16f, 0.06f}, kBrass,
                          {kDoorWidth / 2 - 0.2f, 0, kDoorThickness / 2 + 0.03f}, /*solid=*/false);

    auto* doorObj = w.CreateObject("Door", root);
    doorObj->transform().localPosition = {0, kDoorHeight / 2, halfD + kDoorTriggerDepth / 2 - 0.4f};
    doorObj->AddComponent<net::NetworkedObject>()->sceneViewId = kFirstDoorViewId + index;
    auto* trigger = doorObj->AddComponent<ew::BoxCollider>();
    trigger->isTrigger = true;
    trigger->size = {kDoorWidth + 0.6f, kDoorHeight, kDoorTriggerDepth};
    auto* door = doorObj->AddComponent<LockDoor>();
    door->_KeyName = plan.key;
    door->doorCollider = leaf->GetComponent<ew::BoxCollider>();
    door->lockMesh = padlock;
    door->doorTransform = &hinge->transform();
    door->_KeySpawner = spawner;
}

void BuildPanel(ew::World& w) {
    auto* root = w.CreateObject("ChestManager");
    auto* canvas = root->AddComponent<ew::Canvas>();
    canvas->sortingOrder = 11;  // over the HUD
    canvas->referenceResolution = {1920, 1080};
    canvas->matchWidthOrHeight = 0.5f;

    auto* panel = UiElement(w, "ChestPanel", root, kPanelAnchor, kPanelPosition, kPanelSize);
    auto* back = panel->AddComponent<ew::Image>();
    back->sprite = "panel_warm";
    back->color = ew::Color(1, 1, 1, 0.9f);
    // The whole panel is the button: press to hold, release or slide off to let go.
    panel->AddComponent<HoldButtonForwarder>();

    auto* textObj = UiElement(w, "Text", panel, {0.5f, 1}, {0, -40}, {kPanelSize.x - 20, 50});
    std::vector<LanguageSetup> texts;
    UiLocalized(w, textObj, kHoldText, 30, texts)->raycastTarget = false;

    auto* bar = UiElement(w, "ProgressBack", panel, {0.5f, 0}, {0, 35}, {kPanelSize.x - 40, 26});
    auto* barBack = bar->AddComponent<ew::Image>();
    barBack->color = ew::Color(0, 0, 0, 0.45f);
    barBack->raycastTarget = false;
    auto* fillObj = ew::CreateUIObject(w, "Fill", bar);
    fillObj->GetComponent<ew::RectTransform>()->Stretch();
    auto* fill = fillObj->AddComponent<ew::Image>();
    fill->color = ew::Color::FromBytes(235, 175, 60);
    fill->type = ew::Image::Type::Filled;
    fill->fillMethod = ew::Image::FillMethod::Horizontal;
    fill->raycastTarget = false;

    auto* manager = root->AddComponent<ChestManager>();
    manager->canvas = canvas;
    manager->panel = panel;
    manager->progressFill = fill;
    manager->languageSetups = std::move(texts);
}

}  // namespace

void BuildChests(ew::World& world) {
    const std::vector<ew::Vector3> trunks = Trunks(world);
    for (int i = 0; i < static_cast<int>(std::size(kChests)); ++i)
        BuildChest(world, i, ClearSpot(trunks, kChests[i].spot), kChests[i].rare);

    for (int i = 0; i < static_cast<int>(std::size(kHuts)); ++i) {
        const HutPlan& hut = kHuts[i];
        const ew::Vector3 centre =
            hut.child + ew::Quaternion::Euler(0, hut.yaw, 0) * ew::Vector3(0, 0, kChildFromCentre);
        // The spawner's spot, as seen from the fire, so ClearSpot can turn it out of the trees; the turn is
        // small (a few degrees at 60-120 m), so it stays 30-50 m from the hut.
        const ew::Vector3 wanted = centre + At({hut.keyHeading, hut.keyDistance});
        const Spot seen{HeadingTowards(ew::Vector3::zero(), wanted),
                        std::sqrt(wanted.x * wanted.x + wanted.z * wanted.z)};
        KeySpawner* spawner = BuildKeySpawner(world, i, ClearSpot(trunks, seen), hut.key);
        BuildHut(world, i, hut, spawner);
    }
    BuildPanel(world);
}

}  // namespace content
