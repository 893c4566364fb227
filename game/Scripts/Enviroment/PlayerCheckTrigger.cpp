/*
 * Turns trigger contacts into a list of distinct players, firing the enter event when the list
 * grows to one and the exit event when a departure empties it.
 */
#include "Enviroment/PlayerCheckTrigger.h"

#include <algorithm>

#include <engine/physics/Collider.h>

#include "Player/PlayerMovement.h"

namespace {
ew::SceneObject* PlayerOf(ew::Collider* other) {
    if (!other) return nullptr;
    ew::SceneObject* obj = other->gameObject();
    return obj && obj->GetComponent<PlayerMovement>() ? obj : nullptr;
}
}  // namespace

void PlayerCheckTrigger::OnTriggerEnter(ew::Collider* other) {
    ew::SceneObject* player = PlayerOf(other);
    if (!player) return;
    // Stale entries must go before the count below: with one left over, the next player would make
    // the size 2 and no enter event would fire.
    std::erase_if(playersInTrigger, [](const ew::Ref<ew::SceneObject>& p) { return !p; });
    if (std::any_of(playersInTrigger.begin(), playersInTrigger.end(),
                    [player](const ew::Ref<ew::SceneObject>& p) { return p.get() == player; }))
        return;
    playersInTrigger.emplace_back(player);
    if (playersInTrigger.size() == 1) onPlayerEnter.Invoke(player);
}

void PlayerCheckTrigger::OnTriggerExit(ew::Collider* other) {
    ew::SceneObject* player = PlayerOf(other);
    if (!player) return;
    auto it = std::find_if(playersInTrigger.begin(), playersInTrigger.end(),
                           [player](const ew::Ref<ew::SceneObject>& p) { return p.get() == player; });
    if (it == playersInTrigger.end()) return;
    playersInTrigger.erase(it);
    // A destroyed player left in the list would keep it from emptying and hold back the exit
    // event.
    std::erase_if(playersInTrigger, [](const ew::Ref<ew::SceneObject>& p) { return !p; });
    if (playersInTrigger.empty()) onPlayerExit.Invoke(player);
}
