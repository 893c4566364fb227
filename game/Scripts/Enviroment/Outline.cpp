/*
 * Rebuilds the renderer's material list from the snapshot taken in Awake, so highlighting twice in
 * a row still adds only one outline.
 */
#include "Enviroment/Outline.h"

#include <engine/SceneObject.h>

void Outline::Awake() {
    if (!rend) rend = GetComponentInChildren<ew::MeshRenderer>(true);
    if (rend) originalMaterials = rend->materials;
}

void Outline::Highlight(bool state) {
    if (!rend) return;
    if (!state) {
        rend->materials = originalMaterials;
        return;
    }
    std::vector<ew::MaterialPtr> list = originalMaterials;
    list.push_back(outlineMaterial);
    rend->materials = std::move(list);
}
