#pragma once
// PlayerCheckTrigger: reports when the first player enters a trigger volume and when the last one leaves
// it, with that player's object. Colliders count as players when their object carries PlayerMovement.
#include <vector>

#include <engine/Component.h>
#include <engine/Event.h>
#include <engine/Ref.h>
#include <engine/SceneObject.h>

class PlayerCheckTrigger : public ew::Component {
  public:
    ew::Event<ew::SceneObject*> onPlayerEnter;
    ew::Event<ew::SceneObject*> onPlayerExit;
    // The player objects now inside, each once (players destroyed while inside are dropped quietly).
    std::vector<ew::Ref<ew::SceneObject>> playersInTrigger;

    void OnTriggerEnter(ew::Collider* other) override;
    void OnTriggerExit(ew::Collider* other) override;
};
