#pragma once
// How the campfire looks alive: its flames, embers and smoke grow with the fire's level, the flame and
// its lights flicker, and a level-up flares the light and plays the level-up effect on every peer (the
// fire itself plays it only on the master). Presentation only: it reads the fire's level and writes the
// particle systems', the cone's and the lights' looks; no rule of the game depends on it. The flicker is
// a sum of sines of the game time, so it draws no random numbers from the world.
#include <engine/Component.h>
#include <engine/Particles.h>
#include <engine/Ref.h>
#include <engine/Render.h>
#include <engine/Transform.h>
#include <vector>

class Fireplace;
namespace ew {
class World;
class SceneObject;
}  // namespace ew

namespace content {

class FireLook;
// A campfire's embers (small bright sparks that rise high and drift) and smoke (slow grey puffs above
// the flames), both under `flames`, rising in world space; given to `look` to grow with the fire.
void AddEmbersAndSmoke(ew::World& w, ew::SceneObject* flames, FireLook& look);

class FireLook final : public ew::Component {
  public:
    ew::Ref<Fireplace> fire;
    ew::Ref<ew::ParticleSystem> flames, embers, smoke;
    ew::Ref<ew::Transform> cone;
    ew::Ref<ew::Light> spot, glow;

    // Growth per fire level: of the flames' size and reach, and of how many particles rise.
    static constexpr float SIZE_PER_LEVEL = 0.12f;
    static constexpr float RATE_PER_LEVEL = 0.25f;
    static constexpr float FLARE_SECONDS = 1.2f;

    void Start() override;
    void LateUpdate() override;

  private:
    struct Base {
        float size = 0, radius = 0, rate = 0, speed = 0;
    };
    static Base Of(const ew::ParticleSystem* ps);
    static void Grow(ew::ParticleSystem* ps, const Base& b, float size, float rate);
    Base flames_, embers_, smoke_;
    float spotIntensity_ = 0, glowIntensity_ = 0;
    int shownLevel_ = -1;
    float flare_ = 0;
};

}  // namespace content
