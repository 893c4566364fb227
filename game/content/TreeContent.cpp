// The forest of "GameScene" and the "Tree" template.
//
//   Tree                 Tree, networked; on the Interactable layer with its chopping capsule (a trigger
//   │                    around the lower trunk, enabled while the current level can be chopped)
//   ├─ Sprout / SproutStump           level 0: a seedling
//   ├─ Little / LittleStump           level 1: a young tree
//   ├─ LogFirst / LogFirstStump       level 2: a grown tree, solid trunk (blocks players, carved from
//   └─ LogTwo / LogTwoStump           level 3: the tallest tree   the navigation mesh)
//
// Every level's mesh is a group of a brown trunk and dark green cones with its pivot just above the
// ground, so a falling tree turns about its foot. The template is what a planted sprout grows into
// (level 0, growing); the scene's trees are the same build at level 2 or 3, without growth, with fixed
// view ids, spread by Poisson-disc sampling around the camp and listed by the TreeManager.
#include "content/TreeContent.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <engine/Random.h>
#include <engine/Render.h>
#include <engine/World.h>
#include <engine/navigation/NavMeshSurface.h>
#include <engine/physics/Collider.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/Tree.h"
#include "Managers/TreeManager.h"
#include "Player/PlayerLayers.h"
#include "content/Pieces.h"

