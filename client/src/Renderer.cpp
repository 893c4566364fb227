#include "Renderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "DrawList.h"
#include "LookRules.h"
#include "UiDraw.h"
#include "client/Font.h"
#include "client/MeshGen.h"
#include "engine/Camera.h"
#include "engine/Particles.h"
#include "engine/Quality.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/UI.h"
#include "engine/World.h"

namespace ew::client {

namespace {

// With GOURAUD (the ground where local lights reach it, finely divided): the light is worked out per
// vertex, all but what the per-pixel shadow lookups and the shadowed spot's cone edge need.
const char* kLitVsBody = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
// Per instance: the model matrix by columns, then the normal matrix by columns.
layout(location = 3) in vec4 i_model0;
layout(location = 4) in vec4 i_model1;
layout(location = 5) in vec4 i_model2;
layout(location = 6) in vec4 i_model3;
layout(location = 7) in vec3 i_normal0;
layout(location = 8) in vec3 i_normal1;
layout(location = 9) in vec3 i_normal2;
uniform mat4 u_viewProj;
uniform mat4 u_sunShadowVP;
uniform mat4 u_spotShadowVP;
uniform vec2 u_shadowBias;    // metres along the normal: sun map, spot map
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out vec4 v_sunShadow;
out vec4 v_spotShadow;
#if VERTEX_FOG
uniform vec3 u_eye;
uniform vec3 u_fogParams;
out float v_fog;
#endif
#if GOURAUD
uniform vec3 u_ambientSky;
uniform vec3 u_ambientGround;
uniform vec3 u_sunDir;
uniform vec3 u_sunColor;
uniform vec3 u_lightPos[8];
uniform vec3 u_lightDir[8];
uniform vec3 u_lightColor[8];
uniform vec3 u_lightCone[8];
uniform int u_spotShadowLight;
out vec3 v_light;      // ambient, the sun unless it is shadowed, the lights but the shadowed spot
out vec3 v_sunLight;   // the shadowed sun's share, before its shadow
out vec3 v_spotLight;  // the shadowed spot's share, before its cone and shadow
#endif
void main() {
    vec4 w = mat4(i_model0, i_model1, i_model2, i_model3) * vec4(a_pos, 1.0);
    v_world = w.xyz;
    v_normal = mat3(i_normal0, i_normal1, i_normal2) * a_normal;
    v_color = a_color;
    // Looked up a little off the surface, along its normal, so that it does not shadow itself.
    vec3 n = normalize(v_normal);
    v_sunShadow = u_sunShadowVP * vec4(w.xyz + n * u_shadowBias.x, 1.0);
    v_spotShadow = u_spotShadowVP * vec4(w.xyz + n * u_shadowBias.y, 1.0);
#if GOURAUD
    vec3 light = mix(u_ambientGround, u_ambientSky, n.y * 0.5 + 0.5);
    vec3 sun = u_sunColor * max(dot(n, u_sunDir), 0.0);
#if SUN_SHADOW
    v_sunLight = sun;
#else
    light += sun;
    v_sunLight = vec3(0.0);
#endif
    v_spotLight = vec3(0.0);
    for (int i = 0; i < LIGHTS; ++i) {
        vec3 d = u_lightPos[i] - w.xyz;
        float d2 = dot(d, d);
        vec3 l = d * inversesqrt(max(d2, 1e-8));
        float att = max(1.0 - d2 * u_lightCone[i].x, 0.0);
        att *= att;
        vec3 c = u_lightColor[i] * (att * max(dot(n, l) * 0.8 + 0.2, 0.0));
#if SPOT_SHADOW
        if (i == u_spotShadowLight) {
            v_spotLight = c;
            continue;
        }
#endif
        light += c * smoothstep(u_lightCone[i].y, u_lightCone[i].z, dot(-l, u_lightDir[i]));
    }
    v_light = light;
#endif
#if VERTEX_FOG
    v_fog = exp(-u_fogParams.x * length(w.xyz - u_eye));
#endif
    gl_Position = u_viewProj * w;
}
)";

// Shadow maps: only depth.
const char* kDepthVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 3) in vec4 i_model0;
layout(location = 4) in vec4 i_model1;
layout(location = 5) in vec4 i_model2;
layout(location = 6) in vec4 i_model3;
uniform mat4 u_viewProj;
void main() {
    gl_Position = u_viewProj * (mat4(i_model0, i_model1, i_model2, i_model3) * vec4(a_pos, 1.0));
}
)";
const char* kDepthFs = R"(#version 330 core
void main() {}
)";

// The world's frame onto the window: scaled up when drawn at a lower resolution, and smoothed along
// its edges (a fast approximate anti-aliasing) when asked.
const char* kPostVs = R"(#version 330 core
out vec2 v_uv;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_uv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
// Two programs: a plain copy, and one that smooths (a software rasterizer would run the smoothing's
// taps for every pixel even where a uniform switched it off).
const char* kCopyFs = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_frame;
out vec4 o_color;
void main() {
    o_color = vec4(texture(u_frame, v_uv).rgb, 1.0);
}
)";
const char* kSmoothFs = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_frame;
uniform vec2 u_texel;
out vec4 o_color;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec3 m = texture(u_frame, v_uv).rgb;
    vec3 nw = texture(u_frame, v_uv + vec2(-1.0, -1.0) * u_texel).rgb;
    vec3 ne = texture(u_frame, v_uv + vec2(1.0, -1.0) * u_texel).rgb;
    vec3 sw = texture(u_frame, v_uv + vec2(-1.0, 1.0) * u_texel).rgb;
    vec3 se = texture(u_frame, v_uv + vec2(1.0, 1.0) * u_texel).rgb;
    float lm = luma(m), lnw = luma(nw), lne = luma(ne), lsw = luma(sw), lse = luma(se);
    float lo = min(lm, min(min(lnw, lne), min(lsw, lse)));
    float hi = max(lm, max(max(lnw, lne), max(lsw, lse)));
    if (hi - lo < max(0.04, hi * 0.125)) { o_color = vec4(m, 1.0); return; }
    // Blur along the edge: across the steepest luma change, a few texels.
    vec2 dir = vec2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
    float reduce = max((lnw + lne + lsw + lse) * 0.03125, 1.0 / 128.0);
    dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -8.0, 8.0) * u_texel;
    vec3 a = 0.5 * (texture(u_frame, v_uv - dir / 6.0).rgb + texture(u_frame, v_uv + dir / 6.0).rgb);
    vec3 b = 0.5 * a + 0.25 * (texture(u_frame, v_uv - dir * 0.5).rgb + texture(u_frame, v_uv + dir * 0.5).rgb);
    float lb = luma(b);
    o_color = vec4(lb < lo || lb > hi ? a : b, 1.0);
}
)";

// Compiled in variants (see LitVariant): the surface pattern and which shadow maps are looked up are
// fixed per program, so that no fragment pays for the noise of other patterns or for shadow lookups that
// are switched off (a software rasterizer runs both sides of a branch).
const char* kLitFsBody = R"(
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in vec4 v_sunShadow;
in vec4 v_spotShadow;
#if VERTEX_FOG
in float v_fog;
#endif
#if GOURAUD
in vec3 v_light;
in vec3 v_sunLight;
in vec3 v_spotLight;
uniform vec3 u_spotPos;   // the shadowed spot light's position, direction and cone
uniform vec3 u_spotDir;
uniform vec3 u_spotCone;
#endif
uniform vec4 u_color;
uniform vec3 u_emission;
uniform vec3 u_ambientSky;
uniform vec3 u_ambientGround;
uniform vec3 u_sunDir;     // towards the sun
uniform vec3 u_sunColor;
uniform vec3 u_lightPos[8];
uniform vec3 u_lightDir[8];
uniform vec3 u_lightColor[8];
uniform vec3 u_lightCone[8];  // 1 / range², cos outer, cos inner (a point light's cone is 1 everywhere)
uniform vec3 u_eye;
uniform vec3 u_fogColor;
uniform vec3 u_fogParams;     // density, start, end
uniform int u_spotShadowLight;  // the light whose map u_spotShadowMap is (-1: none)
uniform sampler2DShadow u_sunShadowMap;
uniform sampler2DShadow u_spotShadowMap;
out vec4 o_color;

#if SUN_SHADOW || SPOT_SHADOW
// 1 lit, 0 in shadow; outside the map lit. One filtered lookup: the comparison of the four nearest
// texels, blended (a soft edge for the cost of one tap).
float shadowAt(sampler2DShadow map, vec4 p) {
    if (p.w <= 0.0) return 1.0;
    vec3 q = p.xyz / p.w * 0.5 + 0.5;
    if (q.x <= 0.0 || q.x >= 1.0 || q.y <= 0.0 || q.y >= 1.0 || q.z >= 1.0) return 1.0;
    return texture(map, q);
}
#endif

#if PATTERN > 0
float hash(vec3 p) {
    p = fract(p * 0.3183099 + 0.1);
    p *= 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
#endif
#if PATTERN == 1 || PATTERN == 3 || PATTERN == 4
float noise(vec3 x) {
    vec3 i = floor(x);
    vec3 f = fract(x);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(hash(i), hash(i + vec3(1, 0, 0)), f.x), mix(hash(i + vec3(0, 1, 0)), hash(i + vec3(1, 1, 0)), f.x), f.y),
               mix(mix(hash(i + vec3(0, 0, 1)), hash(i + vec3(1, 0, 1)), f.x), mix(hash(i + vec3(0, 1, 1)), hash(i + vec3(1, 1, 1)), f.x), f.y),
               f.z);
}
#endif
#if PATTERN == 2
float noise2(vec2 x) {
    vec2 i = floor(x);
    vec2 f = fract(x);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(vec3(i, 0)), hash(vec3(i + vec2(1, 0), 0)), f.x),
               mix(hash(vec3(i + vec2(0, 1), 0)), hash(vec3(i + vec2(1, 1), 0)), f.x), f.y);
}
#endif
void main() {
    vec4 base = v_color * u_color;
    // Grass and ground cover most of the screen: their pattern is flat (2D), half the work of 3D.
#if PATTERN == 1
    base.rgb *= 0.8 + 0.35 * noise(v_world * vec3(7.0, 0.6, 7.0));
#elif PATTERN == 2
    base.rgb *= 0.86 + 0.28 * noise2(v_world.xz * 1.1);
#elif PATTERN == 3
    base.rgb *= 0.78 + 0.4 * noise(v_world * 2.5);
#elif PATTERN == 4
    base.rgb *= 0.85 + 0.3 * noise(v_world * vec3(1.0, 9.0, 1.0));
#endif
    vec3 col;
#if UNLIT
    col = base.rgb;
#elif GOURAUD
    {
        vec3 light = v_light;
#if SUN_SHADOW
        light += v_sunLight * shadowAt(u_sunShadowMap, v_sunShadow);
#endif
#if SPOT_SHADOW
        vec3 l = normalize(u_spotPos - v_world);
        light += v_spotLight * smoothstep(u_spotCone.y, u_spotCone.z, dot(-l, u_spotDir)) *
                 shadowAt(u_spotShadowMap, v_spotShadow);
#endif
        col = base.rgb * light;
    }
#else
    {
        vec3 n = normalize(v_normal);
        if (!gl_FrontFacing) n = -n;
        vec3 light = mix(u_ambientGround, u_ambientSky, n.y * 0.5 + 0.5);
        float sun = max(dot(n, u_sunDir), 0.0);
#if SUN_SHADOW
        sun *= shadowAt(u_sunShadowMap, v_sunShadow);
#endif
        light += u_sunColor * sun;
#if SPOT_SHADOW
        float spotShadow = shadowAt(u_spotShadowMap, v_spotShadow);
#endif
        // A fixed count per variant: the loop unrolls and every light's values are read directly (a
        // software rasterizer runs a loop with a count from a uniform, and indexes arrays by it, several
        // times slower).
        // The fall-off (1 - (distance / range)²)² works from the squared distance: no root, no division.
        for (int i = 0; i < LIGHTS; ++i) {
            vec3 d = u_lightPos[i] - v_world;
            float d2 = dot(d, d);
            vec3 l = d * inversesqrt(max(d2, 1e-8));
            float att = max(1.0 - d2 * u_lightCone[i].x, 0.0);
            att *= att;
            // Slightly wrapped: a fire's light also reaches faces turned a little away from it.
            float ndl = max(dot(n, l) * 0.8 + 0.2, 0.0);
            att *= smoothstep(u_lightCone[i].y, u_lightCone[i].z, dot(-l, u_lightDir[i]));
#if SPOT_SHADOW
            if (i == u_spotShadowLight) att *= spotShadow;
#endif
            light += u_lightColor[i] * (att * ndl);
        }
        col = base.rgb * light;
    }
#endif
    col += u_emission;
    // The fog's formula is fixed per variant too (FOG: 0 none, 1 linear, 2 exponential, 3 exponential
    // squared).
#if VERTEX_FOG
    col = mix(u_fogColor, col, v_fog);
#elif FOG
    float d = length(v_world - u_eye);
#if FOG == 1
    float f = clamp((u_fogParams.z - d) / max(u_fogParams.z - u_fogParams.y, 1e-3), 0.0, 1.0);
#elif FOG == 2
    float f = exp(-u_fogParams.x * d);
#else
    float k = u_fogParams.x * d;
    float f = exp(-k * k);
#endif
    col = mix(u_fogColor, col, f);
#endif
    o_color = vec4(col, base.a);
}
)";

