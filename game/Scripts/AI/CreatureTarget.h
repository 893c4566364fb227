#pragma once
// CreatureTarget: what a creature offers to everything that hits it or looks for it, so the tools
// (interactor, revolver), the traps and the runner's bots never name a creature's class.
//
// Each creature component (DuckAI, WolfAI, OrcMovement, MooseAI, ...) implements it. The hit entry points
// send the creature's own damage message with the routing and buffering its rules give (a wolf or an orc
// takes "TakeDamage" to all, a duck "ApplyHit"); the caller only says what hit it and how hard.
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
    // False once the creature died (or cannot be hurt right now, like the moose by day).
    virtual bool IsAlive() const = 0;
    virtual int CurrentHealth() const = 0;
    virtual int MaxHealth() const = 0;
    // Sends this creature's damage message for a hit of `damage` from a hitter at `from`.
    virtual void SendHit(CreatureHitSource source, ew::Vector3 from, int damage) = 0;
};

// The creature on this object or its nearest parent that has one; null when there is none.
inline CreatureTarget* FindCreatureTarget(const ew::SceneObject* object) {
    return object ? object->GetComponentInParent<CreatureTarget>() : nullptr;
}
