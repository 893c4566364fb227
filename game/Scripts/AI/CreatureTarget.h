#pragma once
// CreatureTarget: what a creature offers to everything that hits it or looks for it, so the tools
// (interactor, revolver), the traps and the runner's bots never name a creature's class.
//
// Each creature component (DuckAI, WolfAI, OrcMovement, MooseAI, ...) implements it. The hit entry points
// send the creature's own damage message with the routing its rules give (a wolf or an orc takes
// "TakeDamage" to all, a duck "ApplyHit"); the caller only says what hit it and how hard. Hits are never
// buffered: a hit replayed to a player who joins later would be forwarded to the master again and hurt
// the creature twice.
//
// The counts of the runner's report (spawned, died, damage dealt to players, by kind) are kept per world
// by CreatureCensus (AI/CreatureCensus.h); a creature reports to it, the report reads it together with
// the live creatures found through this interface.
#include <string>
#include <string_view>

#include <engine/Math.h>
#include <engine/SceneObject.h>

enum class CreatureHitSource {
    Melee,  // the local player's swing (axe, spear, bare hand)
    Shot,   // a revolver shot, sent by every peer that runs the shot
    Trap,   // a trap's jaws closing
};

class CreatureTarget {
  public:
    virtual ~CreatureTarget() = default;
    // The kind as reports and damage tables name it: "Wolf", "Moose", "Orc", "Duck".
    virtual std::string_view CreatureKind() const = 0;
    // False once the creature died (or is away, like the moose by day).
    virtual bool IsAlive() const = 0;
    // Hit points as this peer knows them (the master's own; elsewhere the last ones the master showed).
    virtual int CurrentHealth() const = 0;
    virtual int MaxHealth() const = 0;
    // Whether a hit of this kind does anything to the creature (the moose takes none; an orc no shot).
    virtual bool AcceptsHit(CreatureHitSource source) const {
        (void)source;
        return true;
    }
    // Sends this creature's damage message for a hit of `damage` from a hitter at `from`.
    virtual void SendHit(CreatureHitSource source, ew::Vector3 from, int damage) = 0;
    // The behaviour's state for reports ("Patrol", "Chase", ...); empty when the creature has none.
    virtual std::string StateName() const { return {}; }
};

// Which of several creatures on one object and its parents a hit goes to: a wolf, then a duck, then an
// orc, then any other.
inline int CreatureHitOrder(std::string_view kind) {
    if (kind == "Wolf") return 0;
    if (kind == "Duck") return 1;
    if (kind == "Orc") return 2;
    return 3;
}

// The creature that takes a hit of `source` (by CreatureHitOrder, nearest first among equals) on this
// object alone, or also on its parents; null when there is none.
inline CreatureTarget* FindCreatureTarget(const ew::SceneObject* object,
                                          CreatureHitSource source = CreatureHitSource::Melee,
                                          bool withParents = true) {
    CreatureTarget* best = nullptr;
    int bestOrder = 4;
    for (const ew::SceneObject* o = object; o; o = withParents ? o->parent() : nullptr)
        for (CreatureTarget* c : o->GetComponents<CreatureTarget>()) {
            int order = CreatureHitOrder(c->CreatureKind());
            if (c->AcceptsHit(source) && order < bestOrder) best = c, bestOrder = order;
        }
    return best;
}
