// The four lost children, their board at the camp and the seats beside it.
//
//   ChildManager    ChildManager (scene view id 800) with one ChildData per child
//   └─ ChildsCamera the camera that shows the board and the seats (hidden; shown to a finder for 4 s)
//   ChildrenBoard   at (-6, 0, 2), facing the campfire: a title and one column per child (portrait,
//                   name, the "missing" mark, the hidden "found" group)
//   ChildSeat_Gari … four stools, two on each side of the board, each with its SitPoint on top
//   Child_Gari …    the children (scene view ids 801-804), each crying inside its hut, one per quarter,
//                   60-90 m out; each has a trigger sphere, a speech bubble and an animator
//
// The huts and their locked doors belong to the chests' content (ChestContent.cpp builds each hut around
// the spot in kChildren below, its door towards the way the child faces); each child is tied to the
// locked door nearest to it, if one stands within kDoorReach. Build the chests first.
#include <cmath>
#include <string>

#include <engine/Animator.h>
#include <engine/Camera.h>
#include <engine/Render.h>
#include <engine/UI.h>
#include <engine/World.h>
#include <engine/physics/Physics.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/Child.h"
#include "Enviroment/LockDoor.h"
#include "Managers/ChildManager.h"
#include "content/Pieces.h"
#include "content/UiParts.h"

