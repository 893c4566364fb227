// The HUD's backpack display, rewarded offers, hints and fairy shop, and the map board.
//
//   PlayerCanvas (reference resolution 1920 × 1080; the rest of the HUD is built in PlayerContent.cpp)
//   ├─ BackpackBar       bottom centre, just above the slot row: fill bar and "n/max"
//   ├─ BackpackFull      the same place: "backpack full" and "n/max"
//   ├─ BackpackSlotAD    above the backpack display: one more slot for an ad
//   ├─ SaveAD            top centre: save the solo world for an ad
//   ├─ …Helper           below the save offer: the five hint panels, one shown at a time
//   └─ FairyPanel        below the hints: the flowers carried and the two seed offers
//
//   Map (networked board the players build in the camp)
//   ├─ Post, Board       the post and the board's frame
//   ├─ MapCanvas         world-space canvas on the board: MapDisplay with the MarkerArea
//   ├─ Gizmo             the outline shown while the board is a placement preview
//   └─ MapCamera         top-down camera above the world origin (detached at start)
//   MapMarker            one marker on the map: an image
#include <string>
#include <vector>

#include <engine/Camera.h>
#include <engine/Render.h>
#include <engine/UI.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/MapIcon.h"
#include "Enviroment/Minimap.h"
#include "Managers/LanguageSetup.h"
#include "Player/PlayerCanvas.h"
#include "content/Pieces.h"
#include "content/UiParts.h"