// One triangle made from the vertex number, with corners (−1, −1), (3, −1) and (−1, 3), which
// covers the whole viewport without a vertex buffer. Depth comes out as exactly 1, the cleared
// value, so the sky needs a less-or-equal depth test.
const char* kSkyVs = R"(#version 330 core
uniform mat4 u_invViewProj;
out vec4 v_near;
out vec4 v_far;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    // The points of the view ray on the near and far planes, before the divide: linear across the
    // screen, so they can be interpolated and divided per pixel.
    v_near = u_invViewProj * vec4(p, -1.0, 1.0);
    v_far = u_invViewProj * vec4(p, 1.0, 1.0);
    gl_Position = vec4(p, 1.0, 1.0);  // on the far plane: drawn only where nothing else is
}
)";

// Compiled with and without the sun's glow and the stars (SUN, STARS): at night the sun adds nothing,
// by day there are no stars, and a software rasterizer would work out both for every pixel of the sky.
const char* kSkyFsBody = R"(
in vec4 v_near;
in vec4 v_far;
uniform vec3 u_top;
uniform vec3 u_horizon;
uniform vec3 u_ground;
uniform vec3 u_sunDir;
uniform vec3 u_sunColor;
uniform float u_stars;
out vec4 o_color;
void main() {
    vec3 d = normalize(v_far.xyz / v_far.w - v_near.xyz / v_near.w);
    float h = d.y;
    vec3 c = h > 0.0 ? mix(u_horizon, u_top, pow(clamp(h, 0.0, 1.0), 0.6)) : mix(u_horizon, u_ground, clamp(-h * 4.0, 0.0, 1.0));
#if SUN
    float s = max(dot(d, u_sunDir), 0.0);
    c += u_sunColor * (pow(s, 600.0) * 1.5 + pow(s, 10.0) * 0.12);
#endif
#if STARS
    if (h > 0.02) {
        vec3 q = floor(d * 260.0);
        float r = fract(sin(dot(q, vec3(12.9898, 78.233, 37.719))) * 43758.5453);
        if (r > 0.9975) c += vec3(u_stars * (r - 0.9975) * 400.0 * min(h * 3.0, 1.0));
    }
#endif
    o_color = vec4(c, 1.0);
}
)";

// The lit program's variants: the pattern (0–4) in the low bits, then the shadow lookups, then the
// number of local lights it adds (see LightSlots), the fog's formula, and unlit (no lights, no
// shadows).
constexpr int kSunShadowBit = 8, kSpotShadowBit = 16, kLightsShift = 5, kFogShift = 9, kUnlitBit = 1 << 11,
              kGouraudBit = 1 << 12;
// The exponential fog worked out per vertex (see VertexFogHolds).
constexpr int kVertexFogBit = 1 << 13;
constexpr int kLightsMask = 15 << kLightsShift, kFogMask = 3 << kFogShift;

// The local lights a view's programs are made for: its count, rounded up to 0, 1, 2, 4 or 8 so that few
// variants are built; the slots beyond the view's lights hold lights that add nothing.
int LightSlots(int count) {
    return count <= 2 ? count : count <= 4 ? 4 : 8;
}

// Whether the exponential fog of `density` may be worked out at the corners of a shape's triangles
// (edges up to `edge` metres), nearest `nearest` metres from the eye, and blended across them: it then
// differs from the fog worked out per pixel by under 1/128. Across a triangle the distance to the eye
// bends away from the blend by up to about edge² / (6 × distance), and exp(−density × distance) by
// density² × edge² / 6.
bool VertexFogHolds(float density, float edge, float nearest) {
    const float e2 = edge * edge;
    return density * e2 / (6 * nearest) + density * density * e2 / 6 <= 1.0f / 128;
}

// The defines of a variant, for both of its shaders.
std::string LitHead(int variant) {
    char head[256];
    std::snprintf(head, sizeof head,
                  "#version 330 core\n#define PATTERN %d\n#define SUN_SHADOW %d\n#define SPOT_SHADOW "
                  "%d\n#define LIGHTS %d\n#define FOG %d\n#define UNLIT %d\n#define GOURAUD %d\n"
                  "#define VERTEX_FOG %d\n",
                  variant & 7, (variant & kSunShadowBit) ? 1 : 0, (variant & kSpotShadowBit) ? 1 : 0,
                  (variant & kLightsMask) >> kLightsShift, (variant & kFogMask) >> kFogShift,
                  (variant & kUnlitBit) ? 1 : 0, (variant & kGouraudBit) ? 1 : 0,
                  (variant & kVertexFogBit) ? 1 : 0);
    return head;
}

struct SkyUniforms {
    GLint invViewProj, top, horizon, ground, sunDir, sunColor, stars;
};
SkyUniforms gSky[4];  // by the sky program's variant: 1 the sun, 2 the stars

std::string SkyFragmentSource(int variant) {
    return std::string("#version 330 core\n#define SUN ") + ((variant & 1) ? "1" : "0") + "\n#define STARS " +
           ((variant & 2) ? "1" : "0") + "\n" + kSkyFsBody;
}

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
bool Has(const std::string& s, const char* w) {
    return s.find(w) != std::string::npos;
}

// The surfaces that count as ground: terrains, planes and wide flat boxes (a floor slab).
bool IsGround(const Mesh& m) {
    // A 12 × 0.5 × 12 box counts as a floor; a 12 × 4 × 12 box does not, since 4 is not below a
    // quarter of 12.
    return m.kind == Mesh::Kind::Terrain || m.kind == Mesh::Kind::Plane ||
           (m.kind == Mesh::Kind::Box && m.size.x >= 10 && m.size.z >= 10 && m.size.y < m.size.x * 0.25f);
}

bool IsFlat(Mesh::Kind k) {
    return k == Mesh::Kind::Plane || k == Mesh::Kind::Quad || k == Mesh::Kind::Custom ||
           k == Mesh::Kind::Terrain;
}

std::string PrimitiveKey(const Mesh& m, bool low) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d|%g|%g|%g|%g|%g|%d", static_cast<int>(m.kind), m.size.x, m.size.y,
                  m.size.z, m.radius, m.height, low ? 1 : 0);
    return buf;
}

// Round shapes have a coarser far version: half the segments around, half the rings.
bool HasLowDetail(Mesh::Kind k) {
    return k == Mesh::Kind::Sphere || k == Mesh::Kind::Cylinder || k == Mesh::Kind::Capsule ||
           k == Mesh::Kind::Cone;
}
constexpr MeshDetail kLowDetail{6, 4};
// Beyond this distance (metres) round shapes are drawn with their far version.
constexpr float kLowDetailDistance = 28;

Vector3 Scale3(Color c, float k) {
    return Vector3(c.r * k, c.g * k, c.b * k);
}
float Luma(Vector3 c) {
    return 0.3f * c.x + 0.59f * c.y + 0.11f * c.z;
}
Vector3 Min1(Vector3 v) {
    return Vector3(std::min(v.x, 1.0f), std::min(v.y, 1.0f), std::min(v.z, 1.0f));
}

// The highlight of the object under the player's aim: an extra material named "Outline" (or with that
// picture).
bool IsOutlineMaterial(const Material& m) {
    return Has(Lower(m.name), "outline") || Has(Lower(m.texture), "outline");
}

void Blend(bool on, bool additive = false) {
    if (!on) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    if (additive)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// Faces the camera: the rotation of the camera itself, or only its yaw.
Quaternion FacingRotation(const Transform& cam, bool lockVertical) {
    if (!lockVertical) return cam.rotation();
    Vector3 f = cam.forward();
    f.y = 0;
    // Looking straight up or down leaves no horizontal direction to turn by, so the identity is
    // used instead of normalising a zero vector.
    if (f.sqrMagnitude() < 1e-8f) return Quaternion::identity();
    return Quaternion::LookRotation(f.normalized());
}

}  // namespace

struct Renderer::Item {
    GpuMesh* mesh = nullptr;
    GpuMesh* low = nullptr;  // the far version of round shapes (null: none)
    Transform* transform = nullptr;
    Vector3 position, scale;
    Quaternion rotation;
    const Material* material = nullptr;
    BoundingSphere bounds;
    unsigned layerBit = 1;
    bool cullFaces = true;
    const Billboard* billboard = nullptr;
    bool overlay = false;  // an extra material drawn over the first
    bool ground = false;   // a terrain, plane or floor slab: drawn after what stands on it
    bool outline = false;  // an extra "Outline" material: a silhouette around the shape (see DrawOutlines)
    Vector3 localMin, localMax;  // the mesh's own bounds (outlines)
    bool castShadows = true;
    bool additive = false;  // the material adds light (IsAdditive)
    int pattern = 0;
    float depth = 0;
    const Mesh* source = nullptr;  // the shape's data (joined ground meshes: none)
    // The view's local lights it is drawn with: those up to the last one that reaches it (0: none).
    int lightsNeeded = 0;
    uint64_t look = 0;     // equal for materials that draw alike (see ShareMaterials)
    bool gouraud = false;  // a finely divided ground block lit per vertex (see MergeGround)
    // Such a block's part that the shadowed spot light does not reach.
    bool spotMisses = false;
    // The mesh a view draws: the far version beyond kLowDetailDistance.
    GpuMesh* MeshAt(float distance) const { return low && distance > kLowDetailDistance ? low : mesh; }
};

