// The economy of the default world: what grows, and the trader who buys what players gather.
//
//   SeedManager           the register of managed spawners (scene view id 900)
//   FlowerSpawner_1..3    around the fairy at (30, 0, -25), five flowers each, refilled 5 s after a pick
//   BerrySpawner_1..2     managed: empty until a berry seed pack is opened
//   FlowerSpawner_Seeds   managed: filled by flower seed packs
//   Trader                the trader (view id 910), its five points 40-70 m out, and its figure:
//   TraderMesh            moved to the scene root at start
//   ├─ Body               the figure: boots, robe, belt, arms, head, beard, hat, the pack on its back, and
//   │  └─ Bubble          the speech bubble with the wanted item's icon (a world-space canvas)
//   └─ Trigger            the trade volume in front of and around the figure (TriggerProxy)
//
// Templates: "Flower" (four petals in three colour variants), "BerryBush" (the berry loot a managed
// spawner grows: a small bush with berries, frozen on its point), and the growing parts of the building's
// "FarmPlot" (four carrots and their growth; AddFarmPlotParts).
//
// The HUD's trade panel (AddTradePanel): one reward card per reward id under "TradeSlots", the
// rewards of each request and the spares the panel swaps in.
//
// Scene view ids of the economy: 900-949.
#include <cmath>
#include <string>
#include <vector>

#include <engine/Render.h>
#include <engine/UI.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Rigidbody.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/FarmPlot.h"
#include "Enviroment/Flower.h"
#include "Enviroment/LootableObject.h"
#include "Enviroment/NetworkRigidbodyControl.h"
#include "Enviroment/Outline.h"
#include "Enviroment/SeedManager.h"
#include "Enviroment/SeedSpawner.h"
#include "Enviroment/Tree.h"
#include "Player/PlayerCanvas.h"
#include "Player/PlayerLayers.h"
#include "Save/SaveableLoot.h"
#include "Traider/Trader.h"
#include "Traider/TriggerProxy.h"
#include "content/Items.h"
#include "content/LootParts.h"
#include "content/Pieces.h"
#include "content/UiParts.h"

