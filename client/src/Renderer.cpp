#include "Renderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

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

const char* kLitVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
uniform mat4 u_model;
uniform mat3 u_normalMat;
uniform mat4 u_viewProj;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
void main() {
    vec4 w = u_model * vec4(a_pos, 1.0);
    v_world = w.xyz;
    v_normal = u_normalMat * a_normal;
    v_color = a_color;
    gl_Position = u_viewProj * w;
}
)";

const char* kLitFs = R"(#version 330 core
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
uniform vec4 u_color;
uniform vec3 u_emission;
uniform int u_unlit;
uniform int u_pattern;
uniform vec3 u_ambientSky;
uniform vec3 u_ambientGround;
uniform vec3 u_sunDir;     // towards the sun
uniform vec3 u_sunColor;
uniform int u_lightCount;
uniform vec3 u_lightPos[8];
uniform vec3 u_lightDir[8];
uniform vec3 u_lightColor[8];
uniform vec3 u_lightCone[8];  // range, cos outer, cos inner (outer -1: point light)
uniform vec3 u_eye;
uniform int u_fogMode;        // 0 none, 1 linear, 2 exponential, 3 exponential squared
uniform vec3 u_fogColor;
uniform vec3 u_fogParams;     // density, start, end
out vec4 o_color;

float hash(vec3 p) {
    p = fract(p * 0.3183099 + 0.1);
    p *= 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
float noise(vec3 x) {
    vec3 i = floor(x);
    vec3 f = fract(x);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(hash(i), hash(i + vec3(1, 0, 0)), f.x), mix(hash(i + vec3(0, 1, 0)), hash(i + vec3(1, 1, 0)), f.x), f.y),
               mix(mix(hash(i + vec3(0, 0, 1)), hash(i + vec3(1, 0, 1)), f.x), mix(hash(i + vec3(0, 1, 1)), hash(i + vec3(1, 1, 1)), f.x), f.y),
               f.z);
}
float noise2(vec2 x) {
    vec2 i = floor(x);
    vec2 f = fract(x);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(vec3(i, 0)), hash(vec3(i + vec2(1, 0), 0)), f.x),
               mix(hash(vec3(i + vec2(0, 1), 0)), hash(vec3(i + vec2(1, 1), 0)), f.x), f.y);
}
void main() {
    vec4 base = v_color * u_color;
    // Grass and ground cover most of the screen: their pattern is flat (2D), half the work of 3D.
    if (u_pattern == 1) base.rgb *= 0.8 + 0.35 * noise(v_world * vec3(7.0, 0.6, 7.0));
    else if (u_pattern == 2) base.rgb *= 0.86 + 0.28 * noise2(v_world.xz * 1.1);
    else if (u_pattern == 3) base.rgb *= 0.78 + 0.4 * noise(v_world * 2.5);
    else if (u_pattern == 4) base.rgb *= 0.85 + 0.3 * noise(v_world * vec3(1.0, 9.0, 1.0));
    vec3 col;
    if (u_unlit == 1) {
        col = base.rgb;
    } else {
        vec3 n = normalize(v_normal);
        if (!gl_FrontFacing) n = -n;
        vec3 light = mix(u_ambientGround, u_ambientSky, n.y * 0.5 + 0.5);
        light += u_sunColor * max(dot(n, u_sunDir), 0.0);
        for (int i = 0; i < u_lightCount; ++i) {
            vec3 d = u_lightPos[i] - v_world;
            float dist = length(d);
            vec3 l = d / max(dist, 1e-4);
            float x = clamp(dist / u_lightCone[i].x, 0.0, 1.0);
            float att = 1.0 - x * x;
            att *= att;
            // Slightly wrapped: a fire's light also reaches faces turned a little away from it.
            float ndl = max(dot(n, l) * 0.8 + 0.2, 0.0);
            if (u_lightCone[i].y > -1.0) att *= smoothstep(u_lightCone[i].y, u_lightCone[i].z, dot(-l, u_lightDir[i]));
            light += u_lightColor[i] * att * ndl;
        }
        col = base.rgb * light;
    }
    col += u_emission;
    if (u_fogMode > 0) {
        float d = length(v_world - u_eye);
        float f;
        if (u_fogMode == 1) f = clamp((u_fogParams.z - d) / max(u_fogParams.z - u_fogParams.y, 1e-3), 0.0, 1.0);
        else if (u_fogMode == 2) f = exp(-u_fogParams.x * d);
        else { float k = u_fogParams.x * d; f = exp(-k * k); }
        col = mix(u_fogColor, col, f);
    }
    o_color = vec4(col, base.a);
}
)";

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