namespace content {

namespace {

// ---- texts -------------------------------------------------------------------------------------------

using Texts = UiTexts;

const Texts kFireHint{"Keep the fire burning! Chop trees and bring the wood to the campfire",
                      "Не дай костру погаснуть! Руби деревья и неси дрова к костру",
                      "Halte das Feuer am Brennen! Fälle Bäume und bring das Holz zum Lagerfeuer",
                      "Garde le feu allumé ! Coupe des arbres et apporte le bois au feu de camp",
                      "¡Mantén el fuego encendido! Corta árboles y lleva la madera a la hoguera",
                      "Mantenha o fogo aceso! Corte árvores e leve a madeira para a fogueira"};
const Texts kDragDropHint{"Drag an item out of your backpack to drop it. Drop wood into the fire",
                          "Перетащи предмет из рюкзака, чтобы выбросить его. Бросай дрова в костёр",
                          "Zieh einen Gegenstand aus dem Rucksack, um ihn abzulegen. Wirf Holz ins Feuer",
                          "Fais glisser un objet hors du sac pour le poser. Jette le bois dans le feu",
                          "Arrastra un objeto fuera de la mochila para soltarlo. Echa la madera al fuego",
                          "Arraste um item para fora da mochila para largá-lo. Jogue a madeira no fogo"};
const Texts kMeatHint{"Raw meat hurts! Throw it into the fire to roast it",
                      "Сырое мясо вредно! Брось его в костёр, чтобы поджарить",
                      "Rohes Fleisch schadet! Wirf es ins Feuer, um es zu braten",
                      "La viande crue fait mal ! Jette-la dans le feu pour la griller",
                      "¡La carne cruda hace daño! Échala al fuego para asarla",
                      "Carne crua faz mal! Jogue-a no fogo para assá-la"};
const Texts kFire100Hint{"The fire grew stronger: its warmth reaches farther",
                         "Костёр стал сильнее: его тепло достаёт дальше",
                         "Das Feuer ist stärker geworden: seine Wärme reicht weiter",
                         "Le feu est plus fort : sa chaleur porte plus loin",
                         "El fuego se hizo más fuerte: su calor llega más lejos",
                         "O fogo ficou mais forte: seu calor chega mais longe"};
const Texts kRainHint{"It is raining! Wet wood takes fuel from the fire: keep your logs dry",
                      "Идёт дождь! Мокрые дрова гасят костёр: держи дрова сухими",
                      "Es regnet! Nasses Holz nimmt dem Feuer Brennstoff: halte dein Holz trocken",
                      "Il pleut ! Le bois mouillé retire du combustible au feu : garde ton bois au sec",
                      "¡Está lloviendo! La madera mojada le quita combustible al fuego: mantenla seca",
                      "Está chovendo! Madeira molhada tira combustível do fogo: mantenha-a seca"};
const Texts kBackpackFull{"BACKPACK FULL", "РЮКЗАК ПОЛОН",  "RUCKSACK VOLL",
                          "SAC PLEIN",     "MOCHILA LLENA", "MOCHILA CHEIA"};
const Texts kExtraSlot{"+1 SLOT", "+1 МЕСТО", "+1 PLATZ", "+1 PLACE", "+1 ESPACIO", "+1 ESPAÇO"};
const Texts kSaveOffer{"SAVE GAME",   "СОХРАНИТЬ ИГРУ",  "SPIEL SPEICHERN",
                       "SAUVEGARDER", "GUARDAR PARTIDA", "SALVAR JOGO"};
const Texts kFairyTitle{"FAIRY SHOP",         "ЛАВКА ФЕИ",       "FEENLADEN",
                        "BOUTIQUE DE LA FÉE", "TIENDA DEL HADA", "LOJA DA FADA"};
const Texts kFlowerSeeds{"Flower seeds",      "Семена цветов",      "Blumensamen",
                         "Graines de fleurs", "Semillas de flores", "Sementes de flores"};
const Texts kBerrySeeds{"Berry seeds",      "Семена ягод",       "Beerensamen",
                        "Graines de baies", "Semillas de bayas", "Sementes de frutas"};
const Texts kBuy{"BUY", "КУПИТЬ", "KAUFEN", "ACHETER", "COMPRAR", "COMPRAR"};

// A text element of the HUD whose translations the language settings keep up to date.
ew::Text* Localized(ew::World& w, PlayerCanvas* hud, ew::SceneObject* parent, const Texts& texts,
                    int fontSize) {
    return UiLocalized(w, parent, texts, fontSize, hud->languageSetups);
}

// ---- layout (UI units of the 1920 × 1080 reference) ------------------------------------------------------
// Existing HUD (y from the bottom): bars x 0–360, y 0–130; slot row x 510–1410, y 20–130; rotate
// buttons x 1340–1560, y 160–260; attack button x 1620–1780, y 160–320; camera button x 1730–1830,
// y 890–990; flowers x 20–200, y 1000–1060; rewarded heal x 780–1140, y 375–465.
// The new panels sit in two columns down the middle, each group anchored to its own edge so that the
// gaps inside a group scale with the canvas: the backpack pieces to the bottom, the offer, the hints and
// the fairy shop to the top. They stay clear of the corner controls down to 4:3 screens.
constexpr ew::Vector2 kBottom{0.5f, 0}, kTop{0.5f, 1}, kCentre{0.5f, 0.5f};
constexpr ew::Vector2 kBackpackPos{0, 160}, kBackpackSize{300, 44};    // x 810–1110, y 138–182
constexpr ew::Vector2 kExtraSlotPos{0, 215}, kExtraSlotSize{160, 44};  // x 880–1040, y 193–237
constexpr ew::Vector2 kSavePos{0, -70}, kSaveSize{320, 70};            // x 800–1120, y 975–1045
constexpr ew::Vector2 kHintPos{0, -200}, kHintSize{900, 110};          // x 510–1410, y 825–935
constexpr ew::Vector2 kFairyPos{0, -395}, kFairySize{700, 260};        // x 610–1310, y 555–815

// The fairy shop's offers: item id, price in flowers, its label.
struct Offer {
    const char* id;
    int price;
    const Texts* label;
};
const Offer kOffers[] = {{"FlowerSeeds", 3, &kFlowerSeeds}, {"BerrySeeds", 5, &kBerrySeeds}};

const ew::Color kPanel = ew::Color(0.08f, 0.06f, 0.05f, 0.75f);
const ew::Color kFull = ew::Color::FromBytes(170, 50, 40, 220);
const ew::Color kBarFill = ew::Color::FromBytes(200, 160, 70);
const ew::Color kOfferGreen = ew::Color::FromBytes(60, 140, 70);

ew::Image* Fill(ew::SceneObject* o, ew::Color color) {
    auto* img = o->AddComponent<ew::Image>();
    img->color = color;
    return img;
}

ew::Button* AddButton(ew::SceneObject* o, ew::Color color) {
    Fill(o, color);
    return o->AddComponent<ew::Button>();
}

void BuildBackpack(ew::World& w, ew::SceneObject* root, PlayerCanvas* hud) {
    auto* bar = UiElement(w, "BackpackBar", root, kBottom, kBackpackPos, kBackpackSize);
    Fill(bar, kPanel)->raycastTarget = false;
    auto* fill = ew::CreateUIObject(w, "Fill", bar);
    fill->GetComponent<ew::RectTransform>()->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-8, -8});
    auto* fillImg = Fill(fill, kBarFill);
    fillImg->type = ew::Image::Type::Filled;
    fillImg->fillMethod = ew::Image::FillMethod::Horizontal;
    fillImg->raycastTarget = false;
    fillImg->SetFillAmount(0);
    hud->_BackpackItemBar = fillImg;
    hud->_BackpackItemCountTxt = UiLabel(w, bar, "0/10", 26);
    hud->_BackpackBarPanel = bar;

