/*
 * Builds small scenes for physics tests and writes trigger messages down as text. PhysicsFixture
 * gives a test its own world, and its collider helpers go through Object, which names, places and
 * layers the object before the collider is added. A TriggerRecorder on an object appends one line
 * per message to the journal it was given, whose Count then tells how often an exact line
 * occurred.
 */
#pragma once
// Small scene builders shared by the physics tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/physics/Physics.h"

namespace ew::test {

// Records trigger events as "<receiver> enter <other object>" / "<receiver> exit <other object>".
struct TriggerJournal {
    std::vector<std::string> lines;
    int Count(const std::string& s) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), s));
    }
};

class TriggerRecorder : public Component {
  public:
    explicit TriggerRecorder(TriggerJournal* j) : j_(j) {}
    void OnTriggerEnter(Collider* other) override {
        j_->lines.push_back(gameObject()->name + " enter " + other->gameObject()->name);
    }
    void OnTriggerExit(Collider* other) override {
        j_->lines.push_back(gameObject()->name + " exit " + other->gameObject()->name);
    }

  private:
    // Not owned, so the journal has to outlive any message this component can still receive.
    TriggerJournal* j_;
};

class PhysicsFixture : public ::testing::Test {
  protected:
    PhysicsFixture() { Logger::SetConsole(false); }

    TriggerJournal j;  // declared before the world: teardown delivers exits into it
    World w;
    // Initialised from w, so it has to stay declared after it.
    PhysicsWorld& physics = w.Service<PhysicsWorld>();

    SceneObject* Object(const std::string& name, Vector3 pos, int layer = 0) {
        SceneObject* o = w.CreateObject(name);
        o->transform().SetPosition(pos);
        o->layer = layer;
        return o;
    }
    BoxCollider* Box(const std::string& name, Vector3 pos, Vector3 size, int layer = 0,
                     bool trigger = false) {
        auto* b = Object(name, pos, layer)->AddComponent<BoxCollider>();
        b->size = size;
        b->isTrigger = trigger;
        return b;
    }
    SphereCollider* Sphere(const std::string& name, Vector3 pos, float r, int layer = 0,
                           bool trigger = false) {
        auto* s = Object(name, pos, layer)->AddComponent<SphereCollider>();
        s->radius = r;
        s->isTrigger = trigger;
        return s;
    }
    // Steps exactly `n` physics steps (one per frame).
    void Steps(int n) {
        // Advancing by exactly one fixed delta per frame is what ties a frame to a single step.
        for (int i = 0; i < n; ++i) w.Advance(w.time.fixedDeltaTime);
    }
};

}  // namespace ew::test
