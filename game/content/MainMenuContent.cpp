// The menu scene: the process-wide managers and the menu interface.
//
//   RoomManager                RoomManager, SettingManager (+ the settings canvas, AddSettings); survives
//   │                          scene loads, so everything the manager shows in the game lives below it
//   └─ MenuCanvas              the menu canvas (_Canvas)
//      ├─ ServerPanel          the lobby: search box, room list, the buttons under it, create panel,
//      │                       password prompt
//      ├─ SinglePlayPanel      the solo button and the continue-or-new panel
//      ├─ LoadingServerPanel   shown while leaving a room
//      ├─ NotInternetPanel     the offline overlay
//      └─ Fade                 full-screen fade while a scene changes (drawn over everything)
//   the skin menu (BuildSkinMenu) and the SDK objects (BuildSdkObjects)
//
// Loading the menu again builds a second RoomManager object, which destroys itself (and this tree
// below it) at once; the first manager keeps its interface.
#include <string>

#include <engine/UI.h>
#include <engine/World.h>

#include "Managers/RoomManager.h"
#include "Managers/RoomManagerReport.h"
#include "content/Pieces.h"

namespace content {

namespace {

// ---- look and layout of the menu (UI units on a 1920 × 1080 reference screen) ---------------------
constexpr const char* kRoomListItem = "RoomListItem";
constexpr const char* kPlayerTemplate = "Player";
const ew::Vector2 kReference{1920, 1080};
const ew::Color kPanelColor{0.08f, 0.07f, 0.06f, 0.82f};
const ew::Color kButtonColor = ew::Color::FromBytes(196, 112, 46);
const ew::Color kFieldColor{0.95f, 0.93f, 0.88f, 1};
const ew::Color kTextColor = ew::Color::white();
const ew::Color kFieldTextColor{0.1f, 0.1f, 0.1f, 1};
const ew::Color kEntryColor{1, 1, 1, 0.10f};
constexpr int kTitleSize = 44, kButtonTextSize = 30, kFieldTextSize = 28, kEntryTextSize = 28;
constexpr float kEntryHeight = 64, kEntryWidth = 820;

ew::RectTransform* Rect(ew::SceneObject* o) {
    return o->GetComponent<ew::RectTransform>();
}

ew::SceneObject* Panel(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector2 anchor,
                       ew::Vector2 position, ew::Vector2 size, bool background = true) {
    auto* o = ew::CreateUIObject(w, name, parent);
    Rect(o)->Set(anchor, anchor, {0.5f, 0.5f}, position, size);
    if (background) o->AddComponent<ew::Image>()->color = kPanelColor;
    return o;
}

ew::Text* Label(ew::World& w, const char* name, ew::SceneObject* parent, const std::string& text, int size,
                ew::Color color = kTextColor, ew::TextAnchor align = ew::TextAnchor::MiddleCenter) {
    auto* o = ew::CreateUIObject(w, name, parent);
    Rect(o)->Stretch();
    auto* t = o->AddComponent<ew::Text>();
    t->text = text;
    t->fontSize = size;
    t->color = color;
    t->alignment = align;
    t->raycastTarget = false;  // the control under the label takes the pointer
    return t;
}

ew::Button* MakeButton(ew::World& w, const char* name, ew::SceneObject* parent, const std::string& text,
                       ew::Vector2 anchor, ew::Vector2 position, ew::Vector2 size) {
    auto* o = ew::CreateUIObject(w, name, parent);
    Rect(o)->Set(anchor, anchor, {0.5f, 0.5f}, position, size);
    o->AddComponent<ew::Image>()->color = kButtonColor;
    auto* b = o->AddComponent<ew::Button>();
    Label(w, "Text", o, text, kButtonTextSize);
    return b;
}

ew::InputField* MakeInput(ew::World& w, const char* name, ew::SceneObject* parent,
                          const std::string& placeholder, ew::Vector2 anchor, ew::Vector2 position,
                          ew::Vector2 size, bool password, int limit) {
    auto* o = ew::CreateUIObject(w, name, parent);
    Rect(o)->Set(anchor, anchor, {0.5f, 0.5f}, position, size);
    o->AddComponent<ew::Image>()->color = kFieldColor;
    auto* f = o->AddComponent<ew::InputField>();
    f->placeholder = placeholder;
    f->characterLimit = limit;
    f->contentType = password ? ew::InputField::ContentType::Password : ew::InputField::ContentType::Standard;
    Label(w, "Text", o, "", kFieldTextSize, kFieldTextColor, ew::TextAnchor::MiddleLeft);
    return f;
}

// Binds a button to a manager operation; the manager is looked up when clicked (Ref: never dangles).
template <class F>
void OnClick(ew::Button* button, RoomManager* rm, F f) {
    ew::Ref<RoomManager> ref(rm);
    button->onClick.Add([ref, f] {
        if (ref) f(*ref.get());
    });
}

// Menu layout (1920 x 1080 reference): the skin column on the left (content/SkinMenuContent.cpp), the
// solo panel beside it, the lobby on the right, the language flag in the top right corner.
void BuildLobby(ew::World& w, ew::SceneObject* canvas, RoomManager* rm) {
    auto* server = Panel(w, "ServerPanel", canvas, {0.5f, 0.5f}, {420, 0}, {900, 840});
    rm->serverPanel = server;
    Label(w, "Title", Panel(w, "TitleBar", server, {0.5f, 1}, {0, -50}, {900, 80}, false), "Rooms",
          kTitleSize);

    rm->roomSearchInput =
        MakeInput(w, "RoomSearch", server, "Search rooms", {0.5f, 1}, {0, -130}, {820, 60}, false, 32);

    // Entries stack downwards from the top in sibling order.
    auto* list = Panel(w, "RoomList", server, {0.5f, 0.5f}, {0, -20}, {840, 520}, false);
    list->AddComponent<ew::RectMask>();
    rm->roomListContainer = &list->transform();

    auto* buttons = Panel(w, "ListButtons", server, {0.5f, 0}, {0, 70}, {840, 100}, false);
    rm->listButtons = buttons;
    OnClick(MakeButton(w, "RefreshButton", buttons, "Refresh", {0.25f, 0.5f}, {0, 0}, {360, 80}), rm,
            [](RoomManager& m) { m.RefreshRooms(); });
    OnClick(MakeButton(w, "CreateButton", buttons, "Create room", {0.75f, 0.5f}, {0, 0}, {360, 80}), rm,
            [](RoomManager& m) { m.OpenCreatePanel(true); });

    auto* create = Panel(w, "CreatePanel", server, {0.5f, 0}, {0, 200}, {860, 360});
    rm->createPanel = create;
    Label(w, "Title", Panel(w, "TitleBar", create, {0.5f, 1}, {0, -40}, {860, 60}, false), "New room",
          kTitleSize);
    rm->createNameInput =
        MakeInput(w, "NameInput", create, "Room name", {0.5f, 1}, {0, -120}, {780, 60}, false, 24);
    rm->createPasswordInput = MakeInput(w, "PasswordInput", create, "Password (optional)", {0.5f, 1},
                                        {0, -200}, {780, 60}, true, 32);
    OnClick(MakeButton(w, "CreateRoomButton", create, "Create", {0.7f, 0}, {0, 60}, {300, 70}), rm,
            [](RoomManager& m) { m.CreateRoomFromUI(); });
    OnClick(MakeButton(w, "CloseCreateButton", create, "Back", {0.3f, 0}, {0, 60}, {300, 70}), rm,
            [](RoomManager& m) { m.OpenCreatePanel(false); });
    create->SetActive(false);

    auto* prompt = Panel(w, "PasswordPanel", server, {0.5f, 0}, {0, 200}, {860, 300});
    rm->passwordPanel = prompt;
    Label(w, "Title", Panel(w, "TitleBar", prompt, {0.5f, 1}, {0, -40}, {860, 60}, false), "Password",
          kTitleSize);
    rm->joinPasswordInput =
        MakeInput(w, "PasswordInput", prompt, "Room password", {0.5f, 1}, {0, -120}, {780, 60}, true, 32);
    OnClick(MakeButton(w, "JoinButton", prompt, "Join", {0.7f, 0}, {0, 60}, {300, 70}), rm,
            [](RoomManager& m) { m.TryJoinWithPassword(); });
    OnClick(MakeButton(w, "ClosePasswordButton", prompt, "Back", {0.3f, 0}, {0, 60}, {300, 70}), rm,
            [](RoomManager& m) { m.ClosePasswordJoinedPanel(); });
    prompt->SetActive(false);
}

void BuildSoloPanel(ew::World& w, ew::SceneObject* canvas, RoomManager* rm) {
    auto* solo = Panel(w, "SinglePlayPanel", canvas, {0.5f, 0.5f}, {-290, 0}, {480, 520});
    rm->singlplayPanel = solo;
    AddMenuTitle(w, Panel(w, "TitleBar", solo, {0.5f, 1}, {0, -60}, {480, 90}, false), "Emberwood");
    auto* single = MakeButton(w, "SingleButton", solo, "Play alone", {0.5f, 0.5f}, {0, 0}, {420, 100});
    rm->singButton = single->gameObject();
    OnClick(single, rm, [](RoomManager& m) { m.SinglClick(); });

    auto* saveLoad = Panel(w, "SaveLoadPanel", solo, {0.5f, 0.5f}, {0, -40}, {460, 360}, false);
    rm->saveLoadPanel = saveLoad;
    OnClick(MakeButton(w, "ContinueButton", saveLoad, "Continue (ad)", {0.5f, 1}, {0, -60}, {420, 90}), rm,
            [](RoomManager& m) { m.LoadSoloGame(); });
    OnClick(MakeButton(w, "NewGameButton", saveLoad, "New game", {0.5f, 0.5f}, {0, 0}, {420, 90}), rm,
            [](RoomManager& m) { m.NewSoloGame(); });
    OnClick(MakeButton(w, "BackButton", saveLoad, "Back", {0.5f, 0}, {0, 60}, {420, 90}), rm,
            [](RoomManager& m) { m.OpenSaveLoad(false); });
    saveLoad->SetActive(false);
}

void BuildOverlays(ew::World& w, ew::SceneObject* canvas, RoomManager* rm) {
    auto* loading = Panel(w, "LoadingServerPanel", canvas, {0.5f, 0.5f}, {0, 0}, {700, 200});
    Label(w, "Text", loading, "Loading...", kTitleSize);
    rm->loadingServerPanel = loading;
    loading->SetActive(false);

    auto* offline = Panel(w, "NotInternetPanel", canvas, {0.5f, 1}, {0, -80}, {1000, 120});
    Label(w, "Text", offline, "No internet connection", kTitleSize, ew::Color::FromBytes(255, 120, 100));
    rm->notInternetPanel = offline;
    offline->SetActive(false);

    auto* fade = ew::CreateUIObject(w, "Fade", canvas);
    Rect(fade)->Stretch();
    fade->AddComponent<ew::Image>()->color = ew::Color::black();  // also blocks clicks while shown
    rm->fade = fade;
    fade->SetActive(false);
}

}  // namespace

void BuildMainMenu(ew::World& world) {
    auto* managerObject = world.CreateObject("RoomManager");
    auto* rm = managerObject->AddComponent<RoomManager>();
    managerObject->AddComponent<RoomManagerReport>();
    rm->_Player = kPlayerTemplate;
    rm->roomListItemTemplate = kRoomListItem;

    auto* canvasObject = ew::CreateUIObject(world, "MenuCanvas", managerObject);
    Rect(canvasObject)->Stretch();
    auto* canvas = canvasObject->AddComponent<ew::Canvas>();
    canvas->referenceResolution = kReference;
    canvas->matchWidthOrHeight = 0.5f;
    rm->_Canvas = canvas;
    BuildSoloPanel(world, canvasObject, rm);
    BuildLobby(world, canvasObject, rm);
    BuildOverlays(world, canvasObject, rm);

    AddSettings(world, managerObject);
    BuildSkinMenu(world);
    BuildSdkObjects(world);
}

// One lobby entry: a bar with the room's text and a button over the whole bar. The room manager
// places it under the list and orders the entries; the layout stacks them by sibling index.
void RegisterMenuTemplates(ew::World& world) {
    world.RegisterTemplate(kRoomListItem, [](ew::World& w) {
        auto* root = ew::CreateUIObject(w, kRoomListItem, nullptr);
        Rect(root)->Set({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, 0}, {kEntryWidth, kEntryHeight});
        root->AddComponent<ew::Image>()->color = kEntryColor;
        root->AddComponent<ew::Button>();
        Label(w, "Text", root, "", kEntryTextSize, kTextColor, ew::TextAnchor::MiddleLeft);
        return root;
    });
}

}  // namespace content
