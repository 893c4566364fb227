// The campfire and the sky of "GameScene": the sun and the day-night cycle (with its ambience, rain
// sound and day label), the campfire at the world origin with its logs, flames, spot light, floor light,
// ground ring, camp wall, level-up effects, fire sound and screen marker, and the relight button. The
// rain effect that follows the local player is a template.
#include <cmath>
#include <vector>

#include <engine/Audio.h>
#include <engine/Particles.h>
#include <engine/Render.h>
#include <engine/UI.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fireplace.h"
#include "content/FireLook.h"
#include "content/Pieces.h"

namespace content {

namespace {

// Fixed view ids of the two networked scene objects of this piece.
constexpr int kClockViewId = 21;
constexpr int kFireplaceViewId = 22;

// ---- tuning: the world's values where the components' defaults are not what the world wants ----------
constexpr float kFireBurnRate = 0.5f;  // a dry log (15) is 30 s of fire, a full level-0 fire 200 s
constexpr float kFireStartFuel = 60;
constexpr float kFireTriggerRadius = 0.9f;
constexpr float kFireLightHeight = 7;
constexpr float kFireLightInnerAngle = 90;  // level 0; the level table takes over from level 1
constexpr float kFireLightOuterAngle = 95;
constexpr float kWallRingRadius = 2.5f;  // at scale 1; the level table scales it up to 5 (12.5 m)
constexpr int kWallStones = 24;

const ew::Color kFireOrange = ew::Color::FromBytes(255, 140, 40);
const ew::Color kEmber = ew::Color::FromBytes(255, 90, 20);
const ew::Color kStone = ew::Color::FromBytes(120, 116, 110);
const ew::Color kLog = ew::Color::FromBytes(105, 70, 40);

ew::SceneObject* MeshObject(ew::World& w, const char* name, ew::SceneObject* parent, ew::MeshPtr mesh,
                            ew::MaterialPtr material) {
    auto* o = w.CreateObject(name, parent);
    o->AddComponent<ew::MeshFilter>()->mesh = std::move(mesh);
    o->AddComponent<ew::MeshRenderer>()->materials = {std::move(material)};
    return o;
}

ew::Text* AddText(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector2 pos, ew::Vector2 size,
                  int fontSize, ew::TextAnchor alignment = ew::TextAnchor::MiddleCenter) {
    auto* o = ew::CreateUIObject(w, name, parent);
    o->GetComponent<ew::RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
    auto* t = o->AddComponent<ew::Text>();
    t->fontSize = fontSize;
    t->alignment = alignment;
    t->raycastTarget = false;
    return t;
}

ew::Image* AddImage(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector2 pos,
                    ew::Vector2 size, const char* sprite, ew::Color color = ew::Color::white()) {
    auto* o = ew::CreateUIObject(w, name, parent);
    o->GetComponent<ew::RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
    auto* img = o->AddComponent<ew::Image>();
    img->sprite = sprite;
    img->color = color;
    img->raycastTarget = false;
    return img;
}

void BuildSky(ew::World& w, ew::SceneObject* hud) {
    auto* sun = w.CreateObject("Sun");
    auto* light = sun->AddComponent<ew::Light>();
    light->type = ew::Light::Type::Directional;
    light->color = ew::Color(1.0f, 0.95f, 0.85f);
    light->intensity = 1.1f;
    light->shadows = ew::Light::Shadows::Soft;
    sun->transform().SetRotation(ew::Quaternion::Euler(50, 170, 0));

    auto& rs = ew::RenderSettings::Of(w);
    rs.fog = true;
    rs.fogMode = ew::RenderSettings::FogMode::Exponential;
    rs.ambientLight = ew::Color(0.45f, 0.5f, 0.6f);
    rs.sun = light;

    auto* clockObj = w.CreateObject("DayNightCycle");
    clockObj->AddComponent<net::NetworkedObject>()->sceneViewId = kClockViewId;
    auto* ambience = clockObj->AddComponent<ew::AudioSource>();
    ambience->loop = true;
    ambience->playOnAwake = false;
    ambience->volume = 0.5f;
    auto* rain = w.CreateObject("RainSound", clockObj)->AddComponent<ew::AudioSource>();
    rain->loop = true;
    rain->playOnAwake = false;
    rain->volume = 0.7f;

    auto* clock = clockObj->AddComponent<DayNightCycle>();
    clock->_DirectionalLight = light;  // lengths, start, rain and looks keep the clock's defaults
    clock->rainFollowTemplate = "RainFollow";
    clock->ambienceSource = ambience;
    clock->dayAmbience = ew::AudioClip::Create("DayAmbience", 30, ew::SoundKind::DayAmbience);
    clock->nightAmbience = ew::AudioClip::Create("NightAmbience", 30, ew::SoundKind::NightAmbience);
    clock->rainSource = rain;
    clock->rainLoop = ew::AudioClip::Create("RainLoop", 8, ew::SoundKind::Rain);
    clock->dayUIText = AddText(w, "DayLabel", hud, {0, 0}, {260, 44}, 26, ew::TextAnchor::UpperLeft);
    clock->dayUIText->GetComponent<ew::RectTransform>()->Set({0, 1}, {0, 1}, {0, 1}, {24, -20}, {260, 44});
}

void BuildCampfire(ew::World& w, ew::SceneObject* hud) {
    auto* root = w.CreateObject("Fireplace");
    root->AddComponent<net::NetworkedObject>()->sceneViewId = kFireplaceViewId;
    auto* trigger = root->AddComponent<ew::SphereCollider>();
    trigger->isTrigger = true;
    trigger->radius = kFireTriggerRadius;
    trigger->center = ew::Vector3(0, 0.4f, 0);

    // Logs and a ring of stones.
    auto logMat = ew::Material::Create("FireLog", kLog);
    logMat->pattern = ew::Material::Pattern::Wood;
    for (int i = 0; i < 4; ++i) {
        auto* log = MeshObject(w, "Log", root, ew::Mesh::Cylinder(0.1f, 1.1f), logMat);
        log->transform().localPosition = ew::Vector3(0, 0.15f, 0);
        log->transform().localRotation = ew::Quaternion::Euler(0, 45.0f * i, 75);
    }
    auto stoneMat = ew::Material::Create("FireStone", kStone);
    stoneMat->pattern = ew::Material::Pattern::Stone;
    for (int i = 0; i < 10; ++i) {
        float a = 36.0f * i * ew::Mathf::Deg2Rad;
        auto* stone = MeshObject(w, "Stone", root, ew::Mesh::Sphere(0.14f), stoneMat);
        stone->transform().localPosition = ew::Vector3(std::cos(a) * 0.75f, 0.08f, std::sin(a) * 0.75f);
    }

    // Flames: a glowing cone and a looping particle fire.
    auto* flames = w.CreateObject("Flames", root);
    auto flameMat = ew::Material::Create("Flame", kFireOrange, ew::Material::Shader::Unlit);
    flameMat->emissionColor = kFireOrange;
    auto* cone = MeshObject(w, "FlameCone", flames, ew::Mesh::Cone(0.35f, 0.9f), flameMat);
    cone->transform().localPosition = ew::Vector3(0, 0.2f, 0);
    auto* fireObj = w.CreateObject("FlameParticles", flames);
    fireObj->transform().localRotation = ew::Quaternion::Euler(-90, 0, 0);  // emit upwards
    auto* fire = fireObj->AddComponent<ew::ParticleSystem>();
    fire->startLifetime = 0.9f;
    fire->startSpeed = 1.4f;
    fire->startSize = 0.35f;
    fire->startColor = kFireOrange;
    fire->emissionRate = 40;
    fire->shape = ew::ParticleSystem::Shape::Cone;
    fire->shapeRadius = 0.3f;
    fire->shapeAngle = 12;
    fire->texture = "flame";
    fire->sprite = ew::ParticleSystem::Sprite::Glow;
    flameMat->blend = ew::Material::Blend::Additive;
    flameMat->pattern = ew::Material::Pattern::None;

    // The spot light above the fire, looking down; its cone widens with the level.
    auto* lightObj = w.CreateObject("FireLight", root);
    lightObj->transform().localPosition = ew::Vector3(0, kFireLightHeight, 0);
    lightObj->transform().localRotation = ew::Quaternion::Euler(90, 0, 0);
    auto* spot = lightObj->AddComponent<ew::Light>();
    spot->type = ew::Light::Type::Spot;
    spot->color = ew::Color(1.0f, 0.62f, 0.3f);
    spot->intensity = 2.2f;
    spot->range = 30;
    spot->spotAngle = kFireLightOuterAngle;
    spot->innerSpotAngle = kFireLightInnerAngle;
    spot->shadows = ew::Light::Shadows::Soft;

    auto* floorLight = w.CreateObject("FloorFireLight", root);
    floorLight->transform().localPosition = ew::Vector3(0, 0.5f, 0);
    auto* glow = floorLight->AddComponent<ew::Light>();
    glow->type = ew::Light::Type::Point;
    glow->color = kEmber;
    glow->intensity = 1.5f;
    glow->range = 6;

    // The warm ring on the ground, projected downwards; sized to the fire's radius.
    auto* ring = w.CreateObject("GroundRing", root);
    ring->transform().localPosition = ew::Vector3(0, 1.5f, 0);
    ring->transform().localRotation = ew::Quaternion::Euler(90, 0, 0);
    auto* decal = ring->AddComponent<ew::DecalProjector>();
    auto ringMat = ew::Material::Create("FireRing", ew::Color(1.0f, 0.55f, 0.2f, 0.35f),
                                        ew::Material::Shader::Transparent);
    ringMat->texture = "ring";
    ringMat->pattern = ew::Material::Pattern::Ring;
    ringMat->blend = ew::Material::Blend::Additive;
    decal->material = ringMat;
    decal->fadeFactor = 0.8f;

    // The camp wall: a low ring of stones that the level scales up.
    auto* wall = w.CreateObject("Wall", root);
    auto wallMat = ew::Material::Create("WallStone", ew::Color::FromBytes(95, 92, 88));
    wallMat->pattern = ew::Material::Pattern::Stone;
    for (int i = 0; i < kWallStones; ++i) {
        float a = 360.0f / kWallStones * i;
        float r = a * ew::Mathf::Deg2Rad;
        auto* stone = MeshObject(w, "WallStone", wall, ew::Mesh::Box({0.5f, 0.35f, 0.3f}), wallMat);
        stone->transform().localPosition =
            ew::Vector3(std::cos(r) * kWallRingRadius, 0.17f, std::sin(r) * kWallRingRadius);
        stone->transform().localRotation = ew::Quaternion::Euler(0, 90 - a, 0);
    }

    // Level-up effects: a burst of sparks and a ring of embers.
    std::vector<ew::Ref<ew::ParticleSystem>> levelFx;
    for (int i = 0; i < 2; ++i) {
        auto* fxObj = w.CreateObject(i == 0 ? "LevelUpSparks" : "LevelUpRing", root);
        fxObj->transform().localPosition = ew::Vector3(0, 0.5f, 0);
        fxObj->transform().localRotation = ew::Quaternion::Euler(-90, 0, 0);  // particles leave along +Z: up
        auto* fx = fxObj->AddComponent<ew::ParticleSystem>();
        fx->looping = false;
        fx->playOnAwake = false;
        fx->duration = 0.6f;
        fx->startLifetime = i == 0 ? 1.5f : 1.0f;
        fx->startSpeed = i == 0 ? 6 : 3;
        fx->startSize = i == 0 ? 0.15f : 0.3f;
        fx->startColor = i == 0 ? ew::Color(1, 0.85f, 0.4f) : kEmber;
        fx->emissionRate = i == 0 ? 120 : 80;
        fx->shape = i == 0 ? ew::ParticleSystem::Shape::Hemisphere : ew::ParticleSystem::Shape::Circle;
        fx->shapeRadius = i == 0 ? 0.4f : 1.2f;
        fx->gravityModifier = i == 0 ? 0.4f : 0;
        fx->sprite = ew::ParticleSystem::Sprite::Glow;
        levelFx.emplace_back(fx);
    }

    auto* sound = root->AddComponent<ew::AudioSource>();
    sound->loop = true;
    sound->playOnAwake = false;
    sound->spatialBlend = 1;
    sound->minDistance = 2;
    sound->maxDistance = 30;

    // The screen marker: icon when far, fuel bar with progress and level when near, out-of-fuel icon
    // with a hint while the fire is out, and the distance.
    auto* marker = ew::CreateUIObject(w, "FireMarker", hud);
    marker->GetComponent<ew::RectTransform>()->Set({0, 0}, {0, 0}, {0.5f, 0.5f}, {0, 0}, {220, 110});
    auto* icon = AddImage(w, "FireIcon", marker, {0, 10}, {48, 48}, "fire_icon", kFireOrange);
    auto* bar = ew::CreateUIObject(w, "FuelBar", marker);
    bar->GetComponent<ew::RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 12}, {200, 70});
    AddImage(w, "FuelBarBack", bar, {0, 0}, {180, 16}, "", ew::Color(0, 0, 0, 0.55f));
    auto* fill = AddImage(w, "FuelBarFill", bar, {0, 0}, {176, 12}, "", kFireOrange);
    fill->type = ew::Image::Type::Filled;
    fill->fillMethod = ew::Image::FillMethod::Horizontal;
    auto* progress = AddText(w, "ProgressTxt", bar, {0, 22}, {220, 24}, 16);
    auto* level = AddText(w, "LevelTxt", bar, {0, -22}, {220, 24}, 16);
    auto* outIcon =
        AddImage(w, "FireOutIcon", marker, {0, 10}, {48, 48}, "fire_out", ew::Color(0.6f, 0.6f, 0.6f));
    auto* hint = AddText(w, "HelperTxt", outIcon->gameObject(), {0, 42}, {360, 30}, 16);
    auto* distance = AddText(w, "DistanceTxt", marker, {0, -38}, {120, 24}, 16);