const char* kSkyFs = R"(#version 330 core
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
    float s = max(dot(d, u_sunDir), 0.0);
    c += u_sunColor * (pow(s, 600.0) * 1.5 + pow(s, 10.0) * 0.12);
    if (u_stars > 0.0 && h > 0.02) {
        vec3 q = floor(d * 260.0);
        float r = fract(sin(dot(q, vec3(12.9898, 78.233, 37.719))) * 43758.5453);
        if (r > 0.9975) c += vec3(u_stars * (r - 0.9975) * 400.0 * min(h * 3.0, 1.0));
    }
    o_color = vec4(c, 1.0);
}
)";

struct LitUniforms {
    GLint model, normalMat, viewProj, color, emission, unlit, pattern, ambientSky, ambientGround, sunDir,
        sunColor, lightCount, lightPos, lightDir, lightColor, lightCone, eye, fogMode, fogColor, fogParams;
};
LitUniforms gLit;

struct SkyUniforms {
    GLint invViewProj, top, horizon, ground, sunDir, sunColor, stars;
};
SkyUniforms gSky;

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
bool Has(const std::string& s, const char* w) {
    return s.find(w) != std::string::npos;
}

// Surface patterns by the material's texture name (or its own name): a little value noise in world space
// so large faces do not look flat.
int PatternOf(const Material& m) {
    std::string t = Lower(m.texture.empty() ? m.name : m.texture);
    if (Has(t, "bark") || Has(t, "trunk")) return 1;
    if (Has(t, "grass") || Has(t, "leaf") || Has(t, "leaves") || Has(t, "foliage") || Has(t, "ground") ||
        Has(t, "terrain") || Has(t, "moss"))
        return 2;
    if (Has(t, "stone") || Has(t, "rock") || Has(t, "cliff")) return 3;
    if (Has(t, "wood") || Has(t, "plank") || Has(t, "log") || Has(t, "board")) return 4;
    return 0;
}

// The surfaces that count as ground: terrains, planes and wide flat boxes (a floor slab).
bool IsGround(const Mesh& m) {
    return m.kind == Mesh::Kind::Terrain || m.kind == Mesh::Kind::Plane ||
           (m.kind == Mesh::Kind::Box && m.size.x >= 10 && m.size.z >= 10 && m.size.y < m.size.x * 0.25f);
}

bool IsFlat(Mesh::Kind k) {
    return k == Mesh::Kind::Plane || k == Mesh::Kind::Quad || k == Mesh::Kind::Custom ||
           k == Mesh::Kind::Terrain;
}

std::string PrimitiveKey(const Mesh& m) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d|%g|%g|%g|%g|%g", static_cast<int>(m.kind), m.size.x, m.size.y,
                  m.size.z, m.radius, m.height);
    return buf;
}

Vector3 Scale3(Color c, float k) {
    return Vector3(c.r * k, c.g * k, c.b * k);
}
float Luma(Vector3 c) {
    return 0.3f * c.x + 0.59f * c.y + 0.11f * c.z;
}
Vector3 Min1(Vector3 v) {
    return Vector3(std::min(v.x, 1.0f), std::min(v.y, 1.0f), std::min(v.z, 1.0f));
}

// The normal matrix of a TRS transform: rotation times the inverse scale (column-major 3 × 3).
void NormalMatrix(Quaternion r, Vector3 s, float out[9]) {
    Matrix4x4 m = Matrix4x4::Rotate(r);
    Vector3 inv(s.x != 0 ? 1 / s.x : 0, s.y != 0 ? 1 / s.y : 0, s.z != 0 ? 1 / s.z : 0);
    for (int c = 0; c < 3; ++c) {
        float k = c == 0 ? inv.x : c == 1 ? inv.y : inv.z;
        for (int row = 0; row < 3; ++row) out[c * 3 + row] = m(row, c) * k;
    }
}

