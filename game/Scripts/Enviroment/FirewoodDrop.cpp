#include "Enviroment/FirewoodDrop.h"

#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/DayNightCycle.h"
#include "Enviroment/LootableObject.h"

namespace {
// Reads value i of the instantiation data when it is there with the right type; otherwise `out` keeps
// its default.
template <class T>
void Read(const net::Array& data, size_t i, T& out) {
    if (i < data.size() && net::detail::Arg<T>::Ok(data[i])) out = net::detail::Arg<T>::Get(data[i]);
}
}  // namespace

void FirewoodDrop::Start() {
    auto* view = GetComponent<net::NetworkedObject>();
    if (!view || view->instantiationData().empty()) return;
    const net::Array& data = view->instantiationData();
    Read(data, 0, _FirewoodCount);
    Read(data, 1, _TreeSprout);

    auto& network = net::Network::Of(world());
    // Only the peer that instantiated the drop releases its contents, so each log exists once in the room.
    const bool release =
        network.InRoom() && view->viewId() != 0 && view->creatorActor() == network.LocalActor();
    auto spawnAt = [&](const std::string& name, ew::SceneObject* placeholder) -> ew::SceneObject* {
        if (!release || name.empty()) return nullptr;
        ew::SceneObject* obj = network.Instantiate(name, placeholder->transform().position(),
                                                   placeholder->transform().rotation(), net::Scope::Room);
        if (obj) released_.emplace_back(obj);
        return obj;
    };

    if (ew::SceneObject* sprout = _TreeSproutObject.get()) {
        if (_TreeSprout) spawnAt(_TreeSproutTemplate, sprout);
        world().Destroy(sprout);
    }
    const DayNightCycle* clock = DayNightCycle::Instance();
    const bool raining = clock && clock->IsRaining();
    for (size_t i = 0; i < _FirewoodPrefans.size(); ++i) {
        ew::SceneObject* placeholder = _FirewoodPrefans[i].get();
        if (!placeholder) continue;
        if (static_cast<int>(i) < _FirewoodCount) {
            if (ew::SceneObject* log = spawnAt(_FirewoodTemplate, placeholder); log && raining) {
                if (auto* loot = log->GetComponent<LootableObject>()) loot->itemData.IsWet = true;
                if (auto* logView = log->GetComponent<net::NetworkedObject>())
                    logView->Rpc("RPC_SetWet", net::Target::ToAllBuffered, true);
            }
        }
        world().Destroy(placeholder);
    }
    // The creator also takes the drop out of the room, so players who join later never see it.
    if (release)
        network.Destroy(gameObject());
    else
        world().Destroy(gameObject());
}
