#pragma once
// Render data: plain components and settings that the client draws. Nothing here draws; headless they
// only hold state. Positions, rotations and scales come from each object's Transform.
//
//   auto mat = ew::Material::Create("Bark", ew::Color::FromBytes(110, 80, 50));
//   obj->AddComponent<ew::MeshFilter>()->mesh = ew::Mesh::Cylinder(0.3f, 4);
//   obj->AddComponent<ew::MeshRenderer>()->materials = {mat};
//
// A component switched off (SetEnabled(false)) or on an inactive object is not drawn.
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace ew {

class World;

// --- lights ----------------------------------------------------------------------------------------

// A light at its object. Directional and spot lights shine along the object's forward (+Z) axis.
class Light final : public Component {
  public:
    enum class Type { Directional, Spot, Point };
    enum class Shadows { None, Hard, Soft };

    Type type = Type::Point;
    Color color = Color::white();
    float intensity = 1;
    float range = 10;              // metres (spot and point)
    float spotAngle = 30;          // full outer cone angle, degrees (spot)
    float innerSpotAngle = 21.8f;  // full inner cone angle of full brightness, degrees (spot)
    Shadows shadows = Shadows::None;
    unsigned cullingMask = ~0u;  // layers lit
};

// The look of the world as a whole: fog, ambient light, sky (one per world:
// `world.Service<ew::RenderSettings>()`).
struct RenderSettings {
    enum class FogMode { Linear, Exponential, ExponentialSquared };

    bool fog = false;
    Color fogColor = Color::gray();
    FogMode fogMode = FogMode::Exponential;
    float fogDensity = 0.01f;    // exponential modes
    float fogStartDistance = 0;  // linear mode, metres
    float fogEndDistance = 300;
    Color ambientLight = Color(0.2f, 0.2f, 0.2f);
    float ambientIntensity = 1;
    Color skyboxTint = Color(0.5f, 0.5f, 0.5f);
    float skyboxExposure = 1;
    Ref<Light> sun;  // the directional light that is the sun (may be empty)

    static RenderSettings& Of(World& world);
};

// --- surfaces --------------------------------------------------------------------------------------

// A surface look. Materials are shared by pointer: renderers that hold the same one change together;
// MeshRenderer::material() gives a renderer its own copy first.
struct Material {
    enum class Shader { Opaque, Transparent, Unlit };
    // How the surface mixes with what lies behind it. Auto: opaque shaders cover, transparent ones mix
    // by alpha; the client falls back to its old name rules only for materials left at Auto.
    enum class Blend { Auto, Normal, Additive };
    // The surface pattern (value noise in world space so large faces do not look flat), or for decals
    // the picture projected. Auto: guessed from the texture name by the client.
    enum class Pattern { Auto, None, Bark, Foliage, Stone, Wood, Ring, Square, Glow };

    std::string name;
    Color color = Color::white();  // base colour; alpha is the opacity of transparent shaders
    Color emissionColor = Color::black();
    Shader shader = Shader::Opaque;
    std::string texture;  // optional pattern name the client knows ("bark", "grass", …)
    Blend blend = Blend::Auto;
    Pattern pattern = Pattern::Auto;

    float alpha() const { return color.a; }
    void SetAlpha(float a) { color.a = Mathf::Clamp01(a); }
    bool isTransparent() const { return shader == Shader::Transparent; }

    static std::shared_ptr<Material> Create(std::string name, Color color, Shader shader = Shader::Opaque) {
        auto m = std::make_shared<Material>();
        m->name = std::move(name);
        m->color = color;
        m->shader = shader;
        return m;
    }
    std::shared_ptr<Material> Clone() const { return std::make_shared<Material>(*this); }
};
using MaterialPtr = std::shared_ptr<Material>;

// Shape data. Primitives are unit shapes centred on the origin, scaled by their parameters; the client
// builds the triangles. Custom meshes carry their own triangles.
struct Mesh {
    enum class Kind { Box, Sphere, Cylinder, Capsule, Cone, Plane, Quad, Terrain, Custom };

    Kind kind = Kind::Box;
    std::string name;
    Vector3 size{1, 1, 1};  // Box: edge lengths. Plane: x, z extent (y unused). Quad: x, y extent.
    float radius = 0.5f;    // Sphere, Cylinder, Capsule, Cone (base)
    float height = 1;       // Cylinder, Capsule (tip to tip), Cone (base to apex, along +Y)

    // Terrain: a grid of columns × rows heights (row-major, row 0 at z = 0, column 0 at x = 0), spread
    // over size.x by size.z metres, the mesh's origin at its (0, 0) corner; heights are in metres.
    int columns = 0, rows = 0;
    std::vector<float> heights;

    // Custom: triangle list over `vertices` (three indices per triangle), optional per-vertex colours.
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    std::vector<Color> colors;

    static std::shared_ptr<Mesh> Box(Vector3 size = {1, 1, 1});
    static std::shared_ptr<Mesh> Sphere(float radius = 0.5f);
    static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2);
    static std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2);
    static std::shared_ptr<Mesh> Cone(float radius = 0.5f, float height = 1);
    static std::shared_ptr<Mesh> Plane(float sizeX = 10, float sizeZ = 10);
    static std::shared_ptr<Mesh> Quad(float sizeX = 1, float sizeY = 1);
    // Heights must hold columns × rows values (at least 2 × 2); otherwise the terrain is flat at 0.
    static std::shared_ptr<Mesh> Terrain(Vector3 size, int columns, int rows, std::vector<float> heights);

    // Terrain: the height at local (x, z), bilinear between grid points, clamped to the edges; 0 for other
    // kinds.
    float SampleHeight(float x, float z) const;
    // Local axis-aligned bounds.
    Vector3 boundsMin() const;
    Vector3 boundsMax() const;
};
using MeshPtr = std::shared_ptr<Mesh>;