    // The relight button, bottom centre; shown by the fire only while it is out and an ad can be shown.
    auto* adButton = ew::CreateUIObject(w, "FireplaceAD", hud);
    adButton->GetComponent<ew::RectTransform>()->Set({0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 150}, {320, 70});
    adButton->AddComponent<ew::Image>()->sprite = "button_ad";
    auto* adButtonCtl = adButton->AddComponent<ew::Button>();
    auto* adCaption = AddText(w, "Caption", adButton, {0, 0}, {300, 60}, 22);
    adButton->SetActive(false);

    auto* fireplace = root->AddComponent<Fireplace>();
    fireplace->burnRate = kFireBurnRate;
    fireplace->currentFuel = kFireStartFuel;
    fireplace->_FireEffect = flames;
    fireplace->_Light = spot;
    fireplace->_DecalProjector = decal;
    fireplace->_FloorFireLight = floorLight;
    fireplace->_Wall = wall;
    fireplace->_LevelUpFXs = levelFx;
    fireplace->_RootUI = marker;
    fireplace->_RootIcon = icon->gameObject();
    fireplace->_RootBar = bar;
    fireplace->_RootNotFuelIcon = outIcon->gameObject();
    fireplace->_ProgressTxt = progress;
    fireplace->_LevelTxt = level;
    fireplace->_DistanceTxt = distance;
    fireplace->_HelperTxt = hint;
    fireplace->fuelBar = fill;
    fireplace->_Fireplace_AD = adButton;
    fireplace->_Fireplace_AD_TXT = adCaption;
    fireplace->_FireSource = sound;
    fireplace->_FireSound = ew::AudioClip::Create("FireLoop", 6, ew::SoundKind::Fire);
    decal->size = ew::Vector3(2 * fireplace->_Radius, 2 * fireplace->_Radius, 3);
    auto* look = root->AddComponent<FireLook>();
    look->fire = fireplace;
    look->flames = fire;
    AddEmbersAndSmoke(w, flames, *look);
    look->cone = &cone->transform();
    look->spot = spot;
    look->glow = glow;
    ew::Ref<Fireplace> fireRef(fireplace);
    adButtonCtl->onClick.Add([fireRef] {
        if (auto* f = fireRef.get()) f->AddFuelRewarded();
    });
}

}  // namespace

