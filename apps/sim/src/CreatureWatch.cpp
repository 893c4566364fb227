#include "CreatureWatch.h"

#include <cmath>
#include <map>
#include <string>

#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <net/scene/NetworkedObject.h>

#include "AI/CreatureCensus.h"
#include "AI/CreatureTarget.h"
#include "AI/OrcManager.h"

namespace sim {

namespace {

ew::Json Position(ew::Vector3 v) {
    return ew::Json::array({ew::JsonFloat(v.x), ew::JsonFloat(v.y), ew::JsonFloat(v.z)});
}

// To a thousandth, as the fire's own numbers in the report.
double Round(double v) {
    return std::round(v * 1000.0) / 1000.0;
}

}  // namespace

ew::Json CreaturesReport(ew::World& world) {
    const CreatureCensus& census = CreatureCensus::Of(world);
    std::map<std::string, int, std::less<>> alive{{"Wolf", 0}, {"Moose", 0}, {"Duck", 0}, {"Orc", 0}};
    // Kinds that only dealt damage (an arrow) are no creatures of their own.
    for (const auto& [kind, counts] : census.kinds())
        if (counts.spawned > 0 || counts.died > 0) alive.emplace(kind, 0);

    ew::Json live = ew::Json::array();
    // Creatures that are away (the moose by day, a duck group put away) count under their kind only.
    for (const auto& object : world.objects()) {
        if (object->destroying()) continue;
        for (CreatureTarget* c : object->GetComponents<CreatureTarget>()) {
            const std::string kind(c->CreatureKind());
            alive.emplace(kind, 0);
            if (!c->IsAlive()) continue;
            alive[kind] += 1;
            auto* view = object->GetComponent<net::NetworkedObject>();
            ew::Json x = ew::Json::object();
            x["kind"] = kind;
            x["viewId"] = view ? view->viewId() : 0;
            x["owner"] = view ? view->ownerActor() : 0;
            x["state"] = c->StateName();
            x["health"] = c->MaxHealth() > 0 ? ew::Json(c->CurrentHealth()) : ew::Json(nullptr);
            x["position"] = Position(object->transform().position());
            live.push_back(std::move(x));
        }
    }

    ew::Json byKind = ew::Json::object();
    ew::Json damage = ew::Json::object();
    for (const auto& [kind, n] : alive) {
        const CreatureCensus::Counts counts = census.Count(kind);
        byKind[kind] = {{"alive", n}, {"spawned", counts.spawned}, {"died", counts.died}};
    }
    // Damage by the attacker's kind, also for attackers that are no creature of their own ("Arrow").
    for (const char* kind : {"Wolf", "Moose", "Orc", "Arrow"})
        damage[kind] = census.Count(kind).damageToPlayers;
    for (const auto& [kind, counts] : census.kinds())
        if (counts.damageToPlayers > 0) damage[kind] = counts.damageToPlayers;

    ew::Json j = ew::Json::object();
    j["byKind"] = std::move(byKind);
    j["live"] = std::move(live);
    j["damageToPlayers"] = std::move(damage);
    // Fuel the raiders took from the campfire, by kind, counted by the peer that ran the drain (the master).
    ew::Json drained = ew::Json::object();
    drained["Orc"] = Round(census.Count("Orc").fuelDrained);
    for (const auto& [kind, counts] : census.kinds())
        if (counts.fuelDrained > 0) drained[kind] = Round(counts.fuelDrained);
    j["fuelDrained"] = std::move(drained);
    // The raid waves the orc manager started on this peer (it starts them only while it is the master).
    auto managers = world.FindObjectsOfType<OrcManager>(true);
    j["waves"] = managers.empty() ? ew::Json::array() : managers.front()->WavesReport();
    return j;
}

}  // namespace sim