// The highlight of the object under the player's aim: an extra material named "Outline" (or with that
// picture).
bool IsOutlineMaterial(const Material& m) {
    return Has(Lower(m.name), "outline") || Has(Lower(m.texture), "outline");
}

bool IsAdditiveName(const std::string& name) {
    std::string t = Lower(name);
    return Has(t, "fire") || Has(t, "flame") || Has(t, "spark") || Has(t, "glow") || Has(t, "ember") ||
           Has(t, "light");
}
bool IsStreakName(const std::string& name) {
    std::string t = Lower(name);
    return Has(t, "rain") || Has(t, "streak") || Has(t, "drop");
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
    if (f.sqrMagnitude() < 1e-8f) return Quaternion::identity();
    return Quaternion::LookRotation(f.normalized());
}

}  // namespace

struct Renderer::Item {
    GpuMesh* mesh = nullptr;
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
    int pattern = 0;
    float depth = 0;
};

struct Renderer::Scene {
    std::vector<Item> items;
    Vector3 sunDir{0, 1, 0};
    Vector3 sunColor;
    std::vector<LocalLight> lights;
    std::vector<unsigned> lightMasks;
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
        bool additive, streak;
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
    lit_ = gl::Program(kLitVs, kLitFs, error);
    if (!lit_) return false;
    sky_ = gl::Program(kSkyVs, kSkyFs, error);
    if (!sky_) return false;
    glGenVertexArrays(1, &skyVao_);
    auto u = [&](const char* n) { return glGetUniformLocation(lit_, n); };
    gLit = {u("u_model"),     u("u_normalMat"),  u("u_viewProj"),   u("u_color"),         u("u_emission"),
            u("u_unlit"),     u("u_pattern"),    u("u_ambientSky"), u("u_ambientGround"), u("u_sunDir"),
            u("u_sunColor"),  u("u_lightCount"), u("u_lightPos"),   u("u_lightDir"),      u("u_lightColor"),
            u("u_lightCone"), u("u_eye"),        u("u_fogMode"),    u("u_fogColor"),      u("u_fogParams")};
    auto s = [&](const char* n) { return glGetUniformLocation(sky_, n); };
    gSky = {s("u_invViewProj"), s("u_top"),      s("u_horizon"), s("u_ground"),
            s("u_sunDir"),      s("u_sunColor"), s("u_stars")};
    return true;
}

void Renderer::SetResolutionScale(float scale) {
    scale_ = std::clamp(scale, 0.25f, 1.0f);
}

void Renderer::Release(GpuMesh& g) {
    if (g.vbo) glDeleteBuffers(1, &g.vbo);
    if (g.ibo) glDeleteBuffers(1, &g.ibo);
    if (g.vao) glDeleteVertexArrays(1, &g.vao);
    g = GpuMesh{};
}

void Renderer::Shutdown() {
    for (auto& [k, g] : primitives_) Release(g);
    for (auto& [k, g] : custom_) Release(g);
    primitives_.clear();
    custom_.clear();
    if (lit_) glDeleteProgram(lit_);
    if (sky_) glDeleteProgram(sky_);
    if (skyVao_) glDeleteVertexArrays(1, &skyVao_);
    lit_ = sky_ = skyVao_ = 0;
    if (fbo_) {
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(1, &fboColor_);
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
}

Renderer::GpuMesh* Renderer::MeshFor(const MeshPtr& mesh) {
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
        std::string key = PrimitiveKey(*mesh);
        auto it = primitives_.find(key);
        if (it != primitives_.end()) {
            g = &it->second;
        } else {
            g = &primitives_[key];
            Upload(*g, BuildMesh(*mesh));
        }
    }
    g->lastUsed = frame_;
    return g;
}