struct Renderer::Scene {
    std::vector<Item> items;
    Vector3 sunDir{0, 1, 0};
    Vector3 sunColor;
    std::vector<LocalLight> lights;
    std::vector<unsigned> lightMasks;
    int shadowSpot = -1;  // the first spot light that casts shadows (into lights)
    RenderSettings settings;
    QualityLevel quality;
    bool patterns = true;  // surface patterns (off at the cheapest quality level)
    struct Decal {
        Vector3 corners[4];
        Color color;
        bool additive = false;
        unsigned layerBit = 1;
        Shape shape = Shape::SoftDot;
        float ringWidth = 0;
        bool shadow = false;  // a contact shadow: limited to the shadow distance
    };
    std::vector<Decal> decals;
    struct Emitter {
        ParticleSystem* ps;
        ParticleEmitterSim* sim;
        Vector3 position;
        Quaternion rotation;
        bool additive, streak, smoke;
        unsigned layerBit;
    };
    std::vector<Emitter> emitters;
    std::vector<TextMesh*> texts;
    std::vector<Canvas*> worldCanvases;
};

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

bool Renderer::Init(UiBatch& ui, std::string* error) {
    ui_ = &ui;
    // The plain variant is made now, to fail early; the others when first drawn with.
    if (!UseLit(0)) {
        if (error) *error = "the lit shader does not compile";
        return false;
    }
    lit_ = litPrograms_[0].id;
    for (int v = 0; v < 4; ++v) {
        skies_[v] = gl::Program(kSkyVs, SkyFragmentSource(v).c_str(), error);
        if (!skies_[v]) return false;
        auto u = [&](const char* n) { return glGetUniformLocation(skies_[v], n); };
        gSky[v] = {u("u_invViewProj"), u("u_top"),      u("u_horizon"), u("u_ground"),
                   u("u_sunDir"),      u("u_sunColor"), u("u_stars")};
    }
    depth_ = gl::Program(kDepthVs, kDepthFs, error);
    if (!depth_) return false;
    post_ = gl::Program(kPostVs, kCopyFs, error);
    if (!post_) return false;
    smooth_ = gl::Program(kPostVs, kSmoothFs, error);
    if (!smooth_) return false;
    glGenVertexArrays(1, &skyVao_);
    glGenBuffers(1, &instances_);
    for (GLuint p : {post_, smooth_}) {
        glUseProgram(p);
        glUniform1i(glGetUniformLocation(p, "u_frame"), 0);
    }
    glUseProgram(0);
    // Shadow maps: a depth texture each, compared in the lookup and filtered (2 × 2 taps for free).
    for (ShadowMap* m : {&sunShadow_, &spotShadow_}) {
        glGenTextures(1, &m->tex);
        glBindTexture(GL_TEXTURE_2D, m->tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &m->fbo);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

Renderer::LitProgram* Renderer::UseLit(int variant) {
    auto it = litPrograms_.find(variant);
    if (it == litPrograms_.end()) {
        std::string vs = LitHead(variant) + kLitVsBody, fs = LitHead(variant) + kLitFsBody, why;
        LitProgram lp;
        lp.id = gl::Program(vs.c_str(), fs.c_str(), &why);
        if (!lp.id) {
            if (variant == 0) return nullptr;
            return UseLit(0);  // a variant that does not build draws plain
        }
        auto u = [&](const char* n) { return glGetUniformLocation(lp.id, n); };
        lp.u = {u("u_viewProj"),      u("u_color"),       u("u_emission"),        u("u_ambientSky"),
                u("u_ambientGround"), u("u_sunDir"),      u("u_sunColor"),        u("u_lightPos"),
                u("u_lightDir"),      u("u_lightColor"),  u("u_lightCone"),       u("u_eye"),
                u("u_fogColor"),      u("u_fogParams"),   u("u_spotShadowLight"), u("u_sunShadowMap"),
                u("u_spotShadowMap"), u("u_sunShadowVP"), u("u_spotShadowVP"),    u("u_shadowBias"),
                u("u_spotPos"),       u("u_spotDir"),     u("u_spotCone")};
        glUseProgram(lp.id);
        glUniform1i(lp.u.sunShadowMap, 1);
        glUniform1i(lp.u.spotShadowMap, 2);
        boundProgram_ = lp.id;
        it = litPrograms_.emplace(variant, lp).first;
    }
    LitProgram& p = it->second;
    if (boundProgram_ != p.id) {
        glUseProgram(p.id);
        boundProgram_ = p.id;
    }
    if (p.viewStamp != view_.stamp) {
        const ViewUniforms& v = view_;
        const LitUniforms& u = p.u;
        glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, v.viewProj.data());
        glUniform3f(u.ambientSky, v.ambientSky.x, v.ambientSky.y, v.ambientSky.z);
        glUniform3f(u.ambientGround, v.ambientGround.x, v.ambientGround.y, v.ambientGround.z);
        glUniform3f(u.sunDir, v.sunDir.x, v.sunDir.y, v.sunDir.z);
        glUniform3f(u.sunColor, v.sunColor.x, v.sunColor.y, v.sunColor.z);
        glUniform3fv(u.lightPos, kMaxLights, v.lightPos);
        glUniform3fv(u.lightDir, kMaxLights, v.lightDir);
        glUniform3fv(u.lightColor, kMaxLights, v.lightColor);
        glUniform3fv(u.lightCone, kMaxLights, v.lightCone);
        glUniform3f(u.eye, v.eye.x, v.eye.y, v.eye.z);
        glUniform3f(u.fogColor, v.fogColor.x, v.fogColor.y, v.fogColor.z);
        glUniform3f(u.fogParams, v.fogParams.x, v.fogParams.y, v.fogParams.z);
        glUniform1i(u.spotShadowLight, v.spotShadowLight);
        glUniformMatrix4fv(u.sunShadowVP, 1, GL_FALSE, v.sunShadowVP.data());
        glUniformMatrix4fv(u.spotShadowVP, 1, GL_FALSE, v.spotShadowVP.data());
        glUniform2f(u.shadowBias, v.shadowBias[0], v.shadowBias[1]);
        glUniform3f(u.spotPos, v.spotPos.x, v.spotPos.y, v.spotPos.z);
        glUniform3f(u.spotDir, v.spotDir.x, v.spotDir.y, v.spotDir.z);
        glUniform3f(u.spotCone, v.spotCone.x, v.spotCone.y, v.spotCone.z);
        p.viewStamp = v.stamp;
    }
    return &p;
}

void Renderer::SetResolutionScale(float scale) {
    scale_ = std::clamp(scale, 0.25f, 1.0f);
}

// Resetting the entry clears the ids, so a second Release does nothing and a later Upload makes
// new buffers.
void Renderer::Release(GpuMesh& g) {
    if (g.vbo) glDeleteBuffers(1, &g.vbo);
    if (g.ibo) glDeleteBuffers(1, &g.ibo);
    if (g.vao) glDeleteVertexArrays(1, &g.vao);
    g = GpuMesh{};
}

void Renderer::Shutdown() {
    for (auto& [k, g] : primitives_) Release(g);
    for (auto& [k, g] : custom_) Release(g);
    for (auto& [k, g] : merged_) Release(g.gpu);
    for (auto& [k, g] : divided_) Release(g.reached), Release(g.missed);
    divided_.clear();
    merged_.clear();
    primitiveOf_.clear();
    primitives_.clear();
    custom_.clear();
    for (auto& [v, p] : litPrograms_) glDeleteProgram(p.id);
    litPrograms_.clear();
    boundProgram_ = 0;
    for (GLuint p : {depth_, post_, smooth_})
        if (p) glDeleteProgram(p);
    for (GLuint& p : skies_) {
        if (p) glDeleteProgram(p);
        p = 0;
    }
    if (skyVao_) glDeleteVertexArrays(1, &skyVao_);
    if (instances_) glDeleteBuffers(1, &instances_);
    lit_ = depth_ = post_ = smooth_ = skyVao_ = instances_ = 0;
    for (ShadowMap* m : {&sunShadow_, &spotShadow_}) {
        if (m->tex) glDeleteTextures(1, &m->tex);
        if (m->fbo) glDeleteFramebuffers(1, &m->fbo);
        *m = ShadowMap{};
    }
    if (fbo_) {
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &fboColor_);
        glDeleteRenderbuffers(1, &fboDepth_);
    }
    fbo_ = fboColor_ = fboDepth_ = 0;
    fboW_ = fboH_ = 0;
}

void Renderer::Upload(GpuMesh& g, const MeshData& d) {
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
    }
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.vertices.size() * sizeof(Vertex)),
                 d.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.indices.size() * sizeof(uint32_t)),
                 d.indices.data(), GL_STATIC_DRAW);
    GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, px)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, nx)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, r)));
    glBindVertexArray(0);
    g.count = static_cast<GLsizei>(d.indices.size());
    g.longestEdge = 0;
    for (size_t t = 0; t + 2 < d.indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const Vertex& a = d.vertices[d.indices[t + k]];
            const Vertex& b = d.vertices[d.indices[t + (k + 1) % 3]];
            g.longestEdge = std::max(g.longestEdge,
                                     Vector3::Distance(Vector3(a.px, a.py, a.pz), Vector3(b.px, b.py, b.pz)));
        }
}

Renderer::GpuMesh* Renderer::MeshFor(const MeshPtr& mesh, bool low) {
    GpuMesh* g;
    if (mesh->kind == Mesh::Kind::Terrain || mesh->kind == Mesh::Kind::Custom) {
        auto it = custom_.find(mesh.get());
        if (it != custom_.end() && it->second.source.lock() == mesh) {
            g = &it->second;
        } else {
            g = &custom_[mesh.get()];
            Upload(*g, BuildMesh(*mesh));
            g->source = mesh;
        }
    } else {
        PrimitiveOf& known = primitiveOf_[mesh.get()];
        if (known.source.lock() != mesh || known.kind != static_cast<int>(mesh->kind) ||
            !(known.size == mesh->size) || known.radius != mesh->radius || known.height != mesh->height)
            known = {mesh,   static_cast<int>(mesh->kind), mesh->size, mesh->radius, mesh->height, nullptr,
                     nullptr};
        GpuMesh*& slot = low ? known.low : known.full;
        if (!slot) {
            std::string key = PrimitiveKey(*mesh, low);
            auto it = primitives_.find(key);
            if (it != primitives_.end()) {
                slot = &it->second;
            } else {
                slot = &primitives_[key];
                Upload(*slot, low ? BuildMesh(*mesh, kLowDetail) : BuildMesh(*mesh));
            }
        }
        g = slot;
    }
    g->lastUsed = frame_;
    return g;
}

namespace {
// The world's ground surfaces (see IsGround) among its mesh filters.
std::vector<const MeshFilter*> GroundSurfaces(const std::vector<MeshFilter*>& filters) {
    std::vector<const MeshFilter*> out;
    for (auto* mf : filters)
        if (mf->mesh && IsGround(*mf->mesh)) out.push_back(mf);
    return out;
}
}  // namespace