namespace content {

namespace {

// ---- numbers -----------------------------------------------------------------------------------------
constexpr int kSeedManagerViewId = 900;
constexpr int kFirstSpawnerViewId = 901;  // 901 .. 906
constexpr int kTraderViewId = 910;

const ew::Vector3 kFairy{30, 0, -25};
constexpr float kSpawnerRing = 1.2f;  // radius of a spawner's ring of points
constexpr float kTreeClearance = 2.5f;

struct SpawnerRow {
    const char* name;
    ew::Vector3 centre;
    SeedType type;
    bool managed;
    int points;
};
const SpawnerRow kSpawners[] = {
    // three flower spawners around the fairy, inside her clearing
    {"FlowerSpawner_1", kFairy + ew::Vector3{3.5f, 0, 2.0f}, SeedType::Flower, false, 5},
    {"FlowerSpawner_2", kFairy + ew::Vector3{-3.5f, 0, 2.0f}, SeedType::Flower, false, 5},
    {"FlowerSpawner_3", kFairy + ew::Vector3{0, 0, -4.0f}, SeedType::Flower, false, 5},
    // managed: filled by seed packs
    {"BerrySpawner_1", {16, 0, 7}, SeedType::Berry, true, 4},
    {"BerrySpawner_2", {-14, 0, -9}, SeedType::Berry, true, 4},
    {"FlowerSpawner_Seeds", {18, 0, -14}, SeedType::Flower, true, 5},
};

// The trader's points (heading from north, distance from the fire): 40-70 m out, away from the ponds
// and the orc houses.
struct Around {
    float heading, distance;
};
const Around kTraderPoints[] = {{100, 45}, {-35, 55}, {15, 62}, {-120, 50}, {170, 68}};
constexpr float kTraderRespawn = 300;
const char* const kWanted[] = {"Fur", "Foot", "Scrap", "Fur"};

// ---- palette -----------------------------------------------------------------------------------------
const ew::Color kStem = ew::Color::FromBytes(70, 130, 50);
const ew::Color kFlowerHeart = ew::Color::FromBytes(245, 200, 60);
const ew::Color kPetalColours[] = {ew::Color::FromBytes(230, 90, 60), ew::Color::FromBytes(250, 210, 90),
                                   ew::Color::FromBytes(220, 120, 170)};
const ew::Color kBush = ew::Color::FromBytes(55, 115, 50);
const ew::Color kBushDark = ew::Color::FromBytes(40, 90, 40);
const ew::Color kBerry = ew::Color::FromBytes(150, 30, 120);
const ew::Color kCarrot = ew::Color::FromBytes(240, 130, 30);
const ew::Color kCarrotLeaves = ew::Color::FromBytes(80, 160, 60);
const ew::Color kRobe = ew::Color::FromBytes(120, 55, 40);
const ew::Color kBelt = ew::Color::FromBytes(70, 45, 30);
const ew::Color kSkin = ew::Color::FromBytes(225, 180, 140);
const ew::Color kBeard = ew::Color::FromBytes(200, 195, 185);
const ew::Color kHat = ew::Color::FromBytes(90, 70, 45);
const ew::Color kPack = ew::Color::FromBytes(150, 110, 60);
const ew::Color kBoots = ew::Color::FromBytes(60, 40, 30);
const ew::Color kLantern = ew::Color::FromBytes(255, 190, 80);

ew::SceneObject* Shape(ew::World& w, const char* name, ew::SceneObject* parent, ew::MeshPtr mesh, ew::Color c,
                       ew::Vector3 at, ew::Vector3 euler = ew::Vector3::zero(), int layer = 0) {
    auto* o = w.CreateObject(name, parent);
    o->layer = layer;
    o->transform().localPosition = at;
    o->transform().localRotation = ew::Quaternion::Euler(euler);
    o->AddComponent<ew::MeshFilter>()->mesh = std::move(mesh);
    o->AddComponent<ew::MeshRenderer>()->materials = {ew::Material::Create(name, c)};
    return o;
}

ew::Vector3 At(Around a) {
    float r = a.heading * ew::Mathf::Deg2Rad;
    return {a.distance * std::sin(r), 0, a.distance * std::cos(r)};
}

// The nearest spot to `p` (stepping outwards on a spiral) at least kTreeClearance from every trunk.
ew::Vector3 ClearOfTrunks(const std::vector<ew::Vector3>& trunks, ew::Vector3 p, float clearance) {
    auto clear = [&](ew::Vector3 q) {
        for (const ew::Vector3& t : trunks) {
            ew::Vector3 d = t - q;
            d.y = 0;
            if (d.sqrMagnitude() < clearance * clearance) return false;
        }
        return true;
    };
    for (int i = 0; i < 48; ++i) {
        float a = static_cast<float>(i) * 50.0f * ew::Mathf::Deg2Rad;
        float r = static_cast<float>(i) * 0.5f;
        ew::Vector3 q = p + ew::Vector3{r * std::sin(a), 0, r * std::cos(a)};
        if (clear(q)) return q;
    }
    return p;
}

std::vector<ew::Vector3> Trunks(ew::World& w) {
    std::vector<ew::Vector3> out;
    for (Tree* tree : w.FindObjectsOfType<Tree>(/*includeInactive=*/true))
        out.push_back(tree->transform().position());
    return out;
}

// ---- flower ------------------------------------------------------------------------------------------
constexpr float kStemHeight = 0.38f;
constexpr int kPetals = 4;
constexpr float kPetalTilt = 35;      // degrees from upright while growing
constexpr float kPetalOpenTilt = 80;  // at the end of the pick: spread flat

ew::SceneObject* BuildFlower(ew::World& w) {
    auto* root = w.CreateObject("Flower");
    root->layer = PlayerLayers::Interactable;
    root->AddComponent<net::NetworkedObject>();
    auto* flower = root->AddComponent<Flower>();

    Shape(w, "Stem", root, ew::Mesh::Cylinder(0.015f, kStemHeight), kStem, {0, kStemHeight / 2, 0}, {},
          PlayerLayers::Interactable);
    auto* head = Shape(w, "Head", root, ew::Mesh::Sphere(0.04f), kFlowerHeart, {0, kStemHeight, 0}, {},
                       PlayerLayers::Interactable);
    flower->flowerCenter = &head->transform();
    for (int i = 0; i < kPetals; ++i) {
        float yaw = 360.0f / kPetals * static_cast<float>(i);
        auto* pivot = w.CreateObject("Petal" + std::to_string(i), head);
        pivot->transform().localRotation = ew::Quaternion::Euler(kPetalTilt, yaw, 0);
        Flower::Petal petal;
        petal.petal = &pivot->transform();
        petal.angle = {kPetalOpenTilt, yaw, 0};
        int c = 0;
        for (ew::Color colour : kPetalColours) {
            auto* variant = Shape(w, ("Colour" + std::to_string(c++)).c_str(), pivot,
                                  ew::Mesh::Box({0.07f, 0.012f, 0.12f}), colour, {0, 0, 0.07f}, {},
                                  PlayerLayers::Interactable);
            petal.colors.emplace_back(variant);
        }
        flower->petals.push_back(std::move(petal));
    }
    // Shown before the owner's colour arrives: the first variant.
    flower->SetColorIndex(0);

    auto* box = root->AddComponent<ew::BoxCollider>();
    box->size = {0.32f, kStemHeight + 0.12f, 0.32f};
    box->center = {0, (kStemHeight + 0.12f) / 2, 0};
    auto* outline = root->AddComponent<Outline>();
    outline->outlineMaterial = LootOutlineMaterial();
    outline->rend = head->GetComponent<ew::MeshRenderer>();
    return root;
}

// ---- berry bush --------------------------------------------------------------------------------------
ew::SceneObject* BuildBerryBush(ew::World& w) {
    auto* root = MakeLoot(w, "BerryBush", ew::Mesh::Sphere(0.32f), kBush, {}, 3.0f);
    root->GetComponent<LootableObject>()->itemData = Item("Berry");
    auto* mesh = root->transform().Find("Mesh")->gameObject();
    mesh->transform().localPosition = {0, 0.1f, 0};
    mesh->transform().localScale = {1, 0.8f, 1};
    Shape(w, "Clump", mesh, ew::Mesh::Sphere(0.2f), kBushDark, {0.18f, -0.05f, 0.1f}, {},
          PlayerLayers::Interactable);
    const ew::Vector3 berries[] = {{0.22f, 0.12f, 0.15f},   {-0.2f, 0.15f, 0.17f},  {0.05f, 0.26f, -0.2f},
                                   {-0.25f, 0.02f, -0.12f}, {0.28f, -0.02f, -0.1f}, {0, 0.3f, 0.12f},
                                   {-0.1f, 0.2f, 0.26f}};
    for (ew::Vector3 p : berries)
        Shape(w, "Berry", mesh, ew::Mesh::Sphere(0.045f), kBerry, p, {}, PlayerLayers::Interactable);
    auto* rb = root->GetComponent<ew::Rigidbody>();
    rb->isKinematic = true;  // held on its point ("SetKinematic" keeps every copy so)
    return root;
}

// ---- farm plot ---------------------------------------------------------------------------------------
constexpr float kCarrotSpacingX = 0.45f, kCarrotSpacingZ = 0.28f;
constexpr float kCarrotStage0 = 0.05f, kCarrotStage1 = 0.2f, kCarrotStage2 = 0.3f;

// ---- trader ------------------------------------------------------------------------------------------
void BuildTraderFigure(ew::World& w, ew::SceneObject* mesh, Trader* trader) {
    auto* body = w.CreateObject("Body", mesh);
    trader->_TraderBody = body;
    for (float x : {-0.14f, 0.14f})
        Shape(w, "Boot", body, ew::Mesh::Box({0.16f, 0.14f, 0.26f}), kBoots, {x, 0.07f, 0.03f});
    Shape(w, "Robe", body, ew::Mesh::Cone(0.42f, 1.35f), kRobe, {0, 0.1f, 0});
    Shape(w, "Chest", body, ew::Mesh::Cylinder(0.24f, 0.5f), kRobe, {0, 1.15f, 0});
    Shape(w, "Belt", body, ew::Mesh::Cylinder(0.27f, 0.08f), kBelt, {0, 0.95f, 0});
    for (float x : {-0.3f, 0.3f})
        Shape(w, "Arm", body, ew::Mesh::Capsule(0.07f, 0.6f), kRobe, {x, 1.05f, 0.08f},
              {-20, 0, x < 0 ? -12.0f : 12.0f});
    Shape(w, "Head", body, ew::Mesh::Sphere(0.18f), kSkin, {0, 1.55f, 0});
    Shape(w, "Nose", body, ew::Mesh::Sphere(0.04f), kSkin, {0, 1.55f, 0.18f});
    Shape(w, "Beard", body, ew::Mesh::Cone(0.15f, 0.3f), kBeard, {0, 1.52f, 0.1f}, {180, 0, 0});
    Shape(w, "HatBrim", body, ew::Mesh::Cylinder(0.34f, 0.03f), kHat, {0, 1.68f, 0});
    Shape(w, "HatTop", body, ew::Mesh::Cone(0.2f, 0.35f), kHat, {0, 1.69f, 0});
    Shape(w, "Pack", body, ew::Mesh::Box({0.55f, 0.7f, 0.35f}), kPack, {0, 1.1f, -0.38f});
    Shape(w, "Bedroll", body, ew::Mesh::Cylinder(0.1f, 0.6f), kRobe, {0, 1.5f, -0.38f}, {0, 0, 90});
    auto* lantern =
        Shape(w, "Lantern", body, ew::Mesh::Box({0.1f, 0.14f, 0.1f}), kLantern, {0.36f, 0.72f, 0.2f});
    lantern->GetComponent<ew::MeshRenderer>()->materials.front()->emissionColor = kLantern;
    auto* glow = lantern->AddComponent<ew::Light>();
    glow->type = ew::Light::Type::Point;
    glow->color = kLantern;
    glow->range = 4;
    glow->intensity = 0.8f;

    // The bubble with the wanted item: a white card on a world-space canvas above the hat.
    auto* bubble = w.CreateObject("Bubble", body);
    bubble->transform().localPosition = {0, 2.35f, 0};
    trader->_IconRoot = bubble;
    auto* canvasObj = ew::CreateUIObject(w, "BubbleCanvas", bubble);
    canvasObj->GetComponent<ew::RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                                                      {100, 100});
    canvasObj->AddComponent<ew::Canvas>()->renderMode = ew::Canvas::RenderMode::WorldSpace;
    canvasObj->transform().localScale = {0.006f, 0.006f, 0.006f};
    auto* card = ew::CreateUIObject(w, "Card", canvasObj);
    card->GetComponent<ew::RectTransform>()->Stretch();
    card->AddComponent<ew::Image>()->color = ew::Color(1, 0.97f, 0.9f, 0.95f);
    auto* icon = ew::CreateUIObject(w, "Icon", card);
    icon->GetComponent<ew::RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {80, 80});
    trader->_IconWanted = icon->AddComponent<ew::Image>();
    bubble->SetActive(false);

