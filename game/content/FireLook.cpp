/*
 * Scales a campfire's particles, flame cone and lights by the fire's level and fuel, with a
 * flicker on top. Start records the values the emitters and lights were set up with, and
 * LateUpdate writes multiples of those records, so the changes never compound from frame to frame.
 * Emitters and lights therefore have to be assigned and tuned before Start runs, including the two
 * that AddEmbersAndSmoke builds and hands over.
 */
#include "content/FireLook.h"

#include <engine/SceneObject.h>
#include <engine/Time.h>
#include <engine/World.h>
#include <algorithm>
#include <cmath>

#include "Enviroment/Fireplace.h"

namespace content {

namespace {
ew::ParticleSystem* Rising(ew::World& w, const char* name, ew::SceneObject* parent, float height) {
    auto* o = w.CreateObject(name, parent);
    o->transform().localPosition = ew::Vector3(0, height, 0);
    o->transform().localRotation = ew::Quaternion::Euler(-90, 0, 0);  // particles leave along +Z: up
    auto* ps = o->AddComponent<ew::ParticleSystem>();
    ps->shape = ew::ParticleSystem::Shape::Cone;
    ps->simulationSpace = ew::ParticleSystem::SimulationSpace::World;
    return ps;
}
}  // namespace

void AddEmbersAndSmoke(ew::World& w, ew::SceneObject* flames, FireLook& look) {
    auto* embers = Rising(w, "Embers", flames, 0.3f);
    embers->startLifetime = 2.2f;
    embers->startSpeed = 2.4f;
    embers->startSize = 0.07f;
    embers->startColor = ew::Color(1.0f, 0.7f, 0.3f);
    embers->emissionRate = 7;
    embers->shapeRadius = 0.35f;
    embers->shapeAngle = 30;
    embers->gravityModifier = 0.05f;
    embers->sprite = ew::ParticleSystem::Sprite::Glow;
    auto* smoke = Rising(w, "Smoke", flames, 1.4f);
    smoke->startLifetime = 3.5f;
    smoke->startSpeed = 0.9f;
    smoke->startSize = 0.45f;
    smoke->startColor = ew::Color(0.35f, 0.33f, 0.32f, 0.28f);
    smoke->emissionRate = 5;
    smoke->shapeRadius = 0.2f;
    smoke->shapeAngle = 15;
    smoke->sprite = ew::ParticleSystem::Sprite::Smoke;
    look.embers = embers;
    look.smoke = smoke;
}

// A missing emitter yields an all-zero base, so one assigned after Start would be scaled to
// nothing.
FireLook::Base FireLook::Of(const ew::ParticleSystem* ps) {
    if (!ps) return {};
    return {ps->startSize, ps->shapeRadius, ps->emissionRate, ps->startSpeed};
}

// Speed follows size at a fifth of its rate: size 1.5 gives 1.1 times the base speed.
void FireLook::Grow(ew::ParticleSystem* ps, const Base& b, float size, float rate) {
    if (!ps) return;
    ps->startSize = b.size * size;
    ps->shapeRadius = b.radius * size;
    ps->emissionRate = b.rate * rate;
    ps->startSpeed = b.speed * (0.8f + 0.2f * size);
}

void FireLook::Start() {
    flames_ = Of(flames.get());
    embers_ = Of(embers.get());
    smoke_ = Of(smoke.get());
    spotIntensity_ = spot ? spot->intensity : 0;
    glowIntensity_ = glow ? glow->intensity : 0;
}

void FireLook::LateUpdate() {
    // Without a fire of the game (the menu's camp) it burns as a fresh level-0 fire.
    const Fireplace* f = fire.get();
    float t = static_cast<float>(time().time);
    int level = f ? f->_Level : 0;
    // The shown level starts at -1, so the first frame only records it and a fire already at level
    // 3 does not flare.
    if (f && shownLevel_ >= 0 && level > shownLevel_) {
        flare_ = 1;
        for (const auto& fx : f->_LevelUpFXs)
            if (fx) fx->Play();
    }
    shownLevel_ = level;
    flare_ = std::max(0.0f, flare_ - time().deltaTime / FLARE_SECONDS);

    // A fire low on fuel burns lower.
    float fuel = !f ? 1.0f : f->maxFuel > 0 ? std::clamp(f->currentFuel / f->maxFuel, 0.0f, 1.0f) : 0;
    // The square root softens the drop: a quarter of the fuel still gives 0.775, and an empty fire
    // 0.55.
    float strength = 0.55f + 0.45f * std::sqrt(fuel);
    float size = (1 + SIZE_PER_LEVEL * level) * strength;
    float rate = (1 + RATE_PER_LEVEL * level) * strength;
    Grow(flames.get(), flames_, size, rate);
    // Ember size and smoke rate follow the level alone, so low fuel does not reduce them.
    Grow(embers.get(), embers_, 1 + 0.05f * level, rate);
    Grow(smoke.get(), smoke_, size, 1 + 0.15f * level);

    // Flicker: three unrelated sines, a slow sway and two quick licks.
    float flicker =
        0.55f * std::sin(t * 7.3f) + 0.3f * std::sin(t * 13.7f + 1.3f) + 0.15f * std::sin(t * 23.1f + 2.1f);
    if (cone) {
        // The sine weights add up to 1, so height varies by at most 12 % while the width moves up
        // to 5 % the opposite way.
        float h = size * (1 + 0.12f * flicker);
        cone->localScale = ew::Vector3(size * (1 - 0.05f * flicker), h, size * (1 - 0.05f * flicker));
    }
    // A new flare lifts the light to nearly 2.5 times, fading linearly.
    float light = (1 + 0.12f * flicker) * (0.7f + 0.3f * strength) * (1 + 1.5f * flare_);
    if (spot) spot->intensity = spotIntensity_ * light;
    if (glow) glow->intensity = glowIntensity_ * light * (1 + 0.08f * level);
}

}  // namespace content