    auto* full = UiElement(w, "BackpackFull", root, kBottom, kBackpackPos, kBackpackSize);
    Fill(full, kFull)->raycastTarget = false;
    Localized(w, hud, full, kBackpackFull, 26);
    full->SetActive(false);
    hud->_BackpackFullPanel = full;

    auto* slot = UiElement(w, "BackpackSlotAD", root, kBottom, kExtraSlotPos, kExtraSlotSize);
    hud->_BackpackSlot_AD = AddButton(slot, kOfferGreen);
    hud->_BackpackSlot_AD->onClick.Add([canvas = ew::Ref<PlayerCanvas>(hud)] {
        if (canvas) canvas->BackpackAddSlotAD();
    });
    Localized(w, hud, slot, kExtraSlot, 24);
    slot->SetActive(false);
}

void BuildSaveOffer(ew::World& w, ew::SceneObject* root, PlayerCanvas* hud) {
    auto* save = UiElement(w, "SaveAD", root, kTop, kSavePos, kSaveSize);
    AddButton(save, kOfferGreen)->onClick.Add([canvas = ew::Ref<PlayerCanvas>(hud)] {
        if (canvas) canvas->GetSave();
    });
    Localized(w, hud, save, kSaveOffer, 28);
    save->SetActive(false);
    hud->_SaveHelper = save;
}

void BuildHints(ew::World& w, ew::SceneObject* root, PlayerCanvas* hud) {
    const std::pair<const char*, const Texts*> hints[] = {{"FireHelper", &kFireHint},
                                                          {"DragDropHelper", &kDragDropHint},
                                                          {"MeetHelper", &kMeatHint},
                                                          {"Fire100Helper", &kFire100Hint},
                                                          {"RainHelper", &kRainHint}};
    ew::Ref<ew::SceneObject>* slots[] = {&hud->_FireHelper, &hud->_DragDropHelper, &hud->_MeetHelper,
                                         &hud->_Fire100Helper, &hud->_RainHelper};
    for (size_t i = 0; i < std::size(hints); ++i) {
        auto* panel = UiElement(w, hints[i].first, root, kTop, kHintPos, kHintSize);
        ew::Image* back = Fill(panel, ew::Color::white());
        back->sprite = "hint_panel";  // the client's warm panel picture
        back->raycastTarget = false;
        ew::Text* text = Localized(w, hud, panel, *hints[i].second, 30);
        text->bestFit = true;
        panel->SetActive(false);
        *slots[i] = panel;
    }
}

