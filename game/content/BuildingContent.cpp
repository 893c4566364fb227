// The buildings players place, the fairy, the fog walls and the forest floor.
//
//   Bed        networked building: a wooden frame with legs, mattress, pillow and a red blanket; Bed,
//              Ghost, save marker; its frame collider is on once placed
//   Trap       networked building: a steel base plate, a brass trigger plate and two toothed jaws hinged
//              along x (LeftJaw on −z, RightJaw on +z) that snap up to meet; Trap, Ghost, save marker;
//              the catch trigger on the root (IgnoreRaycast, so no aim or ground check stops at it)
//   FarmPlot   networked building: a plank frame around dark soil with three furrows; Ghost, save
//              marker (its growing belongs to the plot's own component)
//   Fairy      scene object at (30, 0, −25): the fairy (dress, head, hair, wings, a soft glow) by day, a
//              door table by night, the trigger that opens the HUD's fairy panel
//   FogWall_n  scene objects: grey-blue fog across three paths to the outer ring, fading once a player
//              walks in
//   Wreck_n    scene objects: old carts in the forest whose scrap (the workbench's metal) the master
//              lays out when the world starts
//   Ground     the FloorBlockSpawner's 20 × 20 floor blocks of 10 m (terrain, Ground layer), each with
//              a BlockDecorationSpawner of grass, stones, mushrooms and branches, over one solid slab
//
// AddGhost(root) makes a template a building: every renderer previews, every collider waits for the
// placement (switched off here, on when placed).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <engine/Audio.h>
#include <engine/Render.h>
#include <engine/SceneObject.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <engine/physics/LayerMask.h>
#include <net/scene/NetworkedObject.h>

#include "BlockDecorationSpawner/BlockDecorationSpawner.h"
#include "Enviroment/Bed.h"
#include "Enviroment/Fairy.h"
#include "Enviroment/FogTrigger.h"
#include "Enviroment/Ghost.h"
#include "Enviroment/Minimap.h"
#include "Enviroment/ScrapWreck.h"
#include "Enviroment/Trap.h"
#include "FloorBlockSpawner/FloorBlockSpawner.h"
#include "Player/PlayerLayers.h"
#include "content/Pieces.h"