namespace content {

namespace {

using forest::Clearing;

// ---- look ------------------------------------------------------------------------------------------
const ew::Color kLeaves = ew::Color::FromBytes(38, 82, 44);
const ew::Color kLeavesDark = ew::Color::FromBytes(28, 66, 36);
const ew::Color kBark = ew::Color::FromBytes(98, 66, 40);
const ew::Color kStump = ew::Color::FromBytes(132, 94, 58);

constexpr float kPivotHeight = 0.4f;  // the mesh groups' pivot above the ground: logs drop onto the floor

// One cone of a tree's crown: its base radius, height and the height of its base above the ground.
struct Cone {
    float radius, height, base;
};

// One level of the tree: its trunk, crown and stump, and whether its trunk is solid.
struct LevelLook {
    const char* name;
    TreeLevel level;
    bool isLog;
    float trunkRadius, trunkHeight;
    std::vector<Cone> crown;
    float stumpRadius, stumpHeight;
    bool solidTrunk;
};

const std::array<LevelLook, 4>& Levels() {
    static const std::array<LevelLook, 4> levels{{
        {"Sprout", TreeLevel::TreeSprout, false, 0.03f, 0.3f, {{0.16f, 0.35f, 0.12f}}, 0.03f, 0.05f, false},
        {"Little",
         TreeLevel::TreeLittle,
         false,
         0.08f,
         1.0f,
         {{0.5f, 0.9f, 0.45f}, {0.35f, 0.7f, 0.95f}},
         0.08f,
         0.12f,
         false},
        {"LogFirst",
         TreeLevel::TreeLogFirst,
         true,
         0.2f,
         3.2f,
         {{1.3f, 2.0f, 1.3f}, {1.0f, 1.8f, 2.3f}, {0.7f, 1.5f, 3.2f}},
         0.23f,
         0.35f,
         true},
        {"LogTwo",
         TreeLevel::TreeLogTwo,
         true,
         0.28f,
         4.4f,
         {{1.7f, 2.4f, 1.7f}, {1.3f, 2.2f, 3.0f}, {0.9f, 1.9f, 4.2f}},
         0.31f,
         0.4f,
         true},
    }};
    return levels;
}

constexpr int kMaxHealth = 3;
// The chopping target: a trigger around the trunk at swinging height, a little wider than the trunk.
constexpr float kChopRadius = 0.5f;
constexpr float kChopHeight = 2.6f;

// Shared meshes and materials of one world's trees.
struct TreeKit {
    ew::MaterialPtr leaves = ew::Material::Create("TreeLeaves", kLeaves);
    ew::MaterialPtr leavesDark = ew::Material::Create("TreeLeavesDark", kLeavesDark);
    ew::MaterialPtr bark = ew::Material::Create("TreeBark", kBark);
    ew::MaterialPtr stump = ew::Material::Create("TreeStump", kStump);
    // Per level: the trunk, the crown's cones and the stump.
    struct LevelMeshes {
        ew::MeshPtr trunk, stump;
        std::vector<ew::MeshPtr> crown;
    };
    std::array<LevelMeshes, 4> meshes;
    TreeKit();
};

TreeKit::TreeKit() {
    for (size_t i = 0; i < meshes.size(); ++i) {
        const LevelLook& look = Levels()[i];
        meshes[i].trunk = ew::Mesh::Cylinder(look.trunkRadius, look.trunkHeight);
        meshes[i].stump = ew::Mesh::Cylinder(look.stumpRadius, look.stumpHeight);
        for (const Cone& c : look.crown) meshes[i].crown.push_back(ew::Mesh::Cone(c.radius, c.height));
    }
}

ew::SceneObject* MeshPart(ew::World& w, const char* name, ew::SceneObject* parent, ew::MeshPtr mesh,
                          const ew::MaterialPtr& material, ew::Vector3 localPosition) {
    auto* o = w.CreateObject(name, parent);
    o->transform().localPosition = localPosition;
    o->AddComponent<ew::MeshFilter>()->mesh = std::move(mesh);
    o->AddComponent<ew::MeshRenderer>()->materials = {material};
    return o;
}

// A level's visible tree: a group with its pivot kPivotHeight above the ground.
ew::SceneObject* BuildLevelMesh(ew::World& w, ew::SceneObject* root, const LevelLook& look,
                                const TreeKit& kit) {
    auto* group = w.CreateObject(look.name, root);
    group->transform().localPosition = ew::Vector3(0, kPivotHeight, 0);
    // Cylinders are centred on their origin; the trunk reaches from the ground up.
    const auto& meshes = kit.meshes[static_cast<size_t>(look.level)];
    MeshPart(w, "Trunk", group, meshes.trunk, kit.bark,
             ew::Vector3(0, look.trunkHeight / 2 - kPivotHeight, 0));
    for (size_t i = 0; i < look.crown.size(); ++i) {
        // Cones stand on their base.
        MeshPart(w, "Crown", group, meshes.crown[i], (i % 2) ? kit.leavesDark : kit.leaves,
                 ew::Vector3(0, look.crown[i].base - kPivotHeight, 0));
    }
    if (look.solidTrunk) {
        // Players do not walk through a grown tree, and walking creatures path around it.
        auto* trunk = group->AddComponent<ew::CapsuleCollider>();
        trunk->radius = look.trunkRadius;
        trunk->height = look.trunkHeight;
        trunk->center = ew::Vector3(0, look.trunkHeight / 2 - kPivotHeight, 0);
        group->AddComponent<ew::NavMeshObstacle>();
    }
    return group;
}

ew::SceneObject* BuildStump(ew::World& w, ew::SceneObject* root, const LevelLook& look, const TreeKit& kit) {
    // One cylinder standing on the ground, in the paler brown of fresh-cut wood.
    auto* stump = w.CreateObject(std::string(look.name) + "Stump", root);
    stump->transform().localPosition = ew::Vector3(0, look.stumpHeight / 2, 0);
    stump->AddComponent<ew::MeshFilter>()->mesh = kit.meshes[static_cast<size_t>(look.level)].stump;
    stump->AddComponent<ew::MeshRenderer>()->materials = {kit.stump};
    return stump;
}

// A whole tree at `level`; only that level's mesh and stump are shown until the first setup.
ew::SceneObject* BuildTree(ew::World& w, ew::SceneObject* parent, const TreeKit& kit, TreeLevel level,
                           bool growth) {
    auto* root = w.CreateObject("Tree", parent);
    root->layer = PlayerLayers::Interactable;
    auto* view = root->AddComponent<net::NetworkedObject>();
    view->ownership = net::Ownership::Fixed;

    auto* chop = root->AddComponent<ew::CapsuleCollider>();
    chop->isTrigger = true;
    chop->radius = kChopRadius;
    chop->height = kChopHeight;
    chop->center = ew::Vector3(0, kChopHeight / 2, 0);

    auto* tree = root->AddComponent<Tree>();
    tree->_Level = level;
    tree->_EnableGrowth = growth;
    tree->_TimeToNextStage = forest::kTimeToNextStage;
    tree->_CapsuleCollider = chop;
    tree->_FirewoodDrop = "FirewoodDrop";
    for (const LevelLook& look : Levels()) {
        TreeData data;
        data._Name = look.name;
        data._level = look.level;
        data._IsLog = look.isLog;
        data._MaxHealth = kMaxHealth;
        data._TreeMesh = BuildLevelMesh(w, root, look, kit);
        data._TreeStumpMesh = BuildStump(w, root, look, kit);
        bool current = look.level == level;
        data._TreeMesh->SetActive(current);
        data._TreeStumpMesh->SetActive(current);
        if (current) {
            tree->_TreeMesh = data._TreeMesh;
            tree->_IsLog = look.isLog;
            tree->_MaxHealth = kMaxHealth;
            tree->_CurrentHealth = kMaxHealth;
        }
        tree->_TreeData.push_back(std::move(data));
    }
    chop->SetEnabled(tree->_IsLog);
    return root;
}

// ---- the forest ------------------------------------------------------------------------------------

// The camp's pieces and the world's other landmarks that trees keep clear of.
const std::vector<Clearing>& Clearings() {
    static const std::vector<Clearing> clearings{
        {{5, 0, 3}, 3},     // workbench
        {{-6, 0, 2}, 3},    // children's board and seats
        {{12, 0, -12}, 5},  // watchtower and its ladder
        {{0, 0, 0}, 6},     // the spawn ring (4 m) and a margin
        {{30, 0, -25}, 6},  // the fairy and her flower spawners
        {{40, 0, 40}, 9},   // duck pond
        {{-50, 0, 30}, 9},  // duck pond
        {{70, 0, 60}, 9},   // orc house
    };
    return clearings;
}

struct Planted {
    ew::Vector3 position;
    float yaw;
    TreeLevel level;
};

// Poisson-disc sampling by dart throwing with our own seeded generator (the world's random numbers are
// left untouched, and every peer draws the same forest): a candidate in the ring is kept when it is at
// least kMinSpacing from every kept tree and outside every clearing, until kTreeCount are kept.
std::vector<Planted> PlanForest() {
    ew::Random random(forest::kSeed);
    std::vector<Planted> trees;
    trees.reserve(forest::kTreeCount);
    const float inner2 = forest::kInnerRadius * forest::kInnerRadius;
    const float outer2 = forest::kOuterRadius * forest::kOuterRadius;
    const float spacing2 = forest::kMinSpacing * forest::kMinSpacing;
    const int attempts = forest::kTreeCount * 200;
    for (int i = 0; i < attempts && static_cast<int>(trees.size()) < forest::kTreeCount; ++i) {
        // Uniform over the ring's area.
        float r = std::sqrt(random.Range(inner2, outer2));
        float a = random.Range(0.0f, 2 * ew::Mathf::PI);
        ew::Vector3 p(r * std::cos(a), 0, r * std::sin(a));
        bool ok = true;
        for (const Clearing& c : Clearings()) {
            ew::Vector3 d = p - c.center;
            d.y = 0;
            if (d.sqrMagnitude() < c.clearance * c.clearance) {
                ok = false;
                break;
            }
        }
        for (size_t k = 0; ok && k < trees.size(); ++k)
            if ((trees[k].position - p).sqrMagnitude() < spacing2) ok = false;
        float yaw = random.Range(0.0f, 360.0f);
        TreeLevel level = random.Range(0, 100) < 45 ? TreeLevel::TreeLogFirst : TreeLevel::TreeLogTwo;
        if (ok) trees.push_back({p, yaw, level});
    }
    return trees;
}

}  // namespace

void BuildForest(ew::World& world) {
    TreeKit kit;
    auto* forestRoot = world.CreateObject("Forest");
    auto* manager = forestRoot->AddComponent<TreeManager>();
    int viewId = forest::kFirstViewId;
    for (const Planted& p : PlanForest()) {
        auto* tree = BuildTree(world, forestRoot, kit, p.level, /*growth=*/false);
        tree->GetComponent<net::NetworkedObject>()->sceneViewId = viewId++;
        tree->transform().SetPositionAndRotation(p.position, ew::Quaternion::Euler(0, p.yaw, 0));
        manager->_Trees.push_back(tree->GetComponent<Tree>());
    }
}

void RegisterTreeTemplates(ew::World& world) {
    world.RegisterTemplate("Tree", [](ew::World& w) {
        TreeKit kit;
        return BuildTree(w, nullptr, kit, TreeLevel::TreeSprout, /*growth=*/true);
    });
}

}  // namespace content
