#pragma once
// A forest the size of the default world, for the physics and navigation benchmarks: a 200 × 200 m
// rolling terrain, trees, rocks, houses and loose loot.
#include <cmath>
#include <random>

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/navigation/NavMeshSurface.h"
#include "engine/physics/Physics.h"

namespace bench {

inline float Hill(float x, float z) { return 1.5f * std::sin(x * 0.05f) * std::cos(z * 0.04f); }

struct ForestOptions {
    int trees = 1300;
    int rocks = 250;
    int houses = 150;  // carved out of the navigation mesh
    int loot = 300;    // dynamic bodies with a trigger each
};

inline void BuildForest(ew::World& w, const ForestOptions& o = {}) {
    using namespace ew;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-95.0f, 95.0f), unit(0.0f, 1.0f);
    SceneObject* ground = w.CreateObject("terrain");
    ground->transform().SetPosition({-100, 0, -100});
    ground->AddComponent<NavMeshSurface>();
    auto* t = ground->AddComponent<TerrainCollider>();
    const int n = 201;
    std::vector<float> h(n * n);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) h[z * n + x] = Hill(x - 100.0f, z - 100.0f);
    t->SetHeights(n, n, 1.0f, h);

    auto place = [&](const char* name, float lift) {
        float x = pos(rng), z = pos(rng);
        SceneObject* s = w.CreateObject(name);
        s->transform().SetPosition({x, Hill(x, z) + lift, z});
        s->transform().SetEulerAngles({0, unit(rng) * 360, 0});
        return s;
    };
    for (int i = 0; i < o.trees; ++i) {
        auto* c = place("tree", 3)->AddComponent<CapsuleCollider>();
        c->radius = 0.4f;
        c->height = 6;
    }
    for (int i = 0; i < o.rocks; ++i) place("rock", 0.5f)->AddComponent<BoxCollider>()->size = {1.5f, 1, 1.2f};
    for (int i = 0; i < o.houses; ++i) {
        SceneObject* hs = place("house", 2);
        hs->AddComponent<BoxCollider>()->size = {5, 4, 6};
        hs->AddComponent<NavMeshObstacle>();
    }
    for (int i = 0; i < o.loot; ++i) {
        SceneObject* l = place("loot", 0.3f);
        l->AddComponent<BoxCollider>()->size = {0.8f, 0.3f, 0.3f};
        l->AddComponent<Rigidbody>();
        auto* trig = l->AddComponent<SphereCollider>();
        trig->isTrigger = true;
        trig->radius = 1;
    }
}

}  // namespace bench