    // Stands solid; the trade volume reaches a metre and a half around it.
    auto* solid = mesh->AddComponent<ew::CapsuleCollider>();
    solid->radius = 0.35f;
    solid->height = 1.8f;
    solid->center = {0, 0.9f, 0};
    auto* triggerObj = w.CreateObject("Trigger", mesh);
    auto* trigger = triggerObj->AddComponent<ew::BoxCollider>();
    trigger->isTrigger = true;
    trigger->size = {3.2f, 2.2f, 3.2f};
    trigger->center = {0, 1.1f, 0.3f};
    triggerObj->AddComponent<TriggerProxy>()->trader = trader;
}

void BuildTrader(ew::World& w, const std::vector<ew::Vector3>& trunks) {
    auto* root = w.CreateObject("Trader");
    root->AddComponent<net::NetworkedObject>()->sceneViewId = kTraderViewId;
    auto* trader = root->AddComponent<Trader>();
    trader->_RespawnTime = kTraderRespawn;
    for (const char* id : kWanted) trader->_TraderItems.push_back(Item(id));
    int i = 0;
    for (Around a : kTraderPoints) {
        auto* p = w.CreateObject("TraderPoint_" + std::to_string(++i), root);
        ew::Vector3 at = ClearOfTrunks(trunks, At(a), kTreeClearance + 1.5f);
        p->transform().SetPosition(at);
        // Facing the camp.
        p->transform().SetRotation(
            ew::Quaternion::Euler(0, std::atan2(-at.x, -at.z) * ew::Mathf::Rad2Deg, 0));
        trader->_TraiderPoints.emplace_back(&p->transform());
    }
    auto* mesh = w.CreateObject("TraderMesh", root);
    trader->_TraderMesh = mesh;
    BuildTraderFigure(w, mesh, trader);
}

