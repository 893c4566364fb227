// Menu piece: the camp behind the menu's panels. A night clearing with a campfire burning (flames,
// embers, smoke, its flickering light and crackle), a log where the chosen figure sits (the skin menu's
// character, content/SkinMenuContent.cpp), and dark firs around; its own camera frames the fire and the
// figure at the lower left, where the panels leave room.
#include <cmath>
#include <cstdint>

#include <engine/Audio.h>
#include <engine/Camera.h>
#include <engine/Particles.h>
#include <engine/Render.h>
#include <engine/UI.h>
#include <engine/World.h>

#include "content/FireLook.h"
#include "content/Pieces.h"

namespace content {

namespace {

// ---- the values a level designer sets on the menu's camp ------------------------------------------
const ew::Vector3 kFirePosition{1.0f, 0, -0.35f};
const ew::Vector3 kCameraPosition{2.6f, 2.1f, -7.2f};
const ew::Vector3 kCameraTarget{2.3f, 2.7f, 0.0f};
constexpr float kCameraFov = 50;
// Number of angular slots around the fire, not of trees built: slots that fall near the camera
// stay empty.
constexpr int kTreeCount = 26;
const ew::Color kNightFog{0.04f, 0.06f, 0.11f, 1};
const ew::Color kNightAmbient{0.1f, 0.12f, 0.2f, 1};
const ew::Color kGround = ew::Color::FromBytes(44, 60, 36);
const ew::Color kLeaves = ew::Color::FromBytes(30, 66, 38);
const ew::Color kBark = ew::Color::FromBytes(90, 60, 38);
const ew::Color kLog = ew::Color::FromBytes(105, 70, 40);
const ew::Color kStone = ew::Color::FromBytes(110, 106, 100);
const ew::Color kFire = ew::Color::FromBytes(255, 140, 40);
const ew::Color kEmber = ew::Color::FromBytes(255, 90, 20);

ew::MaterialPtr Look(const char* name, ew::Color c, ew::Material::Pattern pattern) {
    auto m = ew::Material::Create(name, c);
    m->pattern = pattern;
    return m;
}

// Position and angles are relative to the parent. The mesh pointer comes in by value, so a caller
// can pass the same mesh again for the next object.
ew::SceneObject* Mesh(ew::World& w, const char* name, ew::SceneObject* parent, ew::MeshPtr mesh,
                      const ew::MaterialPtr& mat, ew::Vector3 pos, ew::Vector3 euler = {}) {
    auto* o = w.CreateObject(name, parent);
    o->AddComponent<ew::MeshFilter>()->mesh = std::move(mesh);
    o->AddComponent<ew::MeshRenderer>()->materials = {mat};
    o->transform().localPosition = pos;
    o->transform().SetLocalEulerAngles(euler);
    return o;
}

// Sets only the place, direction and cone shape; lifetime, speed, size, colour and rate are left
// to the caller.
ew::ParticleSystem* Particles(ew::World& w, const char* name, ew::SceneObject* parent, float y) {
    auto* o = w.CreateObject(name, parent);
    o->transform().localPosition = ew::Vector3(0, y, 0);
    o->transform().localRotation = ew::Quaternion::Euler(-90, 0, 0);  // emit upwards
    auto* ps = o->AddComponent<ew::ParticleSystem>();
    ps->shape = ew::ParticleSystem::Shape::Cone;
    return ps;
}

// A fixed scatter (the menu draws no numbers from the world's generator).
float Scatter(uint32_t i, uint32_t salt) {
    // Hashes the index into a repeatable value from 0 to 0.9999. Different salts give one index
    // unrelated values, and i + 1 keeps index 0 from cancelling the first product. The arithmetic
    // relies on unsigned 32-bit wrap-around, so the types must stay unsigned.
    uint32_t h = (i + 1) * 2654435761u ^ salt * 40503u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return static_cast<float>(h % 10000) / 10000.0f;
}

void BuildFire(ew::World& w, ew::SceneObject* parent) {
    auto* root = w.CreateObject("MenuFire", parent);
    root->transform().localPosition = kFirePosition;
    auto logMat = Look("MenuFireLog", kLog, ew::Material::Pattern::Wood);
    // Each log passes through the centre and sticks out on both sides, so four steps of 45 degrees
    // fill the circle. Tilted 75 degrees from upright, its axis ends lie about 0.45 * cos 75 =
    // 0.12 above and below the centre; the height of 0.13 keeps the lower one just over the
    // ground.
    for (int i = 0; i < 4; ++i)
        Mesh(w, "Log", root, ew::Mesh::Cylinder(0.09f, 0.9f), logMat, {0, 0.13f, 0}, {0, 45.0f * i, 75});
    auto stoneMat = Look("MenuFireStone", kStone, ew::Material::Pattern::Stone);
    // Nine steps of 40 degrees close the ring without doubling the first stone. Centres at 0.07
    // with a radius of 0.12 leave the stones sunk 0.05 into the ground.
    for (int i = 0; i < 9; ++i) {
        float a = 40.0f * i * ew::Mathf::Deg2Rad;
        Mesh(w, "Stone", root, ew::Mesh::Sphere(0.12f), stoneMat,
             {std::cos(a) * 0.6f, 0.07f, std::sin(a) * 0.6f});
    }
    // Unlit and additive, so the flame keeps its brightness in the dark scene and adds to what is
    // behind it instead of covering it.
    auto flameMat = ew::Material::Create("MenuFlame", kFire, ew::Material::Shader::Unlit);
    flameMat->emissionColor = kFire;
    flameMat->blend = ew::Material::Blend::Additive;
    flameMat->pattern = ew::Material::Pattern::None;
    auto* cone = Mesh(w, "FlameCone", root, ew::Mesh::Cone(0.3f, 0.8f), flameMat, {0, 0.18f, 0});

    auto* flames = Particles(w, "Flames", root, 0);
    // At 40 particles a second living 0.9 seconds each, about 36 are alive at a time.
    flames->startLifetime = 0.9f, flames->startSpeed = 1.3f, flames->startSize = 0.32f;
    flames->startColor = kFire, flames->emissionRate = 40, flames->shapeRadius = 0.26f,
    flames->shapeAngle = 12;
    flames->sprite = ew::ParticleSystem::Sprite::Glow;

    // The warm light: a point light for the glow around, a spot from above that casts the shadows.
    auto* glowObj = w.CreateObject("FireGlow", root);
    glowObj->transform().localPosition = ew::Vector3(0, 0.6f, 0);
    auto* glow = glowObj->AddComponent<ew::Light>();
    glow->type = ew::Light::Type::Point;
    glow->color = kEmber;
    glow->intensity = 1.4f;
    glow->range = 7;
    auto* spotObj = w.CreateObject("FireLight", root);
    spotObj->transform().localPosition = ew::Vector3(0, 2.6f, 0);
    // Turns the light's forward axis straight down. From 2.6 up, the 130 degree cone reaches about
    // 5.6 around the fire, at full strength within about 2.8.
    spotObj->transform().localRotation = ew::Quaternion::Euler(90, 0, 0);
    auto* spot = spotObj->AddComponent<ew::Light>();
    spot->type = ew::Light::Type::Spot;
    spot->color = ew::Color(1.0f, 0.62f, 0.3f);
    spot->intensity = 2.0f;
    spot->range = 16;
    spot->spotAngle = 130;
    spot->innerSpotAngle = 95;
    spot->shadows = ew::Light::Shadows::Soft;

    auto* crackle = root->AddComponent<ew::AudioSource>();
    crackle->clip = ew::AudioClip::Create("FireLoop", 6, ew::SoundKind::Fire);
    crackle->loop = true;
    // Fully positional sound: the camera is about 7.3 from the fire, between the minimum and
    // maximum distance, so the crackle arrives softened but audible.
    crackle->spatialBlend = 1;
    crackle->minDistance = 2;
    crackle->maxDistance = 30;
    crackle->playOnAwake = true;

    // Takes pointers to the flames, cone and lights made above, so it is filled in last.
    auto* look = root->AddComponent<FireLook>();
    look->flames = flames;
    AddEmbersAndSmoke(w, root, *look);
    look->cone = &cone->transform();
    look->spot = spot;
    look->glow = glow;
}

}  // namespace

void BuildMenuBackdrop(ew::World& w, ew::SceneObject* parent) {
    auto* root = w.CreateObject("MenuCamp", parent);

    // These settings belong to the world, not to the camp object, and nothing here puts them back
    // when the camp goes away.
    auto& rs = ew::RenderSettings::Of(w);
    rs.fog = true;
    rs.fogMode = ew::RenderSettings::FogMode::Exponential;
    rs.fogDensity = 0.045f;
    rs.fogColor = kNightFog;
    rs.ambientLight = kNightAmbient;
    rs.ambientIntensity = 1;

    auto* camObj = w.CreateObject("MenuCamera", root);
    camObj->tag = "MainCamera";  // the ear too: the fire crackles from where it burns
    auto* cam = camObj->AddComponent<ew::Camera>();
    cam->clearFlags = ew::Camera::ClearFlags::Skybox;
    cam->fieldOfView = kCameraFov;
    cam->nearClipPlane = 0.1f;
    cam->farClipPlane = 120;
    // Set in world space, while the fire and trees are placed relative to their parents. The
    // framing therefore holds only while the parent sits unrotated at the origin.
    camObj->transform().SetPositionAndRotation(
        kCameraPosition, ew::Quaternion::LookRotation((kCameraTarget - kCameraPosition).normalized()));

    auto* moonObj = w.CreateObject("Moon", root);
    // Shines 30 degrees downwards and towards -z, that is from behind the camp towards the camera.
    // A directional light needs no position.
    moonObj->transform().SetRotation(ew::Quaternion::Euler(30, 210, 0));
    auto* moon = moonObj->AddComponent<ew::Light>();
    moon->type = ew::Light::Type::Directional;
    moon->color = ew::Color(0.55f, 0.65f, 1.0f);
    moon->intensity = 0.12f;

    // The box is 1 thick and centred at -0.5, which puts its top at y = 0, the level the other
    // heights are measured from.
    Mesh(w, "MenuGround", root, ew::Mesh::Box({80, 1, 80}),
         Look("MenuGround", kGround, ew::Material::Pattern::Foliage), {0, -0.5f, 0});
    // The seat: a log lying under the figure.
    Mesh(w, "SeatLog", root, ew::Mesh::Cylinder(0.17f, 1.3f),
         Look("MenuSeat", kLog, ew::Material::Pattern::Bark), {0, 0.17f, 0.05f}, {0, 0, 90});
    BuildFire(w, root);

    // Firs around the clearing, nearer behind the camp than in front of it.
    auto leaves = Look("MenuLeaves", kLeaves, ew::Material::Pattern::Foliage);
    auto bark = Look("MenuBark", kBark, ew::Material::Pattern::Bark);
    // The meshes and materials are made once and shared by the trees; variety in size comes from
    // the scale of each tree object.
    auto trunk = ew::Mesh::Cylinder(0.22f, 2.2f);
    auto crownLow = ew::Mesh::Cone(1.6f, 2.8f), crownHigh = ew::Mesh::Cone(1.15f, 2.4f);
    for (int i = 0; i < kTreeCount; ++i) {
        // Each tree gets 1/26 of the circle, about 13.8 degrees, and moves by at most 0.6 of it.
        // Neighbours thus stay at least 5.5 degrees apart.
        float a = (static_cast<float>(i) + 0.6f * Scatter(i, 1)) / kTreeCount * 2 * ew::Mathf::PI;
        float r = 7 + 11 * Scatter(i, 2);
        ew::Vector3 p(kFirePosition.x + std::sin(a) * r, 0, kFirePosition.z + std::cos(a) * r);
        // The limit is z = -5.2. A tree straight towards the camera at the smallest radius, 7,
        // would stand at z = -7.35 and is dropped. Values depend on the index alone, so a skipped
        // slot does not move the other trees.
        if (p.z < kCameraPosition.z + 2) continue;  // none between the camera and the camp
        float s = 0.8f + 0.6f * Scatter(i, 3);
        auto* tree = w.CreateObject("MenuTree", root);
        tree->transform().localPosition = p;
        // Scales from 0.8 to just under 1.4 about the tree's foot, so the trunk, centred at half
        // its height, still stands on the ground.
        tree->transform().localScale = ew::Vector3(s, s, s);
        Mesh(w, "Trunk", tree, trunk, bark, {0, 1.1f, 0});
        Mesh(w, "Crown", tree, crownLow, leaves, {0, 1.6f, 0});
        Mesh(w, "CrownTop", tree, crownHigh, leaves, {0, 3.2f, 0});
    }
}

void AddMenuTitle(ew::World& w, ew::SceneObject* bar, const char* title) {
    // Both texts are centred on the bar and differ only in name, offset and colour. The shadow has
    // to be created first, because later siblings are drawn on top.
    auto text = [&](const char* name, ew::Vector2 offset, ew::Color color) {
        auto* o = ew::CreateUIObject(w, name, bar);
        o->GetComponent<ew::RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, offset,
                                                  {560, 96});
        auto* t = o->AddComponent<ew::Text>();
        t->text = title;
        t->fontSize = 60;
        t->fontStyle = ew::Text::FontStyle::Bold;
        t->color = color;
        t->alignment = ew::TextAnchor::MiddleCenter;
        t->raycastTarget = false;
    };
    text("TitleShadow", {4, -4}, ew::Color(0.12f, 0.04f, 0.0f, 0.85f));
    text("Title", {0, 0}, ew::Color::FromBytes(255, 176, 72));
    // Each 54 wide icon spans 185 to 239 from the centre, just inside the half width of a 480 wide
    // bar.
    for (float x : {-212.0f, 212.0f}) {
        auto* flame = ew::CreateUIObject(w, "TitleFlame", bar);
        flame->GetComponent<ew::RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {x, 4},
                                                      {54, 54});
        auto* img = flame->AddComponent<ew::Image>();
        img->sprite = "fire_icon";
        img->raycastTarget = false;
    }
}

}  // namespace content
