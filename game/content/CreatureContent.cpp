// The creatures of the default world: the "Duck" and "Wolf" templates, the two ponds whose spawners show
// ducks, the creature spawner with its slots, and the night moose with its manager.
//
//   Duck            NetworkedObject (position, rotation and the "Run" bool stream from the master),
//   │               DuckAI, NavMeshAgent, Animator, AudioSource; a box body on the "Interactable" layer
//   │               (the aim and the revolver hit it)
//   ├─ Body, Head, Beak, Foot_L, Foot_R     white body, orange beak and feet
//   └─ HealthCanvas  world-space bar above the duck (hidden until hit): Background / Fill
//
//   Pond_1 (40, 0, 40)  from fire level 0      DuckSpawner on a networked scene object with the trigger
//   Pond_2 (-50, 0, 30) from fire level 2      sphere; four spawn points on a ring; a water disc; a
//                                              "PondBank" slab marked walkable, the ducks' navigation mesh
//
//   Wolf            NetworkedObject (transform; speed, health, state and target stream from the master),
//   │               WolfAI, NavMeshAgent, Animator ("Speed", "Attack", "GetHit", "Die"), AudioSource,
//   │               CreaturePose; a box body on the "Interactable" layer
//   ├─ Body         grey torso with the neck; Head (snout, nose, ears, eyes), Leg_FL … Leg_BR, Tail
//   └─ HealthCanvas HealthBar: world-space bar above the wolf (hidden until hit): Background / Fill
//
//   CreatureSpawner AISpawner: wolves 60 m out, two each from fire levels 0, 2, 4 and 6; two ducks from 1
//   Moose (620)     MooseAI on a networked scene object, hidden until night: a dark body on long legs,
//                   pale antlers, glowing eyes; NavMeshAgent, Animator ("Walk", "Scare", "Attack"),
//                   AudioSource, CreaturePose
//   MooseManager (621)  MooseManager
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <engine/Animator.h>
#include <engine/Audio.h>
#include <engine/Render.h>
#include <engine/UI.h>
#include <engine/World.h>
#include <engine/navigation/NavMeshAgent.h>
#include <engine/navigation/NavMeshSurface.h>
#include <engine/physics/Collider.h>
#include <engine/physics/LayerMask.h>
#include <engine/physics/Physics.h>
#include <net/scene/NetworkedObject.h>

#include "AI/AISpawner.h"
#include "AI/CreatureLayers.h"
#include "AI/CreaturePose.h"
#include "AI/DuckAI.h"
#include "AI/DuckSpawner.h"
#include "AI/HealthBar.h"
#include "AI/MooseAI.h"
#include "AI/MooseManager.h"
#include "AI/WolfAI.h"
#include "Enviroment/Fireplace.h"
#include "Player/PlayerLayers.h"
#include "content/CreatureParts.h"
#include "content/Pieces.h"

