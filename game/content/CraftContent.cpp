// The workbench of "GameScene" and its recipe panel, and the block objects of its piles.
//
//   Workbench (networked scene object at (5, 0, 3); CraftManager; the shredder's intake trigger)
//   ├─ Top, Leg ×4     the bench: a solid top 0.9 m high, 0.8 m wide (x) and 1.6 m long (z)
//   ├─ Shredder        the hopper at the bench's +z end, with its animator and sound
//   ├─ ShredderGizmo   a glowing ring over the hopper, shown while the shredder takes loot
//   ├─ WoodPile, MetalPile   origins of the two piles on the top (rows run along +z, rows stack up)
//   ├─ WoodCount, MetalCount world texts over the piles
//   └─ (blocks)        the piles' blocks, local to each peer
//
//   WorkbenchHUD (screen canvas over the player's HUD, under the settings)
//   ├─ CraftOpenButton the button that hovers over the bench when a player is near
//   └─ CraftPanel      centred above the slot row: the recipe list on the left, the selected recipe on
//                      the right (icon, name, description, cost, craft button), the blocks on the bench
//                      and a close button
//
//   WoodBlock, MetalBlock   the blocks (templates, created locally, never networked)
#include <string>
#include <vector>

#include <engine/Animator.h>
#include <engine/Audio.h>
#include <engine/Render.h>
#include <engine/UI.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <engine/physics/LayerMask.h>
#include <net/scene/NetworkedObject.h>

#include "Managers/CraftManager.h"
#include "Player/CraftSlotUI.h"
#include "content/Items.h"
#include "content/Pieces.h"
#include "content/UiParts.h"