void BuildCampfireAndSky(ew::World& world) {
    // One screen canvas for the world's own HUD pieces: the day label and the fire's marker and button.
    auto* hud = world.CreateObject("WorldHUD");
    auto* canvas = hud->AddComponent<ew::Canvas>();
    canvas->sortingOrder = 5;
    canvas->referenceResolution = ew::Vector2(1280, 720);
    canvas->matchWidthOrHeight = 0.5f;
    hud->AddComponent<ew::RectTransform>();
    BuildSky(world, hud);
    BuildCampfire(world, hud);
}

void RegisterCampfireTemplates(ew::World& world) {
    // The rain that follows the local player: a box of falling streaks above the player, local to each
    // peer (never networked).
    world.RegisterTemplate("RainFollow", [](ew::World& w) {
        auto* root = w.CreateObject("RainFollow");
        auto* rain = root->AddComponent<ew::ParticleSystem>();
        rain->looping = true;
        rain->playOnAwake = true;
        rain->startLifetime = 1.2f;
        rain->startSpeed = 9;
        rain->startSize = 0.05f;
        rain->startColor = ew::Color(0.7f, 0.8f, 1.0f, 0.6f);
        rain->emissionRate = 600;
        rain->maxParticles = 2000;
        rain->shape = ew::ParticleSystem::Shape::Box;
        rain->shapeRadius = 12;
        rain->simulationSpace = ew::ParticleSystem::SimulationSpace::World;
        rain->texture = "raindrop";
        rain->sprite = ew::ParticleSystem::Sprite::Streak;
        root->transform().localRotation = ew::Quaternion::Euler(90, 0, 0);  // emit downwards
        return root;
    });
}

}  // namespace content
