/*
 * Runs the listed trees' own setup on request, passing over empty references and trees whose view
 * id is still 0.
 */
#include "Managers/TreeManager.h"

#include <net/scene/NetworkedObject.h>

#include "Enviroment/Tree.h"

void TreeManager::Awake() {
    SetInstance(this);
}

void TreeManager::CheckTree() {
    for (auto& ref : _Trees) {
        Tree* tree = ref.get();
        if (!tree) continue;
        auto* view = tree->View();
        if (view && view->viewId() != 0) tree->Setup();
    }
}