// ---- spawners ----------------------------------------------------------------------------------------
void BuildSpawner(ew::World& w, const SpawnerRow& row, int viewId, const std::vector<ew::Vector3>& trunks) {
    auto* root = w.CreateObject(row.name);
    root->transform().SetPosition(row.managed ? ClearOfTrunks(trunks, row.centre, kTreeClearance)
                                              : row.centre);
    root->AddComponent<net::NetworkedObject>()->sceneViewId = viewId;
    auto* spawner = root->AddComponent<SeedSpawner>();
    spawner->Type = row.type;
    spawner->addManager = row.managed;
    spawner->flowerTemplate = row.type == SeedType::Berry ? "BerryBush" : "Flower";
    const float ring = row.type == SeedType::Berry ? kSpawnerRing * 1.6f : kSpawnerRing;
    for (int i = 0; i < row.points; ++i) {
        float a =
            (360.0f / static_cast<float>(row.points) * static_cast<float>(i) + 20.0f) * ew::Mathf::Deg2Rad;
        auto* p = w.CreateObject("Point_" + std::to_string(i + 1), root);
        p->transform().localPosition = {ring * std::sin(a), row.type == SeedType::Berry ? 0.2f : 0.0f,
                                        ring * std::cos(a)};
        p->transform().localRotation = ew::Quaternion::Euler(0, 67.0f * static_cast<float>(i), 0);
        SpawnPoint point;
        point._SpawnPoint = &p->transform();
        spawner->_SpawnPoints.push_back(point);
    }
}