namespace {
uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}
uint64_t Mix(uint64_t h, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return Mix(h, static_cast<uint64_t>(bits));
}
uint64_t Mix(uint64_t h, Vector3 v) {
    return Mix(Mix(Mix(h, v.x), v.y), v.z);
}
}  // namespace

// Content often gives every copy of a thing a material of its own (a flower's petals, each floor
// block), equal in all that drawing reads. Items whose materials are equal in colour, glow, shader,
// blend and pattern are given the first such material, so that instancing can group them.
void Renderer::ShareMaterials(Scene& s) {
    std::unordered_map<uint64_t, const Material*> first;
    for (Item& it : s.items) {
        const Material& m = *it.material;
        uint64_t h = 1469598103934665603ull;
        h = Mix(Mix(Mix(Mix(h, m.color.r), m.color.g), m.color.b), m.color.a);
        h = Mix(Mix(Mix(h, m.emissionColor.r), m.emissionColor.g), m.emissionColor.b);
        h = Mix(h, static_cast<uint64_t>(m.shader) | static_cast<uint64_t>(m.blend) << 4 |
                       static_cast<uint64_t>(it.pattern) << 8 | static_cast<uint64_t>(it.additive) << 16 |
                       static_cast<uint64_t>(it.outline) << 17);
        it.look = h;
        auto [at, added] = first.try_emplace(h, &m);
        const Material& shared = *at->second;
        // A hash is not proof: only a material equal in every field drawn with is replaced.
        if (!added && &shared != &m && shared.color == m.color && shared.emissionColor == m.emissionColor &&
            shared.shader == m.shader && shared.blend == m.blend)
            it.material = &shared;
    }
}