namespace content {

namespace {

// ---- layout ----------------------------------------------------------------------------------------
constexpr int kManagerViewId = 800;
constexpr int kFirstChildViewId = 801;

constexpr ew::Vector3 kBoardPosition{-6, 0, 2};
constexpr float kBoardWidth = 2.6f, kBoardHeight = 1.3f, kBoardThickness = 0.08f, kBoardBottom = 0.7f;
constexpr float kPostSize = 0.12f;
// Seats stand along the board's line, two on each side, 0.4 m towards the fire.
constexpr float kSeatFirstOffset = 1.9f, kSeatSpacing = 0.9f, kSeatForward = 0.4f;
constexpr float kSeatHeight = 0.4f, kSeatRadius = 0.25f;
// The children's camera: in front of the board, a little above eye height, looking at its middle.
constexpr float kCameraDistance = 5.5f, kCameraHeight = 2.2f;

// How close a player must come to a child. The child stands 0.8 m in front of its hut's back wall: a
// player pressed against the wall from outside stays out of reach, one who came through the door does not.
constexpr float kTriggerRadius = 0.8f;
constexpr float kHutFloorTop = 0.05f;  // the huts' floor boards
constexpr float kDoorReach = 12;       // a hut's door is at most this far from its child

struct ChildPlace {
    ChildName name;
    ew::Vector3 position;  // inside its hut, on the floor
    float yaw;             // facing the hut's door
    ew::Color shirt;
    ew::Color hair;
    const char* portrait;
};
// One per quarter of the forest, 60-90 m from the fire, clear of the orc houses (70, 60) and
// (-75, -65), the ponds and the fairy.
const ChildPlace kChildren[] = {
    {ChildName::Gari,
     {22, 0, 74},
     180,
     ew::Color::FromBytes(200, 60, 50),
     ew::Color::FromBytes(70, 45, 25),
     "child_gari"},
    {ChildName::Pepi,
     {-72, 0, 22},
     90,
     ew::Color::FromBytes(235, 190, 50),
     ew::Color::FromBytes(180, 120, 50),
     "child_pepi"},
    {ChildName::Jony,
     {-28, 0, -74},
     0,
     ew::Color::FromBytes(60, 110, 210),
     ew::Color::FromBytes(30, 25, 20),
     "child_jony"},
    {ChildName::Stepan,
     {73, 0, -20},
     -90,
     ew::Color::FromBytes(70, 160, 80),
     ew::Color::FromBytes(210, 200, 150),
     "child_stepan"},
};

const ew::Color kSkin = ew::Color::FromBytes(235, 195, 160);
const ew::Color kTrousers = ew::Color::FromBytes(60, 60, 75);
const ew::Color kBoardWood = ew::Color::FromBytes(150, 110, 70);
const ew::Color kPostWood = ew::Color::FromBytes(100, 70, 45);
const ew::Color kSeatWood = ew::Color::FromBytes(125, 90, 55);
const ew::Color kInk = ew::Color::FromBytes(45, 30, 20);
const ew::Color kFoundGreen = ew::Color::FromBytes(60, 170, 70);
const ew::Color kMissingRed = ew::Color::FromBytes(180, 50, 40);

const UiTexts kBoardTitle{"Lost children",  "Потерянные дети", "Verlorene Kinder",
                          "Enfants perdus", "Niños perdidos",  "Crianças perdidas"};
const UiTexts kFoundLabel{"Found!", "Найден!", "Gefunden!", "Trouvé !", "¡Encontrado!", "Encontrado!"};

ew::SceneObject* Shape(ew::World& w, const char* name, ew::SceneObject* parent, ew::MeshPtr mesh,
                       ew::Color colour, ew::Vector3 localPosition) {
    auto* o = w.CreateObject(name, parent);
    o->transform().localPosition = localPosition;
    o->AddComponent<ew::MeshFilter>()->mesh = std::move(mesh);
    o->AddComponent<ew::MeshRenderer>()->materials = {ew::Material::Create(name, colour)};
    return o;
}

ew::TextMesh* Text3D(ew::World& w, const char* name, ew::SceneObject* parent, const std::string& text,
                     ew::Vector3 localPosition, float size, ew::Color colour) {
    auto* o = w.CreateObject(name, parent);
    o->transform().localPosition = localPosition;
    auto* t = o->AddComponent<ew::TextMesh>();
    t->text = text;
    t->characterSize = size;
    t->color = colour;
    return t;
}

// The heading (degrees about y) of a view from `from` towards `to`.
float HeadingTowards(ew::Vector3 from, ew::Vector3 to) {
    return std::atan2(to.x - from.x, to.z - from.z) * ew::Mathf::Rad2Deg;
}

// A low-poly child: legs, body in the shirt colour, arms, head and hair. Its origin is at its feet.
void BuildFigure(ew::World& w, ew::SceneObject* root, const ChildPlace& place) {
    auto* body = w.CreateObject("Figure", root);
    for (float side : {-0.09f, 0.09f})
        Shape(w, "Leg", body, ew::Mesh::Box({0.11f, 0.45f, 0.12f}), kTrousers, {side, 0.225f, 0});
    Shape(w, "Shirt", body, ew::Mesh::Box({0.34f, 0.42f, 0.2f}), place.shirt, {0, 0.66f, 0});
    for (float side : {-0.23f, 0.23f})
        Shape(w, "Arm", body, ew::Mesh::Box({0.09f, 0.38f, 0.1f}), place.shirt, {side, 0.66f, 0});
    Shape(w, "Head", body, ew::Mesh::Sphere(0.15f), kSkin, {0, 1.02f, 0});
    Shape(w, "Hair", body, ew::Mesh::Box({0.3f, 0.1f, 0.3f}), place.hair, {0, 1.14f, -0.02f});
}

Child* BuildChild(ew::World& w, const ChildPlace& place, int viewId, ChildManager* manager) {
    const std::string name = ChildNameText(place.name);
    auto* root = w.CreateObject("Child_" + name);
    // Not aimed at, not stood on: the trigger stays out of the players' sweeps and ground checks.
    root->layer = ew::Layers::IgnoreRaycast;
    root->transform().SetPosition(place.position + ew::Vector3(0, kHutFloorTop, 0));
    root->transform().SetRotation(ew::Quaternion::Euler(0, place.yaw, 0));
    root->AddComponent<net::NetworkedObject>()->sceneViewId = viewId;
    auto* trigger = root->AddComponent<ew::SphereCollider>();
    trigger->isTrigger = true;
    trigger->radius = kTriggerRadius;
    trigger->center = {0, 0.6f, 0};
    BuildFigure(w, root, place);

    auto* animator = root->AddComponent<ew::Animator>();
    animator->controller = "Child";
    animator->AddParameter("Dance", ew::Animator::ParameterType::Bool);
    animator->AddParameter("Cry", ew::Animator::ParameterType::Bool);
    animator->SetBool("Cry", true);

    // The speech bubble: a small world-space picture above the head, turned to the camera.
    auto* bubble = ew::CreateUIObject(w, "Bubble", root);
    bubble->GetComponent<ew::RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                                                   {100, 100});
    bubble->AddComponent<ew::Canvas>()->renderMode = ew::Canvas::RenderMode::WorldSpace;
    bubble->AddComponent<ew::Billboard>();
    bubble->transform().localPosition = {0, 1.6f, 0};
    bubble->transform().localScale = {0.005f, 0.005f, 0.005f};
    auto* frame = ew::CreateUIObject(w, "Frame", bubble);
    frame->GetComponent<ew::RectTransform>()->Stretch();
    frame->AddComponent<ew::Image>()->sprite = "bubble";
    auto* iconObj = ew::CreateUIObject(w, "Icon", frame);
    iconObj->GetComponent<ew::RectTransform>()->Stretch();
    auto* icon = iconObj->AddComponent<ew::Image>();
    icon->raycastTarget = false;

