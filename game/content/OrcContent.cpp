// The orcs of the default world: the green and red orc templates, the arrow, the two orc houses and the
// orc manager with its three raid waves.
//
//   OrcGreen        NetworkedObject (position, rotation, "Walk" and "Weapon" stream from the master),
//   OrcRed          OrcMovement, NavMeshAgent, Animator, AudioSource, OrcAnimation, HealthBar; a capsule
//   │               body on the "Interactable" layer (the aim hits it); the green orc carries
//   │               OrcMeleeAttack and a club, the red one OrcBowAttack, a bow and a quiver
//   ├─ Model        Torso, Belly, Head, Jaw, Tusk_L/R, Eye_L/R, Leg_L/R and Arm_L/R pivots
//   │               (hip and shoulder) with their boxes, the weapon in the right or left hand
//   ├─ FirePoint    where arrows leave the bow (red orc)
//   └─ HealthCanvas world-space bar above the orc: Background / Fill
//
//   OrcArrow        NetworkedObject, ArrowProjectile, a thin trigger box with a kinematic body; shaft, tip
//                   and fletching
//
//   OrcHouse_1 (70, 0, 60)   from fire level 3: three green orcs
//   OrcHouse_2 (-75, 0, -65) from fire level 5: two green orcs, two red archers
//                            each a hut (walls, a thatched roof, a dark door, a totem) on a networked
//                            scene object with the trigger sphere; the orcs walk the forest's own
//                            navigation surface, the hut is an obstacle in it
//   OrcManager               waves 2 + 0, 3 + 1, 4 + 2 from six spawn points 80 m out; bound to the
//                            clock's night start
#include <cmath>
#include <string>

#include <engine/Animator.h>
#include <engine/Audio.h>
#include <engine/Render.h>
#include <engine/UI.h>
#include <engine/World.h>
#include <engine/navigation/NavMeshAgent.h>
#include <engine/navigation/NavMeshSurface.h>
#include <engine/physics/Collider.h>
#include <engine/physics/LayerMask.h>
#include <engine/physics/Rigidbody.h>
#include <net/scene/NetworkedObject.h>

#include "AI/ArrowProjectile.h"
#include "AI/HealthBar.h"
#include "AI/OrcAnimation.h"
#include "AI/OrcBowAttack.h"
#include "AI/OrcHouse.h"
#include "AI/OrcManager.h"
#include "AI/OrcMeleeAttack.h"
#include "AI/OrcMovement.h"
#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fireplace.h"
#include "Player/PlayerLayers.h"
#include "content/CreatureParts.h"
#include "content/Pieces.h"

