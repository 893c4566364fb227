// The "Player" template and its HUD, "PlayerCanvas".
//
// One networked object per player, tagged "Player" and on the "Player" layer, network-instantiated by
// the room manager (player scope) at a spawn point. Its transform and its animator stream from the
// owner to the other peers, which interpolate them; remote copies keep a kinematic body.
//
//   Player            capsule body, NetworkedObject, PlayerSetup, PlayerMovement, PlayerStatus, Animator
//   ├─ Body           the four skins (one shown) and the armor mesh
//   ├─ Eyes           first-person eye point
//   ├─ CameraPivot    the point the third-person camera orbits (detached while in third person)
//   ├─ CameraRig      CameraController; mounts FirstPersonMount / ThirdPersonMount; Main Camera
//   ├─ StepAudio      footsteps and jump sounds
//   └─ ActionAudio    swing, drop, loot and placing sounds
#include <string>
#include <vector>

#include <engine/Animator.h>
#include <engine/Audio.h>
#include <engine/Camera.h>
#include <engine/Render.h>
#include <engine/UI.h>
#include <engine/World.h>
#include <engine/physics/Physics.h>
#include <net/scene/NetworkedObject.h>

#include "Managers/InputManager.h"
#include "Player/CameraController.h"
#include "Player/Inventory.h"
#include "Player/PlayerCanvas.h"
#include "Player/PlayerLayers.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerReport.h"
#include "Player/PlayerSetup.h"
#include "Player/PlayerStatus.h"
#include "Player/RotateHoldButton.h"
#include "UI/UIGetHit.h"
#include "content/FigureRig.h"
#include "content/Pieces.h"