namespace content {

namespace {

// ---- layout and tuning -----------------------------------------------------------------------------
constexpr int kWorkbenchViewId = 850;
const ew::Vector3 kWorkbenchPosition{5, 0, 3};
constexpr float kTopHeight = 0.9f;
const ew::Vector3 kTopSize{0.8f, 0.08f, 1.6f};
constexpr float kBlockSize = 0.24f;  // a block's edge; the piles keep the manager's spacing (0.3 × 0.2)
// The piles' origins on the top: wood on the -x half, metal on the +x half, both from the -z end.
const ew::Vector3 kWoodPileOrigin{-0.2f, kTopHeight + 0.04f + kBlockSize / 2, -0.7f};
const ew::Vector3 kMetalPileOrigin{0.2f, kTopHeight + 0.04f + kBlockSize / 2, -0.7f};
// The hopper at the +z end and the intake volume above it.
const ew::Vector3 kHopperCentre{0, kTopHeight + 0.3f, 0.55f};
const ew::Vector3 kHopperSize{0.7f, 0.5f, 0.5f};
// The intake reaches from above the hopper down to the ground at the bench's +z end: a log dragged out
// of the slot row onto the hopper lands half a metre above the player's feet (under the top), and falls
// through this volume like one thrown in from above.
const ew::Vector3 kIntakeCentre{0, (kTopHeight + 1.1f) / 2, 0.65f};
const ew::Vector3 kIntakeSize{0.9f, kTopHeight + 1.1f, 0.9f};
const ew::Vector3 kOpenButtonOffset{0, 1.9f, 0};

const ew::Color kBenchWood = ew::Color::FromBytes(150, 105, 60);
const ew::Color kBenchDark = ew::Color::FromBytes(90, 62, 36);
const ew::Color kSteel = ew::Color::FromBytes(120, 125, 130);
// The two block colours also tint the icons in the cost lines and the counts over the piles, so a
// resource looks the same wherever it appears.
const ew::Color kWoodBlock = ew::Color::FromBytes(196, 150, 90);
const ew::Color kMetalBlock = ew::Color::FromBytes(150, 160, 170);
const ew::Color kGizmo = ew::Color::FromBytes(255, 200, 80);
const ew::Color kPanel = ew::Color(0.12f, 0.09f, 0.07f, 0.92f);
const ew::Color kSlotBack = ew::Color(0.25f, 0.19f, 0.13f, 1);
// The manager receives this pair as its true and false resource colours; the first also tints the
// craft button, the second the sold-out label.
const ew::Color kAffordable = ew::Color::FromBytes(120, 230, 110);
const ew::Color kUnaffordable = ew::Color::FromBytes(235, 80, 70);
const ew::Color kSlotBorder = ew::Color(0.45f, 0.36f, 0.26f, 1);
const ew::Color kSlotBorderSelected = ew::Color::FromBytes(255, 200, 80);

// ---- recipes -----------------------------------------------------------------------------------------
struct Recipe {
    // Serves as item key and label: BuildSlot passes it to Item() and ItemIcon() and writes it
    // untranslated into the slot. A new recipe needs a name that both lookups know.
    const char* name;
    int wood;
    int metal;
    int stock;
    UiTexts description;
};

const std::vector<Recipe>& Recipes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order here is the order of the slots from top to bottom. Five slots take 8 + 5 ×
    // 96 + 4 × 10 = 528 of the list's 580 units; a sixth would need 634, so the layout must grow
    // with the table.
    static const std::vector<Recipe> recipes = {
        {"Map",
         5,
         0,
         1,
         {"A map board for the camp: it shows the players and the camp from above",
          "Карта для лагеря: показывает игроков и лагерь сверху",
          "Eine Kartentafel für das Lager: sie zeigt die Spieler und das Lager von oben",
          "Un panneau de carte pour le camp : il montre les joueurs et le camp vus d'en haut",
          "Un tablero de mapa para el campamento: muestra a los jugadores y el campamento desde arriba",
          "Um quadro de mapa para o acampamento: mostra os jogadores e o acampamento de cima"}},
        {"Woodpile",
         6,
         0,
         3,
         {"Stacks up to nine logs and keeps them dry", "Вмещает до девяти поленьев и держит их сухими",
          "Stapelt bis zu neun Scheite und hält sie trocken",
          "Empile jusqu'à neuf bûches et les garde au sec", "Apila hasta nueve troncos y los mantiene secos",
          "Empilha até nove toras e as mantém secas"}},
        {"Bed",
         8,
         2,
         3,
         {"A bed to rest in by the fire", "Кровать, чтобы отдохнуть у костра",
          "Ein Bett zum Ausruhen am Feuer", "Un lit pour se reposer près du feu",
          "Una cama para descansar junto al fuego", "Uma cama para descansar junto ao fogo"}},
        {"Trap",
         2,
         3,
         10,
         {"A jaw trap: it snaps shut on the first one to step in",
          "Капкан: захлопывается на первом, кто наступит",
          "Eine Fangfalle: sie schnappt beim Ersten zu, der hineintritt",
          "Un piège à mâchoires : il se referme sur le premier qui marche dessus",
          "Una trampa de mandíbulas: se cierra sobre el primero que la pisa",
          "Uma armadilha de mandíbulas: fecha-se no primeiro que pisar nela"}},
        {"FarmPlot",
         4,
         0,
         4,
         {"A bed of soil to grow berries, flowers and carrots",
          "Грядка, чтобы выращивать ягоды, цветы и морковь",
          "Ein Beet, um Beeren, Blumen und Karotten anzubauen",
          "Un carré de terre pour faire pousser baies, fleurs et carottes",
          "Un huerto para cultivar bayas, flores y zanahorias",
          "Um canteiro para cultivar frutas, flores e cenouras"}},
    };
    return recipes;
}

// UiTexts is filled by position: English, Russian, German, French, Spanish, Portuguese. A swapped
// pair still compiles and shows the wrong language.
const UiTexts kTitle{"WORKBENCH", "ВЕРСТАК", "WERKBANK", "ÉTABLI", "BANCO DE TRABAJO", "BANCADA"};
const UiTexts kCraft{"CRAFT", "СОЗДАТЬ", "BAUEN", "FABRIQUER", "FABRICAR", "CRIAR"};
const UiTexts kOpen{"WORKBENCH", "ВЕРСТАК", "WERKBANK", "ÉTABLI", "BANCO", "BANCADA"};
const UiTexts kSoldOut{"SOLD OUT", "НЕТ В НАЛИЧИИ", "AUSVERKAUFT", "ÉPUISÉ", "AGOTADO", "ESGOTADO"};
const UiTexts kOnBench{
    "On the bench:", "На верстаке:", "Auf der Werkbank:", "Sur l'établi :", "En el banco:", "Na bancada:"};
const UiTexts kHelp{"Throw logs and scrap into the shredder to get blocks",
                    "Бросай поленья и лом в измельчитель, чтобы получить блоки",
                    "Wirf Holz und Schrott in den Häcksler, um Blöcke zu bekommen",
                    "Jette bûches et ferraille dans le broyeur pour obtenir des blocs",
                    "Echa troncos y chatarra en la trituradora para obtener bloques",
                    "Jogue toras e sucata no triturador para obter blocos"};

// ---- builders ----------------------------------------------------------------------------------------

ew::SceneObject* MeshChild(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector3 localPos,
                           ew::MeshPtr mesh, ew::MaterialPtr material) {
    // Adds no collider, so the result is only seen; SolidBox builds on this for parts that must
    // also block.
    auto* o = w.CreateObject(name, parent);
    o->transform().localPosition = localPos;
    o->AddComponent<ew::MeshFilter>()->mesh = std::move(mesh);
    o->AddComponent<ew::MeshRenderer>()->materials = {std::move(material)};
    return o;
}

ew::SceneObject* SolidBox(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector3 localPos,
                          ew::Vector3 size, const ew::MaterialPtr& material) {
    auto* o = MeshChild(w, name, parent, localPos, ew::Mesh::Box(size), material);
    // Collider and mesh share one size, so a part blocks exactly where it is seen.
    o->AddComponent<ew::BoxCollider>()->size = size;
    return o;
}

ew::Image* Panel(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector2 anchor, ew::Vector2 pos,
                 ew::Vector2 size, ew::Color color, const char* sprite = "") {
    // Returns the image, not its object, because callers go on to store it or to change
    // raycastTarget; they reach the object through gameObject().
    auto* o = UiElement(w, name, parent, anchor, pos, size);
    auto* img = o->AddComponent<ew::Image>();
    img->sprite = sprite;
    img->color = color;
    return img;
}

ew::Text* Label(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector2 pos, ew::Vector2 size,
                int fontSize, ew::TextAnchor alignment = ew::TextAnchor::MiddleCenter) {
    auto* o = UiElement(w, name, parent, {0.5f, 0.5f}, pos, size);
    auto* t = o->AddComponent<ew::Text>();
    t->fontSize = fontSize;
    t->alignment = alignment;
    // Labels ignore the pointer so that they don't take clicks meant for what lies behind them.
    t->raycastTarget = false;
    return t;
}

// A cost line: a block icon and its count (" n").
ew::Text* CostLine(ew::World& w, ew::SceneObject* panel, const char* icon, ew::Color tint) {
    // The icon is 36 wide around x = 22 and ends at 40; the count runs from 44 to 134, inside the
    // 140-wide panels that callers pass.
    auto* img = Panel(w, "Icon", panel, {0, 0.5f}, {22, 0}, {36, 36}, tint, icon);
    img->raycastTarget = false;
    auto* t = ew::CreateUIObject(w, "Count", panel)->AddComponent<ew::Text>();
    t->GetComponent<ew::RectTransform>()->Set({0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {44, 0}, {90, 36});
    t->fontSize = 26;
    t->alignment = ew::TextAnchor::MiddleLeft;
    t->raycastTarget = false;
    return t;
}

CraftSlotUI* BuildSlot(ew::World& w, ew::SceneObject* list, int index, const Recipe& recipe,
                       CraftManager* bench) {
    // Slots hang from the list's top edge: a margin of 8, then one slot every 106 units. Index 0
    // has its centre at -56, index 1 at -162, index 4 at -480.
    constexpr float kSlotHeight = 96;
    auto* border =
        Panel(w, ("Slot_" + std::string(recipe.name)).c_str(), list, {0.5f, 1},
              {0, -kSlotHeight / 2 - 8 - index * (kSlotHeight + 10)}, {400, kSlotHeight}, kSlotBorder);
    auto* slotObj = border->gameObject();
    // Covers the border image except for a rim of 4 units on each side, so recolouring the border
    // changes only the rim. The back, icon and name ignore the pointer, which leaves the click to
    // the border, the image on the button's own object.
    auto* back = Panel(w, "Back", slotObj, {0.5f, 0.5f}, {0, 0}, {392, kSlotHeight - 8}, kSlotBack);
    back->raycastTarget = false;
    auto* icon = Panel(w, "Icon", slotObj, {0, 0.5f}, {52, 0}, {72, 72}, ew::Color::white(),
                       ItemIcon(recipe.name).c_str());
    icon->raycastTarget = false;
    auto* name = ew::CreateUIObject(w, "Name", slotObj)->AddComponent<ew::Text>();
    name->GetComponent<ew::RectTransform>()->Set({0, 1}, {0, 1}, {0, 1}, {100, -8}, {280, 36});
    name->text = recipe.name;
    name->fontSize = 26;
    name->raycastTarget = false;

    // The wood and metal panels are 140 wide with centres at 70 and 210, so together they fill
    // this 280-wide row.
    auto* resources = UiElement(w, "Resources", slotObj, {0, 0}, {240, 26}, {280, 40});
    auto* woodPanel = UiElement(w, "Wood", resources, {0, 0.5f}, {70, 0}, {140, 40});
    auto* woodTxt = CostLine(w, woodPanel, "block_wood", kWoodBlock);
    auto* metalPanel = UiElement(w, "Metal", resources, {0, 0.5f}, {210, 0}, {140, 40});
    auto* metalTxt = CostLine(w, metalPanel, "block_metal", kMetalBlock);
    // Takes the same rectangle as the resource row, so the two are alternatives. Both are left
    // active here and passed to the slot.
    auto* soldOut = UiElement(w, "SoldOut", slotObj, {0, 0}, {240, 26}, {280, 40});
    // The sold-out label's translations go to the slot's own languageSetups, not to the list that
    // BuildPanel collects for the manager.
    std::vector<LanguageSetup> slotTexts;
    UiLocalized(w, soldOut, kSoldOut, 24, slotTexts)->color = kUnaffordable;

    auto* slot = slotObj->AddComponent<CraftSlotUI>();
    slot->_CraftData._Name = recipe.name;
    slot->_CraftData._Type = Item(recipe.name).itemType;
    const UiTexts& d = recipe.description;
    // The last field, elsewhere the text to translate, stays empty: the panel has a single
    // description text, held by the manager, so the slot carries only the strings.
    slot->_CraftData._Description = LanguageSetup{d.en, d.ru, d.de, d.fr, d.es, d.pt, {}};
    slot->_CraftData._Icon = ItemIcon(recipe.name);
    slot->_CraftData._IsSoldOut = false;
    slot->_CraftData._SpawnCount = recipe.stock;
    slot->_CraftData._MaxStack = 1;
    slot->_WoodCount = recipe.wood;
    slot->_MetalCount = recipe.metal;
    slot->_DefaultColor = kSlotBorder;
    slot->_SelectedColor = kSlotBorderSelected;
    slot->_Border = border;
    slot->_WoodCountTxt = woodTxt;
    slot->_MetalCountTxt = metalTxt;
    slot->_ResourcePanel = resources;
    slot->_WoodPanel = woodPanel;
    slot->_MetalPanel = metalPanel;
    slot->_SoldOut = soldOut;
    slot->_CraftManager = bench;
    slot->languageSetups = std::move(slotTexts);

    // The handler looks the slot up at click time and does nothing when get() yields null; a
    // captured raw pointer would offer no such check.
    ew::Ref<CraftSlotUI> ref(slot);
    slotObj->AddComponent<ew::Button>()->onClick.Add([ref] {
        if (auto* s = ref.get()) s->Click();
    });
    return slot;
}

// A button on the panel that runs `action` on the workbench.
template <class F>
ew::SceneObject* PanelButton(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector2 anchor,
                             ew::Vector2 pos, ew::Vector2 size, const char* sprite, ew::Color color,
                             F action) {
    auto* img = Panel(w, name, parent, anchor, pos, size, color, sprite);
    // The handler is moved into onClick and outlives this call, so it must not capture the
    // caller's locals by reference.
    img->gameObject()->AddComponent<ew::Button>()->onClick.Add(std::move(action));
    return img->gameObject();
}

void BuildPanel(ew::World& w, CraftManager* bench) {
    // Each button's handler keeps its own copy of this Ref. The HUD is a separate root object, not
    // a child of the bench, so its buttons can't assume that the bench still exists.
    ew::Ref<CraftManager> ref(bench);
    auto* hud = w.CreateObject("WorkbenchHUD");
    auto* canvas = hud->AddComponent<ew::Canvas>();
    canvas->sortingOrder = 15;  // over the player's HUD (10), under the settings (20)
    // Sizes and positions below are in units of a 1920 × 1080 screen; a match of 0.5 weighs width
    // and height equally on screens of another shape.
    canvas->referenceResolution = ew::Vector2(1920, 1080);
    canvas->matchWidthOrHeight = 0.5f;
    hud->AddComponent<ew::RectTransform>();

    // The open button: placed over the bench by the manager (its pivot follows the bench's screen point).
    auto* open =
        PanelButton(w, "CraftOpenButton", hud, {0, 0}, {0, 0}, {200, 64}, "button", kBenchWood, [ref] {
            if (auto* b = ref.get()) b->OpenCraftPanel(true);
        });
    // Collects the translated labels made below. The list is moved into the bench at the end, so a
    // new label has to be added before that.
    std::vector<LanguageSetup> texts;
    UiLocalized(w, open, kOpen, 24, texts);

    // The panel: 1200 × 700, centred a little above the middle, so the slot row at the bottom (up to
    // 130 px high) and the bars and buttons in the corners stay visible around it.
    auto* panel =
        Panel(w, "CraftPanel", hud, {0.5f, 0.5f}, {0, 70}, {1200, 700}, kPanel, "panel")->gameObject();
    auto* title = UiElement(w, "Title", panel, {0.5f, 1}, {0, -36}, {600, 50});
    UiLocalized(w, title, kTitle, 34, texts);
    PanelButton(w, "Close", panel, {1, 1}, {-40, -40}, {56, 56}, "button_close", ew::Color::white(), [ref] {
        if (auto* b = ref.get()) b->OpenCraftPanel(false);
    });

    // The recipe list on the left.
    auto* list = UiElement(w, "Recipes", panel, {0, 1}, {240, -370}, {420, 580});
    // Holds the slots in recipe order for the manager; index sets only the vertical place and must
    // rise by one per slot.
    std::vector<ew::Ref<CraftSlotUI>> slots;
    int index = 0;
    for (const Recipe& recipe : Recipes()) slots.emplace_back(BuildSlot(w, list, index++, recipe, bench));

    // The blocks on the bench, under the title on the right.
    auto* onBench = UiElement(w, "OnBench", panel, {1, 1}, {-380, -100}, {700, 50});
    auto* onBenchLabel = ew::CreateUIObject(w, "Label", onBench)->AddComponent<ew::Text>();
    onBenchLabel->GetComponent<ew::RectTransform>()->Set({0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {0, 0}, {300, 50});
    // Starts in English. This label is built by hand to be left aligned, so its translations must
    // also be pushed into texts by hand; without that entry the manager couldn't switch its
    // language.
    onBenchLabel->text = kOnBench.en;
    onBenchLabel->fontSize = 24;
    onBenchLabel->alignment = ew::TextAnchor::MiddleLeft;
    onBenchLabel->raycastTarget = false;
    texts.push_back(LanguageSetup{kOnBench.en, kOnBench.ru, kOnBench.de, kOnBench.fr, kOnBench.es,
                                  kOnBench.pt, onBenchLabel});
    // Names such as "Wood" and "Metal" repeat under several parents, so the manager gets pointers
    // instead of searching by name. Along the strip the label ends at 300, wood covers 320 to 460
    // and metal 470 to 610.
    auto* benchWood = UiElement(w, "Wood", onBench, {0, 0.5f}, {390, 0}, {140, 44});
    auto* woodCurrent = CostLine(w, benchWood, "block_wood", kWoodBlock);
    auto* benchMetal = UiElement(w, "Metal", onBench, {0, 0.5f}, {540, 0}, {140, 44});
    auto* metalCurrent = CostLine(w, benchMetal, "block_metal", kMetalBlock);

    // The selected recipe on the right.
    auto* item = UiElement(w, "ItemPanel", panel, {1, 0}, {-380, 290}, {700, 520});
    // White leaves a sprite's own colours unchanged. No sprite is set here, since it depends on
    // the selected recipe.
    auto* icon = Panel(w, "Icon", item, {0.5f, 1}, {0, -90}, {150, 150}, ew::Color::white());
    icon->raycastTarget = false;
    auto* name = Label(w, "Name", item, {0, 110}, {660, 50}, 34);
    auto* description = Label(w, "Description", item, {0, 30}, {640, 100}, 24);
    // Descriptions vary in length with recipe and language; best fit lets the text shrink to stay
    // inside 640 × 100.
    description->bestFit = true;
    auto* cost = UiElement(w, "Cost", item, {0.5f, 0}, {0, 170}, {320, 50});
    auto* woodCost = UiElement(w, "Wood", cost, {0, 0.5f}, {80, 0}, {140, 44});
    auto* woodCostTxt = CostLine(w, woodCost, "block_wood", kWoodBlock);
    auto* metalCost = UiElement(w, "Metal", cost, {0, 0.5f}, {240, 0}, {140, 44});
    auto* metalCostTxt = CostLine(w, metalCost, "block_metal", kMetalBlock);
    auto* craftButton =
        PanelButton(w, "CraftButton", item, {0.5f, 0}, {0, 70}, {300, 80}, "button", kAffordable, [ref] {
            // The click carries no recipe, so Craft() relies on a selection that the manager
            // already holds.
            if (auto* b = ref.get()) b->Craft();
        });
    UiLocalized(w, craftButton, kCraft, 30, texts);
    // A child of the whole panel, not of the item panel, so hiding the latter leaves it visible.
    auto* help = Label(w, "Help", panel, {0, -320}, {1100, 40}, 20);
    help->text = kHelp.en;
    texts.push_back(LanguageSetup{kHelp.en, kHelp.ru, kHelp.de, kHelp.fr, kHelp.es, kHelp.pt, help});

    // Hands the finished widgets to the manager. One added above needs its own line here before
    // the manager can reach it.
    bench->_Canvas = hud;
    bench->_CraftOpenButton = open;
    bench->_CraftPanel = panel;
    bench->_ItemPanel = item;
    bench->_CurrentIconImg = icon;
    bench->_CurrentNameTxt = name;
    bench->_CurrentDescriptionTxt = description;
    bench->_WoodCountSelectItemText = woodCostTxt;
    bench->_MetalCountSelectItemText = metalCostTxt;
    bench->_WoodResourcePanel = woodCost;
    bench->_MetalResourcePanel = metalCost;
    bench->_CraftingButton = craftButton;
    bench->_WoodCountCurrentText = woodCurrent;
    bench->_MetalCountCurrentText = metalCurrent;
    bench->_TrueResourceColor = kAffordable;
    bench->_FalseResourceColor = kUnaffordable;
    // Both lists are moved, not copied, so code that adds to slots or texts belongs above these
    // lines.
    bench->_Slots = std::move(slots);
    bench->languageSetups = std::move(texts);
}

ew::SceneObject* BuildBlock(ew::World& w, const char* name, ew::Color colour) {
    auto* root = w.CreateObject(name);
    // The box is centred on the object's origin, which is why the pile origins sit half a block
    // above the surface. A block gets neither collider nor NetworkedObject, so it doesn't obstruct
    // anything and isn't synchronised.
    root->AddComponent<ew::MeshFilter>()->mesh = ew::Mesh::Box({kBlockSize, kBlockSize, kBlockSize});
    root->AddComponent<ew::MeshRenderer>()->materials = {ew::Material::Create(name, colour)};
    return root;
}

}  // namespace

void BuildWorkbench(ew::World& world) {
    auto* root = world.CreateObject("Workbench");
    root->transform().SetPosition(kWorkbenchPosition);
    auto* view = root->AddComponent<net::NetworkedObject>();
    view->sceneViewId = kWorkbenchViewId;
    // The intake volume is a trigger on the root: on this layer no ground check, drop ray or aim stops at it.
    root->layer = ew::Layers::IgnoreRaycast;
    auto* intake = root->AddComponent<ew::BoxCollider>();
    intake->center = kIntakeCentre;
    intake->size = kIntakeSize;
    intake->isTrigger = true;

    auto benchMat = ew::Material::Create("WorkbenchWood", kBenchWood);
    auto darkMat = ew::Material::Create("WorkbenchDark", kBenchDark);
    auto steelMat = ew::Material::Create("WorkbenchSteel", kSteel);
    SolidBox(world, "Top", root, {0, kTopHeight, 0}, kTopSize, benchMat);
    for (int i = 0; i < 4; ++i) {
        const float x = (i % 2 == 0 ? -1 : 1) * (kTopSize.x / 2 - 0.06f);
        const float z = (i < 2 ? -1 : 1) * (kTopSize.z / 2 - 0.06f);
        SolidBox(world, "Leg", root, {x, kTopHeight / 2, z}, {0.08f, kTopHeight, 0.08f}, darkMat);
    }
    auto* shredder = SolidBox(world, "Shredder", root, kHopperCentre, kHopperSize, steelMat);
    auto* animator = shredder->AddComponent<ew::Animator>();
    auto* sound = shredder->AddComponent<ew::AudioSource>();
    sound->playOnAwake = false;
    sound->spatialBlend = 1;
    sound->minDistance = 2;
    sound->maxDistance = 25;

    auto gizmoMat = ew::Material::Create("ShredderGizmo", kGizmo, ew::Material::Shader::Unlit);
    gizmoMat->emissionColor = kGizmo;
    auto* gizmo = MeshChild(world, "ShredderGizmo", root, ew::Vector3(0, kTopHeight + 1.15f, 0.55f),
                            ew::Mesh::Cylinder(0.35f, 0.03f), gizmoMat);

    auto* woodPile = world.CreateObject("WoodPile", root);
    woodPile->transform().localPosition = kWoodPileOrigin;
    auto* metalPile = world.CreateObject("MetalPile", root);
    metalPile->transform().localPosition = kMetalPileOrigin;

    auto countText = [&](const char* name, ew::Vector3 localPos, ew::Color colour) {
        auto* o = world.CreateObject(name, root);
        o->transform().localPosition = localPos;
        auto* t = o->AddComponent<ew::TextMesh>();
        t->color = colour;
        t->characterSize = 0.02f;
        t->fontSize = 48;
        t->billboard = true;
        t->text = "0";
        return t;
    };
    auto* woodText = countText("WoodCount", kWoodPileOrigin + ew::Vector3(0, 0.9f, 0.3f), kWoodBlock);
    auto* metalText = countText("MetalCount", kMetalPileOrigin + ew::Vector3(0, 0.9f, 0.3f), kMetalBlock);

    auto* bench = root->AddComponent<CraftManager>();
    bench->shredderAnimator = animator;
    view->StreamAnimatorTriggers(animator, {"Active"});  // the master alone runs the shredder
    bench->shredderTrigger = intake;
    bench->woodSpawnPoint = &woodPile->transform();
    bench->metalSpawnPoint = &metalPile->transform();
    bench->woodBlockTemplate = "WoodBlock";
    bench->metalBlockTemplate = "MetalBlock";
    bench->_buttonOffset = kOpenButtonOffset;
    bench->_ShrederGizmo = gizmo;
    bench->woodCountText = woodText;
    bench->metalCountText = metalText;
    bench->_AudioSource = sound;
    bench->_ShrederSound = ew::AudioClip::Create("ShredderLoop", 2, ew::SoundKind::Machine);
    BuildPanel(world, bench);
}

void RegisterCraftTemplates(ew::World& world) {
    // The lambda captures nothing, so the world can keep it and run it later; each run builds a
    // new block with its own mesh and material.
    world.RegisterTemplate("WoodBlock", [](ew::World& w) { return BuildBlock(w, "WoodBlock", kWoodBlock); });
    world.RegisterTemplate("MetalBlock",
                           [](ew::World& w) { return BuildBlock(w, "MetalBlock", kMetalBlock); });
}

}  // namespace content