namespace {
// Each triangle divided into n² alike, n the longest edge (in metres, after `scale`) over `step`.
MeshData Divided(const MeshData& d, Vector3 scale, float step) {
    MeshData out;
    for (size_t t = 0; t + 2 < d.indices.size(); t += 3) {
        const Vertex* v[3] = {&d.vertices[d.indices[t]], &d.vertices[d.indices[t + 1]],
                              &d.vertices[d.indices[t + 2]]};
        auto pos = [&](int k) { return Vector3(v[k]->px * scale.x, v[k]->py * scale.y, v[k]->pz * scale.z); };
        float longest = std::max({Vector3::Distance(pos(0), pos(1)), Vector3::Distance(pos(1), pos(2)),
                                  Vector3::Distance(pos(2), pos(0))});
        const int n = std::clamp(static_cast<int>(std::ceil(longest / step)), 1, 64);
        const auto base = static_cast<uint32_t>(out.vertices.size());
        // Row i (0..n) holds n - i + 1 points; point (i, j) lies i/n along a→b and j/n along a→c.
        std::vector<uint32_t> rowStart;
        for (int i = 0; i <= n; ++i) {
            rowStart.push_back(static_cast<uint32_t>(out.vertices.size()) - base);
            for (int j = 0; j <= n - i; ++j) {
                float wb = static_cast<float>(i) / n, wc = static_cast<float>(j) / n, wa = 1 - wb - wc;
                Vertex p;
                p.px = v[0]->px * wa + v[1]->px * wb + v[2]->px * wc;
                p.py = v[0]->py * wa + v[1]->py * wb + v[2]->py * wc;
                p.pz = v[0]->pz * wa + v[1]->pz * wb + v[2]->pz * wc;
                Vector3 nrm(v[0]->nx * wa + v[1]->nx * wb + v[2]->nx * wc,
                            v[0]->ny * wa + v[1]->ny * wb + v[2]->ny * wc,
                            v[0]->nz * wa + v[1]->nz * wb + v[2]->nz * wc);
                nrm = nrm.sqrMagnitude() > 1e-12f ? nrm.normalized() : Vector3(0, 1, 0);
                p.nx = nrm.x, p.ny = nrm.y, p.nz = nrm.z;
                p.r = v[0]->r * wa + v[1]->r * wb + v[2]->r * wc;
                p.g = v[0]->g * wa + v[1]->g * wb + v[2]->g * wc;
                p.b = v[0]->b * wa + v[1]->b * wb + v[2]->b * wc;
                p.a = v[0]->a * wa + v[1]->a * wb + v[2]->a * wc;
                out.vertices.push_back(p);
            }
        }
        auto at = [&](int i, int j) {
            return base + rowStart[static_cast<size_t>(i)] + static_cast<uint32_t>(j);
        };
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n - i; ++j) {
                out.indices.insert(out.indices.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
                if (i + j < n - 1)
                    out.indices.insert(out.indices.end(), {at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
            }
    }
    return out;
}

// The triangles of `d` (placed in the world by `model`) that `light` can reach, and the others, each
// with only its own vertices.
void SplitByReach(const MeshData& d, const Matrix4x4& model, const LocalLight& light, MeshData& reached,
                  MeshData& missed) {
    std::vector<Vector3> world(d.vertices.size());
    for (size_t i = 0; i < d.vertices.size(); ++i)
        world[i] = model.MultiplyPoint3x4(Vector3(d.vertices[i].px, d.vertices[i].py, d.vertices[i].pz));
    std::vector<uint32_t> inReached(d.vertices.size(), UINT32_MAX), inMissed(d.vertices.size(), UINT32_MAX);
    for (size_t t = 0; t + 2 < d.indices.size(); t += 3) {
        const uint32_t* tri = &d.indices[t];
        Vector3 c = (world[tri[0]] + world[tri[1]] + world[tri[2]]) * (1.0f / 3);
        float r = std::max({Vector3::Distance(c, world[tri[0]]), Vector3::Distance(c, world[tri[1]]),
                            Vector3::Distance(c, world[tri[2]])});
        const bool hit = LightReaches(light, c, r * 1.001f + 1e-4f);
        MeshData& out = hit ? reached : missed;
        std::vector<uint32_t>& at = hit ? inReached : inMissed;
        for (int k = 0; k < 3; ++k) {
            if (at[tri[k]] == UINT32_MAX) {
                at[tri[k]] = static_cast<uint32_t>(out.vertices.size());
                out.vertices.push_back(d.vertices[tri[k]]);
            }
            out.indices.push_back(at[tri[k]]);
        }
    }
}
}  // namespace

std::pair<Renderer::GpuMesh*, Renderer::GpuMesh*> Renderer::DividedGround(const Item& it,
                                                                          const LocalLight* spot) {
    const Mesh& m = *it.source;
    uint64_t sig = Mix(Mix(1469598103934665603ull, m.size), it.scale);
    sig = Mix(sig, static_cast<uint64_t>(m.columns) << 32 | static_cast<uint32_t>(m.rows));
    for (float y : m.heights) sig = Mix(sig, y);
    // Where the spot reaches depends on where the block lies and on the light's place and cone (not on
    // its brightness, which flickers).
    if (spot) {
        sig = Mix(Mix(Mix(sig, it.position), it.rotation.w),
                  Vector3(it.rotation.x, it.rotation.y, it.rotation.z));
        sig = Mix(Mix(Mix(Mix(sig, spot->position), spot->direction), spot->range), spot->cosOuter);
    } else {
        sig = Mix(sig, 0.5f);
    }
    DividedMesh& dm = divided_[it.transform];
    dm.lastUsed = frame_;
    if (dm.signature != sig || (!dm.reached.vao && !dm.missed.vao)) {
        MeshData all = Divided(BuildMesh(m), it.scale, 1.0f), reached, rest;
        if (spot)
            SplitByReach(all, Matrix4x4::TRS(it.position, it.rotation, it.scale), *spot, reached, rest);
        else
            reached = std::move(all);
        for (auto [part, data] : {std::pair{&dm.reached, &reached}, std::pair{&dm.missed, &rest}}) {
            if (data->indices.empty())
                Release(*part);
            else
                Upload(*part, *data);
        }
        dm.signature = sig;
    }
    return {dm.reached.vao ? &dm.reached : nullptr, dm.missed.vao ? &dm.missed : nullptr};
}

// The floor is made of hundreds of blocks, each a height field of its own: as separate meshes they
// cost a draw call each. Blocks of the same look in one area (kGroundArea metres square) are joined
// into one mesh in world space, rebuilt only when a block of the area comes, goes, moves or changes
// its shape. The areas are small enough that most of the ground lies outside the reach of the local
// lights (a fire lights a disc a few metres wide) and is drawn by a program without them.
void Renderer::MergeGround(Scene& s) {
    constexpr float kGroundArea = 20;
    struct Group {
        std::vector<size_t> items;
        uint64_t signature = 1469598103934665603ull;
    };
    std::map<std::tuple<uint64_t, unsigned, long, long>, Group> groups;
    std::vector<Item> spotMissed;
    for (size_t i = 0; i < s.items.size(); ++i) {
        const Item& it = s.items[i];
        if (!it.source || it.source->kind != Mesh::Kind::Terrain || it.overlay || it.outline || it.billboard)
            continue;
        // A block a local light reaches stays on its own, finely divided, and is lit per vertex. Its part
        // the shadowed spot light misses is drawn apart, without that light's per-pixel cone and shadow
        // lookup (exactly nothing there).
        if (std::any_of(s.lights.begin(), s.lights.end(), [&](const LocalLight& l) {
                return LightReaches(l, it.bounds.centre, it.bounds.radius);
            })) {
            const LocalLight* spot =
                s.shadowSpot >= 0 ? &s.lights[static_cast<size_t>(s.shadowSpot)] : nullptr;
            auto [reached, missed] = DividedGround(it, spot);
            s.items[i].gouraud = true;
            if (reached && missed) {
                Item rest = s.items[i];
                rest.mesh = missed;
                rest.spotMisses = true;
                spotMissed.push_back(rest);
            }
            s.items[i].mesh = reached ? reached : missed;
            s.items[i].spotMisses = !reached;
            continue;
        }
        Group& g =
            groups[{it.look, it.layerBit, static_cast<long>(std::floor(it.bounds.centre.x / kGroundArea)),
                    static_cast<long>(std::floor(it.bounds.centre.z / kGroundArea))}];
        g.items.push_back(i);
        // The block's shape by value (a reshaped floor may reuse a freed block's address).
        const Mesh& m = *it.source;
        uint64_t h = Mix(Mix(g.signature, m.size),
                         static_cast<uint64_t>(m.columns) << 32 | static_cast<uint32_t>(m.rows));
        for (float y : m.heights) h = Mix(h, y);
        h = Mix(h, it.position);
        h = Mix(Mix(Mix(h, it.scale), it.rotation.w), Vector3(it.rotation.x, it.rotation.y, it.rotation.z));
        g.signature = h;
    }
    s.items.insert(s.items.end(), spotMissed.begin(), spotMissed.end());
    std::vector<bool> joined(s.items.size(), false);
    std::vector<Item> added;
    for (auto& [key, g] : groups) {
        if (g.items.size() < 2) continue;
        MergedGround& mg = merged_[key];
        mg.lastUsed = frame_;
        if (!mg.gpu.vao || mg.signature != g.signature) {
            MeshData all;
            Vector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
            for (size_t i : g.items) {
                const Item& it = s.items[i];
                MeshData d = BuildMesh(*it.source);
                Matrix4x4 model = Matrix4x4::TRS(it.position, it.rotation, it.scale);
                Vector3 inv(it.scale.x != 0 ? 1 / it.scale.x : 0, it.scale.y != 0 ? 1 / it.scale.y : 0,
                            it.scale.z != 0 ? 1 / it.scale.z : 0);
                const auto base = static_cast<uint32_t>(all.vertices.size());
                for (Vertex v : d.vertices) {
                    Vector3 p = model.MultiplyPoint3x4(Vector3(v.px, v.py, v.pz));
                    Vector3 n = it.rotation * Vector3(v.nx * inv.x, v.ny * inv.y, v.nz * inv.z);
                    n = n.sqrMagnitude() > 1e-12f ? n.normalized() : Vector3(0, 1, 0);
                    v.px = p.x, v.py = p.y, v.pz = p.z;
                    v.nx = n.x, v.ny = n.y, v.nz = n.z;
                    lo = Vector3::Min(lo, p), hi = Vector3::Max(hi, p);
                    all.vertices.push_back(v);
                }
                for (uint32_t index : d.indices) all.indices.push_back(base + index);
            }
            Upload(mg.gpu, all);
            mg.signature = g.signature;
            mg.centre = (lo + hi) * 0.5f;
            mg.radius = (hi - lo).magnitude() * 0.5f;
        }
        Item one = s.items[g.items.front()];
        one.mesh = &mg.gpu;
        one.low = nullptr;
        one.source = nullptr;
        one.position = Vector3::zero();
        one.rotation = Quaternion::identity();
        one.scale = Vector3::one();
        one.bounds = {mg.centre, mg.radius};
        for (size_t i : g.items) joined[i] = true;
        added.push_back(one);
    }
    if (added.empty()) return;
    size_t kept = 0;
    for (size_t i = 0; i < s.items.size(); ++i)
        if (!joined[i]) s.items[kept++] = s.items[i];
    s.items.resize(kept);
    s.items.insert(s.items.end(), added.begin(), added.end());
}

void Renderer::Collect(World& world, Scene& s) {
    s.settings = RenderSettings::Of(world);
    s.quality = QualitySettings::Of(world).current();
    s.patterns = QualitySettings::Of(world).GetQualityLevel() > 0;
    const Drawables found = FindDrawables(world);
    // What a material's name says about its look, worked out once per material and frame (shapes may
    // share one) and kept on the items, so that the passes after this do not read names again.
    struct NamedLook {
        bool outline, additive;
        int pattern;
    };
    std::unordered_map<const Material*, NamedLook> named;
    auto namedLook = [&](const Material& m) -> const NamedLook& {
        auto [at, added] = named.try_emplace(&m);
        if (added) at->second = {IsOutlineMaterial(m), IsAdditive(m), s.patterns ? SurfacePattern(m) : 0};
        return at->second;
    };

    for (const Drawables::Shape& shape : found.shapes) {
        MeshRenderer* mr = shape.renderer;
        if (!mr->enabled() || mr->materials.empty()) continue;
        MeshFilter* mf = shape.filter;
        if (!mf || !mf->mesh) continue;
        Transform& t = mr->transform();
        Item base;
        base.source = mf->mesh.get();
        base.mesh = MeshFor(mf->mesh, false);
        if (HasLowDetail(mf->mesh->kind)) base.low = MeshFor(mf->mesh, true);
        base.transform = &t;
        base.position = t.position();
        base.rotation = t.rotation();
        base.scale = t.lossyScale();
        base.bounds = WorldBounds(LocalBounds(*mf->mesh), base.position, base.rotation, base.scale);
        base.layerBit = 1u << (mr->gameObject()->layer & 31);
        base.cullFaces = !IsFlat(mf->mesh->kind);
        base.castShadows = mr->castShadows && !IsFlat(mf->mesh->kind);
        if (Billboard* bb = shape.billboard; bb && bb->enabled()) base.billboard = bb;
        base.ground = IsGround(*mf->mesh);
        base.localMin = mf->mesh->boundsMin();
        base.localMax = mf->mesh->boundsMax();
        for (size_t i = 0; i < mr->materials.size(); ++i) {
            const Material* m = mr->materials[i].get();
            if (!m) continue;
            Item it = base;
            it.material = m;
            const NamedLook& look = namedLook(*m);
            it.outline = i > 0 && look.outline;
            it.overlay = i > 0 && !it.outline;
            it.additive = look.additive;
            it.pattern = look.pattern;
            s.items.push_back(it);
        }
    }

    // Lights: the sun (the settings' own, else the first directional light) and the local lights.
    const Light* sun = s.settings.sun.get();
    if (sun && !sun->isActiveAndEnabled()) sun = nullptr;
    for (Light* l : found.lights) {
        if (!l->enabled()) continue;
        if (l->type == Light::Type::Directional) {
            if (!sun) sun = l;
            continue;
        }
        if (s.shadowSpot < 0 && l->type == Light::Type::Spot && l->shadows != Light::Shadows::None)
            s.shadowSpot = static_cast<int>(s.lights.size());
        s.lights.push_back(ToLocalLight(*l));
        s.lightMasks.push_back(l->cullingMask);
    }
    if (sun) {
        s.sunDir = (sun->transform().forward() * -1.0f).normalized();
        // A sun below the horizon is hidden by the ground: it fades out as it sets.
        float up = std::clamp((s.sunDir.y + 0.1f) / 0.1f, 0.0f, 1.0f);
        s.sunColor = Scale3(sun->color, sun->intensity * up);
    }

    ShareMaterials(s);
    MergeGround(s);

    const GroundIndex grounds(GroundSurfaces(found.filters));
    // Soft contact shadows: a dark blot on the ground under each small shape that casts shadows, fading
    // as it rises. Cheap, and it keeps things from seeming to float; where the sun casts real shadows
    // from a map they are left out (at night and without a sun they still ground what stands about).
    bool sunMaps = shadowMapsWork_ && Luma(s.sunColor) > 0.02f && s.sunDir.y > 0.02f;
    if (s.quality.shadowDistance > 0 && !sunMaps) {
        for (const Item& it : s.items) {
            if (it.overlay || it.outline || !it.castShadows || it.billboard) continue;
            float r = it.bounds.radius;
            if (r < 0.12f || r > 3.0f) continue;
            float y = 0;
            if (!grounds.Below(it.bounds.centre, r + 3.0f, y)) continue;
            float above = std::max(0.0f, it.bounds.centre.y - r * 0.8f - y);
            float k = std::clamp(1.0f - above / 3.0f, 0.0f, 1.0f);
            if (k <= 0) continue;
            Scene::Decal blot;
            float hw = r * 1.4f;
            Vector3 c(it.bounds.centre.x, y + 0.02f, it.bounds.centre.z);
            blot.corners[0] = c + Vector3(-hw, 0, -hw);
            blot.corners[1] = c + Vector3(hw, 0, -hw);
            blot.corners[2] = c + Vector3(hw, 0, hw);
            blot.corners[3] = c + Vector3(-hw, 0, hw);
            blot.color = Color(0, 0, 0, 0.55f * k);
            blot.layerBit = it.layerBit;
            blot.shadow = true;
            s.decals.push_back(blot);
        }
    }
    for (DecalProjector* d : found.decals) {
        if (!d->enabled() || !d->material || d->fadeFactor <= 0) continue;
        const Transform& t = d->transform();
        Vector3 f = t.forward(), r = t.right(), u = t.up();
        // The box centre sits at pivot × size in the object's axes (pivot z 0.5: the box starts at the
        // object).
        Vector3 centre = t.position() + r * (d->pivot.x * d->size.x) + u * (d->pivot.y * d->size.y) +
                         f * (d->pivot.z * d->size.z);
        // The surface inside the box: for a box looking down, the ground below the box's top.
        if (f.y < -0.5f) {
            Vector3 top = centre - f * (d->size.z * 0.5f);
            float y = 0;
            if (grounds.Below(top, d->size.z, y)) centre.y = y + 0.03f;
        }
        Scene::Decal dec;
        float hx = d->size.x * 0.5f, hy = d->size.y * 0.5f;
        dec.corners[0] = centre - r * hx - u * hy;
        dec.corners[1] = centre + r * hx - u * hy;
        dec.corners[2] = centre + r * hx + u * hy;
        dec.corners[3] = centre - r * hx + u * hy;
        const Material& m = *d->material;
        bool emissive = m.emissionColor.r + m.emissionColor.g + m.emissionColor.b > 0.01f;
        dec.color = emissive ? Color(std::min(1.0f, m.color.r + m.emissionColor.r),
                                     std::min(1.0f, m.color.g + m.emissionColor.g),
                                     std::min(1.0f, m.color.b + m.emissionColor.b), m.color.a)
                             : m.color;
        dec.color.a *= std::clamp(d->fadeFactor, 0.0f, 1.0f);
        dec.additive = m.blend == Material::Blend::Auto ? emissive || IsAdditive(m) : IsAdditive(m);
        // The picture projected: a ring, a square, or by default a soft round glow.
        DecalPicture pic = DecalPictureOf(m);
        dec.shape = pic.shape, dec.ringWidth = pic.ringWidth;
        dec.layerBit = 1u << (d->gameObject()->layer & 31);
        s.decals.push_back(dec);
    }

    for (ParticleSystem* ps : found.particles) {
        if (!ps->enabled()) continue;
        auto bursts = ps->TakePendingBursts();
        auto& sim =
            emitters_.try_emplace(ps->instanceId(), static_cast<uint32_t>(ps->instanceId() * 2654435761u))
                .first->second;
        emitterSeen_[ps->instanceId()] = frame_;
        if (!s.quality.particles) {
            sim.Clear();
            continue;
        }
        Transform& t = ps->transform();
        ParticleLook look = ParticleLookOf(*ps, ps->gameObject()->name);
        s.emitters.push_back({ps, &sim, t.position(), t.rotation(), look.additive, look.streak, look.smoke,
                              1u << (ps->gameObject()->layer & 31)});
        // Bursts belong to this frame; they are stepped with the rest in Simulate.
        if (!bursts.empty()) sim.Step(*ps, t.position(), t.rotation(), 0, bursts);
    }

    for (TextMesh* tm : found.texts)
        if (tm->enabled() && !tm->text.empty()) s.texts.push_back(tm);
    for (Canvas* c : EventSystem::Of(world).canvases())
        if (c->effectiveRenderMode() == Canvas::RenderMode::WorldSpace) s.worldCanvases.push_back(c);
}

void Renderer::Simulate(Scene& s, float dt) {
    // The burst list is empty because Collect has already applied the bursts; passing them again
    // would emit them twice.
    for (auto& e : s.emitters) e.sim->Step(*e.ps, e.position, e.rotation, dt, {});
    // Systems that are gone take their particles with them.
    for (auto it = emitterSeen_.begin(); it != emitterSeen_.end();) {
        // An emitter last seen in frame 10 is dropped in frame 12. Disabled systems are not marked
        // either, so they lose their particles in the same way. Both maps are erased together to
        // keep them matching.
        if (it->second < frame_ - 1) {
            emitters_.erase(it->first);
            it = emitterSeen_.erase(it);
        } else {
            ++it;
        }
    }
}

template <class Kept, class ReleaseEntry>
void Renderer::ReleaseUnused(Kept& kept, ReleaseEntry release) {
    for (auto it = kept.begin(); it != kept.end();) {
        if (it->second.lastUsed < frame_ - 60) {
            release(it->second);
            it = kept.erase(it);
        } else {
            ++it;
        }
    }
}

void Renderer::Prepare(World& world, float dt) {
    ++frame_;
    stats_ = {};
    prepared_ = std::make_unique<Scene>();
    Collect(world, *prepared_);
    Simulate(*prepared_, dt);
    for (auto& e : prepared_->emitters) stats_.particles += static_cast<int>(e.sim->count());
}

void Renderer::Render(World& world, int width, int height, double realTime, float dt) {
    if (!prepared_) Prepare(world, dt);
    const std::unique_ptr<Scene> scene = std::move(prepared_);
    unflushedTriangles_ = 0;  // the last frame ended with a flush
    Scene& s = *scene;

    // At a reduced scale, or to be smoothed, the world goes to an offscreen target that the last pass
    // puts on the window.
    int rw = std::max(1, static_cast<int>(std::lround(width * scale_)));
    int rh = std::max(1, static_cast<int>(std::lround(height * scale_)));
    bool smooth = s.quality.antiAliasing > 0;
    bool offscreen = scale_ < 0.999f || smooth;
    if (!offscreen) rw = width, rh = height;
    if (offscreen) {
        if (!fbo_ || fboW_ != rw || fboH_ != rh) {
            if (!fbo_) {
                glGenFramebuffers(1, &fbo_);
                glGenTextures(1, &fboColor_);
                glGenRenderbuffers(1, &fboDepth_);
            }
            glBindTexture(GL_TEXTURE_2D, fboColor_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rw, rh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindRenderbuffer(GL_RENDERBUFFER, fboDepth_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, rw, rh);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fboColor_, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fboDepth_);
            fboW_ = rw, fboH_ = rh;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            offscreen = false;
            scale_ = 1;
            rw = width, rh = height;
        }
    }
    float k = offscreen ? static_cast<float>(rw) / std::max(1, width) : 1.0f;
    glViewport(0, 0, rw, rh);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    for (Camera* cam : Camera::allCameras(world)) DrawCamera(*cam, s, k, realTime);

    if (offscreen) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        GLuint pass = smooth ? smooth_ : post_;
        glUseProgram(pass);
        if (smooth) glUniform2f(glGetUniformLocation(pass, "u_texel"), 1.0f / rw, 1.0f / rh);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, fboColor_);
        glBindVertexArray(skyVao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        ++stats_.drawCalls;
    }

    // Meshes whose data object is gone are released after a while.
    if (frame_ % 120 == 0) {
        for (auto it = primitiveOf_.begin(); it != primitiveOf_.end();)
            it = it->second.source.expired() ? primitiveOf_.erase(it) : std::next(it);
        ReleaseUnused(divided_, [&](DividedMesh& d) { Release(d.reached), Release(d.missed); });
        ReleaseUnused(merged_, [&](MergedGround& m) { Release(m.gpu); });
        for (auto it = custom_.begin(); it != custom_.end();) {
            if (it->second.source.expired() && it->second.lastUsed < frame_ - 60) {
                Release(it->second);
                it = custom_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void Renderer::DrawSky(const Scene& s, const Matrix4x4& vp) {
    const RenderSettings& rs = s.settings;
    // The horizon takes the fog's colour (it is where the fog is thickest), the zenith a deeper shade
    // of it, bluer by day; the skybox tint scales both (its default grey leaves them as they are).
    Vector3 tint = Scale3(rs.skyboxTint, rs.skyboxExposure * 2.0f);
    Vector3 base = rs.fog ? Vector3(rs.fogColor.r, rs.fogColor.g, rs.fogColor.b) : Vector3(0.55f, 0.7f, 0.9f);
    Vector3 horizon = Min1(Vector3(base.x * tint.x, base.y * tint.y, base.z * tint.z));
    float day = std::clamp(s.sunDir.y * 3.0f + 0.5f, 0.0f, 1.0f);
    Vector3 top = Min1(horizon * 0.7f + Vector3(-0.06f, 0.0f, 0.1f) * day);
    top = Vector3(std::max(top.x, 0.0f), std::max(top.y, 0.0f), std::max(top.z, 0.0f));
    Vector3 ground = horizon * 0.55f;
    float stars = std::clamp((0.08f - Luma(top)) / 0.08f, 0.0f, 1.0f);
    Vector3 sunColor = s.sunDir.y > -0.05f ? s.sunColor : Vector3::zero();
    Matrix4x4 inv = vp.inverse();
    const int variant = (sunColor.x > 0 || sunColor.y > 0 || sunColor.z > 0 ? 1 : 0) | (stars > 0 ? 2 : 0);
    const SkyUniforms& u = gSky[variant];
    glUseProgram(skies_[variant]);
    glUniformMatrix4fv(u.invViewProj, 1, GL_FALSE, inv.data());
    glUniform3f(u.top, top.x, top.y, top.z);
    glUniform3f(u.horizon, horizon.x, horizon.y, horizon.z);
    glUniform3f(u.ground, ground.x, ground.y, ground.z);
    glUniform3f(u.sunDir, s.sunDir.x, s.sunDir.y, s.sunDir.z);
    glUniform3f(u.sunColor, sunColor.x, sunColor.y, sunColor.z);
    glUniform1f(u.stars, stars);
    // After the opaque surfaces, at the far plane: only the pixels they left are shaded.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(skyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    ++stats_.drawCalls;
}

void Renderer::BindInstances(size_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    const GLsizei stride = kInstanceFloats * sizeof(float);
    const size_t base = first * static_cast<size_t>(stride);
    for (GLuint c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(3 + c);
        glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + c * 16));
        glVertexAttribDivisor(3 + c, 1);
    }
    for (GLuint c = 0; c < 3; ++c) {
        glEnableVertexAttribArray(7 + c);
        glVertexAttribPointer(7 + c, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(base + 64 + c * 12));
        glVertexAttribDivisor(7 + c, 1);
    }
}

void Renderer::DrawItems(const std::vector<Item>& items, Vector3 eye, bool depthOnly, bool keepOrder) {
    if (items.empty()) return;
    boundProgram_ = 0;  // other passes bind their own programs
    std::vector<BatchKey> keys;
    keys.reserve(items.size());
    for (const Item& it : items) {
        GpuMesh* g = it.MeshAt(depthOnly ? Vector3::Distance(eye, it.bounds.centre) : it.depth);
        if (depthOnly)
            keys.push_back({g, nullptr, 0, 0});
        else
            keys.push_back({g, it.material, it.pattern,
                            (it.cullFaces ? 1u : 0u) | (it.overlay ? 2u : 0u) |
                                static_cast<unsigned>(LightSlots(it.lightsNeeded)) << 2});
    }
    std::vector<int> order;
    std::vector<Batch> batches;
    GroupIntoBatches(keys, order, batches, keepOrder);
    instanceData_.resize(order.size() * kInstanceFloats);
    for (size_t i = 0; i < order.size(); ++i) {
        const Item& it = items[static_cast<size_t>(order[i])];
        WriteInstance(&instanceData_[i * kInstanceFloats], it.position, it.rotation, it.scale);
    }
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData_.size() * sizeof(float)),
                 instanceData_.data(), GL_STREAM_DRAW);
    for (const Batch& b : batches) {
        const Item& first = items[static_cast<size_t>(order[static_cast<size_t>(b.first)])];
        GpuMesh* g = static_cast<GpuMesh*>(const_cast<void*>(b.key.mesh));
        if (!depthOnly) {
            const Material& m = *first.material;
            // A program adds the view's lights only up to the last one that reaches what it draws (the
            // others would each add zero), and looks up the shadowed spot light's map only when that
            // light is among them. Unlit materials take only the fog from the view.
            int bits = view_.variantBits & ~(kLightsMask | kSpotShadowBit);
            if (m.shader == Material::Shader::Unlit) {
                bits = (view_.variantBits & kFogMask) | kUnlitBit;
            } else if (first.lightsNeeded > 0) {
                bits |= LightSlots(first.lightsNeeded) << kLightsShift | (first.gouraud ? kGouraudBit : 0);
                if (view_.spotShadowLight >= 0 && view_.spotShadowLight < first.lightsNeeded &&
                    !first.spotMisses)
                    bits |= view_.variantBits & kSpotShadowBit;
            }
            // Exponential fog per vertex where the shape's triangles are small for their distance (the
            // finely divided ground, most of the forest): one blend per pixel instead of a root and an
            // exponential.
            if ((bits & kFogMask) == 2 << kFogShift) {
                bool holds = true;
                for (int i = 0; i < b.count && holds; ++i) {
                    const Item& it = items[static_cast<size_t>(order[static_cast<size_t>(b.first + i)])];
                    const float scale =
                        std::max({std::abs(it.scale.x), std::abs(it.scale.y), std::abs(it.scale.z)});
                    // Nothing but the first-person hands comes nearer than a metre to the eye.
                    holds = VertexFogHolds(view_.fogParams.x, g->longestEdge * scale,
                                           std::max(it.depth - it.bounds.radius, 1.0f));
                }
                if (holds) bits |= kVertexFogBit;
            }
            const LitProgram* lp = UseLit(first.pattern | bits);
            if (!lp) continue;
            float alpha = m.isTransparent() || m.blend == Material::Blend::Additive ? m.color.a : 1.0f;
            glUniform4f(lp->u.color, m.color.r, m.color.g, m.color.b, alpha);
            glUniform3f(lp->u.emission, m.emissionColor.r, m.emissionColor.g, m.emissionColor.b);
            if (first.cullFaces)
                glEnable(GL_CULL_FACE);  // closed shapes show their front only, ghosts too
            else
                glDisable(GL_CULL_FACE);
            if (first.overlay) {
                glEnable(GL_POLYGON_OFFSET_FILL);
                glPolygonOffset(-1, -2);
            } else {
                glDisable(GL_POLYGON_OFFSET_FILL);
            }
            // Meshes add light only when their material says so (names never make a mesh additive).
            if (keepOrder) Blend(true, m.blend == Material::Blend::Additive);
        }
        glBindVertexArray(g->vao);
        BindInstances(static_cast<size_t>(b.first));
        glDrawElementsInstanced(GL_TRIANGLES, g->count, GL_UNSIGNED_INT, nullptr, b.count);
        unflushedTriangles_ += static_cast<long>(g->count / 3) * b.count;
        if (flushTriangles_ > 0 && unflushedTriangles_ >= flushTriangles_) {
            glFlush();
            unflushedTriangles_ = 0;
            ++stats_.flushes;
        }
        if (depthOnly) {
            stats_.shadowCasters += b.count;
        } else {
            ++stats_.drawCalls;
            stats_.meshesDrawn += b.count;
        }
    }
    if (!depthOnly) glDisable(GL_POLYGON_OFFSET_FILL);
    glBindVertexArray(0);
}

// An outline is the shape's inverted hull: the back faces of a copy grown by a few pixels on every side
// (about the centre of the mesh's bounds), in the material's colour, unlit. The shape itself covers the
// copy's middle, so only a rim shows around its silhouette; the depth test keeps whatever stands in front.
void Renderer::DrawOutlines(std::vector<Item>& items, const Camera& cam, float viewportHeight) {
    if (items.empty()) return;
    boundProgram_ = 0;
    const Vector3 eye = cam.transform().position();
    // World metres per pixel at distance 1 (perspective), or per pixel (orthographic).
    float perPixel = cam.orthographic ? 2 * cam.orthographicSize / std::max(1.0f, viewportHeight)
                                      : 2 * std::tan(cam.fieldOfView * 0.5f * Mathf::Deg2Rad) /
                                            std::max(1.0f, viewportHeight);
    float pixels = std::max(2.5f, viewportHeight / 240.0f);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1, 2);  // behind coplanar surfaces of the shape itself (flat shapes)
    for (Item& it : items) {
        const Material& m = *it.material;
        float dist = cam.orthographic ? 1.0f
                                      : std::max(cam.nearClipPlane, Vector3::Distance(eye, it.bounds.centre) -
                                                                        it.bounds.radius * 0.5f);
        float grow = std::max(0.004f, pixels * perPixel * dist);  // metres on each side
        Vector3 c = (it.localMin + it.localMax) * 0.5f, e = it.localMax - it.localMin;
        auto factor = [&](float extent, float scale) {
            float size = std::abs(extent * scale);
            return size > 1e-4f ? (size + 2 * grow) / size : 1.0f;
        };
        Vector3 k(factor(e.x, it.scale.x), factor(e.y, it.scale.y), factor(e.z, it.scale.z));
        Matrix4x4 model = Matrix4x4::TRS(it.position, it.rotation, it.scale) * Matrix4x4::Translate(c) *
                          Matrix4x4::Scale(k) * Matrix4x4::Translate(c * -1.0f);
        instanceData_.resize(kInstanceFloats);
        WriteInstance(instanceData_.data(), model, it.rotation, it.scale);
        glBindBuffer(GL_ARRAY_BUFFER, instances_);
        glBufferData(GL_ARRAY_BUFFER, kInstanceFloats * sizeof(float), instanceData_.data(), GL_STREAM_DRAW);
        const LitProgram* lp = UseLit((view_.variantBits & kFogMask) | kUnlitBit);
        if (!lp) break;
        glUniform4f(lp->u.color, std::min(1.0f, m.color.r + m.emissionColor.r),
                    std::min(1.0f, m.color.g + m.emissionColor.g),
                    std::min(1.0f, m.color.b + m.emissionColor.b), 1);
        glUniform3f(lp->u.emission, 0, 0, 0);
        if (it.cullFaces) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
        } else {
            glDisable(GL_CULL_FACE);
        }
        glBindVertexArray(it.mesh->vao);
        BindInstances(0);
        glDrawElementsInstanced(GL_TRIANGLES, it.mesh->count, GL_UNSIGNED_INT, nullptr, 1);
        ++stats_.drawCalls;
        ++stats_.meshesDrawn;
    }
    glCullFace(GL_BACK);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindVertexArray(0);
}