    auto* child = root->AddComponent<Child>();
    child->_ChildName = place.name;
    child->_Manager = manager;
    child->_animator = animator;
    child->_PopupRoot = bubble;
    child->_Icon = icon;
    child->_funnySpr = "child_happy";
    child->_crySpr = "child_cry";
    icon->sprite = child->_crySpr;
    return child;
}

// The locked door nearest to `position` within kDoorReach (the child's hut door), or null.
LockDoor* NearestDoor(ew::World& w, ew::Vector3 position) {
    LockDoor* best = nullptr;
    float bestDistance = kDoorReach;
    for (LockDoor* door : w.FindObjectsOfType<LockDoor>(/*includeInactive=*/true)) {
        const float d = (door->transform().position() - position).magnitude();
        if (d <= bestDistance) {
            best = door;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace

void BuildChildren(ew::World& w) {
    auto* managerObj = w.CreateObject("ChildManager");
    managerObj->AddComponent<net::NetworkedObject>()->sceneViewId = kManagerViewId;
    auto* manager = managerObj->AddComponent<ChildManager>();

    // The board faces the campfire at the origin.
    const float boardYaw = HeadingTowards(kBoardPosition, ew::Vector3::zero());
    const ew::Quaternion boardRotation = ew::Quaternion::Euler(0, boardYaw, 0);
    const ew::Vector3 forward = boardRotation * ew::Vector3(0, 0, 1);
    const ew::Vector3 right = boardRotation * ew::Vector3(1, 0, 0);

    auto* board = w.CreateObject("ChildrenBoard");
    board->transform().SetPosition(kBoardPosition);
    board->transform().SetRotation(boardRotation);
    const float postHeight = kBoardBottom + kBoardHeight;
    for (float side : {-1.0f, 1.0f}) {
        auto* post = Shape(w, "Post", board, ew::Mesh::Box({kPostSize, postHeight, kPostSize}), kPostWood,
                           {side * (kBoardWidth / 2 - kPostSize / 2), postHeight / 2, -kBoardThickness});
        post->AddComponent<ew::BoxCollider>()->size = {kPostSize, postHeight, kPostSize};
    }
    auto* plank = Shape(w, "Plank", board, ew::Mesh::Box({kBoardWidth, kBoardHeight, kBoardThickness}),
                        kBoardWood, {0, kBoardBottom + kBoardHeight / 2, 0});
    plank->AddComponent<ew::BoxCollider>()->size = {kBoardWidth, kBoardHeight, kBoardThickness};
    // Texts and pictures sit just in front of the plank's face (the side towards the fire).
    const float face = kBoardThickness / 2 + 0.01f;
    auto* title = Text3D(w, "Title", board, kBoardTitle.en, {0, kBoardBottom + kBoardHeight - 0.15f, face},
                         0.05f, kInk);
    manager->languageSetups3D.push_back(LanguageSetup3D{kBoardTitle.en, kBoardTitle.ru, kBoardTitle.de,
                                                        kBoardTitle.fr, kBoardTitle.es, kBoardTitle.pt,
                                                        title});

    auto* camObj = w.CreateObject("ChildsCamera", managerObj);
    const ew::Vector3 boardMiddle = kBoardPosition + ew::Vector3(0, kBoardBottom + kBoardHeight / 2, 0);
    const ew::Vector3 camPosition =
        kBoardPosition + forward * kCameraDistance + ew::Vector3(0, kCameraHeight, 0);
    camObj->transform().SetPosition(camPosition);
    camObj->transform().SetRotation(ew::Quaternion::LookRotation(boardMiddle - camPosition));
    auto* camera = camObj->AddComponent<ew::Camera>();
    camera->depth = 10;  // over the player's view while it is shown
    camera->fieldOfView = 50;
    camObj->SetActive(false);
    manager->_ChildsCamera = camObj;

    const int count = static_cast<int>(std::size(kChildren));
    for (int i = 0; i < count; ++i) {
        const ChildPlace& place = kChildren[i];
        const std::string name = ChildNameText(place.name);

        // The board's column for this child.
        const float columnX = (static_cast<float>(i) - (count - 1) / 2.0f) * (kBoardWidth / count);
        auto* column = w.CreateObject("Column_" + name, board);
        column->transform().localPosition = {columnX, kBoardBottom, face};
        auto* portrait = ew::CreateUIObject(w, "Portrait", column);
        portrait->GetComponent<ew::RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                                                         {100, 100});
        portrait->AddComponent<ew::Canvas>()->renderMode = ew::Canvas::RenderMode::WorldSpace;
        portrait->transform().localPosition = {0, 0.72f, 0};
        portrait->transform().localScale = {0.004f, 0.004f, 0.004f};
        auto* picture = ew::CreateUIObject(w, "Picture", portrait);
        picture->GetComponent<ew::RectTransform>()->Stretch();
        picture->AddComponent<ew::Image>()->sprite = place.portrait;
        auto* nameTxt = Text3D(w, "Name", column, name, {0, 0.42f, 0}, 0.035f, kInk);
        auto* missingTxt = Text3D(w, "Missing", column, "?", {0, 0.2f, 0}, 0.06f, kMissingRed);
        auto* found = w.CreateObject("Found", column);
        found->transform().localPosition = {0, 0.2f, 0};
        Shape(w, "Tick", found, ew::Mesh::Box({0.22f, 0.06f, 0.01f}), kFoundGreen, {0, -0.06f, 0});
        auto* foundTxt = Text3D(w, "FoundLabel", found, kFoundLabel.en, {0, 0.02f, 0}, 0.03f, kFoundGreen);
        manager->languageSetups3D.push_back(LanguageSetup3D{kFoundLabel.en, kFoundLabel.ru, kFoundLabel.de,
                                                            kFoundLabel.fr, kFoundLabel.es, kFoundLabel.pt,
                                                            foundTxt});
        found->SetActive(false);

        // The seat: two on each side of the board, a little towards the fire.
        const float side = i < 2 ? -1.0f : 1.0f;
        const float along = kSeatFirstOffset + kSeatSpacing * static_cast<float>(i < 2 ? 1 - i : i - 2);
        const ew::Vector3 seatPos = kBoardPosition + right * (side * along) + forward * kSeatForward;
        auto* seat = w.CreateObject("ChildSeat_" + name);
        seat->transform().SetPosition(seatPos);
        seat->transform().SetRotation(boardRotation);
        Shape(w, "Stool", seat, ew::Mesh::Cylinder(kSeatRadius, kSeatHeight), kSeatWood,
              {0, kSeatHeight / 2, 0});
        auto* sit = w.CreateObject("SitPoint", seat);
        sit->transform().localPosition = {0, kSeatHeight, 0};

        Child* child = BuildChild(w, place, kFirstChildViewId + i, manager);

        ChildData data;
        data._Name = name;
        data._ChildName = place.name;
        data._Icon = place.portrait;
        data._FoundGrp = found;
        data._MissingTxt = missingTxt;
        data._NameTxt = nameTxt;
        data._Child = child;
        data._SitPoint = &sit->transform();
        data._Door = NearestDoor(w, place.position);
        manager->_Childs.push_back(std::move(data));
    }
}

}  // namespace content