// ---- the trade panel ---------------------------------------------------------------------------------
using Texts = UiTexts;
const Texts kTradeTitle{"TRADER", "ТОРГОВЕЦ", "HÄNDLER", "MARCHAND", "COMERCIANTE", "COMERCIANTE"};
const Texts kTradeHint{"Choose your reward",    "Выбери награду",      "Wähle deine Belohnung",
                       "Choisis ta récompense", "Elige tu recompensa", "Escolha sua recompensa"};
struct Reward {
    const char* id;
    const char* icon;
    Texts label;
};
const Reward kRewards[] = {
    {"Armor", "icon_armor", {"Armor", "Броня", "Rüstung", "Armure", "Armadura", "Armadura"}},
    {"Good Axe",
     "icon_good_axe",
     {"Good axe", "Хороший топор", "Gute Axt", "Bonne hache", "Buen hacha", "Machado bom"}},
    {"Unique Axe",
     "icon_unique_axe",
     {"Unique axe", "Особый топор", "Besondere Axt", "Hache unique", "Hacha única", "Machado único"}},
    {"Large Backpack",
     "icon_large_backpack",
     {"Large backpack", "Большой рюкзак", "Großer Rucksack", "Grand sac", "Mochila grande",
      "Mochila grande"}},
    {"HeathKit",
     "icon_heathkit",
     {"Health kit", "Аптечка", "Verbandskasten", "Trousse de soins", "Botiquín", "Kit médico"}},
    {"Revolver", "icon_revolver", {"Revolver", "Револьвер", "Revolver", "Revolver", "Revólver", "Revólver"}},
    {"Bandage", "icon_bandage", {"Bandage", "Бинт", "Verband", "Bandage", "Venda", "Bandagem"}},
    {"Ammo", "icon_ammo", {"Ammo", "Патроны", "Munition", "Munitions", "Munición", "Munição"}},
};
// The rewards of each request (the trader wants Fur, Foot, Scrap and Fur again) and the spares that
// stand in for a reward the player carries already.
struct Request {
    const char* id;
    const char* rewards[3];
};
const Request kRequests[] = {
    {"Fur", {"Armor", "Good Axe", "Large Backpack"}},
    {"Foot", {"Unique Axe", "HeathKit", "Revolver"}},
    {"Scrap", {"Large Backpack", "Armor", "Revolver"}},
};
const char* const kSpares[] = {"Bandage", "Ammo", "HeathKit"};

ItemData RewardRecord(const char* id) {
    for (const Reward& r : kRewards)
        if (std::string(r.id) == id) {
            ItemData d = Item(id);
            d.icon = r.icon;
            return d;
        }
    return Item(id);
}

constexpr ew::Vector2 kTradePos{0, -420}, kTradeSize{960, 330};
constexpr float kCardWidth = 280;
const ew::Color kTradePanel = ew::Color(0.08f, 0.06f, 0.05f, 0.8f);
const ew::Color kCard = ew::Color::FromBytes(120, 80, 45, 230);

}  // namespace