namespace {
// The surfaces that count as ground: terrains, planes and wide flat boxes (a floor slab).
std::vector<const MeshFilter*> GroundSurfaces(World& world) {
    std::vector<const MeshFilter*> out;
    for (auto* mf : world.FindObjectsOfType<MeshFilter>()) {
        if (!mf->mesh) continue;
        if (IsGround(*mf->mesh)) out.push_back(mf);
    }
    return out;
}

// Ground height under a point: the highest ground surface below `top` (within maxDrop) over (x, z).
bool GroundBelow(const std::vector<const MeshFilter*>& grounds, Vector3 top, float maxDrop, float& y) {
    bool found = false;
    for (const MeshFilter* mf : grounds) {
        const Transform& t = mf->transform();
        Vector3 local = t.InverseTransformPoint(top);
        const Mesh& m = *mf->mesh;
        float h;
        if (m.kind == Mesh::Kind::Terrain) {
            if (local.x < 0 || local.z < 0 || local.x > m.size.x || local.z > m.size.z) continue;
            h = m.SampleHeight(local.x, local.z);
        } else {
            if (std::abs(local.x) > m.size.x * 0.5f || std::abs(local.z) > m.size.z * 0.5f) continue;
            h = m.kind == Mesh::Kind::Box ? m.size.y * 0.5f : 0;
        }
        float wy = t.TransformPoint(Vector3(local.x, h, local.z)).y;
        if (wy > top.y + 0.01f || wy < top.y - maxDrop) continue;
        if (!found || wy > y) y = wy;
        found = true;
    }
    return found;
}
}  // namespace

