// The hand-held tools and the player's interaction parts.
//
// Every tool is one networked template, used both for the copy in a player's hand and for the object
// lying in the world after a drop: a body, a collider on the "Interactable" layer (so the aim can pick it
// up again), a LootableObject carrying the item's record and an outline for the aim's highlight.
//
//   Axe             three variants (starting, "Good Axe", "Unique Axe"): 10 / 20 / 35 damage
//   Revolver        Gun with a muzzle flash; hit effects "GunHitEffect" and "GunHitEffectCreature"
//   Spear           Spear marker; its physics switch freezes it and turns its collider off in hand
//   Bow             no behaviour of its own (a swing deals 0)
//   Old Flashlight, Big Flashlight   Fleshlight with a spot lamp
//
// The player gets PlayerInteractor and Backpack (three level meshes on its back).
#include <string>
#include <vector>

#include <engine/Particles.h>
#include <engine/Render.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Rigidbody.h>
#include <net/scene/NetworkedObject.h>

#include "AI/CreatureLayers.h"
#include "Enviroment/LootableObject.h"
#include "Enviroment/NetworkRigidbodyControl.h"
#include "Enviroment/Outline.h"
#include "Player/Axe.h"
#include "Player/Backpack.h"
#include "Player/Fleshlight.h"
#include "Player/Gun.h"
#include "Player/PlayerInteractor.h"
#include "Player/PlayerLayers.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerSetup.h"
#include "Player/PlayerStatus.h"
#include "Player/Spear.h"
#include "content/Items.h"
#include "content/Pieces.h"

