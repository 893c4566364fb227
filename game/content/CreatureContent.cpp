// The creatures of the default world: the "Duck" template and the two ponds whose spawners show ducks.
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
#include <net/scene/NetworkedObject.h>

#include "AI/DuckAI.h"
#include "AI/DuckSpawner.h"
#include "Enviroment/Fireplace.h"
#include "Player/PlayerLayers.h"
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
// its component writes (the triggers play where they are set).
template <class Creature>
void StreamState(net::NetworkedObject* view, Creature* creature) {
    ew::Ref<Creature> c(creature);
    view->writeObserved = [c]() -> net::Value { return c ? c->WriteObserved() : net::Value(); };
    view->readObserved = [c](const net::Value& v) {
        if (c) c->ReadObserved(v);
    };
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

    auto* agent = root->AddComponent<ew::NavMeshAgent>();
    agent->speed = kDuckSpeed;
    agent->radius = kDuckRadius;
    agent->height = kDuckHeight;
    agent->stoppingDistance = 0;

    auto* animator = root->AddComponent<ew::Animator>();
    animator->controller = "Duck";
    animator->AddParameter("Run", ew::Animator::ParameterType::Bool);
    animator->AddParameter("Jump", ew::Animator::ParameterType::Trigger);
    animator->AddParameter("Pecks", ew::Animator::ParameterType::Trigger);

    auto* audio = root->AddComponent<ew::AudioSource>();
    audio->spatialBlend = 1;
    audio->maxDistance = 30;

    // The bar: a dark strip with a red fill from the left.
    auto* canvasObj = ew::CreateUIObject(w, "HealthCanvas", root);
    canvasObj->GetComponent<ew::RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                                                      {100, 14});
    canvasObj->AddComponent<ew::Canvas>()->renderMode = ew::Canvas::RenderMode::WorldSpace;
    canvasObj->transform().localPosition = {0, kBarHeight, 0};
    canvasObj->transform().localScale = {kBarScale, kBarScale, kBarScale};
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

    auto* duck = root->AddComponent<DuckAI>();
    duck->animator = animator;
    duck->meatTemplate = "MeatRaw";
    duck->footTemplate = "Foot";
    duck->healthBarCanvas = canvasObj;
    duck->fillImage = fillImage;
    duck->_AudioSource = audio;
    duck->_QuackSound = ew::AudioClip::Create("Quack", 0.4f);
    StreamState(view, duck);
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

}  // namespace

void BuildCreatures(ew::World& world) {
    auto fires = world.FindObjectsOfType<Fireplace>(true);
    Fireplace* fire = fires.empty() ? nullptr : fires.front();
    for (const Pond& pond : kPonds) BuildPond(world, pond, fire);
}

void RegisterCreatureTemplates(ew::World& world) {
    world.RegisterTemplate(kDuckTemplate, [](ew::World& w) { return BuildDuck(w); });
}

}  // namespace content