void Renderer::Collect(World& world, Scene& s) {
    s.settings = RenderSettings::Of(world);
    s.quality = QualitySettings::Of(world).current();
    s.patterns = QualitySettings::Of(world).GetQualityLevel() > 0;

    for (auto* mr : world.FindObjectsOfType<MeshRenderer>()) {
        if (!mr->enabled() || mr->materials.empty()) continue;
        auto* mf = mr->GetComponent<MeshFilter>();
        if (!mf || !mf->mesh) continue;
        Transform& t = mr->transform();
        Item base;
        base.mesh = MeshFor(mf->mesh);
        base.transform = &t;
        base.position = t.position();
        base.rotation = t.rotation();
        base.scale = t.lossyScale();
        base.bounds = WorldBounds(LocalBounds(*mf->mesh), base.position, base.rotation, base.scale);
        base.layerBit = 1u << (mr->gameObject()->layer & 31);
        base.cullFaces = !IsFlat(mf->mesh->kind);
        base.castShadows = mr->castShadows && !IsFlat(mf->mesh->kind);
        if (auto* bb = mr->GetComponent<Billboard>(); bb && bb->enabled()) base.billboard = bb;
        base.ground = IsGround(*mf->mesh);
        base.localMin = mf->mesh->boundsMin();
        base.localMax = mf->mesh->boundsMax();
        for (size_t i = 0; i < mr->materials.size(); ++i) {
            const Material* m = mr->materials[i].get();
            if (!m) continue;
            Item it = base;
            it.material = m;
            it.outline = i > 0 && IsOutlineMaterial(*m);
            it.overlay = i > 0 && !it.outline;
            it.pattern = s.patterns ? PatternOf(*m) : 0;
            s.items.push_back(it);
        }
    }

    // Lights: the sun (the settings' own, else the first directional light) and the local lights.
    const Light* sun = s.settings.sun.get();
    if (sun && !sun->isActiveAndEnabled()) sun = nullptr;
    for (auto* l : world.FindObjectsOfType<Light>()) {
        if (!l->enabled()) continue;
        if (l->type == Light::Type::Directional) {
            if (!sun) sun = l;
            continue;
        }
        s.lights.push_back(ToLocalLight(*l));
        s.lightMasks.push_back(l->cullingMask);
    }
    if (sun) {
        s.sunDir = (sun->transform().forward() * -1.0f).normalized();
        // A sun below the horizon is hidden by the ground: it fades out as it sets.
        float up = std::clamp((s.sunDir.y + 0.1f) / 0.1f, 0.0f, 1.0f);
        s.sunColor = Scale3(sun->color, sun->intensity * up);
    }

    const std::vector<const MeshFilter*> grounds = GroundSurfaces(world);
    // Soft contact shadows: a dark blot on the ground under each small shape that casts shadows, fading
    // as it rises. Cheap, and it keeps things from seeming to float.
    if (s.quality.shadowDistance > 0) {
        for (const Item& it : s.items) {
            if (it.overlay || it.outline || !it.castShadows || it.billboard) continue;
            float r = it.bounds.radius;
            if (r < 0.12f || r > 3.0f) continue;
            float y = 0;
            if (!GroundBelow(grounds, it.bounds.centre, r + 3.0f, y)) continue;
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
    for (auto* d : world.FindObjectsOfType<DecalProjector>()) {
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
            if (GroundBelow(grounds, top, d->size.z, y)) centre.y = y + 0.03f;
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
        dec.additive = emissive || IsAdditiveName(m.name + m.texture);
        // The picture projected: a ring, a square, or by default a soft round glow.
        std::string pic = Lower(m.texture);
        if (Has(pic, "ring") || Has(pic, "circle"))
            dec.shape = Shape::Ring, dec.ringWidth = 0.07f;
        else if (Has(pic, "square") || Has(pic, "box"))
            dec.shape = Shape::Solid;
        dec.layerBit = 1u << (d->gameObject()->layer & 31);
        s.decals.push_back(dec);
    }

    for (auto* ps : world.FindObjectsOfType<ParticleSystem>()) {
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
        s.emitters.push_back(
            {ps, &sim, t.position(), t.rotation(), IsAdditiveName(ps->texture + ps->gameObject()->name),
             IsStreakName(ps->texture + ps->gameObject()->name), 1u << (ps->gameObject()->layer & 31)});
        // Bursts belong to this frame; they are stepped with the rest in Simulate.
        if (!bursts.empty()) sim.Step(*ps, t.position(), t.rotation(), 0, bursts);
    }

    for (auto* tm : world.FindObjectsOfType<TextMesh>())
        if (tm->enabled() && !tm->text.empty()) s.texts.push_back(tm);
    for (Canvas* c : EventSystem::Of(world).canvases())
        if (c->effectiveRenderMode() == Canvas::RenderMode::WorldSpace) s.worldCanvases.push_back(c);
}

void Renderer::Simulate(Scene& s, float dt) {
    for (auto& e : s.emitters) e.sim->Step(*e.ps, e.position, e.rotation, dt, {});
    // Systems that are gone take their particles with them.
    for (auto it = emitterSeen_.begin(); it != emitterSeen_.end();) {
        if (it->second < frame_ - 1) {
            emitters_.erase(it->first);
            it = emitterSeen_.erase(it);
        } else {
            ++it;
        }
    }
}

void Renderer::Render(World& world, int width, int height, double realTime, float dt) {
    ++frame_;
    stats_ = {};
    Scene s;
    Collect(world, s);
    Simulate(s, dt);
    for (auto& e : s.emitters) stats_.particles += static_cast<int>(e.sim->count());

    // At a reduced scale the world goes to an offscreen target that is scaled up afterwards.
    int rw = std::max(1, static_cast<int>(std::lround(width * scale_)));
    int rh = std::max(1, static_cast<int>(std::lround(height * scale_)));
    bool offscreen = scale_ < 0.999f;
    if (offscreen) {
        if (!fbo_ || fboW_ != rw || fboH_ != rh) {
            if (!fbo_) {
                glGenFramebuffers(1, &fbo_);
                glGenRenderbuffers(1, &fboColor_);
                glGenRenderbuffers(1, &fboDepth_);
            }
            glBindRenderbuffer(GL_RENDERBUFFER, fboColor_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, rw, rh);
            glBindRenderbuffer(GL_RENDERBUFFER, fboDepth_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, rw, rh);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, fboColor_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fboDepth_);
            fboW_ = rw, fboH_ = rh;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            offscreen = false;
            scale_ = 1;
        }
    }
    float k = offscreen ? scale_ : 1.0f;
    glViewport(0, 0, offscreen ? rw : width, offscreen ? rh : height);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    for (Camera* cam : Camera::allCameras(world)) DrawCamera(*cam, s, k, realTime);

    if (offscreen) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, rw, rh, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // Meshes whose data object is gone are released after a while.
    if (frame_ % 120 == 0) {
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
    glUseProgram(sky_);
    gl::SetMat4(sky_, "u_invViewProj", inv);
    glUniform3f(gSky.top, top.x, top.y, top.z);
    glUniform3f(gSky.horizon, horizon.x, horizon.y, horizon.z);
    glUniform3f(gSky.ground, ground.x, ground.y, ground.z);
    glUniform3f(gSky.sunDir, s.sunDir.x, s.sunDir.y, s.sunDir.z);
    glUniform3f(gSky.sunColor, sunColor.x, sunColor.y, sunColor.z);
    glUniform1f(gSky.stars, stars);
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

// Draws one item's mesh with the uniforms already set, binding its vertex array unless it is bound.
void Renderer::DrawMesh(const Item& it, GLuint& boundVao) {
    if (it.mesh->vao != boundVao) {
        glBindVertexArray(it.mesh->vao);
        boundVao = it.mesh->vao;
    }
    glDrawElements(GL_TRIANGLES, it.mesh->count, GL_UNSIGNED_INT, nullptr);
    ++stats_.drawCalls;
    ++stats_.meshesDrawn;
}

void Renderer::DrawItems(std::vector<Item>& items) {
    GLuint boundVao = 0;
    for (Item& it : items) {
        const Material& m = *it.material;
        Matrix4x4 model = Matrix4x4::TRS(it.position, it.rotation, it.scale);
        float nm[9];
        NormalMatrix(it.rotation, it.scale, nm);
        glUniformMatrix4fv(gLit.model, 1, GL_FALSE, model.data());
        glUniformMatrix3fv(gLit.normalMat, 1, GL_FALSE, nm);
        float alpha = m.isTransparent() ? m.color.a : 1.0f;
        glUniform4f(gLit.color, m.color.r, m.color.g, m.color.b, alpha);
        glUniform3f(gLit.emission, m.emissionColor.r, m.emissionColor.g, m.emissionColor.b);
        glUniform1i(gLit.unlit, m.shader == Material::Shader::Unlit ? 1 : 0);
        glUniform1i(gLit.pattern, it.pattern);
        if (it.cullFaces)
            glEnable(GL_CULL_FACE);  // closed shapes show their front only, ghosts too
        else
            glDisable(GL_CULL_FACE);
        if (it.overlay) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(-1, -2);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        DrawMesh(it, boundVao);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindVertexArray(0);
}

// An outline is the shape's inverted hull: the back faces of a copy grown by a few pixels on every side
// (about the centre of the mesh's bounds), in the material's colour, unlit. The shape itself covers the
// copy's middle, so only a rim shows around its silhouette; the depth test keeps whatever stands in front.
void Renderer::DrawOutlines(std::vector<Item>& items, const Camera& cam, float viewportHeight) {
    if (items.empty()) return;
    const Vector3 eye = cam.transform().position();
    // World metres per pixel at distance 1 (perspective), or per pixel (orthographic).
    float perPixel = cam.orthographic ? 2 * cam.orthographicSize / std::max(1.0f, viewportHeight)
                                      : 2 * std::tan(cam.fieldOfView * 0.5f * Mathf::Deg2Rad) /
                                            std::max(1.0f, viewportHeight);
    float pixels = std::max(2.5f, viewportHeight / 240.0f);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1, 2);  // behind coplanar surfaces of the shape itself (flat shapes)
    GLuint boundVao = 0;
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
        float nm[9];
        NormalMatrix(it.rotation, it.scale, nm);
        glUniformMatrix4fv(gLit.model, 1, GL_FALSE, model.data());
        glUniformMatrix3fv(gLit.normalMat, 1, GL_FALSE, nm);
        glUniform4f(gLit.color, std::min(1.0f, m.color.r + m.emissionColor.r),
                    std::min(1.0f, m.color.g + m.emissionColor.g),
                    std::min(1.0f, m.color.b + m.emissionColor.b), 1);
        glUniform3f(gLit.emission, 0, 0, 0);
        glUniform1i(gLit.unlit, 1);
        glUniform1i(gLit.pattern, 0);
        if (it.cullFaces) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
        } else {
            glDisable(GL_CULL_FACE);
        }
        DrawMesh(it, boundVao);
    }
    glCullFace(GL_BACK);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindVertexArray(0);
}

void Renderer::DrawDecals(const Scene& s, const Camera& cam, const Matrix4x4& vp) {
    if (s.decals.empty()) return;
    Vector3 eye = cam.transform().position();
    float shadowReach = s.quality.shadowDistance;
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-2, -4);
    for (bool additive : {false, true}) {
        Blend(true, additive);
        ui_->Begin(vp, 0);
        for (const auto& d : s.decals) {
            if (d.additive != additive || !(cam.cullingMask & d.layerBit)) continue;
            if (d.shadow && Vector3::Distance(eye, d.corners[0]) > shadowReach) continue;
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

void Renderer::DrawCamera(Camera& cam, Scene& s, float k, double realTime) {
    GLint vx = static_cast<GLint>(std::floor(cam.pixelX() * k)),
          vy = static_cast<GLint>(std::floor(cam.pixelY() * k));
    GLsizei vw = static_cast<GLsizei>(std::ceil(cam.pixelWidth() * k)),
            vh = static_cast<GLsizei>(std::ceil(cam.pixelHeight() * k));
    if (vw <= 0 || vh <= 0) return;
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
        if (it.outline)
            outlines.push_back(it);
        else
            (it.material->isTransparent() ? transparent : opaque).push_back(it);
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
    std::vector<LocalLight> candidates;
    for (size_t i = 0; i < s.lights.size(); ++i)
        if (s.lightMasks[i] & cam.cullingMask) candidates.push_back(s.lights[i]);
    std::vector<LocalLight> lights = PickLights(candidates, fr, eye, kMaxLights);
    stats_.lights = static_cast<int>(lights.size());

    glUseProgram(lit_);
    glUniformMatrix4fv(gLit.viewProj, 1, GL_FALSE, vp.data());
    const RenderSettings& rs = s.settings;
    Vector3 amb = Scale3(rs.ambientLight, rs.ambientIntensity);
    glUniform3f(gLit.ambientSky, amb.x * 1.1f, amb.y * 1.1f, amb.z * 1.1f);
    glUniform3f(gLit.ambientGround, amb.x * 0.6f, amb.y * 0.6f, amb.z * 0.6f);
    glUniform3f(gLit.sunDir, s.sunDir.x, s.sunDir.y, s.sunDir.z);
    glUniform3f(gLit.sunColor, s.sunColor.x, s.sunColor.y, s.sunColor.z);
    float pos[3 * kMaxLights] = {}, dir[3 * kMaxLights] = {}, col[3 * kMaxLights] = {},
                  cone[3 * kMaxLights] = {};
    for (size_t i = 0; i < lights.size(); ++i) {
        const LocalLight& l = lights[i];
        pos[i * 3] = l.position.x, pos[i * 3 + 1] = l.position.y, pos[i * 3 + 2] = l.position.z;
        dir[i * 3] = l.direction.x, dir[i * 3 + 1] = l.direction.y, dir[i * 3 + 2] = l.direction.z;
        col[i * 3] = l.color.r, col[i * 3 + 1] = l.color.g, col[i * 3 + 2] = l.color.b;
        cone[i * 3] = l.range, cone[i * 3 + 1] = l.cosOuter, cone[i * 3 + 2] = l.cosInner;
    }
    glUniform1i(gLit.lightCount, static_cast<GLint>(lights.size()));
    glUniform3fv(gLit.lightPos, kMaxLights, pos);
    glUniform3fv(gLit.lightDir, kMaxLights, dir);
    glUniform3fv(gLit.lightColor, kMaxLights, col);
    glUniform3fv(gLit.lightCone, kMaxLights, cone);
    glUniform3f(gLit.eye, eye.x, eye.y, eye.z);
    int fogMode = !rs.fog                                              ? 0
                  : rs.fogMode == RenderSettings::FogMode::Linear      ? 1
                  : rs.fogMode == RenderSettings::FogMode::Exponential ? 2
                                                                       : 3;
    glUniform1i(gLit.fogMode, fogMode);
    glUniform3f(gLit.fogColor, rs.fogColor.r, rs.fogColor.g, rs.fogColor.b);
    glUniform3f(gLit.fogParams, rs.fogDensity, rs.fogStartDistance, rs.fogEndDistance);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDepthMask(GL_TRUE);
    Blend(false);
    DrawItems(opaque);
    DrawOutlines(outlines, cam, static_cast<float>(vh));
    if (cam.clearFlags == Camera::ClearFlags::Skybox) DrawSky(s, vp);

    DrawDecals(s, cam, vp);

    if (!transparent.empty()) {
        glUseProgram(lit_);
        Blend(true);
        glDepthMask(GL_FALSE);
        DrawItems(transparent);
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