class MeshFilter final : public Component {
  public:
    MeshPtr mesh;
};

// Draws the MeshFilter's mesh of its object with a material per sub-mesh (primitives have one; extra
// materials are drawn over it, as an outline or a highlight is).
class MeshRenderer final : public Component {
  public:
    std::vector<MaterialPtr> materials;
    bool castShadows = true;
    bool receiveShadows = true;

    // The first material (null without materials).
    MaterialPtr sharedMaterial() const { return materials.empty() ? nullptr : materials.front(); }
    // Replaces the first material (adds it when there is none).
    void SetSharedMaterial(MaterialPtr m);
    // This renderer's own first material: the first time, the shared one is copied so that changes do not
    // reach other renderers. Creates a plain white material when there is none.
    Material& material();

  private:
    std::weak_ptr<Material> own_;  // the copy material() made, while it is still in the first slot
};

// Projects a material onto the surfaces inside a box in front of its object (the glow under the fire).
// The box is size.x by size.y, size.z deep along the object's forward axis.
class DecalProjector final : public Component {
  public:
    MaterialPtr material;
    Vector3 size{1, 1, 1};
    Vector3 pivot{0, 0, 0.5f};  // box centre relative to the object, as a fraction of size.z along +Z
    float fadeFactor = 1;       // 0 invisible .. 1 full
};

// Text drawn in the world at its object (labels, bubbles, boards).
class TextMesh final : public Component {
  public:
    enum class Anchor {
        UpperLeft,
        UpperCenter,
        UpperRight,
        MiddleLeft,
        MiddleCenter,
        MiddleRight,
        LowerLeft,
        LowerCenter,
        LowerRight
    };

    std::string text;
    Color color = Color::white();
    float characterSize = 0.1f;  // metres per font unit
    int fontSize = 32;
    Anchor anchor = Anchor::MiddleCenter;
    bool billboard = false;  // turn to face the camera
};

// Marks an object whose drawing turns to face the camera (health bars, sprites).
class Billboard final : public Component {
  public:
    bool lockVertical = false;  // turn only about the world's vertical axis
};

}  // namespace ew