void BuildFairyShop(ew::World& w, ew::SceneObject* root, PlayerCanvas* hud) {
    auto* panel = UiElement(w, "FairyPanel", root, kTop, kFairyPos, kFairySize);
    Fill(panel, kPanel);
    auto* title = UiElement(w, "Title", panel, {0.5f, 1}, {0, -30}, {660, 44});
    Localized(w, hud, title, kFairyTitle, 34);
    auto* count = UiElement(w, "Flowers", panel, {0.5f, 1}, {0, -78}, {300, 40});
    auto* icon = UiElement(w, "Icon", count, {0, 0.5f}, {22, 0}, {40, 40});
    Fill(icon, ew::Color::white())->sprite = "icon_flower";
    hud->_FlowersInCountTxt = UiLabel(w, count, " 0", 30);

    float x = -170;
    for (const Offer& offer : kOffers) {
        auto* card = UiElement(w, offer.id, panel, {0.5f, 0}, {x, 78}, {300, 140});
        Fill(card, ew::Color(1, 1, 1, 0.08f))->raycastTarget = false;
        auto* pic = UiElement(w, "Icon", card, {0, 0.5f}, {50, 15}, {70, 70});
        std::string sprite =
            "icon_" + std::string(offer.id == std::string("FlowerSeeds") ? "flowerseeds" : "berryseeds");
        Fill(pic, ew::Color::white())->sprite = sprite;
        auto* name = UiElement(w, "Name", card, {0.5f, 1}, {40, -24}, {200, 36});
        Localized(w, hud, name, *offer.label, 24);
        auto* price = UiElement(w, "Price", card, {0.5f, 0.5f}, {40, 5}, {200, 36});
        UiLabel(w, price, std::to_string(offer.price), 26);
        auto* buy = UiElement(w, "Buy", card, {0.5f, 0}, {40, 30}, {180, 44});
        AddButton(buy, kOfferGreen)
            ->onClick.Add([canvas = ew::Ref<PlayerCanvas>(hud), id = std::string(offer.id)] {
                if (canvas) canvas->Buy(id);
            });
        Localized(w, hud, buy, kBuy, 24);
        buy->SetActive(false);
        hud->_Seeds.push_back({offer.id, sprite, offer.price, buy});
        x += 340;
    }
    panel->SetActive(false);
    hud->_FairyPanel = panel;
}

// ---- the map board -------------------------------------------------------------------------------------
constexpr float kPostHeight = 1.6f;
constexpr ew::Vector3 kBoardSize{1.4f, 1.0f, 0.08f};
constexpr float kMapUnits = 400;         // the map display's side, in canvas units
constexpr float kCanvasScale = 0.003f;   // metres per canvas unit: 400 units = 1.2 m
constexpr float kMapCameraHeight = 120;  // above the world origin
constexpr float kMapHalfSize = 100;      // the 200 m forest fills the map
const ew::Color kWood = ew::Color::FromBytes(110, 80, 50);
const ew::Color kParchment = ew::Color::FromBytes(205, 190, 150);

ew::SceneObject* BuildMapMarker(ew::World& w) {
    auto* o = ew::CreateUIObject(w, "MapMarker", nullptr);
    o->GetComponent<ew::RectTransform>()->Set(kCentre, kCentre, kCentre, {0, 0}, {28, 28});
    auto* img = o->AddComponent<ew::Image>();
    img->raycastTarget = false;
    return o;
}

