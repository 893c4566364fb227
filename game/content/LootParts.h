#pragma once
// The builder every loot template shares (logs, food, scrap, keys here; the hand-held tools in
// ToolContent.cpp): a networked object on the Interactable layer with a physical body, a box collider
// around its mesh, the LootableObject carrying the item's record, the rigid-body switch and the
// highlight outline.
//
//   ew::SceneObject* o = content::MakeLoot(w, "Firewood", ew::Mesh::Cylinder(0.1f, 0.7f), kBark, {0, 0, 90});
//   o->GetComponent<LootableObject>()->craftBlockType = CraftBlockType::Wood;
//
// The mesh is drawn by a child "Mesh" turned by `meshEuler` (degrees), so a cylinder can lie on its side;
// the collider on the root encloses the turned mesh.
#include <algorithm>
#include <cmath>
#include <string>

#include <engine/Render.h>
#include <engine/SceneObject.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Rigidbody.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/LootableObject.h"
#include "Enviroment/NetworkRigidbodyControl.h"
#include "Enviroment/Outline.h"
#include "Player/PlayerLayers.h"
#include "content/Items.h"

namespace content {

// The material appended to the renderer of the loot under the player's aim.
inline ew::MaterialPtr LootOutlineMaterial() {
    return ew::Material::Create("LootOutline", ew::Color(1.0f, 0.92f, 0.55f, 0.55f),
                                ew::Material::Shader::Transparent);
}

inline ew::SceneObject* MakeLoot(ew::World& w, const std::string& id, ew::MeshPtr mesh, ew::Color colour,
                                 ew::Vector3 meshEuler = ew::Vector3::zero(), float mass = 1.0f) {
    auto* root = w.CreateObject(id);
    root->layer = PlayerLayers::Interactable;
    auto* view = root->AddComponent<net::NetworkedObject>();
    view->observeTransform = true;  // the owner's physics places the object for everybody

    auto* visual = w.CreateObject("Mesh", root);
    visual->layer = PlayerLayers::Interactable;
    visual->transform().localRotation = ew::Quaternion::Euler(meshEuler);
    visual->AddComponent<ew::MeshFilter>()->mesh = mesh;
    visual->AddComponent<ew::MeshRenderer>()->materials = {ew::Material::Create(id, colour)};

    // Box around the turned mesh's bounds.
    ew::Vector3 lo = mesh->boundsMin(), hi = mesh->boundsMax();
    ew::Vector3 min{1e9f, 1e9f, 1e9f}, max{-1e9f, -1e9f, -1e9f};
    for (int corner = 0; corner < 8; ++corner) {
        ew::Vector3 p{corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z};
        p = visual->transform().localRotation * p;
        min = ew::Vector3::Min(min, p);
        max = ew::Vector3::Max(max, p);
    }
    auto* box = root->AddComponent<ew::BoxCollider>();
    box->size = max - min;
    box->center = (max + min) * 0.5f;

    auto* rb = root->AddComponent<ew::Rigidbody>();
    rb->mass = mass;
    rb->angularDrag = 0.5f;

    auto* loot = root->AddComponent<LootableObject>();
    loot->itemData = Item(id);
    auto* control = root->AddComponent<NetworkRigidbodyControl>();
    control->rb = rb;
    control->cl = box;
    auto* outline = root->AddComponent<Outline>();
    outline->outlineMaterial = LootOutlineMaterial();
    outline->rend = visual->GetComponent<ew::MeshRenderer>();
    return root;
}

}  // namespace content