void Renderer::DrawDecals(const Scene& s, const Camera& cam, const Matrix4x4& vp, float viewWidth,
                          float viewHeight) {
    if (s.decals.empty()) return;
    Vector3 eye = cam.transform().position();
    float shadowReach = s.quality.shadowDistance;
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-2, -4);
    std::vector<RingPoint> band;
    for (bool additive : {false, true}) {
        Blend(true, additive);
        ui_->Begin(vp, 0);
        for (const auto& d : s.decals) {
            if (d.additive != additive || !(cam.cullingMask & d.layerBit)) continue;
            if (d.shadow && Vector3::Distance(eye, d.corners[0]) > shadowReach) continue;
            // A ring is drawn as its band: the pixels of its empty middle would each be shaded for
            // nothing (the fire's ring covers much of the view around the camp).
            if (d.shape == Shape::Ring && RingBand(d.corners, d.ringWidth, vp, viewWidth, viewHeight, band)) {
                for (size_t i = 0; i + 2 < band.size(); i += 3) {
                    const Vector3 p[3] = {band[i].position, band[i + 1].position, band[i + 2].position};
                    const Vector2 l[3] = {band[i].local, band[i + 1].local, band[i + 2].local};
                    ui_->AddTriangle3D(p, l, d.color, d.shape, d.ringWidth);
                }
                continue;
            }
            ui_->AddQuad3D(d.corners, d.color, d.shape, d.ringWidth);
        }
        ui_->End();
        ++stats_.drawCalls;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void Renderer::DrawParticles(const Scene& s, const Camera& cam, const Matrix4x4& vp) {
    if (s.emitters.empty()) return;
    const Transform& ct = cam.transform();
    Vector3 right = ct.right(), up = ct.up();
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    for (bool additive : {false, true}) {
        Blend(true, additive);
        ui_->Begin(vp, 0);
        for (const auto& e : s.emitters) {
            if (e.additive != additive || !(cam.cullingMask & e.layerBit)) continue;
            for (const SimParticle& p : e.sim->particles()) {
                Vector3 c = e.sim->WorldPosition(p, *e.ps, e.position, e.rotation);
                float h = ParticleEmitterSim::SizeAt(p) * 0.5f;
                Color col = ParticleEmitterSim::ColorAt(p);
                float age = p.life > 0 ? std::clamp(p.age / p.life, 0.0f, 1.0f) : 1;
                if (e.smoke) {
                    h *= 1 + 1.5f * age;  // puffs spread as they rise
                } else if (e.additive) {
                    // Glowing sprites cool as they age: yellow-white, then orange, then a dull red.
                    col.g *= 1 - 0.55f * age;
                    col.b *= 1 - 0.9f * age;
                }
                if (col.a <= 0.003f || h <= 0) continue;
                Vector3 q[4];
                if (e.streak) {
                    // Rain: a thin streak along the fall, as long as the drop moves in a twentieth of a
                    // second.
                    Vector3 v = e.ps->simulationSpace == ParticleSystem::SimulationSpace::World
                                    ? p.vel
                                    : e.rotation * p.vel;
                    Vector3 along = v.sqrMagnitude() > 1e-6f ? v.normalized() : Vector3(0, -1, 0);
                    float len = std::max(h * 2, v.magnitude() * 0.05f);
                    Vector3 side = Vector3::Cross(along, ct.forward());
                    side =
                        side.sqrMagnitude() > 1e-8f ? side.normalized() * (h * 0.25f) : right * (h * 0.25f);
                    Vector3 a = along * (len * 0.5f);
                    q[0] = c - side - a;
                    q[1] = c + side - a;
                    q[2] = c + side + a;
                    q[3] = c - side + a;
                    ui_->AddQuad3D(q, col, Shape::Streak);
                } else {
                    q[0] = c - right * h - up * h;
                    q[1] = c + right * h - up * h;
                    q[2] = c + right * h + up * h;
                    q[3] = c - right * h + up * h;
                    ui_->AddQuad3D(q, col, Shape::SoftDot);
                }
            }
        }
        ui_->End();
        ++stats_.drawCalls;
    }
}

void Renderer::DrawWorldTexts(const Scene& s, const Camera& cam, const Matrix4x4& vp, double realTime) {
    if (s.texts.empty() && s.worldCanvases.empty()) return;
    const FontAtlas* font = ui_->font();
    if (!font) return;
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    Blend(true);
    const Transform& ct = cam.transform();
    for (TextMesh* tm : s.texts) {
        if (!(cam.cullingMask & (1u << (tm->gameObject()->layer & 31)))) continue;
        const Transform& t = tm->transform();
        auto* bb = tm->GetComponent<Billboard>();
        bool face = tm->billboard || (bb && bb->enabled());
        Quaternion rot = face ? FacingRotation(ct, bb && bb->enabled() && bb->lockVertical) : t.rotation();
        // One font unit is a tenth of characterSize metres: characterSize 0.1 at fontSize 32 makes 0.32 m
        // letters.
        TextStyle st;
        st.size = static_cast<float>(std::max(1, tm->fontSize));
        st.color = tm->color;
        st.richText = true;
        st.wrap = false;
        int a = static_cast<int>(tm->anchor);
        st.hAlign = a % 3 == 0 ? HAlign::Left : a % 3 == 1 ? HAlign::Center : HAlign::Right;
        Vector2 size = MeasureText(*font, tm->text, st, 0);
        TextLayout l = LayoutText(*font, tm->text, st, size.x, size.y);
        float ox = a % 3 == 0 ? 0 : a % 3 == 1 ? -size.x * 0.5f : -size.x;
        float oy = a / 3 == 0 ? -size.y : a / 3 == 1 ? -size.y * 0.5f : 0;
        float k = tm->characterSize * 0.1f;
        Vector3 sc = t.lossyScale();
        Matrix4x4 m = vp * Matrix4x4::TRS(t.position(), rot, Vector3(sc.x * k, sc.y * k, sc.z * k)) *
                      Matrix4x4::Translate(Vector3(ox, oy, 0));
        ui_->Begin(m, 0);
        ui_->AddText(l, Vector2(0, 0));
        ui_->End();
        ++stats_.drawCalls;
    }
    for (Canvas* c : s.worldCanvases) {
        if (!(cam.cullingMask & (1u << (c->gameObject()->layer & 31)))) continue;
        const Transform& t = c->transform();
        auto* bb = c->GetComponent<Billboard>();
        Quaternion rot = bb && bb->enabled() ? FacingRotation(ct, bb->lockVertical) : t.rotation();
        Matrix4x4 m = vp * Matrix4x4::TRS(t.position(), rot, t.lossyScale());
        ui_->Begin(m, 0);
        DrawCanvas(*ui_, *c, false, realTime);
        ui_->End();
        ++stats_.drawCalls;
    }
}

namespace {
// The view matrix of a light at `position` looking along `forward` (the camera's convention: Z flipped).
Matrix4x4 LightView(Vector3 position, Vector3 forward) {
    Vector3 up = std::abs(forward.y) > 0.99f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
    Quaternion rot = Quaternion::LookRotation(forward, up);
    return Matrix4x4::Scale({1, 1, -1}) * Matrix4x4::Rotate(Quaternion::Inverse(rot)) *
           Matrix4x4::Translate(-position);
}
}  // namespace

bool Renderer::RenderShadowMap(ShadowMap& map, const Matrix4x4& vp, int size, const Scene& s, Vector3 eye) {
    if (map.size != size) {
        glBindTexture(GL_TEXTURE_2D, map.tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map.tex, 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            shadowMapsWork_ = false;
            return false;
        }
        map.size = size;
    }
    Frustum fr = Frustum::FromViewProjection(vp);
    std::vector<Item> casters;
    for (const Item& it : s.items) {
        if (!it.castShadows || it.overlay || it.outline || it.billboard || it.ground) continue;
        const Material& m = *it.material;
        if (m.isTransparent() || m.shader == Material::Shader::Unlit || it.additive) continue;
        if (!fr.SphereVisible(it.bounds.centre, it.bounds.radius)) continue;
        casters.push_back(it);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
    glViewport(0, 0, size, size);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(depth_);
    gl::SetMat4(depth_, "u_viewProj", vp);
    DrawItems(casters, eye, true);
    glDisable(GL_POLYGON_OFFSET_FILL);
    map.viewProj = vp;
    map.drawn = true;
    return true;
}

void Renderer::DrawShadowMaps(const Camera& cam, Scene& s, const std::vector<LocalLight>& lights,
                              int spotIndex) {
    sunShadow_.drawn = spotShadow_.drawn = false;
    float reach = s.quality.shadowDistance;
    if (reach <= 0 || !shadowMapsWork_ || cam.orthographic) return;
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    const Transform& ct = cam.transform();
    Vector3 eye = ct.position();
    // The same map sizes at every level with shadows: the higher levels' longer reach spreads the sun's
    // map wider (a 2048 map cost the software renderer more than the rest of the frame).
    const int sunSize = 1024, spotSize = 512;
    if (Luma(s.sunColor) > 0.02f && s.sunDir.y > 0.02f) {  // as Collect's choice of contact shadows
        // A square around the part of the view within reach, seen from the sun; moved in whole texels so
        // that the shadows' edges do not crawl as the camera moves.
        float r = reach * 0.6f;
        Vector3 centre = eye + ct.forward() * (reach * 0.45f);
        Matrix4x4 view = LightView(Vector3::zero(), s.sunDir * -1.0f);
        Vector3 c = view.MultiplyPoint3x4(centre);
        float texel = 2 * r / sunSize;
        c.x = std::floor(c.x / texel) * texel;
        c.y = std::floor(c.y / texel) * texel;
        float depth = -c.z, span = r + 60;
        Matrix4x4 proj =
            Matrix4x4::Orthographic(c.x - r, c.x + r, c.y - r, c.y + r, depth - span, depth + span);
        RenderShadowMap(sunShadow_, proj * view, sunSize, s, eye);
    }
    if (spotIndex >= 0) {
        const LocalLight& l = lights[static_cast<size_t>(spotIndex)];
        float cone = std::acos(std::clamp(l.cosOuter, -1.0f, 1.0f)) * 2 * Mathf::Rad2Deg;
        Matrix4x4 proj = Matrix4x4::Perspective(std::min(cone + 8, 160.0f), 1, 0.2f, std::max(1.0f, l.range));
        RenderShadowMap(spotShadow_, proj * LightView(l.position, l.direction), spotSize, s, eye);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
}

void Renderer::DrawCamera(Camera& cam, Scene& s, float k, double realTime) {
    GLint vx = static_cast<GLint>(std::floor(cam.pixelX() * k)),
          vy = static_cast<GLint>(std::floor(cam.pixelY() * k));
    GLsizei vw = static_cast<GLsizei>(std::ceil(cam.pixelWidth() * k)),
            vh = static_cast<GLsizei>(std::ceil(cam.pixelHeight() * k));
    if (vw <= 0 || vh <= 0) return;

    // The lights of this view, and the shadow maps of the sun and the shadowed spot among them.
    Matrix4x4 vp0 = cam.viewProjectionMatrix();
    Frustum fr0 = Frustum::FromViewProjection(vp0);
    std::vector<LocalLight> candidates;
    int spotCandidate = -1;
    for (size_t i = 0; i < s.lights.size(); ++i)
        if (s.lightMasks[i] & cam.cullingMask) {
            if (static_cast<int>(i) == s.shadowSpot) spotCandidate = static_cast<int>(candidates.size());
            candidates.push_back(s.lights[i]);
        }
    std::vector<LocalLight> lights = PickLights(candidates, fr0, cam.transform().position(), kMaxLights);
    int spotIndex = -1;
    if (spotCandidate >= 0) {
        const LocalLight& want = candidates[static_cast<size_t>(spotCandidate)];
        for (size_t i = 0; i < lights.size(); ++i)
            if (lights[i].position == want.position && lights[i].direction == want.direction &&
                lights[i].range == want.range) {
                spotIndex = static_cast<int>(i);
                break;
            }
    }
    DrawShadowMaps(cam, s, lights, spotIndex);

    glViewport(vx, vy, vw, vh);
    glEnable(GL_SCISSOR_TEST);
    glScissor(vx, vy, vw, vh);
    glDepthMask(GL_TRUE);
    Matrix4x4 vp = cam.viewProjectionMatrix();
    switch (cam.clearFlags) {
        case Camera::ClearFlags::Skybox:
            glClear(GL_DEPTH_BUFFER_BIT);
            break;  // the sky follows the opaque pass
        case Camera::ClearFlags::SolidColor:
            glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        case Camera::ClearFlags::Depth:
            glClear(GL_DEPTH_BUFFER_BIT);
            break;
        case Camera::ClearFlags::Nothing:
            break;
    }
    glDisable(GL_SCISSOR_TEST);

    const Transform& ct = cam.transform();
    Vector3 eye = ct.position();
    Frustum fr = Frustum::FromViewProjection(vp);
    float drawDistance = s.quality.drawDistance > 0 ? s.quality.drawDistance : cam.farClipPlane;

    std::vector<Item> opaque, transparent, outlines;
    for (Item& it : s.items) {
        if (!(cam.cullingMask & it.layerBit)) continue;
        if (it.billboard) {
            it.rotation = FacingRotation(ct, it.billboard->lockVertical);
            // The sphere does not move with the turn about the object's own position.
        }
        if (!fr.SphereVisible(it.bounds.centre, it.bounds.radius) ||
            Vector3::Distance(eye, it.bounds.centre) - it.bounds.radius > drawDistance) {
            ++stats_.meshesCulled;
            continue;
        }
        it.depth = Vector3::Distance(eye, it.bounds.centre);
        it.lightsNeeded = 0;
        for (size_t i = lights.size(); i-- > 0;)
            if (LightReaches(lights[i], it.bounds.centre, it.bounds.radius)) {
                it.lightsNeeded = static_cast<int>(i) + 1;
                break;
            }
        if (it.outline)
            outlines.push_back(it);
        else
            (it.material->isTransparent() || it.material->blend == Material::Blend::Additive ? transparent
                                                                                             : opaque)
                .push_back(it);
    }
    // Opaque: first materials before the ones drawn over them, each near to far, so that the depth test
    // rejects the hidden parts of what lies behind before they are shaded (a forest covers itself many
    // times over); the ground last, as most of it is hidden by what stands on it.
    std::stable_sort(opaque.begin(), opaque.end(), [](const Item& a, const Item& b) {
        if (a.overlay != b.overlay) return !a.overlay;
        if (a.ground != b.ground) return !a.ground;
        return a.depth < b.depth;
    });
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const Item& a, const Item& b) { return a.depth > b.depth; });

    // Per-camera lighting uniforms.
    stats_.lights = static_cast<int>(lights.size());

    // The view's uniforms, set on each lit program as it is first used for this view.
    ViewUniforms& v = view_;
    ++v.stamp;
    v.viewProj = vp;
    const RenderSettings& rs = s.settings;
    Vector3 amb = Scale3(rs.ambientLight, rs.ambientIntensity);
    v.ambientSky = amb * 1.1f;
    v.ambientGround = amb * 0.6f;
    v.sunDir = s.sunDir;
    v.sunColor = s.sunColor;
    v.eye = eye;
    // The slots no light of this view fills add nothing: no colour, a range of 1 m, a point light.
    // A point light's cone runs from -3 to -2, below every cosine, so that it is 1 in every direction.
    for (size_t i = 0; i < kMaxLights; ++i) {
        for (int c = 0; c < 3; ++c) {
            v.lightPos[i * 3 + c] = v.lightDir[i * 3 + c] = v.lightColor[i * 3 + c] = 0;
        }
        v.lightCone[i * 3] = 1, v.lightCone[i * 3 + 1] = -3, v.lightCone[i * 3 + 2] = -2;
    }
    v.lightCount = static_cast<int>(lights.size());
    for (size_t i = 0; i < lights.size(); ++i) {
        const LocalLight& l = lights[i];
        float* pos = &v.lightPos[i * 3];
        float* dir = &v.lightDir[i * 3];
        float* col = &v.lightColor[i * 3];
        float* cone = &v.lightCone[i * 3];
        pos[0] = l.position.x, pos[1] = l.position.y, pos[2] = l.position.z;
        dir[0] = l.direction.x, dir[1] = l.direction.y, dir[2] = l.direction.z;
        col[0] = l.color.r, col[1] = l.color.g, col[2] = l.color.b;
        const bool spot = l.cosOuter > -1;
        cone[0] = 1 / (l.range * l.range), cone[1] = spot ? l.cosOuter : -3, cone[2] = spot ? l.cosInner : -2;
    }
    v.fogMode = !rs.fog                                              ? 0
                : rs.fogMode == RenderSettings::FogMode::Linear      ? 1
                : rs.fogMode == RenderSettings::FogMode::Exponential ? 2
                                                                     : 3;
    v.fogColor = Vector3(rs.fogColor.r, rs.fogColor.g, rs.fogColor.b);
    v.fogParams = Vector3(rs.fogDensity, rs.fogStartDistance, rs.fogEndDistance);
    v.variantBits = (sunShadow_.drawn ? kSunShadowBit : 0) | (spotShadow_.drawn ? kSpotShadowBit : 0) |
                    v.fogMode << kFogShift | LightSlots(v.lightCount) << kLightsShift;
    v.spotShadowLight = spotShadow_.drawn ? spotIndex : -1;
    if (v.spotShadowLight >= 0) {
        const auto k = static_cast<size_t>(spotIndex) * 3;
        v.spotPos = Vector3(v.lightPos[k], v.lightPos[k + 1], v.lightPos[k + 2]);
        v.spotDir = Vector3(v.lightDir[k], v.lightDir[k + 1], v.lightDir[k + 2]);
        v.spotCone = Vector3(v.lightCone[k], v.lightCone[k + 1], v.lightCone[k + 2]);
    }
    v.sunShadowVP = sunShadow_.viewProj;
    v.spotShadowVP = spotShadow_.viewProj;
    // About one texel of the sun's map along the normal; the spot's map is finer near the fire.
    v.shadowBias[0] = 2.5f * s.quality.shadowDistance / std::max(1, sunShadow_.size);
    v.shadowBias[1] = 0.04f;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, sunShadow_.tex);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, spotShadow_.tex);
    glActiveTexture(GL_TEXTURE0);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDepthMask(GL_TRUE);
    Blend(false);
    DrawItems(opaque, eye);
    DrawOutlines(outlines, cam, static_cast<float>(vh));
    if (cam.clearFlags == Camera::ClearFlags::Skybox) DrawSky(s, vp);

    DrawDecals(s, cam, vp, static_cast<float>(vw), static_cast<float>(vh));

    if (!transparent.empty()) {
        Blend(true);
        glDepthMask(GL_FALSE);
        DrawItems(transparent, eye, false, true);
    }

    DrawParticles(s, cam, vp);
    DrawWorldTexts(s, cam, vp, realTime);

    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    Blend(false);
}

void Renderer::DrawInterface(World& world, int width, int height, double realTime,
                             std::vector<DrawnText>* texts) {
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    Blend(true);
    Matrix4x4 ortho =
        Matrix4x4::Orthographic(0, static_cast<float>(width), 0, static_cast<float>(height), -1, 1);
    for (Canvas* c : EventSystem::Of(world).canvases()) {
        if (c->effectiveRenderMode() != Canvas::RenderMode::ScreenSpaceOverlay) continue;
        ui_->Begin(ortho, height);
        DrawCanvas(*ui_, *c, true, realTime, texts);
        ui_->End();
        ++stats_.drawCalls;
    }
    glDepthMask(GL_TRUE);
}

}  // namespace ew::client