namespace content {

namespace {

// ---- tuning ------------------------------------------------------------------------------------------
struct AxeVariant {
    const char* name;
    int damage;
    const char* icon;
    ew::Color head;
};
const AxeVariant kAxeVariants[] = {
    {"Axe", 10, "icon_axe", ew::Color::FromBytes(130, 130, 135)},
    {"Good Axe", 20, "icon_axe_good", ew::Color::FromBytes(190, 195, 205)},
    {"Unique Axe", 35, "icon_axe_unique", ew::Color::FromBytes(220, 170, 50)},
};
constexpr float kToolMass = 1.5f;
constexpr float kGunDamage = 25;
constexpr float kGunRange = 100;
constexpr float kHitEffectLifetime = 0.6f;
constexpr float kOldLampRange = 14, kOldLampIntensity = 1.2f, kOldLampAngle = 45;
constexpr float kBigLampRange = 24, kBigLampIntensity = 2.0f, kBigLampAngle = 55;
constexpr float kLightZoneRadius = 4;  // metres around a lit lamp that count as light for the moose

const ew::Color kWood = ew::Color::FromBytes(120, 80, 45);
const ew::Color kDarkMetal = ew::Color::FromBytes(55, 55, 60);
const ew::Color kLampBody = ew::Color::FromBytes(200, 70, 40);
const ew::Color kBigLampBody = ew::Color::FromBytes(40, 90, 170);
const ew::Color kCanvas = ew::Color::FromBytes(95, 110, 70);

// What a revolver shot can hit: the world and what the aim can hit, not the players' own capsules.
const int kShotMask = ew::LayerMask::Bit(ew::Layers::Default) | ew::LayerMask::Bit(PlayerLayers::Ground) |
                      ew::LayerMask::Bit(PlayerLayers::Interactable);

ew::SceneObject* Part(ew::World& w, const std::string& name, ew::SceneObject* parent, ew::Vector3 localPos,
                      ew::MeshPtr mesh, ew::Color color) {
    auto* o = w.CreateObject(name, parent);
    o->transform().localPosition = localPos;
    o->AddComponent<ew::MeshFilter>()->mesh = std::move(mesh);
    o->AddComponent<ew::MeshRenderer>()->materials = {ew::Material::Create(name, color)};
    return o;
}

struct ToolParts {
    ew::SceneObject* root = nullptr;
    ew::Rigidbody* body = nullptr;
    ew::BoxCollider* collider = nullptr;
    LootableObject* loot = nullptr;
};

// The common part of every tool: networked root on the interactable layer, body, box collider, loot.
ToolParts Tool(ew::World& w, const std::string& name, ew::Vector3 colliderSize, ew::Vector3 colliderCentre) {
    ToolParts t;
    t.root = w.CreateObject(name);
    t.root->layer = PlayerLayers::Interactable;
    t.root->AddComponent<net::NetworkedObject>();
    t.body = t.root->AddComponent<ew::Rigidbody>();
    t.body->mass = kToolMass;
    t.collider = t.root->AddComponent<ew::BoxCollider>();
    t.collider->size = colliderSize;
    t.collider->center = colliderCentre;
    t.loot = t.root->AddComponent<LootableObject>();
    t.loot->itemData = Item(name);
    return t;
}

// Highlight of the tool's main mesh when a player aims at it.
void AddOutline(ew::SceneObject* root, ew::SceneObject* meshObject) {
    auto* outline = root->AddComponent<Outline>();
    outline->outlineMaterial = ew::Material::Create("Outline", ew::Color::FromBytes(255, 240, 160));
    outline->rend = meshObject->GetComponent<ew::MeshRenderer>();
}

ew::SceneObject* BuildAxe(ew::World& w) {
    ToolParts t = Tool(w, "Axe", {0.2f, 0.8f, 0.12f}, {0, 0.35f, 0});
    // The axe never lies in the world (it cannot be dragged out of the inventory): it stays on its
    // carrier's bones, so its body only follows them and its collider is off.
    t.body->isKinematic = true;
    t.collider->SetEnabled(false);
    auto* axe = t.root->AddComponent<Axe>();
    for (const AxeVariant& v : kAxeVariants) {
        auto* mesh = w.CreateObject(v.name, t.root);
        Part(w, "Handle", mesh, {0, 0.35f, 0}, ew::Mesh::Cylinder(0.025f, 0.7f), kWood);
        Part(w, "Head", mesh, {0.06f, 0.65f, 0}, ew::Mesh::Box({0.16f, 0.12f, 0.03f}), v.head);
        mesh->SetActive(false);
        axe->_Axes.push_back(AxeSetup{v.name, v.damage, mesh, v.icon});
    }
    return t.root;
}

ew::SceneObject* HitEffect(ew::World& w, const char* name, ew::Color color) {
    auto* o = w.CreateObject(name);
    auto* ps = o->AddComponent<ew::ParticleSystem>();
    ps->looping = false;
    ps->duration = 0.1f;
    ps->startLifetime = kHitEffectLifetime;
    ps->startSpeed = 2.5f;
    ps->startSize = 0.08f;
    ps->startColor = color;
    ps->gravityModifier = 0.5f;
    ps->emissionRate = 150;
    ps->shape = ew::ParticleSystem::Shape::Hemisphere;  // outwards from the surface (+Z is the normal)
    ps->shapeRadius = 0.05f;
    ps->simulationSpace = ew::ParticleSystem::SimulationSpace::World;
    return o;
}

ew::SceneObject* BuildRevolver(ew::World& w) {
    ToolParts t = Tool(w, "Revolver", {0.06f, 0.16f, 0.28f}, {0, 0.05f, 0.05f});
    auto* body =
        Part(w, "Frame", t.root, {0, 0.05f, 0.02f}, ew::Mesh::Box({0.05f, 0.08f, 0.14f}), kDarkMetal);
    Part(w, "Barrel", t.root, {0, 0.07f, 0.15f}, ew::Mesh::Box({0.03f, 0.03f, 0.16f}), kDarkMetal);
    Part(w, "Grip", t.root, {0, -0.03f, -0.04f}, ew::Mesh::Box({0.04f, 0.12f, 0.05f}), kWood);
    auto* muzzle = w.CreateObject("MuzzleFlash", t.root);
    muzzle->transform().localPosition = {0, 0.07f, 0.24f};
    auto* flash = muzzle->AddComponent<ew::ParticleSystem>();
    flash->playOnAwake = false;
    flash->looping = false;
    flash->duration = 0.05f;
    flash->startLifetime = 0.08f;
    flash->startSpeed = 1;
    flash->startSize = 0.15f;
    flash->startColor = ew::Color::FromBytes(255, 210, 120);
    flash->emissionRate = 200;
    flash->shapeAngle = 15;
    auto* gun = t.root->AddComponent<Gun>();
    gun->muzzleFlashs = {flash};
    gun->hitEffects = {"GunHitEffect", "GunHitEffectCreature"};
    gun->damage = kGunDamage;
    gun->range = kGunRange;
    gun->layer = kShotMask;
    gun->rb = t.body;
    gun->currentAmmo = gun->maxAmmo;
    AddOutline(t.root, body);
    return t.root;
}

ew::SceneObject* BuildSpear(ew::World& w) {
    ToolParts t = Tool(w, "Spear", {0.08f, 1.6f, 0.08f}, {0, 0.8f, 0});
    auto* shaft = Part(w, "Shaft", t.root, {0, 0.75f, 0}, ew::Mesh::Cylinder(0.02f, 1.5f), kWood);
    Part(w, "Tip", t.root, {0, 1.5f, 0}, ew::Mesh::Cone(0.04f, 0.18f), kDarkMetal);
    t.root->AddComponent<Spear>();
    // Taken in hand, the spear is frozen and its collider goes off (the inventory sends the switch).
    auto* control = t.root->AddComponent<NetworkRigidbodyControl>();
    control->rb = t.body;
    control->_DisableCollider = true;
    control->cl = t.collider;
    AddOutline(t.root, shaft);
    return t.root;
}

ew::SceneObject* BuildBow(ew::World& w) {
    ToolParts t = Tool(w, "Bow", {0.1f, 1.1f, 0.1f}, {0, 0.55f, 0});
    // The bow has no held state of its own: it keeps a frozen body both in hand and where it is dropped.
    t.body->isKinematic = true;
    auto* limb = Part(w, "Limb", t.root, {0, 0.55f, 0}, ew::Mesh::Cylinder(0.02f, 1.1f), kWood);
    Part(w, "Grip", t.root, {0, 0.55f, 0}, ew::Mesh::Cylinder(0.03f, 0.14f), kDarkMetal);
    AddOutline(t.root, limb);
    return t.root;
}

ew::SceneObject* BuildFlashlight(ew::World& w, const std::string& name, ew::Color color, float range,
                                 float intensity, float angle, float size) {
    ToolParts t = Tool(w, name, {0.06f * size, 0.06f * size, 0.22f * size}, {0, 0, 0.05f * size});
    auto* case_ =
        Part(w, "Case", t.root, {0, 0, 0}, ew::Mesh::Box({0.05f * size, 0.05f * size, 0.2f * size}), color);
    Part(w, "Head", t.root, {0, 0, 0.12f * size}, ew::Mesh::Cylinder(0.04f * size, 0.05f * size), kDarkMetal);
    auto* lamp = w.CreateObject("LightGroup", t.root);
    lamp->transform().localPosition = {0, 0, 0.15f * size};
    auto* light = lamp->AddComponent<ew::Light>();
    light->type = ew::Light::Type::Spot;
    light->color = ew::Color::FromBytes(255, 240, 210);
    light->range = range;
    light->intensity = intensity;
    light->spotAngle = angle;
    light->innerSpotAngle = angle * 0.6f;
    // The glow that frightens the night moose: shown with the lamp. Wider than a wolf's reach, so a wolf
    // biting the carrier stands inside it and its bite's ray does not stop at it.
    auto* glow = w.CreateObject("LightZone", lamp);
    glow->layer = CreatureLayers::LightZone;
    auto* glowSphere = glow->AddComponent<ew::SphereCollider>();
    glowSphere->isTrigger = true;
    glowSphere->radius = kLightZoneRadius;
    lamp->SetActive(false);
    auto* fl = t.root->AddComponent<Fleshlight>();
    fl->_Name = name;
    fl->_LightGroup = lamp;
    fl->_Rg = t.body;
    fl->loot = t.loot;
    AddOutline(t.root, case_);
    return t.root;
}

ew::SceneObject* FindChild(ew::SceneObject* parent, const char* name) {
    ew::Transform* t = parent->transform().Find(name);
    return t ? t->gameObject() : nullptr;
}

}  // namespace

void RegisterToolTemplates(ew::World& world) {
    RegisterLightZoneLayer(world);
    world.RegisterTemplate("Axe", BuildAxe);
    world.RegisterTemplate("Revolver", BuildRevolver);
    world.RegisterTemplate("Spear", BuildSpear);
    world.RegisterTemplate("Bow", BuildBow);
    world.RegisterTemplate("Old Flashlight", [](ew::World& w) {
        return BuildFlashlight(w, "Old Flashlight", kLampBody, kOldLampRange, kOldLampIntensity,
                               kOldLampAngle, 1);
    });
    world.RegisterTemplate("Big Flashlight", [](ew::World& w) {
        return BuildFlashlight(w, "Big Flashlight", kBigLampBody, kBigLampRange, kBigLampIntensity,
                               kBigLampAngle, 1.4f);
    });
    world.RegisterTemplate("GunHitEffect", [](ew::World& w) {
        return HitEffect(w, "GunHitEffect", ew::Color::FromBytes(150, 140, 120));
    });
    world.RegisterTemplate("GunHitEffectCreature", [](ew::World& w) {
        return HitEffect(w, "GunHitEffectCreature", ew::Color::FromBytes(170, 20, 20));
    });
}

void AddInteractionParts(ew::World& world, ew::SceneObject* player) {
    auto* movement = player->GetComponent<PlayerMovement>();
    auto* interactor = player->AddComponent<PlayerInteractor>();
    interactor->_PlayerMovement = movement;
    interactor->_PlayerStatus = player->GetComponent<PlayerStatus>();
    interactor->_Animator = player->GetComponent<ew::Animator>();
    if (movement) interactor->_cam = movement->_MainCamera;
    interactor->_InteractMask = PlayerLayers::InteractMask;
    if (auto* setup = player->GetComponent<PlayerSetup>()) setup->_Interactor = interactor;

    // Backpack levels on the character's back: small, bigger, large.
    ew::SceneObject* body = FindChild(player, "Body");
    auto* holder = world.CreateObject("Backpack", body ? body : player);
    holder->transform().localPosition = {0, 1.15f, -0.38f};
    auto* backpack = player->AddComponent<Backpack>();
    const ew::Vector3 sizes[] = {{0.4f, 0.45f, 0.18f}, {0.46f, 0.6f, 0.24f}, {0.52f, 0.75f, 0.3f}};
    for (int i = 0; i < 3; ++i) {
        auto* level = Part(world, "Level" + std::to_string(i), holder, {0, 0, -sizes[i].z / 2},
                           ew::Mesh::Box(sizes[i]), kCanvas);
        level->SetActive(i == 0);
        backpack->_Backpack.push_back(level);
    }
}

}  // namespace content