namespace content {

namespace {

// ---- the duck ------------------------------------------------------------------------------------
constexpr const char* kDuckTemplate = "Duck";
const ew::Color kDuckWhite = ew::Color::FromBytes(245, 245, 240);
const ew::Color kDuckOrange = ew::Color::FromBytes(240, 140, 40);
const ew::Color kBarBack = ew::Color::FromBytes(40, 30, 30);
const ew::Color kBarFill = ew::Color::FromBytes(200, 50, 40);
constexpr float kDuckSpeed = 1.5f;  // a waddle; a fleeing duck runs at the same pace
constexpr float kDuckRadius = 0.3f;
constexpr float kDuckHeight = 0.6f;
constexpr float kBarHeight = 0.9f;   // metres above the duck's feet
constexpr float kBarScale = 0.005f;  // canvas units to metres (100 × 14 units = 0.5 m × 7 cm)

// ---- the ponds -----------------------------------------------------------------------------------
struct Pond {
    const char* name;
    ew::Vector3 position;
    int fireLevel;
    int viewId;
};
constexpr int kDucksPerPond = 4;
constexpr float kRingRadius = 5;  // the ducks start on a ring around the water
constexpr float kWaterRadius = 3.5f;
constexpr float kBankSize = 34;  // walkable square: walk radius 8 + flight 6 + sampling 3, both sides
const ew::Color kWater = ew::Color::FromBytes(70, 110, 150);
// Scene view ids of creatures: 600-699.
const Pond kPonds[] = {
    {"Pond_1", {40, 0, 40}, 0, 600},
    {"Pond_2", {-50, 0, 30}, 2, 601},
};

ew::SceneObject* Part(ew::World& w, const char* name, ew::SceneObject* parent, std::shared_ptr<ew::Mesh> mesh,
                      const std::shared_ptr<ew::Material>& mat, ew::Vector3 at) {
    auto* o = w.CreateObject(name, parent);
    o->transform().localPosition = at;
    o->AddComponent<ew::MeshFilter>()->mesh = std::move(mesh);
    o->AddComponent<ew::MeshRenderer>()->materials = {mat};
    return o;
}

// Streams the creature's observed state from the master: the animator's walk, the health and the state
// its component writes. The triggers the master alone fires stream with it (StreamAnimatorTriggers);
// those fired by a remote call to all play where they are set.
template <class Creature>
void StreamState(net::NetworkedObject* view, Creature* creature) {
    ew::Ref<Creature> c(creature);
    view->writeObserved = [c]() -> net::Value { return c ? c->WriteObserved() : net::Value(); };
    view->readObserved = [c](const net::Value& v) {
        if (c) c->ReadObserved(v);
    };
}

using Bar = CreatureBar;
Bar BuildBar(ew::World& w, ew::SceneObject* root, float height, float width = 100) {
    return BuildCreatureBar(w, root, height, kBarScale, width);
}

// The parts every creature template has: a navigation agent, an animator with its parameters, and a
// voice heard around it.
ew::NavMeshAgent* AddAgent(ew::SceneObject* root, float radius, float height, float speed,
                           float stoppingDistance) {
    auto* agent = root->AddComponent<ew::NavMeshAgent>();
    agent->radius = radius;
    agent->height = height;
    agent->speed = speed;
    agent->stoppingDistance = stoppingDistance;
    return agent;
}
ew::Animator* AddAnimator(
    ew::SceneObject* root, const char* controller,
    std::initializer_list<std::pair<const char*, ew::Animator::ParameterType>> parameters) {
    auto* animator = root->AddComponent<ew::Animator>();
    animator->controller = controller;
    for (const auto& [name, type] : parameters) animator->AddParameter(name, type);
    return animator;
}
ew::AudioSource* AddVoice(ew::SceneObject* root, float maxDistance) {
    auto* audio = root->AddComponent<ew::AudioSource>();
    audio->spatialBlend = 1;
    audio->maxDistance = maxDistance;
    return audio;
}

ew::SceneObject* BuildDuck(ew::World& w) {
    auto* root = w.CreateObject(kDuckTemplate);
    root->layer = PlayerLayers::Interactable;
    auto* view = root->AddComponent<net::NetworkedObject>();
    view->observeTransform = true;

    auto white = ew::Material::Create("DuckWhite", kDuckWhite);
    auto orange = ew::Material::Create("DuckOrange", kDuckOrange);
    Part(w, "Body", root, ew::Mesh::Sphere(0.22f), white, {0, 0.28f, 0});
    Part(w, "Head", root, ew::Mesh::Sphere(0.12f), white, {0, 0.5f, 0.16f});
    Part(w, "Beak", root, ew::Mesh::Box({0.08f, 0.03f, 0.1f}), orange, {0, 0.48f, 0.3f});
    Part(w, "Foot_L", root, ew::Mesh::Box({0.07f, 0.02f, 0.1f}), orange, {-0.08f, 0.01f, 0.04f});
    Part(w, "Foot_R", root, ew::Mesh::Box({0.07f, 0.02f, 0.1f}), orange, {0.08f, 0.01f, 0.04f});

    auto* body = root->AddComponent<ew::BoxCollider>();
    body->size = {0.45f, 0.6f, 0.6f};
    body->center = {0, 0.3f, 0.05f};

    AddAgent(root, kDuckRadius, kDuckHeight, kDuckSpeed, 0);
    using Param = ew::Animator::ParameterType;
    auto* animator = AddAnimator(root, "Duck",
                                 {{"Run", Param::Bool}, {"Jump", Param::Trigger}, {"Pecks", Param::Trigger}});
    auto* audio = AddVoice(root, 30);

    Bar bar = BuildBar(w, root, kBarHeight);

    auto* duck = root->AddComponent<DuckAI>();
    duck->animator = animator;
    duck->meatTemplate = "MeatRaw";
    duck->footTemplate = "Foot";
    duck->healthBarCanvas = bar.canvas;
    duck->fillImage = bar.fill;
    duck->_AudioSource = audio;
    duck->_QuackSound = ew::AudioClip::Create("Quack", 0.4f);
    StreamState(view, duck);
    view->StreamAnimatorTriggers(animator, {"Jump", "Pecks"});  // the flight and the pecking: master only
    return root;
}

void BuildPond(ew::World& w, const Pond& pond, Fireplace* fire) {
    auto* root = w.CreateObject(pond.name);
    root->layer = ew::Layers::IgnoreRaycast;  // the trigger sphere must not stop anyone's aim
    root->transform().SetPosition(pond.position);
    root->AddComponent<net::NetworkedObject>()->sceneViewId = pond.viewId;

    auto* water = Part(w, "Water", root, ew::Mesh::Cylinder(kWaterRadius, 0.02f),
                       ew::Material::Create("PondWater", kWater), {0, 0.01f, 0});
    water->layer = ew::Layers::Water;

    // The ducks' ground: a slab level with the forest floor, marked walkable for the navigation mesh.
    auto* bank = w.CreateObject("PondBank", root);
    bank->layer = PlayerLayers::Ground;
    bank->transform().localPosition = {0, -0.5f, 0};
    bank->AddComponent<ew::BoxCollider>()->size = {kBankSize, 1, kBankSize};
    bank->AddComponent<ew::NavMeshSurface>();

    auto* spawner = root->AddComponent<DuckSpawner>();
    auto* sphere = root->AddComponent<ew::SphereCollider>();
    sphere->isTrigger = true;
    sphere->radius = spawner->deactivateRadius;
    spawner->sphereCollider = sphere;
    spawner->_FireplaceLevel = pond.fireLevel;
    spawner->_Fireplace = fire;
    for (int i = 0; i < kDucksPerPond; ++i) {
        float angle = static_cast<float>(i) * (360.0f / kDucksPerPond) * ew::Mathf::Deg2Rad;
        auto* p = w.CreateObject("DuckPoint_" + std::to_string(i + 1), root);
        p->transform().localPosition = {kRingRadius * std::sin(angle), 0, kRingRadius * std::cos(angle)};
        p->transform().SetRotation(ew::Quaternion::Euler(0, static_cast<float>(i) * 90.0f + 90.0f, 0));
        spawner->spawns.push_back({&p->transform(), kDuckTemplate});
    }
}

// ---- the wolf ------------------------------------------------------------------------------------
constexpr const char* kWolfTemplate = "Wolf";
const ew::Color kWolfGrey = ew::Color::FromBytes(120, 122, 128);
const ew::Color kWolfDark = ew::Color::FromBytes(70, 72, 78);
const ew::Color kWolfPale = ew::Color::FromBytes(190, 190, 185);
const ew::Color kWolfEye = ew::Color::FromBytes(235, 200, 60);
constexpr float kWolfSpeed = 5.5f;  // between a player's walk (5) and sprint (8): running away works
constexpr float kWolfRadius = 0.4f;
constexpr float kWolfHeight = 0.9f;
constexpr float kWolfHip = 0.5f;  // height of the legs' pivots
constexpr float kWolfBarHeight = 1.3f;

// ---- the creature spawner ------------------------------------------------------------------------
struct WolfSlot {
    float heading;  // degrees from +z, clockwise seen from above
    int level;
};
constexpr float kWolfRing = 60;
const WolfSlot kWolfSlots[] = {{20, 0}, {200, 0}, {65, 2}, {245, 2}, {110, 4}, {290, 4}, {155, 6}, {335, 6}};
struct DuckSlot {
    ew::Vector3 position;
    int level;
};
const DuckSlot kDuckSlots[] = {{{-20, 0, 55}, 1}, {{25, 0, -55}, 1}};

// ---- the moose -----------------------------------------------------------------------------------
constexpr int kMooseViewId = 620;
constexpr int kMooseManagerViewId = 621;
const ew::Color kMooseDark = ew::Color::FromBytes(52, 38, 30);
const ew::Color kMooseDarker = ew::Color::FromBytes(36, 27, 22);
const ew::Color kAntler = ew::Color::FromBytes(225, 215, 190);
const ew::Color kMooseEye = ew::Color::FromBytes(255, 230, 120);
constexpr float kMooseRadius = 0.5f;
constexpr float kMooseHeight = 2.2f;
constexpr float kMooseHip = 1.25f;
constexpr float kMooseLightCheck = 2.5f;
const ew::Vector3 kMooseHome{0, 0, 90};  // where the hidden moose waits; every night begins with a warp

// A leg: a pivot at the hip with the limb hanging from it, so that turning the pivot swings the leg.
ew::Transform* Leg(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector3 hip, ew::Vector3 size,
                   const std::shared_ptr<ew::Material>& mat) {
    auto* pivot = w.CreateObject(name, parent);
    pivot->transform().localPosition = hip;
    Part(w, "Limb", pivot, ew::Mesh::Box(size), mat, {0, -size.y / 2, 0});
    return &pivot->transform();
}

// Four legs hanging from the body, `halfWidth` to each side and `halfLength` to the front and back; as
// the pose swings them, a front leg goes with the opposite hind leg.
std::vector<CreaturePose::Leg> FourLegs(ew::World& w, ew::SceneObject* body, float halfWidth,
                                        float halfLength, ew::Vector3 size,
                                        const std::shared_ptr<ew::Material>& mat) {
    auto* fl = Leg(w, "Leg_FL", body, {-halfWidth, 0, halfLength}, size, mat);
    auto* fr = Leg(w, "Leg_FR", body, {halfWidth, 0, halfLength}, size, mat);
    auto* bl = Leg(w, "Leg_BL", body, {-halfWidth, 0, -halfLength}, size, mat);
    auto* br = Leg(w, "Leg_BR", body, {halfWidth, 0, -halfLength}, size, mat);
    return {{fl, 0}, {br, 0}, {fr, 0.5f}, {bl, 0.5f}};
}

// The pose that moves the creature's parts from its animator.
CreaturePose* AddPose(ew::SceneObject* root, ew::Animator* animator, std::vector<CreaturePose::Leg> legs,
                      ew::SceneObject* body, ew::SceneObject* head, ew::SceneObject* tail) {
    auto* pose = root->AddComponent<CreaturePose>();
    pose->animator = animator;
    pose->legs = std::move(legs);
    pose->body = &body->transform();
    pose->head = &head->transform();
    pose->tail = &tail->transform();
    return pose;
}

ew::SceneObject* BuildWolf(ew::World& w) {
    auto* root = w.CreateObject(kWolfTemplate);
    root->layer = PlayerLayers::Interactable;
    auto* view = root->AddComponent<net::NetworkedObject>();
    view->observeTransform = true;

    auto grey = ew::Material::Create("WolfGrey", kWolfGrey);
    auto dark = ew::Material::Create("WolfDark", kWolfDark);
    auto pale = ew::Material::Create("WolfPale", kWolfPale);
    auto eye = ew::Material::Create("WolfEye", kWolfEye);
    eye->emissionColor = kWolfEye * 0.6f;

    // The body carries everything that moves with it (it rolls over at death); the legs hang from it.
    auto* body = w.CreateObject("Body", root);
    body->transform().localPosition = {0, kWolfHip, 0};
    Part(w, "Torso", body, ew::Mesh::Box({0.36f, 0.34f, 0.95f}), grey, {0, 0.08f, 0});
    Part(w, "Chest", body, ew::Mesh::Box({0.34f, 0.28f, 0.3f}), pale, {0, 0.02f, 0.36f});
    Part(w, "Neck", body, ew::Mesh::Box({0.24f, 0.26f, 0.26f}), grey, {0, 0.2f, 0.52f});
    auto* head = w.CreateObject("Head", body);
    head->transform().localPosition = {0, 0.3f, 0.66f};
    Part(w, "Skull", head, ew::Mesh::Box({0.26f, 0.22f, 0.26f}), grey, {0, 0, 0});
    Part(w, "Snout", head, ew::Mesh::Box({0.14f, 0.11f, 0.22f}), pale, {0, -0.04f, 0.22f});
    Part(w, "Nose", head, ew::Mesh::Box({0.06f, 0.05f, 0.04f}), dark, {0, -0.0f, 0.34f});
    Part(w, "Ear_L", head, ew::Mesh::Cone(0.05f, 0.14f), dark, {-0.08f, 0.1f, -0.04f});
    Part(w, "Ear_R", head, ew::Mesh::Cone(0.05f, 0.14f), dark, {0.08f, 0.1f, -0.04f});
    Part(w, "Eye_L", head, ew::Mesh::Sphere(0.025f), eye, {-0.08f, 0.04f, 0.13f});
    Part(w, "Eye_R", head, ew::Mesh::Sphere(0.025f), eye, {0.08f, 0.04f, 0.13f});
    const ew::Vector3 legSize{0.1f, kWolfHip, 0.1f};
    auto legs = FourLegs(w, body, 0.12f, 0.34f, legSize, grey);
    auto* tail = w.CreateObject("Tail", body);
    tail->transform().localPosition = {0, 0.16f, -0.47f};
    tail->transform().localRotation = ew::Quaternion::Euler(-35, 0, 0);
    Part(w, "Brush", tail, ew::Mesh::Box({0.1f, 0.1f, 0.42f}), grey, {0, 0, -0.2f});
    Part(w, "Tip", tail, ew::Mesh::Box({0.08f, 0.08f, 0.1f}), pale, {0, 0, -0.44f});

    auto* collider = root->AddComponent<ew::BoxCollider>();
    collider->size = {0.45f, 0.85f, 1.3f};
    collider->center = {0, 0.45f, 0.1f};

    // It halts a bite's length short of the player, inside the attack distance.
    auto* agent = AddAgent(root, kWolfRadius, kWolfHeight, kWolfSpeed, 1.2f);
    agent->acceleration = 12;
    agent->angularSpeed = 360;
    using Param = ew::Animator::ParameterType;
    auto* animator = AddAnimator(root, "Wolf",
                                 {{"Speed", Param::Float},
                                  {"Attack", Param::Trigger},
                                  {"GetHit", Param::Trigger},
                                  {"Die", Param::Trigger}});
    auto* audio = AddVoice(root, 35);

    Bar bar = BuildBar(w, root, kWolfBarHeight);
    auto* healthBar = root->AddComponent<HealthBar>();
    healthBar->barRoot = bar.canvas;
    healthBar->heathBar = bar.fill;

    auto* pose = AddPose(root, animator, std::move(legs), body, head, tail);
    pose->speedFloat = "Speed";
    pose->walkSpeed = 2;
    pose->runSpeed = kWolfSpeed;
    pose->strideLength = 1.4f;
    pose->legSwing = 28;
    pose->fallDrop = 0.3f;

    auto* wolf = root->AddComponent<WolfAI>();
    wolf->healthBar = healthBar;
    wolf->meatTemplate = "MeatRaw";
    wolf->furTemplate = "Fur";
    wolf->_AudioSource = audio;
    wolf->_AttackSound = ew::AudioClip::Create("Wolf_Growl", 0.6f);
    wolf->agent = agent;
    wolf->animator = animator;
    StreamState(view, wolf);
    view->StreamAnimatorTriggers(animator, {"Attack", "GetHit"});  // master only; "Die" is fired on all
    return root;
}

void BuildSpawner(ew::World& w, Fireplace* fire) {
    auto* root = w.CreateObject("CreatureSpawner");
    auto* spawner = root->AddComponent<AISpawner>();
    spawner->fireplace = fire;
    int n = 0;
    auto point = [&](ew::Vector3 at, float yaw) {
        auto* p = w.CreateObject("SpawnSlot_" + std::to_string(++n), root);
        p->transform().SetPosition(at);
        p->transform().SetRotation(ew::Quaternion::Euler(0, yaw, 0));
        return &p->transform();
    };
    for (const WolfSlot& slot : kWolfSlots) {
        float a = slot.heading * ew::Mathf::Deg2Rad;
        ew::Vector3 at{kWolfRing * std::sin(a), 0, kWolfRing * std::cos(a)};
        // Facing the camp.
        spawner->slots.push_back({"Wolf_" + std::to_string(n + 1), point(at, slot.heading + 180),
                                  AISpawner::AIType::Wolf, slot.level, kWolfTemplate});
    }
    for (const DuckSlot& slot : kDuckSlots)
        spawner->slots.push_back({"Duck_" + std::to_string(n + 1), point(slot.position, 0),
                                  AISpawner::AIType::Duck, slot.level, kDuckTemplate});
}

void BuildMoose(ew::World& w, Fireplace* fire) {
    auto* root = w.CreateObject("Moose");
    root->transform().SetPosition(kMooseHome);
    auto* view = root->AddComponent<net::NetworkedObject>();
    view->sceneViewId = kMooseViewId;
    view->observeTransform = true;

    auto fur = ew::Material::Create("MooseFur", kMooseDark);
    auto darker = ew::Material::Create("MooseDark", kMooseDarker);
    auto antler = ew::Material::Create("MooseAntler", kAntler);
    auto eye = ew::Material::Create("MooseEye", kMooseEye, ew::Material::Shader::Unlit);
    eye->emissionColor = kMooseEye;

    auto* body = w.CreateObject("Body", root);
    body->transform().localPosition = {0, kMooseHip, 0};
    Part(w, "Torso", body, ew::Mesh::Box({0.8f, 0.9f, 1.9f}), fur, {0, 0.35f, 0});
    Part(w, "Hump", body, ew::Mesh::Box({0.7f, 0.35f, 0.7f}), darker, {0, 0.85f, 0.55f});
    Part(w, "Neck", body, ew::Mesh::Box({0.42f, 0.55f, 0.5f}), fur, {0, 0.7f, 1.0f});
    auto* head = w.CreateObject("Head", body);
    head->transform().localPosition = {0, 0.95f, 1.3f};
    Part(w, "Skull", head, ew::Mesh::Box({0.38f, 0.38f, 0.45f}), fur, {0, 0, 0});
    Part(w, "Muzzle", head, ew::Mesh::Box({0.3f, 0.3f, 0.45f}), darker, {0, -0.12f, 0.38f});
    Part(w, "Bell", head, ew::Mesh::Box({0.1f, 0.3f, 0.1f}), darker, {0, -0.35f, 0.15f});
    Part(w, "Eye_L", head, ew::Mesh::Sphere(0.06f), eye, {-0.13f, 0.08f, 0.21f});
    Part(w, "Eye_R", head, ew::Mesh::Sphere(0.06f), eye, {0.13f, 0.08f, 0.21f});
    // Pale palmate antlers: a beam out to each side, a broad palm, and tines along its rim.
    for (int side : {-1, 1}) {
        const float x = static_cast<float>(side);
        auto* beam = Part(w, side < 0 ? "Antler_L" : "Antler_R", head, ew::Mesh::Box({0.45f, 0.07f, 0.09f}),
                          antler, {0.38f * x, 0.24f, -0.05f});
        beam->transform().localRotation = ew::Quaternion::Euler(0, 0, 20 * x);
        auto* palm =
            Part(w, "Palm", head, ew::Mesh::Box({0.5f, 0.05f, 0.42f}), antler, {0.72f * x, 0.42f, -0.08f});
        palm->transform().localRotation = ew::Quaternion::Euler(-10, 0, 30 * x);
        for (int t = 0; t < 3; ++t) {
            auto* tine = Part(w, "Tine", head, ew::Mesh::Cone(0.035f, 0.22f), antler,
                              {(0.86f + 0.04f * t) * x, 0.58f + 0.02f * t, -0.22f + 0.16f * t});
            tine->transform().localRotation = ew::Quaternion::Euler(0, 0, -25 * x);
        }
    }
    const ew::Vector3 legSize{0.16f, kMooseHip, 0.16f};
    auto legs = FourLegs(w, body, 0.26f, 0.7f, legSize, darker);
    auto* tail = w.CreateObject("Tail", body);
    tail->transform().localPosition = {0, 0.65f, -0.95f};
    Part(w, "Stub", tail, ew::Mesh::Box({0.12f, 0.18f, 0.1f}), darker, {0, -0.05f, -0.04f});

    // A body for the aim and the revolver (a shot at the moose shows on its hide, and does nothing).
    auto* collider = root->AddComponent<ew::BoxCollider>();
    collider->size = {0.9f, 1.6f, 2.3f};
    collider->center = {0, 1.6f, 0.2f};
    root->layer = PlayerLayers::Interactable;

    // Its speed is set by each move (a chase or a stalk).
    auto* agent = AddAgent(root, kMooseRadius, kMooseHeight, 0, 0);
    agent->acceleration = 10;
    agent->angularSpeed = 240;
    using Param = ew::Animator::ParameterType;
    auto* animator = AddAnimator(
        root, "Moose", {{"Walk", Param::Bool}, {"Scare", Param::Trigger}, {"Attack", Param::Trigger}});
    auto* audio = AddVoice(root, 50);

    auto* pose = AddPose(root, animator, std::move(legs), body, head, tail);
    pose->walkBool = "Walk";
    pose->walkSpeed = 2.5f;
    pose->strideLength = 2.0f;
    pose->legSwing = 24;
    pose->lungeDistance = 0.35f;
    pose->tailWag = 8;
    pose->fallDrop = 0.85f;

    auto* moose = root->AddComponent<MooseAI>();
    moose->animator = animator;
    moose->agent = agent;
    moose->lightZoneMask = CreatureLayers::LightZoneMask;
    moose->lightCheckRadius = kMooseLightCheck;
    moose->_AudioSource = audio;
    moose->_AttackSound = ew::AudioClip::Create("Moose_Roar", 1.2f);
    StreamState(view, moose);

    auto* managerObj = w.CreateObject("MooseManager");
    managerObj->AddComponent<net::NetworkedObject>()->sceneViewId = kMooseManagerViewId;
    auto* manager = managerObj->AddComponent<MooseManager>();
    manager->moose = moose;
    manager->campFire = fire;
}

}  // namespace

// A world-space health bar above a creature: a dark strip with a red fill from the left, hidden until hit.
CreatureBar BuildCreatureBar(ew::World& w, ew::SceneObject* root, float height, float scale, float width) {
    auto* canvasObj = ew::CreateUIObject(w, "HealthCanvas", root);
    canvasObj->GetComponent<ew::RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                                                      {width, 14});
    canvasObj->AddComponent<ew::Canvas>()->renderMode = ew::Canvas::RenderMode::WorldSpace;
    canvasObj->transform().localPosition = {0, height, 0};
    canvasObj->transform().localScale = {scale, scale, scale};
    auto* back = ew::CreateUIObject(w, "Background", canvasObj);
    back->GetComponent<ew::RectTransform>()->Stretch();
    auto* backImage = back->AddComponent<ew::Image>();
    backImage->color = kBarBack;
    backImage->raycastTarget = false;
    auto* fill = ew::CreateUIObject(w, "Fill", canvasObj);
    fill->GetComponent<ew::RectTransform>()->Stretch();
    auto* fillImage = fill->AddComponent<ew::Image>();
    fillImage->color = kBarFill;
    fillImage->type = ew::Image::Type::Filled;
    fillImage->fillMethod = ew::Image::FillMethod::Horizontal;
    fillImage->raycastTarget = false;
    return {canvasObj, fillImage};
}

void BuildCreatures(ew::World& world) {
    auto fires = world.FindObjectsOfType<Fireplace>(true);
    Fireplace* fire = fires.empty() ? nullptr : fires.front();
    for (const Pond& pond : kPonds) BuildPond(world, pond, fire);
    BuildSpawner(world, fire);
    BuildMoose(world, fire);
}

void RegisterCreatureTemplates(ew::World& world) {
    world.RegisterTemplate(kDuckTemplate, [](ew::World& w) { return BuildDuck(w); });
    world.RegisterTemplate(kWolfTemplate, [](ew::World& w) { return BuildWolf(w); });
    RegisterLightZoneLayer(world);
}

void RegisterLightZoneLayer(ew::World& world) {
    // The light zones meet nothing: the moose looks for them with an overlap test.
    auto& physics = world.Service<ew::PhysicsWorld>();
    physics.SetLayerName(CreatureLayers::LightZone, CreatureLayers::LightZoneName);
    for (int layer = 0; layer < 32; ++layer) physics.IgnoreLayerCollision(CreatureLayers::LightZone, layer);
}

}  // namespace content