namespace content {

namespace {

// ---- the values a level designer sets on the player ----------------------------------------------
constexpr float kMass = 70;
constexpr float kCapsuleRadius = 0.35f;
constexpr float kCapsuleHeight = 1.8f;
constexpr float kEyeHeight = 1.6f;
constexpr float kHealth = 100;
constexpr float kMaxArmor = 100;

// Index order is the menu's skin order: 0 is the default skin; the looks are SkinLooks().
const char* const kSkinNames[] = {"Camper", "Hooligan", "CoolGuy", "Magician"};

// Animator parameters in streaming order; layer 1 is the held-item pose.
const char* const kFloatParams[] = {"Move", "ClimbSpeed"};
const char* const kBoolParams[] = {"Jump", "Downed", "Climb"};

ew::SceneObject* Child(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector3 localPos) {
    auto* o = w.CreateObject(name, parent);
    o->transform().localPosition = localPos;
    return o;
}

ew::AudioSource* Source(ew::SceneObject* o) {
    auto* s = o->AddComponent<ew::AudioSource>();
    s->playOnAwake = false;
    s->spatialBlend = 1;
    s->maxDistance = 40;
    return s;
}

// Streams the animator from the owner: the floats and bools above and the weight of layer 1 (its
// triggers go with the networked object's trigger stream).
void StreamAnimator(net::NetworkedObject* view, ew::Animator* animator) {
    ew::Ref<ew::Animator> anim(animator);
    view->writeObserved = [anim]() -> net::Value {
        net::Array a;
        if (!anim) return net::Value(a);
        for (const char* f : kFloatParams) a.emplace_back(anim->GetFloat(f));
        for (const char* b : kBoolParams) a.emplace_back(anim->GetBool(b));
        a.emplace_back(anim->GetLayerWeight(1));
        return net::Value(std::move(a));
    };
    view->readObserved = [anim](const net::Value& v) {
        const net::Array* a = v.As<net::Array>();
        constexpr size_t kFloats = std::size(kFloatParams), kBools = std::size(kBoolParams);
        if (!anim || !a || a->size() != kFloats + kBools + 1) return;
        for (size_t i = 0; i < kFloats; ++i)
            if (auto* f = (*a)[i].As<float>()) anim->SetFloat(kFloatParams[i], *f);
        for (size_t i = 0; i < kBools; ++i)
            if (auto* b = (*a)[kFloats + i].As<bool>()) anim->SetBool(kBoolParams[i], *b);
        if (auto* wgt = a->back().As<float>()) anim->SetLayerWeight(1, *wgt);
    };
}

ew::SceneObject* BuildPlayer(ew::World& w) {
    auto* root = w.CreateObject("Player");
    root->tag = "Player";
    root->layer = PlayerLayers::Player;

    auto* view = root->AddComponent<net::NetworkedObject>();
    view->observeTransform = true;
    // PlayerSetup first: its Start decides local or remote before the others start.
    auto* setup = root->AddComponent<PlayerSetup>();

    auto* body = root->AddComponent<ew::Rigidbody>();
    body->mass = kMass;
    body->friction = 0;  // steered by its velocity: slides along walls and up steps instead of sticking
    body->SetFreezeRotation(true);
    auto* capsule = root->AddComponent<ew::CapsuleCollider>();
    capsule->radius = kCapsuleRadius;
    capsule->height = kCapsuleHeight;
    capsule->center = {0, kCapsuleHeight / 2, 0};

    auto* animator = root->AddComponent<ew::Animator>();
    animator->controller = "Player";
    for (const char* f : kFloatParams) animator->AddParameter(f, ew::Animator::ParameterType::Float);
    for (const char* b : kBoolParams) animator->AddParameter(b, ew::Animator::ParameterType::Bool);
    animator->SetLayerCount(2);
    StreamAnimator(view, animator);
    view->StreamAnimatorTriggers(animator, {"Attack"});  // the swing, fired by the owner's interactor

    auto* movement = root->AddComponent<PlayerMovement>();
    auto* status = root->AddComponent<PlayerStatus>();
    root->AddComponent<PlayerReport>();

    // Body and skins: one articulated figure per skin (content/FigureRig.h), posed from the animator.
    auto* look = Child(w, "Body", root, {0, 0, 0});
    auto* rig = root->AddComponent<FigureRig>();
    for (size_t i = 0; i < std::size(kSkinNames); ++i) {
        const FigureLook& skin = SkinLooks()[i];
        auto* mesh = Child(w, (std::string("Skin_") + kSkinNames[i]).c_str(), look, {0, 0, 0});
        rig->figures.push_back(BuildFigure(w, mesh, "Figure", skin));
        rig->looks.push_back(skin);
        status->_Skins.push_back(SkinSetup{mesh, false});
        mesh->SetActive(false);
    }
    status->_Skins.front()._IsSelected = true;
    status->_Skins.front()._SkinMesh->SetActive(true);
    // The armor switch: while it is on, each figure wears its skin's own armor on its chest (FigureRig).
    auto* armor = Child(w, "Armor", look, {0, 1.23f, 0});
    armor->SetActive(false);

    // Camera rig.
    auto* eyes = Child(w, "Eyes", root, {0, kEyeHeight, 0.1f});
    auto* pivot = Child(w, "CameraPivot", root, {0, CameraController::PIVOT_HEIGHT, 0});
    auto* cameraRig = Child(w, "CameraRig", root, {0, CameraController::PIVOT_HEIGHT, -4});
    auto* fpMount = Child(w, "FirstPersonMount", cameraRig, {0, 0, 0});
    auto* tpMount = Child(w, "ThirdPersonMount", cameraRig, {0, 0, 0});
    auto* camObj = Child(w, "Main Camera", tpMount, {0, 0, 0});
    camObj->tag = "MainCamera";
    auto* camera = camObj->AddComponent<ew::Camera>();
    camera->nearClipPlane = 0.1f;
    auto* controller = cameraRig->AddComponent<CameraController>();
    controller->target = &root->transform();
    controller->firstPersonView = &eyes->transform();
    controller->thirdPersonPivot = &pivot->transform();
    controller->player = movement;

    // Sounds.
    auto* stepSource = Source(Child(w, "StepAudio", root, {0, 0.1f, 0}));
    auto* actionSource = Source(Child(w, "ActionAudio", root, {0, 1.2f, 0}));

    // Movement.
    movement->_CameraTransform = &cameraRig->transform();
    movement->_FirstPersonView = &fpMount->transform();
    movement->_ThirdPersonView = &tpMount->transform();
    movement->_MainCamera = camera;
    movement->_Animator = animator;
    movement->_PlayerStatus = status;
    movement->_GroundLayer = PlayerLayers::GroundMask;
    movement->_GroundAutoJumpLayer = PlayerLayers::GroundMask;
    movement->_StepSource = stepSource;
    for (int i = 1; i <= 4; ++i)
        movement->_StepSounds.push_back(
            ew::AudioClip::Create("Step_Forest_" + std::to_string(i), 0.3f, ew::SoundKind::Footstep));
    movement->_JumpStartSound = ew::AudioClip::Create("Jump_Start", 0.3f, ew::SoundKind::Whoosh);
    movement->_JumpEndSound = ew::AudioClip::Create("Jump_Land", 0.35f, ew::SoundKind::Thud);
    movement->_AttackAudioSource = actionSource;
    movement->_AttackSound = ew::AudioClip::Create("Axe_Swing", 0.4f, ew::SoundKind::Chop);
    movement->_DropSound = ew::AudioClip::Create("Item_Drop", 0.3f, ew::SoundKind::Thud);
    movement->_LootSound = ew::AudioClip::Create("Item_Loot", 0.3f, ew::SoundKind::Pickup);
    movement->_SetupSound = ew::AudioClip::Create("Item_Setup", 0.5f, ew::SoundKind::Build);

    // Status.
    status->_Health = kHealth;
    status->_StartHealth = kHealth;
    status->_MaxArmorHeath = kMaxArmor;
    status->_ArmorMesh = armor;
    status->_PlayerMovement = movement;

    // Set-up. The inventory and the interactor join here when they are part of the player.
    setup->_Movement = movement;
    setup->_PlayerStatus = status;
    setup->_Camera = cameraRig;
    setup->_PlayerCanvas = "PlayerCanvas";

    AddInventoryParts(w, root);
    AddInteractionParts(w, root);

    // The figure's rig: what it reads, and the first-person arms under the camera.
    rig->animator = animator;
    rig->movement = movement;
    rig->status = status;
    rig->cameraController = controller;
    rig->firstPerson = BuildFirstPersonArms(w, camObj, SkinLooks()[0], &rig->firstPersonMaterials);
    if (auto* inv = root->GetComponent<Inventory>()) rig->handBone = inv->handBone;
    AddMapIcon(w, root, "map_self", "map_other");
    return root;
}

// ---- the HUD ---------------------------------------------------------------------------------------

ew::SceneObject* UI(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector2 anchor,
                    ew::Vector2 pos, ew::Vector2 size) {
    auto* o = ew::CreateUIObject(w, name, parent);
    o->GetComponent<ew::RectTransform>()->Set(anchor, anchor, anchor, pos, size);
    return o;
}

ew::Image* Picture(ew::SceneObject* o, const std::string& sprite, ew::Color color) {
    auto* img = o->AddComponent<ew::Image>();
    img->sprite = sprite;
    img->color = color;
    return img;
}

// A bar: a dark background with a horizontally filled image on it.
ew::Image* Bar(ew::World& w, const char* name, ew::SceneObject* parent, float y, ew::Color color) {
    auto* back = UI(w, name, parent, {0, 0}, {20, y}, {320, 26});
    back->GetComponent<ew::RectTransform>()->pivot = {0, 0};
    Picture(back, "", ew::Color(0, 0, 0, 0.45f));
    auto* fill = ew::CreateUIObject(w, "Fill", back);
    fill->GetComponent<ew::RectTransform>()->Stretch();
    auto* img = Picture(fill, "", color);
    img->type = ew::Image::Type::Filled;
    img->fillMethod = ew::Image::FillMethod::Horizontal;
    return img;
}

ew::SceneObject* BuildHud(ew::World& w) {
    auto* root = w.CreateObject("PlayerCanvas");
    auto* canvas = root->AddComponent<ew::Canvas>();
    canvas->sortingOrder = 10;
    canvas->referenceResolution = {1920, 1080};
    canvas->matchWidthOrHeight = 0.5f;
    auto* hud = root->AddComponent<PlayerCanvas>();
    auto* input = root->AddComponent<InputManager>();
    // Keyboard and mouse, unless the device runs the on-screen touch controls (read every frame).
    input->_Touch = false;
    hud->_InputManager = input;

    // Status bars, bottom left.
    auto* bars = UI(w, "Bars", root, {0, 0}, {0, 0}, {360, 130});
    bars->GetComponent<ew::RectTransform>()->pivot = {0, 0};
    hud->_HealthBar = Bar(w, "HealthBar", bars, 90, ew::Color::FromBytes(200, 50, 45));
    hud->_EatBar = Bar(w, "EatBar", bars, 55, ew::Color::FromBytes(230, 150, 40));
    hud->_ArmorHeathBar = Bar(w, "ArmorBar", bars, 20, ew::Color::FromBytes(120, 140, 170));
    hud->_ArmorHeathBar->SetFillAmount(0);

    // The inventory's slot row, bottom centre.
    auto* slots = UI(w, "SlotRow", root, {0.5f, 0}, {0, 20}, {900, 110});
    slots->GetComponent<ew::RectTransform>()->pivot = {0.5f, 0};
    hud->slotUIParent = &slots->transform();

    // Flowers collected, top left.
    auto* flowers = UI(w, "FlowersPanel", root, {0, 1}, {20, -20}, {180, 60});
    flowers->GetComponent<ew::RectTransform>()->pivot = {0, 1};
    Picture(flowers, "icon_flower", ew::Color::white());
    auto* count = UI(w, "FlowersCount", flowers, {1, 0.5f}, {-10, 0}, {100, 50});
    auto* countText = count->AddComponent<ew::Text>();
    countText->text = " 0";
    hud->_FlowersPanel = flowers;
    hud->_FlowersCountTxt = countText;
    flowers->SetActive(false);

    // The rewarded heal offered while downed, in the middle.
    auto* heal = UI(w, "HealthKitAD", root, {0.5f, 0.5f}, {0, -120}, {360, 90});
    Picture(heal, "", ew::Color::FromBytes(60, 140, 70));
    hud->_HealthKit_AD = heal->AddComponent<ew::Button>();
    hud->_HealthKit_AD->onClick.Add([canvas = ew::Ref<PlayerCanvas>(hud)] {
        if (canvas) canvas->HealthRewardedAD();
    });
    auto* healText = UI(w, "Label", heal, {0.5f, 0.5f}, {0, 0}, {340, 80})->AddComponent<ew::Text>();
    healText->text = "Get up (ad)";
    heal->SetActive(false);

    // On-screen controls, bottom right (the touch controls draw the joystick and touch pad themselves).
    auto* attack = UI(w, "AttackButton", root, {1, 0}, {-140, 160}, {160, 160});
    input->_AttackIcon = "icon_attack";
    input->_InteractiveIcon = "icon_hand";
    input->_AttackImg = Picture(attack, input->_AttackIcon, ew::Color::white());
    input->_AttackButton = attack;
    auto* cameras = UI(w, "CameraButtons", root, {1, 1}, {-90, -90}, {100, 100});
    Picture(cameras, "icon_camera", ew::Color::white());
    input->_CameraButtons = cameras;
    auto* rotate = UI(w, "RotateButtons", root, {1, 0}, {-360, 160}, {220, 100});
    input->_RotateButtons = rotate;
    const std::pair<const char*, float> turns[] = {{"RotateLeft", -1.0f}, {"RotateRight", 1.0f}};
    for (auto [name, dir] : turns) {
        auto* b = UI(w, name, rotate, {dir < 0 ? 0.25f : 0.75f, 0.5f}, {0, 0}, {100, 100});
        Picture(b, dir < 0 ? "icon_rotate_left" : "icon_rotate_right", ew::Color::white());
        auto* hold = b->AddComponent<RotateHoldButton>();
        hold->input = input;
        hold->direction = dir;
    }

    // The red hit flash over everything, invisible until a hit.
    auto* flash = UI(w, "GetHit", root, {0.5f, 0.5f}, {0, 0}, {100, 100});
    flash->GetComponent<ew::RectTransform>()->Stretch();
    Picture(flash, "", ew::Color(0.8f, 0, 0, 0.35f))->raycastTarget = false;
    auto* group = flash->AddComponent<ew::CanvasGroup>();
    group->alpha = 0;
    group->blocksRaycasts = false;
    group->interactable = false;
    auto* getHit = flash->AddComponent<UIGetHit>();
    getHit->_CanvasGroup = group;
    hud->_UIGetHit = getHit;

    AddHudParts(w, root);
    return root;
}

}  // namespace

void RegisterPlayerTemplate(ew::World& world) {
    auto& physics = world.Service<ew::PhysicsWorld>();
    physics.SetLayerName(PlayerLayers::Player, PlayerLayers::PlayerName);
    physics.SetLayerName(PlayerLayers::Ground, PlayerLayers::GroundName);
    physics.SetLayerName(PlayerLayers::Interactable, PlayerLayers::InteractableName);
    world.RegisterTemplate("Player", BuildPlayer);
    world.RegisterTemplate("PlayerCanvas", BuildHud);
}

}  // namespace content