namespace content {

namespace {

// ---- the orcs ------------------------------------------------------------------------------------
constexpr const char* kGreenTemplate = "OrcGreen";
constexpr const char* kRedTemplate = "OrcRed";
constexpr const char* kArrowTemplate = "OrcArrow";
constexpr const char* kLoot = "Scrap";  // an orc always leaves some metal behind
const ew::Color kGreenSkin = ew::Color::FromBytes(96, 140, 60);
const ew::Color kRedSkin = ew::Color::FromBytes(170, 62, 48);
const ew::Color kCloth = ew::Color::FromBytes(92, 70, 50);
const ew::Color kBelt = ew::Color::FromBytes(50, 38, 30);
const ew::Color kTusk = ew::Color::FromBytes(235, 228, 200);
const ew::Color kEye = ew::Color::FromBytes(250, 210, 40);
const ew::Color kWood = ew::Color::FromBytes(110, 76, 44);
const ew::Color kIron = ew::Color::FromBytes(120, 124, 130);
const ew::Color kString = ew::Color::FromBytes(225, 220, 205);
const ew::Color kFeather = ew::Color::FromBytes(200, 40, 40);
constexpr float kOrcSpeed = 3.2f;  // a little slower than a sprinting player
constexpr float kOrcRadius = 0.45f;
constexpr float kOrcHeight = 1.9f;
constexpr int kGreenHealth = 100;
constexpr int kRedHealth = 70;       // archers are frailer
constexpr float kBarHeight = 2.3f;   // metres above the orc's feet
constexpr float kBarScale = 0.008f;  // canvas units to metres (100 × 14 units = 0.8 m × 11 cm)
constexpr float kArrowSpeed = 20;

// ---- the houses and waves --------------------------------------------------------------------------
struct House {
    const char* name;
    ew::Vector3 position;
    int fireLevel;
    int viewId;
    int green, red;
};
// Scene view ids of creatures: 600-699 (the ponds have 600 and 601).
const House kHouses[] = {
    {"OrcHouse_1", {70, 0, 60}, 3, 610, 3, 0},
    {"OrcHouse_2", {-75, 0, -65}, 5, 611, 2, 2},
};
constexpr int kManagerViewId = 612;
constexpr float kOrcRing = 6;  // the orcs stand on a ring around their hut
struct Wave {
    int green, red;
};
const Wave kWaves[] = {{2, 0}, {3, 1}, {4, 2}};
constexpr float kRaidDistance = 80;  // spawn points on a ring this far from the fire
constexpr int kRaidPoints = 6;
constexpr float kRaidStartAngle = 15;  // degrees; keeps the points off the houses' directions

ew::SceneObject* Part(ew::World& w, const char* name, ew::SceneObject* parent, std::shared_ptr<ew::Mesh> mesh,
                      ew::Color color, ew::Vector3 at, ew::Vector3 euler = ew::Vector3::zero()) {
    auto* o = w.CreateObject(name, parent);
    o->transform().localPosition = at;
    o->transform().SetLocalEulerAngles(euler);
    o->AddComponent<ew::MeshFilter>()->mesh = std::move(mesh);
    o->AddComponent<ew::MeshRenderer>()->materials = {ew::Material::Create(name, color)};
    return o;
}

ew::SceneObject* Pivot(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector3 at) {
    auto* o = w.CreateObject(name, parent);
    o->transform().localPosition = at;
    return o;
}

// Streams the walk from the master: the bool "Walk" and the float "Weapon" (the triggers are fired on
// every peer by their own messages).
void StreamWalk(net::NetworkedObject* view, ew::Animator* animator) {
    ew::Ref<ew::Animator> anim(animator);
    view->writeObserved = [anim]() -> net::Value {
        net::Array a;
        if (anim) {
            a.emplace_back(anim->GetBool("Walk"));
            a.emplace_back(anim->GetFloat("Weapon"));
        }
        return net::Value(std::move(a));
    };
    view->readObserved = [anim](const net::Value& v) {
        const net::Array* a = v.As<net::Array>();
        if (!anim || !a || a->size() != 2) return;
        if (auto* b = (*a)[0].As<bool>()) anim->SetBool("Walk", *b);
        if (auto* f = (*a)[1].As<float>()) anim->SetFloat("Weapon", *f);
    };
}

HealthBar* AddBar(ew::World& w, ew::SceneObject* root) {
    const CreatureBar parts = BuildCreatureBar(w, root, kBarHeight, kBarScale);
    auto* canvasObj = parts.canvas;
    auto* fillImage = parts.fill;
    auto* bar = root->AddComponent<HealthBar>();
    bar->barRoot = canvasObj;
    bar->heathBar = fillImage;
    return bar;
}

enum class Weapon { Club, Bow };

ew::SceneObject* BuildOrc(ew::World& w, const char* name, ew::Color skin, Weapon weapon, int health) {
    auto* root = w.CreateObject(name);
    root->layer = PlayerLayers::Interactable;
    auto* view = root->AddComponent<net::NetworkedObject>();
    view->observeTransform = true;

    // A stocky figure: short thick legs, a broad torso over a belly, a low head with a jaw and tusks.
    auto* model = w.CreateObject("Model", root);
    auto* legL = Pivot(w, "Leg_L", model, {-0.2f, 0.75f, 0});
    auto* legR = Pivot(w, "Leg_R", model, {0.2f, 0.75f, 0});
    Part(w, "Thigh_L", legL, ew::Mesh::Box({0.26f, 0.75f, 0.3f}), kCloth, {0, -0.37f, 0});
    Part(w, "Thigh_R", legR, ew::Mesh::Box({0.26f, 0.75f, 0.3f}), kCloth, {0, -0.37f, 0});
    Part(w, "Foot_L", legL, ew::Mesh::Box({0.28f, 0.1f, 0.42f}), kBelt, {0, -0.7f, 0.06f});
    Part(w, "Foot_R", legR, ew::Mesh::Box({0.28f, 0.1f, 0.42f}), kBelt, {0, -0.7f, 0.06f});
    Part(w, "Belly", model, ew::Mesh::Sphere(0.38f), skin, {0, 0.95f, 0.05f});
    Part(w, "Belt", model, ew::Mesh::Box({0.72f, 0.14f, 0.5f}), kBelt, {0, 0.8f, 0});
    Part(w, "Torso", model, ew::Mesh::Box({0.8f, 0.6f, 0.48f}), skin, {0, 1.3f, 0});
    Part(w, "Head", model, ew::Mesh::Box({0.42f, 0.38f, 0.4f}), skin, {0, 1.78f, 0.08f});
    Part(w, "Jaw", model, ew::Mesh::Box({0.46f, 0.14f, 0.36f}), skin, {0, 1.6f, 0.14f});
    Part(w, "Tusk_L", model, ew::Mesh::Cone(0.04f, 0.16f), kTusk, {-0.14f, 1.7f, 0.3f});
    Part(w, "Tusk_R", model, ew::Mesh::Cone(0.04f, 0.16f), kTusk, {0.14f, 1.7f, 0.3f});
    Part(w, "Eye_L", model, ew::Mesh::Sphere(0.04f), kEye, {-0.1f, 1.84f, 0.28f});
    Part(w, "Eye_R", model, ew::Mesh::Sphere(0.04f), kEye, {0.1f, 1.84f, 0.28f});
    auto* armL = Pivot(w, "Arm_L", model, {-0.5f, 1.52f, 0});
    auto* armR = Pivot(w, "Arm_R", model, {0.5f, 1.52f, 0});
    Part(w, "UpperArm_L", armL, ew::Mesh::Box({0.22f, 0.7f, 0.24f}), skin, {0, -0.33f, 0});
    Part(w, "UpperArm_R", armR, ew::Mesh::Box({0.22f, 0.7f, 0.24f}), skin, {0, -0.33f, 0});
    Part(w, "Fist_L", armL, ew::Mesh::Sphere(0.13f), skin, {0, -0.72f, 0});
    Part(w, "Fist_R", armR, ew::Mesh::Sphere(0.13f), skin, {0, -0.72f, 0});

    auto* body = root->AddComponent<ew::CapsuleCollider>();
    body->radius = kOrcRadius;
    body->height = kOrcHeight;
    body->center = {0, kOrcHeight / 2, 0};

    auto* agent = root->AddComponent<ew::NavMeshAgent>();
    agent->speed = kOrcSpeed;
    agent->radius = kOrcRadius;
    agent->height = kOrcHeight;
    agent->angularSpeed = 360;
    agent->stoppingDistance = 0;

    auto* animator = root->AddComponent<ew::Animator>();
    animator->controller = "Orc";
    animator->AddParameter("Walk", ew::Animator::ParameterType::Bool);
    animator->AddParameter("Weapon", ew::Animator::ParameterType::Float);
    animator->AddParameter("GetHit", ew::Animator::ParameterType::Trigger);
    animator->AddParameter("Die", ew::Animator::ParameterType::Trigger);
    animator->AddParameter("Attack", ew::Animator::ParameterType::Trigger);
    StreamWalk(view, animator);

    auto* audio = root->AddComponent<ew::AudioSource>();
    audio->playOnAwake = false;
    audio->spatialBlend = 1;
    audio->maxDistance = 40;

    auto* movement = root->AddComponent<OrcMovement>();
    movement->_Health = health;
    movement->lootTemplate = kLoot;
    movement->animator = animator;
    movement->_AudioSource = audio;
    movement->_HitSound = ew::AudioClip::Create("OrcHurt", 0.35f);
    movement->_DeathSound = ew::AudioClip::Create("OrcDeathRoar", 1.0f);
    movement->healthBar = AddBar(w, root);

    if (weapon == Weapon::Club) {
        // The club hangs from the right fist, pointing forward and up.
        auto* club = Pivot(w, "Club", armR, {0, -0.72f, 0.05f});
        club->transform().SetLocalEulerAngles({70, 0, 0});
        Part(w, "Handle", club, ew::Mesh::Cylinder(0.05f, 0.7f), kWood, {0, 0.3f, 0});
        Part(w, "ClubHead", club, ew::Mesh::Cylinder(0.13f, 0.42f), kWood, {0, 0.8f, 0});
        Part(w, "Spike", club, ew::Mesh::Cone(0.05f, 0.14f), kIron, {0, 1.05f, 0});
        auto* melee = root->AddComponent<OrcMeleeAttack>();
        melee->animator = animator;
        melee->playerLayer = ew::LayerMask::Bit(PlayerLayers::Player);
        melee->_AudioSource = audio;
        melee->_SwingSound = ew::AudioClip::Create("ClubSwing", 0.3f);
        movement->_OrcMeleeAttack = melee;
    } else {
        // The bow is held upright in the left fist; the quiver rides on the back.
        auto* bow = Pivot(w, "Bow", armL, {0, -0.72f, 0.08f});
        bow->transform().SetLocalEulerAngles({-90, 0, 0});
        Part(w, "Grip", bow, ew::Mesh::Box({0.05f, 0.3f, 0.05f}), kWood, {0, 0, 0});
        Part(w, "Limb_Top", bow, ew::Mesh::Box({0.04f, 0.5f, 0.04f}), kWood, {0, 0.38f, -0.08f}, {-20, 0, 0});
        Part(w, "Limb_Bottom", bow, ew::Mesh::Box({0.04f, 0.5f, 0.04f}), kWood, {0, -0.38f, -0.08f},
             {20, 0, 0});
        Part(w, "String", bow, ew::Mesh::Box({0.012f, 1.1f, 0.012f}), kString, {0, 0, -0.2f});
        Part(w, "Quiver", model, ew::Mesh::Cylinder(0.1f, 0.6f), kBelt, {0.12f, 1.35f, -0.3f}, {-15, 0, 20});
        Part(w, "Fletch_1", model, ew::Mesh::Box({0.03f, 0.12f, 0.06f}), kFeather, {0.2f, 1.72f, -0.38f});
        Part(w, "Fletch_2", model, ew::Mesh::Box({0.03f, 0.12f, 0.06f}), kFeather, {0.1f, 1.74f, -0.36f});
        auto* firePoint = Pivot(w, "FirePoint", root, {-0.3f, 1.4f, 0.6f});
        auto* bowAttack = root->AddComponent<OrcBowAttack>();
        bowAttack->arrowTemplate = kArrowTemplate;
        bowAttack->firePoint = &firePoint->transform();
        bowAttack->playerLayer = ew::LayerMask::Bit(PlayerLayers::Player);
        bowAttack->animator = animator;
        bowAttack->_AudioSource = audio;
        bowAttack->_ShootSound = ew::AudioClip::Create("ArrowShot", 0.3f);
    }

    auto* pose = root->AddComponent<OrcAnimation>();
    pose->animator = animator;
    pose->model = &model->transform();
    pose->legLeft = &legL->transform();
    pose->legRight = &legR->transform();
    pose->armLeft = weapon == Weapon::Bow ? nullptr : &armL->transform();  // the bow arm stays raised
    pose->armRight = &armR->transform();
    if (weapon == Weapon::Bow) armL->transform().SetLocalEulerAngles({-80, 0, 0});
    return root;
}

ew::SceneObject* BuildArrow(ew::World& w) {
    auto* root = w.CreateObject(kArrowTemplate);
    root->layer = ew::Layers::IgnoreRaycast;  // nobody's aim stops at an arrow
    root->AddComponent<net::NetworkedObject>();
    Part(w, "Shaft", root, ew::Mesh::Box({0.03f, 0.03f, 0.7f}), kWood, {0, 0, 0});
    Part(w, "Tip", root, ew::Mesh::Cone(0.035f, 0.1f), kIron, {0, 0, 0.38f}, {90, 0, 0});
    Part(w, "Fletching_H", root, ew::Mesh::Box({0.12f, 0.01f, 0.14f}), kFeather, {0, 0, -0.3f});
    Part(w, "Fletching_V", root, ew::Mesh::Box({0.01f, 0.12f, 0.14f}), kFeather, {0, 0, -0.3f});
    auto* box = root->AddComponent<ew::BoxCollider>();
    box->isTrigger = true;
    box->size = {0.12f, 0.12f, 0.8f};
    root->AddComponent<ew::Rigidbody>()->isKinematic = true;
    auto* arrow = root->AddComponent<ArrowProjectile>();
    arrow->speed = kArrowSpeed;
    auto* audio = root->AddComponent<ew::AudioSource>();
    audio->spatialBlend = 1;
    audio->maxDistance = 25;
    audio->loop = true;
    audio->clip = ew::AudioClip::Create("ArrowWhoosh", 0.5f);
    audio->playOnAwake = true;
    return root;
}

void BuildHut(ew::World& w, ew::SceneObject* root) {
    const ew::Color wall = ew::Color::FromBytes(92, 66, 44);
    const ew::Color thatch = ew::Color::FromBytes(150, 120, 60);
    const ew::Color dark = ew::Color::FromBytes(30, 22, 18);
    const ew::Color bone = ew::Color::FromBytes(225, 215, 190);
    auto* hut = w.CreateObject("Hut", root);
    Part(w, "Walls", hut, ew::Mesh::Cylinder(3, 2.4f), wall, {0, 1.2f, 0});
    Part(w, "Roof", hut, ew::Mesh::Cone(3.8f, 2.6f), thatch, {0, 2.4f, 0});
    Part(w, "Door", hut, ew::Mesh::Box({1.1f, 1.8f, 0.1f}), dark, {0, 0.9f, 3.0f});
    Part(w, "TotemPole", hut, ew::Mesh::Cylinder(0.15f, 3), wall, {2.5f, 1.5f, 4.2f});
    Part(w, "TotemSkull", hut, ew::Mesh::Sphere(0.28f), bone, {2.5f, 3.1f, 4.2f});
    Part(w, "FirePit", hut, ew::Mesh::Cylinder(0.7f, 0.2f), dark, {-3, 0.1f, 4.5f});
    auto* walls = hut->AddComponent<ew::CapsuleCollider>();
    walls->radius = 3;
    walls->height = 6;
    walls->center = {0, 1.5f, 0};
    hut->AddComponent<ew::NavMeshObstacle>();
}

void BuildHouse(ew::World& w, const House& house, Fireplace* fire) {
    auto* root = w.CreateObject(house.name);
    root->layer = ew::Layers::IgnoreRaycast;  // the trigger sphere must not stop anyone's aim
    root->transform().SetPosition(house.position);
    root->transform().SetRotation(
        ew::Quaternion::LookRotation(-house.position.normalized()));  // door to camp
    root->AddComponent<net::NetworkedObject>()->sceneViewId = house.viewId;
    BuildHut(w, root);

    auto* group = w.CreateObject("Orcs", root);
    auto* orcHouse = root->AddComponent<OrcHouse>();
    auto* sphere = root->AddComponent<ew::SphereCollider>();
    sphere->isTrigger = true;
    sphere->radius = orcHouse->deactivateRadius;
    orcHouse->sphereCollider = sphere;
    orcHouse->groupRoot = &group->transform();
    orcHouse->_FireplaceLevel = house.fireLevel;
    orcHouse->_Fireplace = fire;
    const int count = house.green + house.red;
    for (int i = 0; i < count; ++i) {
        float degrees = 30.0f + static_cast<float>(i) * (300.0f / static_cast<float>(count));
        float angle = degrees * ew::Mathf::Deg2Rad;
        auto* p = w.CreateObject("OrcPoint_" + std::to_string(i + 1), root);
        p->transform().localPosition = {kOrcRing * std::sin(angle), 0, kOrcRing * std::cos(angle)};
        p->transform().SetLocalEulerAngles({0, degrees, 0});  // looking out from the hut
        orcHouse->spawns.push_back({&p->transform(), i < house.green ? kGreenTemplate : kRedTemplate});
    }
}

void BuildOrcManager(ew::World& w, DayNightCycle* clock) {
    auto* root = w.CreateObject("OrcManager");
    root->AddComponent<net::NetworkedObject>()->sceneViewId = kManagerViewId;
    auto* manager = root->AddComponent<OrcManager>();
    manager->greenOrcTemplate = kGreenTemplate;
    manager->redOrcTemplate = kRedTemplate;
    manager->_DayNightCycle = clock;
    std::vector<ew::Ref<ew::Transform>> points;
    for (int i = 0; i < kRaidPoints; ++i) {
        float angle = (kRaidStartAngle + static_cast<float>(i) * (360.0f / kRaidPoints)) * ew::Mathf::Deg2Rad;
        auto* p = w.CreateObject("RaidPoint_" + std::to_string(i + 1), root);
        p->transform().SetPosition({kRaidDistance * std::sin(angle), 0, kRaidDistance * std::cos(angle)});
        points.emplace_back(&p->transform());
    }
    for (const Wave& wave : kWaves) manager->waves.push_back({wave.green, wave.red, points});
}

}  // namespace

void BuildOrcs(ew::World& world) {
    auto fires = world.FindObjectsOfType<Fireplace>(true);
    Fireplace* fire = fires.empty() ? nullptr : fires.front();
    for (const House& house : kHouses) BuildHouse(world, house, fire);
    auto clocks = world.FindObjectsOfType<DayNightCycle>(true);
    BuildOrcManager(world, clocks.empty() ? nullptr : clocks.front());
}

void RegisterOrcTemplates(ew::World& world) {
    world.RegisterTemplate(kGreenTemplate, [](ew::World& w) {
        return BuildOrc(w, kGreenTemplate, kGreenSkin, Weapon::Club, kGreenHealth);
    });
    world.RegisterTemplate(kRedTemplate, [](ew::World& w) {
        return BuildOrc(w, kRedTemplate, kRedSkin, Weapon::Bow, kRedHealth);
    });
    world.RegisterTemplate(kArrowTemplate, [](ew::World& w) { return BuildArrow(w); });
}

}  // namespace content
