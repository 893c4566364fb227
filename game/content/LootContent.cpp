// Loot templates: one world object per item that can lie in the world, named by the item id; the
// firewood drop a fallen tree leaves; the built woodpile.
#include <string>
#include <vector>

#include <engine/Render.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/FirewoodDrop.h"
#include "Enviroment/LootableObject.h"
#include "Enviroment/Woodpile.h"
#include "content/Items.h"
#include "content/LootParts.h"
#include "content/Pieces.h"

namespace content {

namespace {

// ---- the loot table ------------------------------------------------------------------------------
enum class Shape { Log, Box, Ball, Sapling };

struct LootRow {
    const char* id;
    Shape shape;
    ew::Vector3 size;  // Box: edges; Ball: radius in x; Log: radius x, length y
    ew::Color colour;
    CraftBlockType type = CraftBlockType::None;
    int blocks = 1;  // workbench blocks
    int fuel = 15;   // campfire fuel (wood only)
    float mass = 1.0f;
};

// Also colours the sapling's stem; the colour in a Sapling row goes to the crown.
const ew::Color kBark = ew::Color::FromBytes(110, 72, 40);
const ew::Color kRust = ew::Color::FromBytes(120, 110, 100);
const ew::Color kRawMeat = ew::Color::FromBytes(200, 80, 80);
const ew::Color kRawSteak = ew::Color::FromBytes(180, 50, 60);
const ew::Color kFriedMeat = ew::Color::FromBytes(140, 80, 40);
const ew::Color kFriedSteak = ew::Color::FromBytes(120, 60, 30);
const ew::Color kBerry = ew::Color::FromBytes(150, 30, 120);
const ew::Color kCarrot = ew::Color::FromBytes(240, 130, 30);
const ew::Color kFur = ew::Color::FromBytes(130, 130, 135);
const ew::Color kDuckFoot = ew::Color::FromBytes(230, 140, 50);
const ew::Color kCloth = ew::Color::FromBytes(240, 240, 230);
const ew::Color kKitRed = ew::Color::FromBytes(210, 40, 40);
const ew::Color kBrass = ew::Color::FromBytes(180, 150, 60);
const ew::Color kLeaves = ew::Color::FromBytes(60, 140, 50);
const ew::Color kKey = ew::Color::FromBytes(220, 180, 60);
constexpr CraftBlockType kNone = CraftBlockType::None;
constexpr CraftBlockType kWood = CraftBlockType::Wood;
constexpr CraftBlockType kMetal = CraftBlockType::Metal;

const std::vector<LootRow>& Rows() {
    // clang-format off
    static const std::vector<LootRow> rows = {
        // id          shape           size                   colour       class  blk fuel kg
        {"Firewood",   Shape::Log,     {0.1f, 0.7f, 0},       kBark,       kWood,  1, 15, 2.0f},
        {"Scrap",      Shape::Box,     {0.4f, 0.12f, 0.3f},   kRust,       kMetal, 2, 15, 2.0f},
        {"MeatRaw",    Shape::Box,     {0.25f, 0.1f, 0.18f},  kRawMeat,    kNone},
        {"SteakRaw",   Shape::Box,     {0.3f, 0.06f, 0.22f},  kRawSteak,   kNone},
        {"MeatFried",  Shape::Box,     {0.25f, 0.1f, 0.18f},  kFriedMeat},
        {"SteakFried", Shape::Box,     {0.3f, 0.06f, 0.22f},  kFriedSteak},
        {"Berry",      Shape::Ball,    {0.06f, 0, 0},         kBerry,      kNone, 1, 15, 0.1f},
        {"Carrot",     Shape::Log,     {0.04f, 0.22f, 0},     kCarrot,     kNone, 1, 15, 0.2f},
        {"Fur",        Shape::Box,     {0.45f, 0.05f, 0.35f}, kFur},
        {"Foot",       Shape::Log,     {0.06f, 0.3f, 0},      kDuckFoot},
        {"Bandage",    Shape::Box,     {0.15f, 0.08f, 0.15f}, kCloth,      kNone, 1, 15, 0.2f},
        {"HeathKit",   Shape::Box,     {0.3f, 0.15f, 0.22f},  kKitRed},
        {"Ammo",       Shape::Box,     {0.15f, 0.1f, 0.1f},   kBrass,      kNone, 1, 15, 0.3f},
        {"TreeSprout", Shape::Sapling, {0.03f, 0.4f, 0},      kLeaves,     kNone, 1, 15, 0.3f},
        {"Key_1",      Shape::Box,     {0.2f, 0.03f, 0.06f},  kKey,        kNone, 1, 15, 0.1f},
        {"Key_2",      Shape::Box,     {0.2f, 0.03f, 0.06f},  kKey,        kNone, 1, 15, 0.1f},
        {"Key_3",      Shape::Box,     {0.2f, 0.03f, 0.06f},  kKey,        kNone, 1, 15, 0.1f},
        {"Key_4",      Shape::Box,     {0.2f, 0.03f, 0.06f},  kKey,        kNone, 1, 15, 0.1f},
    };
    // clang-format on
    return rows;
}

ew::SceneObject* BuildLoot(ew::World& w, const LootRow& row) {
    ew::SceneObject* o = nullptr;
    switch (row.shape) {
        case Shape::Log:  // lying along x
            o = MakeLoot(w, row.id, ew::Mesh::Cylinder(row.size.x, row.size.y), row.colour, {0, 0, 90},
                         row.mass);
            break;
        case Shape::Box:
            o = MakeLoot(w, row.id, ew::Mesh::Box(row.size), row.colour, {}, row.mass);
            break;
        case Shape::Ball:
            o = MakeLoot(w, row.id, ew::Mesh::Sphere(row.size.x), row.colour, {}, row.mass);
            break;
        case Shape::Sapling: {
            // A stem standing up, with a small crown of leaves.
            o = MakeLoot(w, row.id, ew::Mesh::Cylinder(row.size.x, row.size.y), kBark, {}, row.mass);
            auto* crown = w.CreateObject("Crown", o);
            crown->transform().localPosition = {0, row.size.y * 0.45f, 0};
            crown->AddComponent<ew::MeshFilter>()->mesh = ew::Mesh::Cone(0.14f, 0.28f);
            crown->AddComponent<ew::MeshRenderer>()->materials = {
                ew::Material::Create("SproutLeaves", row.colour)};
            break;
        }
    }
    auto* loot = o->GetComponent<LootableObject>();
    loot->craftBlockType = row.type;
    loot->_SpawnBlockCount = row.blocks;
    loot->_FuelCount = row.fuel;
    // What the burning campfire turns it into (raw meat into roasted), from the item table.
    if (std::string roast = RoastsTo(row.id); !roast.empty()) loot->_RoastItemData = Item(roast);
    AddSaveMarker(o);
    return o;
}

// ---- the firewood drop ---------------------------------------------------------------------------
// Where the released objects appear around the foot of the fallen tree (position, Euler angles).
struct DropPoint {
    // Relative to the drop's root, since the points become local positions of its children.
    ew::Vector3 position;
    ew::Vector3 euler;
};
// The length of this array sets both the number of log children and _FirewoodCount, so adding an
// entry is enough to add a log.
constexpr DropPoint kLogPoints[] = {
    {{0.7f, 0.3f, 0.1f}, {0, 20, 0}},
    {{-0.4f, 0.3f, 0.6f}, {0, 75, 0}},
    {{-0.2f, 0.3f, -0.7f}, {0, -35, 0}},
};
// About 1.27 from the centre horizontally, while the logs lie about 0.7 out, which keeps the
// sprout clear of them.
constexpr DropPoint kSproutPoint = {{0.9f, 0.25f, 0.9f}, {0, 0, 0}};

// The children are bare transforms with no mesh, collider or body; they mark places and are handed
// to the FirewoodDrop component.
ew::SceneObject* BuildFirewoodDrop(ew::World& w) {
    auto* root = w.CreateObject("FirewoodDrop");
    root->AddComponent<net::NetworkedObject>();
    auto* drop = root->AddComponent<FirewoodDrop>();
    int i = 0;
    for (const DropPoint& p : kLogPoints) {
        auto* log = w.CreateObject("Log" + std::to_string(i++), root);
        log->transform().localPosition = p.position;
        log->transform().localRotation = ew::Quaternion::Euler(p.euler);
        drop->_FirewoodPrefans.emplace_back(log);
    }
    auto* sprout = w.CreateObject("Sprout", root);
    sprout->transform().localPosition = kSproutPoint.position;
    drop->_TreeSproutObject = sprout;
    drop->_FirewoodCount = static_cast<int>(std::size(kLogPoints));
    return root;
}

// ---- the woodpile ------------------------------------------------------------------------------------
ew::SceneObject* BuildWoodpile(ew::World& w) {
    auto* root = w.CreateObject("Woodpile");
    // Moved by its placing player while it is a preview; everybody sees it (and its logs) where it is.
    root->AddComponent<net::NetworkedObject>()->observeTransform = true;
    auto* pile = root->AddComponent<Woodpile>();

    // Two bearers the logs rest on, across the logs' length.
    auto bearerMat = ew::Material::Create("WoodpileBearer", ew::Color::FromBytes(90, 60, 35));
    for (float x : {-0.25f, 0.25f}) {
        auto* bearer = w.CreateObject("Bearer", root);
        bearer->transform().localPosition = {x, 0.04f, 0};
        bearer->AddComponent<ew::MeshFilter>()->mesh = ew::Mesh::Box({0.1f, 0.08f, 1.0f});
        bearer->AddComponent<ew::MeshRenderer>()->materials = {bearerMat};
        bearer->AddComponent<ew::BoxCollider>()->size = {0.1f, 0.08f, 1.0f};
    }
    // The stack: three logs per layer along z, centred on the woodpile; logs lie along x.
    auto* spawn = w.CreateObject("WoodSpawnPoint", root);
    spawn->transform().localPosition = {0, 0.18f, -0.35f};
    pile->woodSpawnPoint = &spawn->transform();
    pile->logEuler = ew::Vector3::zero();

    auto* trigger = root->AddComponent<ew::BoxCollider>();
    trigger->isTrigger = true;
    trigger->center = {0, 0.45f, 0};
    trigger->size = {1.2f, 0.9f, 1.3f};
    AddGhost(w, root);
    AddSaveMarker(root);
    return root;
}

}  // namespace

void RegisterLootTemplates(ew::World& world) {
    // Capturing row by reference is sound because it names an element of the static table, not a
    // loop-local copy; iterating by value would leave the builders with dangling references.
    for (const LootRow& row : Rows())
        world.RegisterTemplate(row.id, [&row](ew::World& w) { return BuildLoot(w, row); });
    world.RegisterTemplate("FirewoodDrop", BuildFirewoodDrop);
    world.RegisterTemplate("Woodpile", BuildWoodpile);
}

}  // namespace content
