/*
 * Turns materials and particle systems into small drawing choices: a surface pattern number, an
 * additive flag, a decal picture or a sprite look. The public functions obey a declared enum value
 * first and return at once; only Auto falls through to a keyword search in lower-cased names. They
 * keep no state between calls, so they can be called in any order.
 */
#include "LookRules.h"

#include <cctype>

namespace ew::client {

namespace {
std::string Lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a signed char beyond ASCII would give.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
bool Has(const std::string& s, const char* w) {
    return s.find(w) != std::string::npos;
}
bool AdditiveName(const std::string& name) {
    std::string t = Lower(name);
    return Has(t, "fire") || Has(t, "flame") || Has(t, "spark") || Has(t, "glow") || Has(t, "ember") ||
           Has(t, "light");
}
}  // namespace

int SurfacePattern(const Material& m) {
    switch (m.pattern) {
        case Material::Pattern::Bark:
            return 1;
        case Material::Pattern::Foliage:
            return 2;
        case Material::Pattern::Stone:
            return 3;
        case Material::Pattern::Wood:
            return 4;
        case Material::Pattern::Auto:
            break;
        default:
            return 0;
    }
    // A texture hides the name when both are set. The first match wins, so "mossy_rock" gives 2,
    // because moss is tested before rock.
    std::string t = Lower(m.texture.empty() ? m.name : m.texture);
    if (Has(t, "bark") || Has(t, "trunk")) return 1;
    if (Has(t, "grass") || Has(t, "leaf") || Has(t, "leaves") || Has(t, "foliage") || Has(t, "ground") ||
        Has(t, "terrain") || Has(t, "moss"))
        return 2;
    if (Has(t, "stone") || Has(t, "rock") || Has(t, "cliff")) return 3;
    if (Has(t, "wood") || Has(t, "plank") || Has(t, "log") || Has(t, "board")) return 4;
    return 0;
}

bool IsAdditive(const Material& m) {
    if (m.blend != Material::Blend::Auto) return m.blend == Material::Blend::Additive;
    // Name and texture are joined so that a keyword in either one is enough.
    return AdditiveName(m.name + m.texture);
}

DecalPicture DecalPictureOf(const Material& m) {
    switch (m.pattern) {
        case Material::Pattern::Ring:
            return {Shape::Ring, 0.07f};
        case Material::Pattern::Square:
            return {Shape::Solid, 0};
        case Material::Pattern::Auto:
            break;
        default:
            return {Shape::SoftDot, 0};
    }
    std::string pic = Lower(m.texture);
    if (Has(pic, "ring") || Has(pic, "circle")) return {Shape::Ring, 0.07f};
    if (Has(pic, "square") || Has(pic, "box")) return {Shape::Solid, 0};
    return {};
}

ParticleLook ParticleLookOf(const ParticleSystem& ps, const std::string& objectName) {
    switch (ps.sprite) {
        case ParticleSystem::Sprite::Dot:
            return {};
        case ParticleSystem::Sprite::Glow:
            return {true, false, false};
        case ParticleSystem::Sprite::Smoke:
            return {false, false, true};
        case ParticleSystem::Sprite::Streak:
            return {false, true, false};
        case ParticleSystem::Sprite::Auto:
            break;
    }
    std::string t = Lower(ps.texture + objectName);
    ParticleLook l;
    l.additive = AdditiveName(t);
    l.streak = Has(t, "rain") || Has(t, "streak") || Has(t, "drop");
    // Fire and light keywords win over smoke: "fire_smoke" becomes additive and leaves smoke off.
    l.smoke = !l.additive && Has(t, "smoke");
    return l;
}

}  // namespace ew::client
