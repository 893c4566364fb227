#pragma once
// A world laid out like the default one, for the physics and navigation benchmarks: a 200 × 200 m floor
// of 20 × 20 gently uneven blocks of 10 m (walkable), a clearing of 12 m round the campfire and its wall,
// about 150 trees, 8 chests, the children's huts, two orc houses, the watchtower and workbench, rocks
// (carved out of the navigation mesh), loose loot (dynamic bodies with a pick-up trigger each) and the
// trigger zones the game uses (fire radius, chest and orc-house presence, fog walls).
#include <cmath>
#include <memory>
#include <random>

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/navigation/NavMeshSurface.h"
#include "engine/physics/Physics.h"

namespace bench {

// Height of the floor: within about half a metre of 0, never steep.
inline float FloorHeight(float x, float z) {
    return 0.35f * std::sin(0.07f * x + 0.5f) * std::cos(0.05f * z) +
           0.15f * std::sin(0.21f * x) * std::sin(0.17f * z);
}

struct WorldOptions {
    int blocksPerSide = 20;        // of 10 m
    int verticesPerBlockSide = 6;  // 2 m between floor vertices
    int trees = 150;
    int chests = 8;
    int rocks = 40;
    int loot = 40;
};

struct WorldCounts {
    int colliders = 0, triggers = 0, bodies = 0, obstacles = 0;
};

inline WorldCounts BuildDefaultWorld(ew::World& w, const WorldOptions& o = {}) {
    using namespace ew;
    WorldCounts n;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float half = o.blocksPerSide * 5.0f;

    // Floor blocks, each its own mesh, all under one walkable surface.
    SceneObject* floor = w.CreateObject("Floor");
    floor->AddComponent<NavMeshSurface>();
    const int nv = o.verticesPerBlockSide;
    const float step = 10.0f / (nv - 1);
    for (int bz = 0; bz < o.blocksPerSide; ++bz)
        for (int bx = 0; bx < o.blocksPerSide; ++bx) {
            float x0 = -half + bx * 10.0f, z0 = -half + bz * 10.0f;
            SceneObject* block = w.CreateObject("FloorBlock", floor);
            block->transform().SetPosition({x0, 0, z0});
            std::vector<Vector3> verts;
            std::vector<int> idx;
            for (int j = 0; j < nv; ++j)
                for (int i = 0; i < nv; ++i)
                    verts.push_back({i * step, FloorHeight(x0 + i * step, z0 + j * step), j * step});
            for (int j = 0; j + 1 < nv; ++j)
                for (int i = 0; i + 1 < nv; ++i) {
                    int a = j * nv + i, b = a + 1, c = a + nv, d = c + 1;
                    // Clockwise seen from above: the top faces up.
                    idx.insert(idx.end(), {a, c, b, b, c, d});
                }
            block->AddComponent<MeshCollider>()->SetMesh(std::move(verts), std::move(idx));
            ++n.colliders;
        }

    auto ground = [](float x, float z) { return Vector3{x, FloorHeight(x, z), z}; };
    // Uniform in the ring between rMin and rMax around the fire.
    auto ringPoint = [&](float rMin, float rMax) {
        float r = std::sqrt(rMin * rMin + unit(rng) * (rMax * rMax - rMin * rMin));
        float a = unit(rng) * 6.2831853f;
        return ground(r * std::cos(a), r * std::sin(a));
    };
    auto obstacleBox = [&](const char* name, Vector3 at, Vector3 size, float yaw) {
        SceneObject* s = w.CreateObject(name);
        s->transform().SetPosition(at + Vector3{0, size.y * 0.5f, 0});
        s->transform().SetEulerAngles({0, yaw, 0});
        s->AddComponent<BoxCollider>()->size = size;
        s->AddComponent<NavMeshObstacle>();
        ++n.colliders;
        ++n.obstacles;
        return s;
    };
    auto trigger = [&](SceneObject* parent, float radius) {
        auto* t = parent->AddComponent<SphereCollider>();
        t->isTrigger = true;
        t->radius = radius;
        ++n.colliders;
        ++n.triggers;
    };

    // The campfire: fire trigger and a wall of 12 segments round it.
    SceneObject* fire = w.CreateObject("Campfire");
    fire->transform().SetPosition(ground(0, 0));
    trigger(fire, 8);
    SceneObject* wall = w.CreateObject("Wall");
    wall->transform().SetPosition(ground(0, 0));
    wall->AddComponent<NavMeshObstacle>();
    ++n.obstacles;
    for (int i = 0; i < 12; ++i) {
        SceneObject* seg = w.CreateObject("WallSegment", wall);
        float a = i * 30.0f;
        seg->transform().localPosition = Quaternion::Euler(0, a, 0) * Vector3{2.5f, 0.4f, 0};
        seg->transform().SetLocalEulerAngles({0, a, 0});
        seg->AddComponent<BoxCollider>()->size = {0.3f, 0.8f, 1.4f};
        ++n.colliders;
    }

    for (int i = 0; i < o.trees; ++i) {
        SceneObject* t = w.CreateObject("Tree");
        t->transform().SetPosition(ringPoint(12, 95) + Vector3{0, 3, 0});
        auto* c = t->AddComponent<CapsuleCollider>();
        c->radius = 0.35f;
        c->height = 6;
        ++n.colliders;
    }
    for (int i = 0; i < o.chests; ++i) {
        SceneObject* c = w.CreateObject("Chest");
        c->transform().SetPosition(ringPoint(25, 90) + Vector3{0, 0.4f, 0});
        c->AddComponent<BoxCollider>()->size = {1.0f, 0.8f, 0.6f};
        ++n.colliders;
        trigger(c, 2);
    }
    // Four children's huts (one per quarter, with a door), two orc houses, the watchtower, the workbench.
    for (int q = 0; q < 4; ++q) {
        float a = (45.0f + 90.0f * q) * 3.14159265f / 180.0f;
        SceneObject* hut =
            obstacleBox("Hut", ground(75 * std::cos(a), 75 * std::sin(a)), {4, 3, 4}, q * 90.0f);
        SceneObject* door = w.CreateObject("Door", hut);
        door->transform().localPosition = {0, -0.3f, 2.05f};
        door->AddComponent<BoxCollider>()->size = {1.0f, 2.2f, 0.1f};
        ++n.colliders;
    }
    for (Vector3 at : {ground(70, 60), ground(-75, -65)})
        trigger(obstacleBox("OrcHouse", at, {6, 4, 6}, 20), 15);
    obstacleBox("Watchtower", ground(12, -12), {2.5f, 4, 2.5f}, 0);
    obstacleBox("Workbench", ground(5, 3), {2, 1, 1}, 30);
    for (int i = 0; i < o.rocks; ++i) {
        float s = 0.6f + unit(rng) * 1.2f;
        obstacleBox("Rock", ringPoint(4, 95) - Vector3{0, 0.2f, 0}, {s * 1.3f, s * 0.8f, s}, unit(rng) * 360);
    }
    // Three fog walls across paths to the outer ring.
    for (int i = 0; i < 3; ++i) {
        SceneObject* fog = w.CreateObject("FogWall");
        float a = i * 2.0944f;
        fog->transform().SetPosition(ground(60 * std::cos(a), 60 * std::sin(a)) + Vector3{0, 2, 0});
        fog->transform().SetEulerAngles({0, i * 120.0f, 0});
        auto* b = fog->AddComponent<BoxCollider>();
        b->size = {12, 4, 1};
        b->isTrigger = true;
        ++n.colliders;
        ++n.triggers;
    }
    // Loose loot: logs and firewood lying about, each a body with a pick-up trigger.
    for (int i = 0; i < o.loot; ++i) {
        SceneObject* l = w.CreateObject("Loot");
        l->transform().SetPosition(ringPoint(5, 90) + Vector3{0, 0.4f, 0});
        l->transform().SetEulerAngles({0, unit(rng) * 360, 0});
        l->AddComponent<BoxCollider>()->size = {0.8f, 0.3f, 0.3f};
        l->AddComponent<Rigidbody>();
        ++n.colliders;
        ++n.bodies;
        trigger(l, 1);
    }
    return n;
}

}  // namespace bench
