#pragma once
// TreeManager: lists the trees placed in the world scene. Once the local player has been spawned and is
// owned locally, the room component calls CheckTree(), which sets every listed tree up: on the master it
// broadcasts the tree's state, elsewhere it asks the master for it.
//
// Instance() is the one created last (set when the component is created).
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/World.h>

class Tree;

class TreeManager : public ew::Component, public ew::WorldSingleton<TreeManager> {
  public:
    std::vector<ew::Ref<Tree>> _Trees;  // the scene's trees

    // Setup() on every listed tree that exists and whose networked object has a view id.
    void CheckTree();

    void Awake() override;
};
