#pragma once
// ScrapWreck: the wreck of an old cart in the forest, the world's source of metal for the workbench.
// When the world starts on the room's master, the wreck lays its scrap out at its points as loose loot
// (networked, room-scoped, with save markers like any loot). Only the master that starts the world lays
// it: players who join later see the scrap that is still lying there, and a continued solo game gets
// the scrap of its save instead (the save replaces the loose objects the scene started with).
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Transform.h>

class ScrapWreck : public ew::Component {
  public:
    std::string _ScrapTemplate = "Scrap";
    std::vector<ew::Ref<ew::Transform>> _Points;

    void Start() override;
};
