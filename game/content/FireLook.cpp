#include "content/FireLook.h"

#include <engine/Time.h>
#include <engine/World.h>
#include <algorithm>
#include <cmath>

#include "Enviroment/Fireplace.h"

namespace content {

FireLook::Base FireLook::Of(const ew::ParticleSystem* ps) {
    if (!ps) return {};
    return {ps->startSize, ps->shapeRadius, ps->emissionRate, ps->startSpeed};
}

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
    if (f && shownLevel_ >= 0 && level > shownLevel_) {
        flare_ = 1;
        for (const auto& fx : f->_LevelUpFXs)
            if (fx) fx->Play();
    }
    shownLevel_ = level;
    flare_ = std::max(0.0f, flare_ - time().deltaTime / FLARE_SECONDS);

    // A fire low on fuel burns lower.
    float fuel = !f ? 1.0f : f->maxFuel > 0 ? std::clamp(f->currentFuel / f->maxFuel, 0.0f, 1.0f) : 0;
    float strength = 0.55f + 0.45f * std::sqrt(fuel);
    float size = (1 + SIZE_PER_LEVEL * level) * strength;
    float rate = (1 + RATE_PER_LEVEL * level) * strength;
    Grow(flames.get(), flames_, size, rate);
    Grow(embers.get(), embers_, 1 + 0.05f * level, rate);
    Grow(smoke.get(), smoke_, size, 1 + 0.15f * level);

    // Flicker: three unrelated sines, a slow sway and two quick licks.
    float flicker =
        0.55f * std::sin(t * 7.3f) + 0.3f * std::sin(t * 13.7f + 1.3f) + 0.15f * std::sin(t * 23.1f + 2.1f);
    if (cone) {
        float h = size * (1 + 0.12f * flicker);
        cone->localScale = ew::Vector3(size * (1 - 0.05f * flicker), h, size * (1 - 0.05f * flicker));
    }
    float light = (1 + 0.12f * flicker) * (0.7f + 0.3f * strength) * (1 + 1.5f * flare_);
    if (spot) spot->intensity = spotIntensity_ * light;
    if (glow) glow->intensity = glowIntensity_ * light * (1 + 0.08f * level);
}

}  // namespace content