ew::SceneObject* BuildMap(ew::World& w) {
    auto* root = w.CreateObject("Map");
    auto* view = root->AddComponent<net::NetworkedObject>();
    view->observeTransform = true;

    auto wood = ew::Material::Create("MapWood", kWood);
    auto* post = w.CreateObject("Post", root);
    post->transform().localPosition = {0, kPostHeight / 2, 0};
    post->AddComponent<ew::MeshFilter>()->mesh = ew::Mesh::Cylinder(0.06f, kPostHeight);
    post->AddComponent<ew::MeshRenderer>()->materials = {wood};
    auto* postCollider = post->AddComponent<ew::CapsuleCollider>();
    postCollider->radius = 0.08f;
    postCollider->height = kPostHeight;
    auto* board = w.CreateObject("Board", root);
    board->transform().localPosition = {0, kPostHeight, 0};
    board->AddComponent<ew::MeshFilter>()->mesh = ew::Mesh::Box(kBoardSize);
    board->AddComponent<ew::MeshRenderer>()->materials = {wood};

    auto* canvasObj = ew::CreateUIObject(w, "MapCanvas", root);
    canvasObj->GetComponent<ew::RectTransform>()->Set(kCentre, kCentre, kCentre, {0, 0},
                                                      {kMapUnits, kMapUnits});
    canvasObj->AddComponent<ew::Canvas>()->renderMode = ew::Canvas::RenderMode::WorldSpace;
    canvasObj->transform().localPosition = {0, kPostHeight, -kBoardSize.z / 2 - 0.005f};
    canvasObj->transform().localScale = {kCanvasScale, kCanvasScale, kCanvasScale};
    auto* display = ew::CreateUIObject(w, "MapDisplay", canvasObj);
    display->GetComponent<ew::RectTransform>()->Stretch();
    Fill(display, kParchment)->sprite = "map_forest";
    auto* area = ew::CreateUIObject(w, "MarkerArea", display);
    area->GetComponent<ew::RectTransform>()->Stretch();

    auto* gizmo = w.CreateObject("Gizmo", root);
    gizmo->transform().localPosition = {0, kPostHeight / 2 + kBoardSize.y / 4, 0};
    gizmo->AddComponent<ew::MeshFilter>()->mesh =
        ew::Mesh::Box({kBoardSize.x, kPostHeight + kBoardSize.y / 2, kBoardSize.x / 2});
    gizmo->AddComponent<ew::MeshRenderer>()->materials = {ew::Material::Create(
        "MapGizmo", ew::Color(0.4f, 0.9f, 0.5f, 0.35f), ew::Material::Shader::Transparent)};
    gizmo->SetActive(false);

    auto* camObj = w.CreateObject("MapCamera", root);
    camObj->transform().SetEulerAngles({90, 0, 0});  // straight down, north up
    auto* camera = camObj->AddComponent<ew::Camera>();
    camera->orthographic = true;
    camera->orthographicSize = kMapHalfSize;
    camera->nearClipPlane = 1;
    camera->farClipPlane = kMapCameraHeight + 50;
    // Used for its projection only: it must not draw over the player's view.
    camera->SetEnabled(false);

    auto* map = root->AddComponent<Minimap>();
    map->minimapCamera = camera;
    map->mapRectSide = area->GetComponent<ew::RectTransform>();
    map->markerTemplate = "MapMarker";
    map->mapRoot = canvasObj;
    map->gizmo = gizmo;
    map->cameraHeight = kMapCameraHeight;
    AddGhost(w, root, map);
    AddSaveMarker(root);
    return root;
}

}  // namespace

void AddHudParts(ew::World& world, ew::SceneObject* hudRoot) {
    auto* hud = hudRoot ? hudRoot->GetComponent<PlayerCanvas>() : nullptr;
    if (!hud) return;
    BuildBackpack(world, hudRoot, hud);
    BuildSaveOffer(world, hudRoot, hud);
    BuildHints(world, hudRoot, hud);
    BuildFairyShop(world, hudRoot, hud);
    AddTradePanel(world, hudRoot);
}

void RegisterHudTemplates(ew::World& world) {
    world.RegisterTemplate("Map", BuildMap);
    world.RegisterTemplate("MapMarker", BuildMapMarker);
}

void AddMapIcon(ew::World&, ew::SceneObject* object, const char* iconForSelf, const char* iconForOther) {
    if (!object) return;
    auto* icon = object->AddComponent<MapIcon>();
    icon->iconForSelf = iconForSelf;
    icon->iconForOther = iconForOther;
}

}  // namespace content