void AddFarmPlotParts(ew::World& w, ew::SceneObject* root) {
    if (!root) return;
    auto* plot = root->AddComponent<FarmPlot>();
    // Heights in the building's bed (its soil lies at 0.2 m): sprouts, full leaves, ripe shoulders showing.
    plot->stage0_Y = kCarrotStage0;
    plot->stage1_Y = kCarrotStage1;
    plot->stage2_Y = kCarrotStage2;
    // Four carrots in the outer furrows: an orange root pointing down and its leaves.
    int i = 0;
    for (float x : {-kCarrotSpacingX, kCarrotSpacingX})
        for (float z : {-kCarrotSpacingZ, kCarrotSpacingZ}) {
            auto* carrot = w.CreateObject("CarrotMesh_" + std::to_string(++i), root);
            carrot->transform().localPosition = {x, plot->stage0_Y, z};
            Shape(w, "Root", carrot, ew::Mesh::Cone(0.05f, 0.22f), kCarrot, {0, 0.0f, 0}, {180, 0, 0});
            for (int leaf = 0; leaf < 3; ++leaf)
                Shape(w, "Leaves", carrot, ew::Mesh::Cone(0.025f, 0.3f), kCarrotLeaves, {0, 0.0f, 0},
                      {static_cast<float>(leaf - 1) * 18.0f, static_cast<float>(leaf) * 40.0f,
                       static_cast<float>(leaf - 1) * 12.0f});
            plot->carrotMeshes.emplace_back(&carrot->transform());
        }
    if (auto* marker = root->GetComponent<SaveableLoot>()) marker->autoFarmGrowth = true;
}

void RegisterEconomyTemplates(ew::World& world) {
    world.RegisterTemplate("Flower", BuildFlower);
    world.RegisterTemplate("BerryBush", BuildBerryBush);
}

void BuildEconomy(ew::World& world) {
    const std::vector<ew::Vector3> trunks = Trunks(world);
    auto* managerObj = world.CreateObject("SeedManager");
    managerObj->AddComponent<net::NetworkedObject>()->sceneViewId = kSeedManagerViewId;
    managerObj->AddComponent<SeedManager>();
    int viewId = kFirstSpawnerViewId;
    for (const SpawnerRow& row : kSpawners) BuildSpawner(world, row, viewId++, trunks);
    BuildTrader(world, trunks);
}

void AddTradePanel(ew::World& w, ew::SceneObject* root) {
    auto* hud = root ? root->GetComponent<PlayerCanvas>() : nullptr;
    if (!hud) return;
    auto* panel = UiElement(w, "TraderPanel", root, {0.5f, 1}, kTradePos, kTradeSize);
    panel->AddComponent<ew::Image>()->color = kTradePanel;
    auto* title = UiElement(w, "Title", panel, {0.5f, 1}, {0, -32}, {900, 44});
    UiLocalized(w, title, kTradeTitle, 34, hud->languageSetups);
    auto* hint = UiElement(w, "Hint", panel, {0.5f, 1}, {0, -74}, {900, 32});
    UiLocalized(w, hint, kTradeHint, 24, hud->languageSetups);
    // Reward cards side by side, centred: the panel shows the (at most three) offered ones.
    auto* slots = ew::CreateUIObject(w, "TradeSlots", panel);
    slots->GetComponent<ew::RectTransform>()->Set({0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 20}, {900, 200});
    hud->_SlotContainer = &slots->transform();
    for (const Reward& r : kRewards) {
        auto* card = UiElement(w, r.id, slots, {0.5f, 0.5f}, {0, 0}, {kCardWidth, 190});
        card->AddComponent<ew::Image>()->color = kCard;
        card->AddComponent<ew::Button>()->onClick.Add(
            [canvas = ew::Ref<PlayerCanvas>(hud), id = std::string(r.id)] {
                if (canvas) canvas->ClickGetItem(id);
            });
        auto* pic = UiElement(w, "Icon", card, {0.5f, 1}, {0, -70}, {100, 100});
        auto* img = pic->AddComponent<ew::Image>();
        img->sprite = r.icon;
        img->raycastTarget = false;
        auto* name = UiElement(w, "Name", card, {0.5f, 0}, {0, 34}, {kCardWidth - 20, 40});
        UiLocalized(w, name, r.label, 26, hud->languageSetups);
        card->SetActive(false);
        hud->_TradeSlots.push_back(RewardRecord(r.id));
    }
    for (const Request& q : kRequests) {
        PlayerCanvas::SlotParts part;
        part._Name = q.id;
        for (const char* id : q.rewards) part._TradeSlot.push_back(RewardRecord(id));
        hud->_Parts.push_back(std::move(part));
    }
    for (const char* id : kSpares) hud->_SpareItems.push_back(RewardRecord(id));
    hud->_TraderPanel = panel;
    panel->SetActive(false);
}

}  // namespace content
