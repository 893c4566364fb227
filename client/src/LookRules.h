#pragma once
// How a material or a particle system is drawn: what content declares (Material::blend and ::pattern,
// ParticleSystem::sprite), and for what it leaves at Auto the old rules on texture and object names, so
// content that declares nothing still draws as it did. Renaming declared content changes nothing.
#include <string>

#include "UiBatch.h"
#include "engine/Particles.h"
#include "engine/Render.h"

namespace ew::client {

// The lit shader's surface pattern: 0 none, 1 bark, 2 foliage and ground, 3 stone, 4 wood.
int SurfacePattern(const Material& m);
// Whether the material adds light instead of covering (flames, glows).
bool IsAdditive(const Material& m);

// The picture a decal projects.
struct DecalPicture {
    Shape shape = Shape::SoftDot;
    float ringWidth = 0;
};
DecalPicture DecalPictureOf(const Material& m);

// How a particle system's sprites look.
struct ParticleLook {
    bool additive = false;
    bool streak = false;
    bool smoke = false;  // a soft grey puff that grows as it rises (normal blend)
};
ParticleLook ParticleLookOf(const ParticleSystem& ps, const std::string& objectName);

}  // namespace ew::client