namespace content {

namespace {

// ---- palette -------------------------------------------------------------------------------------------
const ew::Color kGhost(0.45f, 0.85f, 1.0f, 0.42f);   // the valid preview: a pale blue glass
const ew::Color kInvalid(1.0f, 0.25f, 0.2f, 0.48f);  // a refused spot: translucent red
const ew::Color kBedWood = ew::Color::FromBytes(140, 95, 55);
const ew::Color kMattress = ew::Color::FromBytes(235, 225, 200);
const ew::Color kPillow = ew::Color::FromBytes(250, 250, 245);
const ew::Color kBlanket = ew::Color::FromBytes(170, 50, 45);
const ew::Color kSteel = ew::Color::FromBytes(95, 100, 108);
const ew::Color kBrass = ew::Color::FromBytes(185, 150, 70);
const ew::Color kPlank = ew::Color::FromBytes(125, 85, 50);
const ew::Color kSoil = ew::Color::FromBytes(72, 50, 32);
const ew::Color kSoilRidge = ew::Color::FromBytes(88, 62, 40);
const ew::Color kDress = ew::Color::FromBytes(190, 140, 230);
const ew::Color kSkin = ew::Color::FromBytes(245, 210, 180);
const ew::Color kHair = ew::Color::FromBytes(250, 220, 120);
const ew::Color kWing(0.75f, 0.9f, 1.0f, 0.55f);
const ew::Color kGlow = ew::Color::FromBytes(255, 190, 240);
const ew::Color kTable = ew::Color::FromBytes(120, 80, 45);
const ew::Color kDoor = ew::Color::FromBytes(90, 120, 70);
const ew::Color kFog(0.62f, 0.68f, 0.78f, 0.72f);
const ew::Color kGrass = ew::Color::FromBytes(64, 84, 46);
const ew::Color kMoss = ew::Color::FromBytes(56, 76, 44);
const ew::Color kTuft = ew::Color::FromBytes(80, 120, 50);
const ew::Color kStone = ew::Color::FromBytes(120, 120, 115);
const ew::Color kMushroomCap = ew::Color::FromBytes(190, 60, 45);
const ew::Color kMushroomStem = ew::Color::FromBytes(235, 225, 205);
const ew::Color kBranch = ew::Color::FromBytes(95, 65, 40);

// ---- the world's layout ----------------------------------------------------------------------------------
const ew::Vector3 kFairyPosition{30, 0, -25};
constexpr float kFairyTriggerRadius = 3.0f;
struct FogWallPlace {
    ew::Vector3 position;
    float yaw;  // degrees; the wall runs along its local x
};
// Across the paths out of the middle ring, about 55 m out: north-west, east and south.
const FogWallPlace kFogWalls[] = {{{-40, 0, 40}, 45}, {{58, 0, 5}, 90}, {{-8, 0, -58}, 0}};
const ew::Vector3 kFogWallSize{18, 6, 1.5f};
constexpr int kFirstFogViewId = 860;
constexpr int kFairyViewId = 870;
// Two wrecks with four scrap each: enough metal for a bed and a trap or two; more comes from the chests.
struct WreckPlace {
    ew::Vector3 position;
    float yaw;
};
const WreckPlace kWrecks[] = {{{-17, 0, 9}, 30}, {{19, 0, 16}, -50}};
constexpr int kScrapPerWreck = 4;
const ew::Color kRustyIron = ew::Color::FromBytes(110, 80, 60);

// The floor: the forest square of CONTENT.md, 20 × 20 blocks of 10 m, at most 0.3 m above 0, flat in the
// camp's clearing (everything there stands at 0) and around the places that stand at 0 further out.
constexpr int kGridSide = 20;
constexpr float kBlockSize = 10;
constexpr float kFloorRise = 0.3f;
constexpr float kFlatCamp = 14;  // flat out to here from the fire, then rising over 8 m
constexpr int kDecorationsPerBlock = 2;

ew::MaterialPtr Solid(const char* name, ew::Color c) {
    return ew::Material::Create(name, c);
}

ew::SceneObject* Part(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector3 localPos,
                      ew::MeshPtr mesh, const ew::MaterialPtr& material,
                      ew::Vector3 euler = ew::Vector3::zero()) {
    auto* o = w.CreateObject(name, parent);
    o->transform().localPosition = localPos;
    o->transform().localRotation = ew::Quaternion::Euler(euler);
    o->AddComponent<ew::MeshFilter>()->mesh = std::move(mesh);
    o->AddComponent<ew::MeshRenderer>()->materials = {material};
    return o;
}

ew::AudioSource* Sound(ew::SceneObject* o, const char* clip, float length) {
    auto* s = o->AddComponent<ew::AudioSource>();
    s->clip = ew::AudioClip::Create(clip, length);
    s->playOnAwake = false;
    s->spatialBlend = 1;
    s->minDistance = 2;
    s->maxDistance = 30;
    return s;
}

// A building's networked root: placed by its player, moved by that player while it is a preview (the
// other peers follow its streamed pose), left in the room when the player goes.
ew::SceneObject* BuildingRoot(ew::World& w, const char* name) {
    auto* root = w.CreateObject(name);
    root->AddComponent<net::NetworkedObject>()->observeTransform = true;
    return root;
}

// ---- templates -------------------------------------------------------------------------------------------

ew::SceneObject* BuildBed(ew::World& w) {
    auto* root = BuildingRoot(w, "Bed");
    auto wood = Solid("BedWood", kBedWood);
    const float legH = 0.2f;
    for (int i = 0; i < 4; ++i) {
        const float x = (i % 2 == 0 ? -1 : 1) * 0.45f, z = (i < 2 ? -1 : 1) * 0.95f;
        Part(w, "Leg", root, {x, legH / 2, z}, ew::Mesh::Box({0.08f, legH, 0.08f}), wood);
    }
    Part(w, "Frame", root, {0, legH + 0.05f, 0}, ew::Mesh::Box({1.0f, 0.1f, 2.0f}), wood);
    Part(w, "Headboard", root, {0, 0.5f, -0.98f}, ew::Mesh::Box({1.0f, 0.6f, 0.06f}), wood);
    Part(w, "Footboard", root, {0, 0.4f, 0.98f}, ew::Mesh::Box({1.0f, 0.4f, 0.06f}), wood);
    Part(w, "Mattress", root, {0, legH + 0.17f, 0}, ew::Mesh::Box({0.92f, 0.14f, 1.9f}),
         Solid("BedMattress", kMattress));
    Part(w, "Pillow", root, {0, legH + 0.28f, -0.72f}, ew::Mesh::Box({0.6f, 0.1f, 0.32f}),
         Solid("BedPillow", kPillow));
    Part(w, "Blanket", root, {0, legH + 0.26f, 0.28f}, ew::Mesh::Box({0.96f, 0.06f, 1.3f}),
         Solid("BedBlanket", kBlanket));
    auto* frame = root->AddComponent<ew::BoxCollider>();
    frame->center = {0, 0.3f, 0};
    frame->size = {1.0f, 0.6f, 2.0f};
    root->AddComponent<Bed>();
    AddGhost(w, root);
    AddSaveMarker(root);
    return root;
}

// One jaw: a frame of three steel bars with teeth along its outer bar; its object is the hinge (at the
// trap's centre line), the frame reaches `side` × 0.3 m along z.
ew::SceneObject* BuildJaw(ew::World& w, const char* name, ew::SceneObject* root, float side,
                          const ew::MaterialPtr& steel) {
    auto* jaw = w.CreateObject(name, root);
    jaw->transform().localPosition = {0, 0.06f, 0};
    Part(w, "Bar", jaw, {0, 0, side * 0.28f}, ew::Mesh::Box({0.56f, 0.035f, 0.035f}), steel);
    for (float x : {-0.28f, 0.28f})
        Part(w, "Side", jaw, {x, 0, side * 0.14f}, ew::Mesh::Box({0.035f, 0.035f, 0.28f}), steel);
    for (int i = 0; i < 5; ++i) {
        const float x = -0.2f + 0.1f * static_cast<float>(i);
        Part(w, "Tooth", jaw, {x, 0.04f, side * 0.28f}, ew::Mesh::Cone(0.022f, 0.07f), steel);
    }
    return jaw;
}

ew::SceneObject* BuildTrap(ew::World& w) {
    auto* root = BuildingRoot(w, "Trap");
    root->layer = ew::Layers::IgnoreRaycast;
    auto steel = Solid("TrapSteel", kSteel);
    Part(w, "Base", root, {0, 0.02f, 0}, ew::Mesh::Cylinder(0.36f, 0.04f), steel);
    Part(w, "Plate", root, {0, 0.05f, 0}, ew::Mesh::Cylinder(0.12f, 0.02f), Solid("TrapPlate", kBrass));
    Part(w, "Spring", root, {0, 0.05f, 0}, ew::Mesh::Box({0.62f, 0.03f, 0.05f}), steel);
    auto* left = BuildJaw(w, "LeftJaw", root, -1, steel);
    auto* right = BuildJaw(w, "RightJaw", root, 1, steel);

    // The snap: a puff of dust that shows once the jaws close, and the clang.
    auto dust = ew::Material::Create("TrapDust", ew::Color(0.75f, 0.7f, 0.6f, 0.5f),
                                     ew::Material::Shader::Transparent);
    auto* fx = w.CreateObject("FX", root);
    for (int i = 0; i < 6; ++i) {
        const float a = static_cast<float>(i) * 60.0f * ew::Mathf::Deg2Rad;
        Part(w, "Puff", fx, {0.32f * std::cos(a), 0.08f, 0.32f * std::sin(a)}, ew::Mesh::Sphere(0.07f), dust);
    }
    fx->SetActive(false);

    auto* trigger = root->AddComponent<ew::BoxCollider>();
    trigger->isTrigger = true;
    trigger->center = {0, 0.25f, 0};
    trigger->size = {0.7f, 0.5f, 0.7f};

    auto* trap = root->AddComponent<Trap>();
    trap->leftJaw = &left->transform();
    trap->rightJaw = &right->transform();
    trap->_FX = fx;
    trap->_SnapSound = Sound(root, "TrapSnapHit", 0.4f);
    AddGhost(w, root);
    AddSaveMarker(root);
    return root;
}

ew::SceneObject* BuildFarmPlot(ew::World& w) {
    auto* root = BuildingRoot(w, "FarmPlot");
    const ew::Vector3 size{1.6f, 0.22f, 1.2f};
    auto plank = Solid("FarmPlotPlank", kPlank);
    for (float z : {-1.0f, 1.0f})
        Part(w, "Plank", root, {0, size.y / 2, z * (size.z / 2 - 0.04f)},
             ew::Mesh::Box({size.x, size.y, 0.08f}), plank);
    for (float x : {-1.0f, 1.0f})
        Part(w, "Plank", root, {x * (size.x / 2 - 0.04f), size.y / 2, 0},
             ew::Mesh::Box({0.08f, size.y, size.z - 0.16f}), plank);
    Part(w, "Soil", root, {0, size.y - 0.05f, 0}, ew::Mesh::Box({size.x - 0.16f, 0.06f, size.z - 0.16f}),
         Solid("FarmPlotSoil", kSoil));
    auto ridge = Solid("FarmPlotRidge", kSoilRidge);
    for (int i = 0; i < 3; ++i)
        Part(w, "Furrow", root, {-0.45f + 0.45f * static_cast<float>(i), size.y - 0.01f, 0},
             ew::Mesh::Box({0.14f, 0.05f, size.z - 0.24f}), ridge);
    auto* box = root->AddComponent<ew::BoxCollider>();
    box->center = {0, size.y / 2, 0};
    box->size = size;
    AddGhost(w, root);
    AddSaveMarker(root);
    AddFarmPlotParts(w, root);  // the carrots and their growth (content/EconomyContent.cpp)
    return root;
}

// ---- floor blocks and their decorations ----------------------------------------------------------------

ew::SceneObject* BuildFloorBlock(ew::World& w, const char* name, ew::Color colour) {
    auto* root = w.CreateObject(name);
    root->layer = PlayerLayers::Ground;
    // Flat until the spawner shapes it from the floor's height field.
    const int n = 2;
    root->AddComponent<ew::MeshFilter>()->mesh =
        ew::Mesh::Terrain({kBlockSize, 1, kBlockSize}, n, n, std::vector<float>(n * n, 0.0f));
    auto material = ew::Material::Create(name, colour);
    material->texture = "grass";
    root->AddComponent<ew::MeshRenderer>()->materials = {material};
    root->AddComponent<ew::TerrainCollider>()->SetHeights(n, n, kBlockSize, std::vector<float>(n * n, 0.0f));
    return root;
}

// Each decoration is one object with one mesh: the forest floor carries many of them.
ew::SceneObject* Decoration(ew::World& w, const char* name, ew::MeshPtr mesh, ew::Color colour,
                            ew::Vector3 scale = ew::Vector3::one()) {
    auto* root = w.CreateObject(name);
    root->AddComponent<ew::MeshFilter>()->mesh = std::move(mesh);
    auto* r = root->AddComponent<ew::MeshRenderer>();
    r->materials = {Solid(name, colour)};
    r->castShadows = false;
    root->transform().localScale = scale;
    return root;
}

void RegisterDecorations(ew::World& world) {
    // Pivots at the ground: the meshes are centred, so each is raised by half its height below.
    world.RegisterTemplate("DecoGrass", [](ew::World& w) {
        auto* o = Decoration(w, "DecoGrass", ew::Mesh::Cone(0.12f, 0.3f), kTuft);
        return o;
    });
    world.RegisterTemplate("DecoStone", [](ew::World& w) {
        return Decoration(w, "DecoStone", ew::Mesh::Sphere(0.16f), kStone, {1.3f, 0.6f, 1.0f});
    });
    world.RegisterTemplate("DecoMushroom", [](ew::World& w) {
        return Decoration(w, "DecoMushroom", ew::Mesh::Cone(0.08f, 0.16f), kMushroomCap);
    });
    world.RegisterTemplate("DecoBranch", [](ew::World& w) {
        auto* o = Decoration(w, "DecoBranch", ew::Mesh::Box({0.8f, 0.05f, 0.05f}), kBranch);
        return o;
    });
}

// The floor's shape at (x, z): 0 in the camp and rising softly beyond it, 0..1.
float FloorShape(float x, float z) {
    const float r = std::sqrt(x * x + z * z);
    const float t = std::clamp((r - kFlatCamp) / 8.0f, 0.0f, 1.0f);
    const float fade = t * t * (3 - 2 * t);
    const float wave = 0.5f + 0.25f * std::sin(x * 0.11f + 0.7f) * std::cos(z * 0.09f - 0.4f) +
                       0.25f * std::sin((x + z) * 0.05f + 1.3f);
    return fade * std::clamp(wave, 0.0f, 1.0f);
}

// ---- the fairy --------------------------------------------------------------------------------------------

void BuildFairy(ew::World& w) {
    auto* root = w.CreateObject("Fairy");
    root->transform().SetPosition(kFairyPosition);
    root->layer = ew::Layers::IgnoreRaycast;  // the trigger must not stop anyone's aim or ground check
    root->AddComponent<net::NetworkedObject>()->sceneViewId = kFairyViewId;
    auto* trigger = root->AddComponent<ew::SphereCollider>();
    trigger->isTrigger = true;
    trigger->radius = kFairyTriggerRadius;
    trigger->center = {0, 1, 0};

    auto* character = w.CreateObject("FairyCharacter", root);
    character->transform().localPosition = {0, 0.6f, 0};
    Part(w, "Dress", character, {0, 0.35f, 0}, ew::Mesh::Cone(0.25f, 0.7f), Solid("FairyDress", kDress));
    Part(w, "Head", character, {0, 0.85f, 0}, ew::Mesh::Sphere(0.16f), Solid("FairySkin", kSkin));
    Part(w, "Hair", character, {0, 0.92f, -0.03f}, ew::Mesh::Sphere(0.17f), Solid("FairyHair", kHair));
    auto wing = ew::Material::Create("FairyWing", kWing, ew::Material::Shader::Transparent);
    for (float side : {-1.0f, 1.0f})
        Part(w, "Wing", character, {side * 0.22f, 0.62f, -0.12f}, ew::Mesh::Box({0.4f, 0.5f, 0.02f}), wing,
             {0, side * 30.0f, side * 20.0f});
    auto* glow = w.CreateObject("Glow", character);
    glow->transform().localPosition = {0, 0.6f, 0};
    auto* light = glow->AddComponent<ew::Light>();
    light->type = ew::Light::Type::Point;
    light->color = kGlow;
    light->intensity = 1.4f;
    light->range = 5;

    // At night: a small table with a closed door standing on it, the sign that she is away.
    auto* table = w.CreateObject("DoorTable", root);
    auto tableWood = Solid("DoorTableWood", kTable);
    Part(w, "Top", table, {0, 0.75f, 0}, ew::Mesh::Box({1.0f, 0.06f, 0.6f}), tableWood);
    for (int i = 0; i < 4; ++i) {
        const float x = (i % 2 == 0 ? -1 : 1) * 0.44f, z = (i < 2 ? -1 : 1) * 0.24f;
        Part(w, "Leg", table, {x, 0.36f, z}, ew::Mesh::Box({0.06f, 0.72f, 0.06f}), tableWood);
    }
    Part(w, "Door", table, {0, 1.13f, 0}, ew::Mesh::Box({0.4f, 0.7f, 0.05f}), Solid("DoorTableDoor", kDoor));
    Part(w, "Knob", table, {0.13f, 1.1f, 0.035f}, ew::Mesh::Sphere(0.03f), Solid("DoorTableKnob", kBrass));
    table->SetActive(false);

    auto* fairy = root->AddComponent<Fairy>();
    fairy->_FairyCharacter = character;
    fairy->_DoorTable = table;
    fairy->_Collider = trigger;
    fairy->_GreetSound = Sound(root, "FairyBell", 0.6f);
}

void BuildFogWalls(ew::World& w) {
    int index = 0;
    for (const FogWallPlace& place : kFogWalls) {
        auto* root = w.CreateObject("FogWall_" + std::to_string(index + 1));
        root->transform().SetPosition(place.position);
        root->transform().SetRotation(ew::Quaternion::Euler(0, place.yaw, 0));
        root->layer = ew::Layers::IgnoreRaycast;
        root->AddComponent<net::NetworkedObject>()->sceneViewId = kFirstFogViewId + index;
        auto* trigger = root->AddComponent<ew::BoxCollider>();
        trigger->isTrigger = true;
        trigger->center = {0, kFogWallSize.y / 2, 0};
        trigger->size = kFogWallSize;
        auto* fogMesh = Part(w, "Fog", root, {0, kFogWallSize.y / 2, 0}, ew::Mesh::Box(kFogWallSize),
                             ew::Material::Create("Fog", kFog, ew::Material::Shader::Transparent));
        fogMesh->GetComponent<ew::MeshRenderer>()->castShadows = false;
        auto* fog = root->AddComponent<FogTrigger>();
        fog->renderer = fogMesh->GetComponent<ew::MeshRenderer>();
        fog->_FadeSound = Sound(root, "FogWindWhoosh", 1.0f);
        ++index;
    }
}

void BuildWrecks(ew::World& w) {
    int index = 0;
    auto wood = Solid("WreckWood", ew::Color::FromBytes(90, 70, 50));
    auto iron = Solid("WreckIron", kRustyIron);
    for (const WreckPlace& place : kWrecks) {
        auto* root = w.CreateObject("Wreck_" + std::to_string(++index));
        root->transform().SetPosition(place.position);
        root->transform().SetRotation(ew::Quaternion::Euler(0, place.yaw, 0));
        // A tipped cart: its bed on the ground at a slant, one wheel still on, one lying beside it.
        auto* bed =
            Part(w, "CartBed", root, {0, 0.3f, 0}, ew::Mesh::Box({1.4f, 0.12f, 2.2f}), wood, {0, 0, 12});
        bed->AddComponent<ew::BoxCollider>()->size = {1.4f, 0.12f, 2.2f};
        Part(w, "Side", root, {-0.66f, 0.5f, 0}, ew::Mesh::Box({0.08f, 0.4f, 2.2f}), wood, {0, 0, 12});
        Part(w, "Wheel", root, {0.8f, 0.45f, 0.6f}, ew::Mesh::Cylinder(0.45f, 0.08f), iron, {0, 0, 90});
        Part(w, "Wheel", root, {1.6f, 0.04f, -0.9f}, ew::Mesh::Cylinder(0.45f, 0.08f), iron, {0, 20, 0});
        Part(w, "Axle", root, {0.3f, 0.2f, 0.6f}, ew::Mesh::Cylinder(0.05f, 1.4f), iron, {0, 0, 90});
        auto* wreck = root->AddComponent<ScrapWreck>();
        for (int i = 0; i < kScrapPerWreck; ++i) {
            auto* p = w.CreateObject("ScrapPoint", root);
            const float a = static_cast<float>(i) * 90.0f * ew::Mathf::Deg2Rad;
            p->transform().localPosition = {2.0f * std::cos(a), 0.4f, 2.0f * std::sin(a) + 0.2f};
            wreck->_Points.emplace_back(&p->transform());
        }
    }
}

}  // namespace

void AddGhost(ew::World&, ew::SceneObject* root, Minimap* minimap) {
    if (!root) return;
    auto* ghost = root->AddComponent<Ghost>();
    ghost->ghostMaterial = ew::Material::Create("Ghost", kGhost, ew::Material::Shader::Transparent);
    ghost->invalidMaterial =
        ew::Material::Create("GhostInvalid", kInvalid, ew::Material::Shader::Transparent);
    for (auto* r : root->GetComponentsInChildren<ew::MeshRenderer>(true)) ghost->renderers.emplace_back(r);
    for (auto* c : root->GetComponentsInChildren<ew::Collider>(true)) {
        c->SetEnabled(false);
        ghost->_Colliders.emplace_back(c);
    }
    ghost->_Minimap = minimap;
}

void RegisterBuildingTemplates(ew::World& world) {
    world.RegisterTemplate("Bed", BuildBed);
    world.RegisterTemplate("Trap", BuildTrap);
    world.RegisterTemplate("FarmPlot", BuildFarmPlot);
    world.RegisterTemplate("FloorBlock",
                           [](ew::World& w) { return BuildFloorBlock(w, "FloorBlock", kGrass); });
    world.RegisterTemplate("FloorBlockMoss",
                           [](ew::World& w) { return BuildFloorBlock(w, "FloorBlockMoss", kMoss); });
    RegisterDecorations(world);
}

void BuildFloor(ew::World& world) {
    auto* ground = world.CreateObject("Ground");
    ground->layer = PlayerLayers::Ground;
    // One solid slab under the whole floor, its top at 0 (the floor's lowest): a height field is only a
    // surface, and a small thing falling fast can pass through it within one physics step.
    auto* slab = ground->AddComponent<ew::BoxCollider>();
    slab->size = {kGridSide * kBlockSize, 1, kGridSide * kBlockSize};
    auto* floor = ground->AddComponent<FloorBlockSpawner>();
    floor->blockTemplates = {{"FloorBlock", 80}, {"FloorBlockMoss", 20}};
    floor->gridWidth = kGridSide;
    floor->gridHeight = kGridSide;
    floor->blockSize = kBlockSize;
    floor->randomYOffset = kFloorRise;
    floor->heightField = FloorShape;
    floor->SpawnBlocks();
    // The spawner moved itself to the grid's first cell: the slab stays centred on the origin.
    slab->center = ew::Vector3(0, -0.5f, 0) - ground->transform().position();

    // Decorations on every block outside the camp's clearing; the block itself scatters them.
    for (ew::Transform* block : ground->transform().children()) {
        const ew::Vector3 centre = block->position() + ew::Vector3(kBlockSize / 2, 0, kBlockSize / 2);
        if (centre.magnitude() < kFlatCamp) continue;
        auto* deco = block->gameObject()->AddComponent<BlockDecorationSpawner>();
        deco->decorations = {{"DecoGrass", 100, {0.8f, 1.3f}},
                             {"DecoStone", 70, {0.7f, 1.4f}},
                             {"DecoMushroom", 40, {0.8f, 1.2f}},
                             {"DecoBranch", 50, {0.8f, 1.2f}}};
        deco->totalCount = kDecorationsPerBlock;
        deco->areaSize = {kBlockSize, kBlockSize};
        deco->areaOffset = {kBlockSize / 2, 0, kBlockSize / 2};
        deco->groundLayer = ew::LayerMask::Bit(PlayerLayers::Ground);
        deco->spawnOnStart = true;
    }
}

void BuildFairyAndFog(ew::World& world) {
    BuildFairy(world);
    BuildFogWalls(world);
    BuildWrecks(world);
}

}  // namespace content
