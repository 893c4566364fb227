// The renderer on a real OpenGL context (Mesa's software renderer under Xvfb in the test run): small
// scenes drawn into a small window and read back pixel by pixel.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Gl.h"
#include "GpuFixture.h"
#include "Renderer.h"
#include "UiBatch.h"
#include "client/Font.h"
#include "client/GameWindow.h"
#include "engine/Camera.h"
#include "engine/Particles.h"
#include "engine/Quality.h"
#include "engine/Render.h"
#include "engine/SceneObject.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "engine/UI.h"
#include "engine/World.h"

using namespace ew;
using namespace ew::client;

namespace {

constexpr int W = 160, H = 120;

struct Px {
    float r, g, b;
};

class Render : public GpuTest<W, H> {
  protected:
    void SetUp() override {
        if (!gpu->ok) GTEST_SKIP() << "no OpenGL 3.3 context: " << gpu->error;
        scope_ = std::make_unique<World::Scope>(world);
        Screen::Of(world).SetSize(W, H);
        auto* camObj = world.CreateObject("Camera");
        camObj->tag = "MainCamera";
        cam = camObj->AddComponent<Camera>();
        cam->clearFlags = Camera::ClearFlags::SolidColor;
        cam->backgroundColor = Color(0, 0, 0, 1);
        auto& rs = RenderSettings::Of(world);
        rs.fog = false;
        rs.ambientLight = Color(0.3f, 0.3f, 0.3f);
        rs.ambientIntensity = 1;
    }
    void TearDown() override { scope_.reset(); }

    SceneObject* Shape(MeshPtr mesh, MaterialPtr mat, Vector3 pos) {
        auto* o = world.CreateObject(mesh->name.empty() ? "Shape" : mesh->name);
        o->AddComponent<MeshFilter>()->mesh = std::move(mesh);
        o->AddComponent<MeshRenderer>()->materials = {std::move(mat)};
        o->transform().localPosition = pos;
        return o;
    }
    Light* Sun(Vector3 euler, float intensity = 1) {
        auto* o = world.CreateObject("Sun");
        auto* l = o->AddComponent<Light>();
        l->type = Light::Type::Directional;
        l->intensity = intensity;
        o->transform().SetRotation(Quaternion::Euler(euler));
        return l;
    }
    // A point light at `pos`.
    Light* Lamp(Vector3 pos, float range, float intensity = 1) {
        auto* l = world.CreateObject("Lamp")->AddComponent<Light>();
        l->range = range;
        l->intensity = intensity;
        l->transform().localPosition = pos;
        return l;
    }
    // A spot light at `pos` looking straight down, its cone `angle` degrees across (full brightness
    // within `innerAngle`).
    Light* SpotDown(Vector3 pos, float range, float angle, float innerAngle, float intensity,
                    Light::Shadows shadows) {
        auto* o = world.CreateObject("Spot");
        o->transform().localPosition = pos;
        o->transform().SetRotation(Quaternion::Euler(90, 0, 0));
        auto* l = o->AddComponent<Light>();
        l->type = Light::Type::Spot;
        l->range = range;
        l->spotAngle = angle;
        l->innerSpotAngle = innerAngle;
        l->intensity = intensity;
        l->shadows = shadows;
        return l;
    }
    // A decal 8 m across looking down from 1.5 m over the origin, its box reaching down to the floor.
    DecalProjector* RingDecal(MaterialPtr mat) {
        auto* ring = world.CreateObject("Ring");
        ring->transform().localPosition = Vector3(0, 1.5f, 0);
        ring->transform().SetRotation(Quaternion::Euler(90, 0, 0));
        auto* decal = ring->AddComponent<DecalProjector>();
        decal->size = Vector3(8, 8, 3);
        decal->material = std::move(mat);
        return decal;
    }
    // A plain grey floor block 10 m square from (0, 0, 0), and the camera 12 m over its middle looking
    // down.
    SceneObject* FloorBlockSeenFromAbove() {
        cam->transform().localPosition = Vector3(5, 12, 5);
        cam->transform().SetRotation(Quaternion::Euler(90, 0, 0));
        auto grass = Material::Create("Ground", Color(0.8f, 0.8f, 0.8f));
        grass->pattern = Material::Pattern::None;
        return Shape(Mesh::Terrain({10, 1, 10}, 2, 2, std::vector<float>(4, 0.0f)), grass, {0, 0, 0});
    }
    // Steps the world and draws one frame (the interface too); the pixels are read back.
    void Draw() {
        world.Advance(1.0 / 30);
        gpu->renderer.Render(world, W, H, 0, 1.0f / 30);
        gpu->renderer.DrawInterface(world, W, H, 0);
        pixels_.assign(W * H * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    }
    // x, y from the bottom-left, as the engine's screen space.
    Px At(int x, int y) const {
        const uint8_t* p = &pixels_[(static_cast<size_t>(y) * W + x) * 4];
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
    }
    Px Centre() const { return At(W / 2, H / 2); }
    static float Sum(Px p) { return p.r + p.g + p.b; }

    World world;
    Camera* cam = nullptr;

  private:
    std::unique_ptr<World::Scope> scope_;
    std::vector<uint8_t> pixels_;
};

}  // namespace

TEST_F(Render, AShapeInFrontIsDrawnLitAndTheRestIsTheClearColour) {
    Sun({0, 0, 0});  // shining along +Z: onto the faces that look at the camera
    Shape(Mesh::Box({2, 2, 2}), Material::Create("Red", Color(0.9f, 0.1f, 0.1f)), {0, 0, 6});
    Draw();
    Px c = Centre();
    EXPECT_GT(c.r, 0.6f);
    EXPECT_LT(c.g, 0.25f);
    EXPECT_LT(c.b, 0.25f);
    Px corner = At(2, 2);
    EXPECT_LT(Sum(corner), 0.02f);
    // Unlit by the sun, only the ambient light shows it: darker.
    for (auto* l : world.FindObjectsOfType<Light>()) l->SetEnabled(false);
    Draw();
    EXPECT_LT(Centre().r, c.r * 0.6f);
    EXPECT_GT(Centre().r, 0.1f);
}

TEST_F(Render, ObjectsBehindTheCameraOrOnHiddenLayersAreNotDrawn) {
    Sun({0, 0, 0});
    Shape(Mesh::Box({2, 2, 2}), Material::Create("A", Color(1, 1, 1)), {0, 0, -6});  // behind the camera
    auto* hidden = Shape(Mesh::Box({2, 2, 2}), Material::Create("B", Color(1, 1, 1)), {0, 0, 6});
    hidden->layer = 5;
    cam->cullingMask = ~(1u << 5);
    Draw();
    EXPECT_LT(Sum(Centre()), 0.02f);
    cam->cullingMask = ~0u;
    Draw();
    EXPECT_GT(Sum(Centre()), 1.0f);
}

TEST_F(Render, FogTurnsDistantShapesIntoTheFogColour) {
    Sun({0, 0, 0});
    auto& rs = RenderSettings::Of(world);
    rs.fog = true;
    rs.fogMode = RenderSettings::FogMode::Exponential;
    rs.fogDensity = 0.05f;
    rs.fogColor = Color(0.1f, 0.2f, 0.9f);
    auto mat = Material::Create("White", Color(1, 1, 1));
    auto* box = Shape(Mesh::Box({2, 2, 2}), mat, {0, 0, 4});
    Draw();
    Px nearPx = Centre();
    box->transform().localScale = Vector3(20, 20, 1);
    box->transform().localPosition = Vector3(0, 0, 70);
    Draw();
    Px farPx = Centre();
    EXPECT_GT(nearPx.r, 0.6f);
    EXPECT_LT(farPx.r, 0.2f);  // exp(-0.05 × 70) ≈ 3 % of the white is left
    EXPECT_GT(farPx.b, 0.75f);
}

// Each fog mode blends by its own formula, lit and unlit surfaces alike: the colour 20 m away, drawn
// without fog and then with it, must have moved towards the fog colour by exactly that mode's share.
TEST_F(Render, EachFogModeFadesByItsOwnFormulaLitAndUnlit) {
    Sun({0, 0, 0}, 0.5f);
    const Color fog(0.1f, 0.2f, 0.9f);
    struct Case {
        RenderSettings::FogMode mode;
        float left;  // the share of the surface's own colour left at 20 m
    };
    const Case cases[] = {
        {RenderSettings::FogMode::Linear, (45.0f - 20) / (45 - 5)},
        {RenderSettings::FogMode::Exponential, std::exp(-0.04f * 20)},
        {RenderSettings::FogMode::ExponentialSquared, std::exp(-(0.04f * 20) * (0.04f * 20))},
    };
    const MaterialPtr mats[] = {Material::Create("Lit", Color(0.5f, 0.4f, 0.3f)),
                                Material::Create("Flat", Color(0.8f, 0.6f, 0.2f), Material::Shader::Unlit)};
    auto* box = Shape(Mesh::Box({4, 4, 2}), mats[0], {0, 0, 21});  // its front face 20 m ahead
    auto& rs = RenderSettings::Of(world);
    rs.fogColor = fog;
    rs.fogDensity = 0.04f;
    rs.fogStartDistance = 5;
    rs.fogEndDistance = 45;
    for (const MaterialPtr& mat : mats) {
        box->GetComponent<MeshRenderer>()->materials = {mat};
        rs.fog = false;
        Draw();
        const Px clear = Centre();
        for (const Case& c : cases) {
            rs.fog = true;
            rs.fogMode = c.mode;
            Draw();
            const Px got = Centre();
            SCOPED_TRACE(mat->name + " fog mode " + std::to_string(static_cast<int>(c.mode)));
            EXPECT_NEAR(got.r, fog.r + (clear.r - fog.r) * c.left, 0.02f);
            EXPECT_NEAR(got.g, fog.g + (clear.g - fog.g) * c.left, 0.02f);
            EXPECT_NEAR(got.b, fog.b + (clear.b - fog.b) * c.left, 0.02f);
        }
    }
}

// Where a shape's triangles are small for their distance, the exponential fog is worked out at their
// corners and blended across them; where they are large it is worked out per pixel. A floor of cells
// of a quarter of a metre, and one of two triangles, each from under the eye to far ahead, both fade by
// the fog's own formula at every distance.
TEST_F(Render, ExponentialFogOnFineAndCoarseFloorsFollowsItsFormulaNearAndFar) {
    const Color fog(0.1f, 0.2f, 0.9f);
    auto& rs = RenderSettings::Of(world);
    rs.fogMode = RenderSettings::FogMode::Exponential;
    rs.fogColor = fog;
    rs.fogDensity = 0.04f;
    cam->farClipPlane = 200;
    cam->transform().localPosition = Vector3(10, 1.6f, 0.5f);
    cam->transform().SetRotation(Quaternion::Euler(12, 0, 0));
    const int columns = 81, rows = 241;
    auto unlit = Material::Create("Floor", Color(1, 1, 1), Material::Shader::Unlit);
    SceneObject* floors[] = {
        Shape(Mesh::Terrain({20, 1, 60}, columns, rows, std::vector<float>(columns * rows, 0.0f)), unlit,
              {0, 0, 0}),
        Shape(Mesh::Plane(20, 60), unlit, {10, 0, 30})};
    for (SceneObject* floor : floors) {
        SCOPED_TRACE(floor->name);
        for (SceneObject* other : floors) other->SetActive(other == floor);
        // The floor's own colour at each row, then the same rows in the fog.
        rs.fog = false;
        Draw();
        std::vector<Px> own;
        for (int y = 0; y < H; ++y) own.push_back(At(W / 2, y));
        rs.fog = true;
        Draw();
        const Vector3 eye = cam->transform().position();
        int checked = 0;
        float nearest = 1e9f, farthest = 0;
        for (int y = 0; y < H; y += 3) {
            const Ray ray = cam->ScreenPointToRay(Vector2(W / 2 + 0.5f, y + 0.5f));
            if (ray.direction.y >= -1e-3f) continue;
            const Vector3 hit = ray.origin + ray.direction * (-ray.origin.y / ray.direction.y);
            if (hit.z > 59) continue;
            const float d = Vector3::Distance(eye, hit), left = std::exp(-0.04f * d);
            const Px got = At(W / 2, y), clear = own[static_cast<size_t>(y)];
            SCOPED_TRACE("at " + std::to_string(d) + " m");
            EXPECT_NEAR(got.r, fog.r + (clear.r - fog.r) * left, 0.02f);
            EXPECT_NEAR(got.g, fog.g + (clear.g - fog.g) * left, 0.02f);
            EXPECT_NEAR(got.b, fog.b + (clear.b - fog.b) * left, 0.02f);
            nearest = std::min(nearest, d), farthest = std::max(farthest, d);
            ++checked;
        }
        EXPECT_GE(checked, 10);
        EXPECT_LT(nearest, 5.0f);
        EXPECT_GT(farthest, 30.0f);
    }
}

TEST_F(Render, ASpotLightLightsInsideItsConeOnly) {
    RenderSettings::Of(world).ambientLight = Color(0, 0, 0);
    cam->transform().localPosition = Vector3(0, 10, 0);
    cam->transform().SetRotation(Quaternion::Euler(90, 0, 0));  // looking straight down
    Shape(Mesh::Plane(40, 40), Material::Create("Ground", Color(0.8f, 0.8f, 0.8f)), {0, 0, 0});
    auto* spot = SpotDown({0, 6, 0}, 12, 30, 20, 3, Light::Shadows::None);
    spot->color = Color(1, 0.6f, 0.2f);
    Draw();
    Px lit = Centre();
    Px dark = At(5, 5);
    EXPECT_GT(lit.r, 0.5f);
    EXPECT_GT(lit.r, lit.b);  // the light's warm colour
    EXPECT_LT(Sum(dark), 0.05f);
    spot->SetEnabled(false);
    Draw();
    EXPECT_LT(Sum(Centre()), 0.05f);
}

TEST_F(Render, EmissionShowsInTheDarkAndUnlitIgnoresLight) {
    RenderSettings::Of(world).ambientLight = Color(0, 0, 0);
    auto glow = Material::Create("Glow", Color(0, 0, 0));
    glow->emissionColor = Color(1, 0.5f, 0);
    Shape(Mesh::Sphere(1), glow, {-1.2f, 0, 6});
    Shape(Mesh::Sphere(1), Material::Create("Flat", Color(0, 0.8f, 0), Material::Shader::Unlit),
          {1.2f, 0, 6});
    Draw();
    Px left = At(W / 2 - 16, H / 2), right = At(W / 2 + 16, H / 2);
    EXPECT_GT(left.r, 0.9f);
    EXPECT_NEAR(left.g, 0.5f, 0.1f);
    EXPECT_NEAR(right.g, 0.8f, 0.05f);
}

TEST_F(Render, TransparentSurfacesBlendOverWhatIsBehind) {
    Sun({0, 0, 0});
    Shape(Mesh::Box({6, 6, 1}), Material::Create("Back", Color(1, 0, 0)), {0, 0, 8});
    auto ghost = Material::Create("Ghost", Color(0, 0, 1, 0.5f), Material::Shader::Transparent);
    Shape(Mesh::Box({2, 2, 0.2f}), ghost, {0, 0, 4});
    Draw();
    Px c = Centre();
    EXPECT_GT(c.r, 0.3f);
    EXPECT_GT(c.b, 0.3f);
    // An extra material drawn over a shape (a highlight) shows on it.
    auto* front = world.FindObjectsOfType<MeshRenderer>().back();
    front->materials = {Material::Create("Solid", Color(0, 1, 0)),
                        Material::Create("Tint", Color(1, 1, 1, 0.5f), Material::Shader::Transparent)};
    Draw();
    c = Centre();
    EXPECT_GT(c.g, 0.6f);
    EXPECT_GT(c.r, 0.3f);  // whitened by the overlay
}

TEST_F(Render, ParticlesAreDrawnExceptAtTheCheapestQuality) {
    auto* o = world.CreateObject("Fire");
    o->transform().localPosition = Vector3(0, 0, 5);
    auto* ps = o->AddComponent<ParticleSystem>();
    ps->startSpeed = 0;
    ps->startSize = 3;
    ps->emissionRate = 200;
    ps->startLifetime = 5;
    ps->shapeRadius = 0.05f;
    ps->startColor = Color(1, 0.8f, 0.3f);
    for (int i = 0; i < 10; ++i) Draw();
    EXPECT_GT(Centre().r, 0.3f);
    EXPECT_GT(gpu->renderer.stats().particles, 10);
    QualitySettings::Of(world).SetQualityLevel(0);
    Draw();
    EXPECT_LT(Sum(Centre()), 0.02f);
    EXPECT_EQ(gpu->renderer.stats().particles, 0);
    QualitySettings::Of(world).SetQualityLevel(1);
}

TEST_F(Render, TheSkyTakesTheFogColourAtTheHorizon) {
    cam->clearFlags = Camera::ClearFlags::Skybox;
    auto& rs = RenderSettings::Of(world);
    rs.fog = true;
    rs.fogColor = Color(0.8f, 0.4f, 0.2f);
    Draw();
    Px horizon = Centre();
    EXPECT_NEAR(horizon.r, 0.8f, 0.08f);
    EXPECT_NEAR(horizon.g, 0.4f, 0.08f);
    Px up = At(W / 2, H - 2);
    EXPECT_LT(up.r, horizon.r);
}

TEST_F(Render, ScreenCanvasesDrawOverTheWorldWithTheirTexts) {
    Sun({0, 0, 0});
    Shape(Mesh::Box({20, 20, 1}), Material::Create("Wall", Color(1, 1, 1)), {0, 0, 6});
    auto* canvasObj = world.CreateObject("HUD");
    canvasObj->AddComponent<Canvas>();
    auto* panel = CreateUIObject(world, "Panel", canvasObj);
    panel->GetComponent<RectTransform>()->Set({0, 0}, {0, 0}, {0, 0}, {0, 0}, {80, 120});
    panel->AddComponent<Image>()->color = Color(0, 0, 0.6f);
    auto* label = CreateUIObject(world, "Label", panel);
    label->GetComponent<RectTransform>()->Stretch();
    auto* text = label->AddComponent<Text>();
    text->text = "WWWW";
    text->fontSize = 40;
    text->color = Color(1, 1, 0);
    text->alignment = TextAnchor::MiddleCenter;
    Draw();
    EXPECT_GT(At(120, 60).r, 0.6f);  // the wall, right of the panel
    EXPECT_LT(At(4, 4).r, 0.05f);    // the panel's blue
    EXPECT_GT(At(4, 4).b, 0.5f);
    int yellow = 0;
    for (int y = 40; y < 80; ++y)
        for (int x = 0; x < 80; ++x) yellow += At(x, y).r > 0.6f && At(x, y).g > 0.6f && At(x, y).b < 0.3f;
    EXPECT_GT(yellow, 30);  // glyph strokes
}

TEST_F(Render, WorldTextsAndWorldCanvasesFaceTheCameraWhenAsked) {
    // A text turned edge-on to the camera all but vanishes; billboarded, it faces the camera whatever
    // its own rotation.
    auto* t = world.CreateObject("Label");
    t->transform().localPosition = Vector3(0, 0, 4);
    t->transform().SetRotation(Quaternion::Euler(0, 90, 0));  // edge-on to the camera
    auto* tm = t->AddComponent<TextMesh>();
    tm->text = "WWW";
    tm->color = Color(1, 1, 1);
    tm->characterSize = 0.2f;
    tm->fontSize = 32;
    Draw();
    int lit = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) lit += Sum(At(x, y)) > 1.5f;
    EXPECT_LT(lit, 20);  // edge-on: next to nothing
    tm->billboard = true;
    Draw();
    lit = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) lit += Sum(At(x, y)) > 1.5f;
    EXPECT_GT(lit, 100);
    t->SetActive(false);

    // A health bar: a world-space canvas with a filled image, turned to the camera by a Billboard.
    auto* bar = world.CreateObject("Bar");
    bar->transform().localPosition = Vector3(0, 0, 4);
    bar->transform().SetRotation(Quaternion::Euler(0, 90, 0));
    bar->transform().localScale = Vector3(0.01f, 0.01f, 0.01f);
    auto* canvas = bar->AddComponent<Canvas>();
    canvas->renderMode = Canvas::RenderMode::WorldSpace;
    bar->AddComponent<RectTransform>()->sizeDelta = Vector2(200, 40);
    bar->AddComponent<Billboard>();
    auto* fill = CreateUIObject(world, "Fill", bar);
    fill->GetComponent<RectTransform>()->Stretch();
    auto* img = fill->AddComponent<Image>();
    img->color = Color(1, 0, 0);
    img->type = Image::Type::Filled;
    img->fillMethod = Image::FillMethod::Horizontal;
    img->SetFillAmount(0.5f);
    Draw();
    // Two metres wide at four metres: the left half is red, the right half is not.
    Px left = At(W / 2 - 10, H / 2), right = At(W / 2 + 10, H / 2);
    EXPECT_GT(left.r, 0.8f);
    EXPECT_LT(right.r, 0.1f);
}

TEST_F(Render, ADecalLooksDownOntoTheGroundWithItsPicture) {
    RenderSettings::Of(world).ambientLight = Color(0.2f, 0.2f, 0.2f);
    cam->transform().localPosition = Vector3(0, 12, 0);
    cam->transform().SetRotation(Quaternion::Euler(90, 0, 0));
    Shape(Mesh::Plane(40, 40), Material::Create("Ground", Color(0.5f, 0.5f, 0.5f)), {0, 0, 0});
    auto mat = Material::Create("FireRing", Color(1, 0.3f, 0, 1), Material::Shader::Transparent);
    mat->texture = "ring";
    DecalProjector* decal = RingDecal(mat);
    Draw();
    // Twelve metres up with a 60° view: the 4 m ring's rim is about 23 % of the height off the centre.
    Px centre = Centre();
    int ringed = 0;
    for (int x = 0; x < W; ++x) {
        Px p = At(x, H / 2);
        ringed += p.r > 0.6f && p.b < 0.2f;
    }
    EXPECT_LT(centre.r, 0.3f);  // the ring's middle shows the ground
    EXPECT_GE(ringed, 2);       // both sides of the rim
    decal->fadeFactor = 0;
    Draw();
    ringed = 0;
    for (int x = 0; x < W; ++x) ringed += At(x, H / 2).r > 0.6f;
    EXPECT_EQ(ringed, 0);
}

// A ring decal is drawn as the band where its picture shows, not its whole quad: from every side it
// must colour every pixel the quad would, as brightly, its soft edges included. (It may be a little
// brighter in a few pixels: on the far side, where the ring is thin on the screen, the software
// renderer draws the whole quad's rim with small steps that the band does not have.)
TEST_F(Render, ARingDecalDrawnAsItsBandMatchesItsWholeQuadFromEverySide) {
    struct View {
        const char* name;
        Vector3 position, euler;
        bool band;  // the band is drawn (not the quad)
    };
    const View views[] = {
        {"overhead", {0, 12, 0}, {90, 0, 0}, true},
        {"oblique", {1, 4, -10}, {20, 10, 0}, true},
        {"low", {0, 1.6f, -8}, {8, 0, 0}, true},
        {"grazing", {0, 0.8f, -9}, {4, 0, 0}, false},
        {"inside by the rim, part of it behind", {0, 1.7f, -3}, {25, 30, 0}, true},
        {"overhead, near", {2, 2.5f, 0}, {90, 0, 0}, true},
        {"far and flat", {0, 1.5f, -40}, {1, 0, 0}, false},
    };
    auto mat = Material::Create("Glow", Color(1, 0.55f, 0.2f, 0.6f), Material::Shader::Transparent);
    mat->pattern = Material::Pattern::Ring;
    mat->blend = Material::Blend::Additive;
    DecalProjector* decal = RingDecal(mat);
    // The quad as the renderer makes it from the projector (no ground below: the box's centre).
    const Transform& t = decal->transform();
    Vector3 centre = t.position() + t.forward() * (0.5f * decal->size.z);
    Vector3 r = t.right() * (decal->size.x * 0.5f), u = t.up() * (decal->size.y * 0.5f);
    const Vector3 corners[4] = {centre - r - u, centre + r - u, centre + r + u, centre - r + u};
    std::vector<uint8_t> drawn(W * H * 4), quad(W * H * 4);
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        cam->transform().localPosition = v.position;
        cam->transform().SetRotation(Quaternion::Euler(v.euler));
        Draw();
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
        const Matrix4x4 vp = cam->viewProjectionMatrix();
        std::vector<RingPoint> band;
        EXPECT_EQ(RingBand(corners, 0.07f, vp, W, H, band), v.band);
        // The same ring as the whole quad, by the interface batch the renderer draws decals with.
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        gpu->ui.Begin(vp, 0);
        gpu->ui.AddQuad3D(corners, mat->color, client::Shape::Ring, 0.07f);
        gpu->ui.End();
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, quad.data());
        int lit = 0, dimmer = 0;
        double sumDrawn = 0, sumQuad = 0;
        for (size_t i = 0; i < drawn.size(); i += 4) {
            lit += quad[i] > 8;
            for (size_t c = 0; c < 3; ++c) {
                dimmer += quad[i + c] - drawn[i + c] > 2;
                sumDrawn += drawn[i + c], sumQuad += quad[i + c];
            }
        }
        EXPECT_GT(lit, 20);  // the ring shows
        EXPECT_EQ(dimmer, 0);
        EXPECT_NEAR(sumDrawn, sumQuad, sumQuad * 0.02);
    }
}

TEST_F(Render, TheCheapestQualityDrawsLessFarAway) {
    Sun({0, 0, 0});
    cam->farClipPlane = 500;
    auto* far = Shape(Mesh::Box({1, 1, 1}), Material::Create("Far", Color(1, 1, 1)), {0, 0, 110});
    far->transform().localScale = Vector3(30, 30, 1);
    Draw();
    EXPECT_GT(Sum(Centre()), 1.5f);                 // level 1 draws to 150 m
    QualitySettings::Of(world).SetQualityLevel(0);  // 80 m
    Draw();
    EXPECT_LT(Sum(Centre()), 0.02f);
    EXPECT_GE(gpu->renderer.stats().meshesCulled, 1);
    QualitySettings::Of(world).SetQualityLevel(1);
}

TEST_F(Render, SmallShapesCastASoftContactShadowWithinTheShadowDistance) {
    RenderSettings::Of(world).ambientLight = Color(0.8f, 0.8f, 0.8f);
    cam->transform().localPosition = Vector3(3, 10, 0);  // right above the ball
    cam->transform().SetRotation(Quaternion::Euler(90, 0, 0));
    Shape(Mesh::Box({40, 1, 40}), Material::Create("Floor", Color(1, 1, 1)),
          {0, -0.5f, 0});  // a slab, top at 0
    auto* ball = Shape(Mesh::Sphere(0.5f), Material::Create("Ball", Color(1, 1, 1)), {3, 0.5f, 0});
    Draw();
    // Seen from above the blot shows around the ball's foot: the ground just outside the ball's outline
    // is darker than the ground far away.
    auto groundAt = [&](Vector3 p) {
        Vector3 sp = cam->WorldToScreenPoint(p);
        return Sum(At(static_cast<int>(sp.x), static_cast<int>(sp.y)));
    };
    float beside = groundAt({3.75f, 0, 0}), far = groundAt({-5, 0, 3});
    EXPECT_LT(beside, far - 0.1f);
    QualitySettings::Of(world).SetQualityLevel(0);  // no shadows at the cheapest level
    Draw();
    EXPECT_NEAR(groundAt({3.75f, 0, 0}), groundAt({-5, 0, 3}), 0.03f);
    QualitySettings::Of(world).SetQualityLevel(1);
    // Lifted well above the ground, the shadow is gone.
    ball->transform().localPosition = Vector3(3, 5, 0);
    cam->transform().localPosition = Vector3(3, 20, 0);
    Draw();
    EXPECT_NEAR(groundAt({3.75f, 0, 0}), groundAt({-5, 0, 3}), 0.03f);
}

TEST_F(Render, ASunBelowTheHorizonLightsNothing) {
    RenderSettings::Of(world).ambientLight = Color(0, 0, 0);
    auto* box = Shape(Mesh::Box({2, 2, 2}), Material::Create("White", Color(1, 1, 1)), {0, 0, 6});
    cam->transform().localPosition = Vector3(0, -5, 6);
    cam->transform().SetRotation(Quaternion::Euler(-90, 0, 0));  // looking up at the box's underside
    Light* sun = Sun({-90, 0, 0});  // shining straight up: from below the horizon
    Draw();
    EXPECT_LT(Sum(Centre()), 0.05f);
    sun->transform().SetRotation(Quaternion::Euler(90, 0, 0));  // noon: lights the top, not the underside
    box->transform().localPosition = Vector3(0, 0, 6);
    Draw();
    EXPECT_LT(Sum(Centre()), 0.05f);
    cam->transform().localPosition = Vector3(0, 5, 6);
    cam->transform().SetRotation(Quaternion::Euler(90, 0, 0));
    Draw();
    EXPECT_GT(Sum(Centre()), 2.5f);
}

TEST_F(Render, AtReducedResolutionTheWorldIsScaledUpAndTheInterfaceStaysSharp) {
    Sun({0, 0, 0});
    Shape(Mesh::Box({2, 2, 2}), Material::Create("Red", Color(0.9f, 0.1f, 0.1f)), {0, 0, 6});
    auto* canvasObj = world.CreateObject("HUD");
    canvasObj->AddComponent<Canvas>();
    auto* dot = CreateUIObject(world, "Dot", canvasObj);
    dot->GetComponent<RectTransform>()->Set({0, 0}, {0, 0}, {0, 0}, {10, 10}, {3, 3});
    dot->AddComponent<Image>()->color = Color(0, 1, 0);
    gpu->renderer.SetResolutionScale(0.5f);
    Draw();
    gpu->renderer.SetResolutionScale(1);
    Px c = Centre();
    EXPECT_GT(c.r, 0.6f);  // the box fills the middle as at full resolution
    EXPECT_LT(c.g, 0.25f);
    EXPECT_LT(Sum(At(2, H - 3)), 0.05f);
    // A 3-pixel interface element keeps its exact pixels.
    for (int y = 10; y < 13; ++y)
        for (int x = 10; x < 13; ++x) EXPECT_GT(At(x, y).g, 0.9f) << x << "," << y;
    EXPECT_LT(At(13, 11).g, 0.1f);
    EXPECT_LT(At(9, 11).g, 0.1f);
}

TEST_F(Render, AnOutlineMaterialDrawsARimAroundTheShapeAndNothingOverIt) {
    Sun({0, 0, 0});
    auto* box = Shape(Mesh::Box({2, 2, 2}), Material::Create("Log", Color(0.5f, 0.35f, 0.2f)), {0, 0, 8});
    auto* mr = box->GetComponent<MeshRenderer>();
    // The box spans ±1 m at 8 m with a 60° view: its edges are 1/(8 tan 30°) of the half height off the
    // centre, about 13 pixels; the pixels just outside them are the rim.
    Draw();
    Px inside = Centre();
    auto rimPixels = [&] {
        int n = 0;
        for (int x = 0; x < W; ++x)
            for (int y = 0; y < H; ++y) {
                Px p = At(x, y);
                n += p.r > 0.8f && p.g > 0.7f && p.b < 0.3f;
            }
        return n;
    };
    EXPECT_EQ(rimPixels(), 0);
    Px right = At(W / 2 + 16, H / 2);
    EXPECT_LT(Sum(right), 0.02f);  // the clear colour beside the box

    auto outline = Material::Create("Outline", Color(1, 0.85f, 0.2f));
    mr->materials.push_back(outline);
    Draw();
    // A closed rim of the outline's colour: beside, above and below the box.
    EXPECT_GT(rimPixels(), 40);
    auto isRim = [](Px p) { return p.r > 0.8f && p.g > 0.7f && p.b < 0.3f; };
    bool rimRight = false, rimAbove = false;
    for (int d = 10; d < 24; ++d) {
        rimRight = rimRight || isRim(At(W / 2 + d, H / 2));
        rimAbove = rimAbove || isRim(At(W / 2, H / 2 + d));
    }
    EXPECT_TRUE(rimRight);
    EXPECT_TRUE(rimAbove);
    // The shape itself keeps its own colour: the outline is not painted over it.
    EXPECT_NEAR(Centre().r, inside.r, 0.02f);
    EXPECT_NEAR(Centre().b, inside.b, 0.02f);
    // Something in front hides the rim as it hides the shape.
    auto* wall = Shape(Mesh::Box({6, 6, 0.5f}), Material::Create("Wall", Color(0, 0, 0.8f)), {0, 0, 4});
    Draw();
    EXPECT_EQ(rimPixels(), 0);
    wall->SetActive(false);
    // Taken off (the material list restored), nothing is left.
    mr->materials.pop_back();
    Draw();
    EXPECT_EQ(rimPixels(), 0);
    EXPECT_NEAR(Centre().r, inside.r, 0.02f);
}

TEST_F(Render, ASlotWidgetShowsItsIconAmountWaterDropAndHighlightFrame) {
    // A slot widget as the HUD's slot row holds it: the tile, the item's icon, the amount at the lower
    // right, the water-drop mark at the upper left and the highlight frame around it all.
    auto* canvasObj = world.CreateObject("HUD");
    canvasObj->AddComponent<Canvas>();
    auto* slot = CreateUIObject(world, "Slot", canvasObj);
    slot->GetComponent<RectTransform>()->Set({0, 0}, {0, 0}, {0, 0}, {15, 15}, {90, 90});
    slot->GetComponent<RectTransform>()->pivot = {0, 0};
    slot->AddComponent<Image>()->sprite = "slot_background";
    auto part = [&](const char* name, Vector2 pos, Vector2 size) {
        auto* o = CreateUIObject(world, name, slot);
        o->GetComponent<RectTransform>()->Set({0, 0}, {0, 0}, {0, 0}, pos, size);
        o->GetComponent<RectTransform>()->pivot = {0, 0};
        return o;
    };
    auto* icon = part("Icon", {10, 10}, {70, 70})->AddComponent<Image>();
    icon->sprite = "icon_heathkit";
    auto* amount = part("Amount", {50, 2}, {38, 30})->AddComponent<Text>();
    amount->fontSize = 26;
    amount->color = Color(1, 1, 1);
    amount->alignment = TextAnchor::LowerRight;
    auto* drop = part("Drop", {2, 62}, {26, 26});
    drop->AddComponent<Image>()->sprite = "icon_water_drop";
    auto* frame = part("Highlight", {0, 0}, {90, 90});
    frame->AddComponent<Image>()->sprite = "slot_highlight";
    frame->SetActive(false);
    drop->SetActive(false);

    auto count = [&](int x0, int y0, int x1, int y1, auto pred) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += pred(At(x, y));
        return n;
    };
    auto red = [](Px p) { return p.r > 0.6f && p.g < 0.35f && p.b < 0.35f; };
    auto white = [](Px p) { return p.r > 0.85f && p.g > 0.85f && p.b > 0.85f; };
    auto gold = [](Px p) { return p.r > 0.75f && p.g > 0.5f && p.g < 0.85f && p.b < 0.4f; };
    auto blue = [](Px p) { return p.b > 0.7f && p.r < 0.5f; };
    Draw();
    // The health kit: a red box with a white cross in the icon's square; no frame, no mark, no number.
    int kitRed = count(25, 25, 95, 95, red), kitWhite = count(25, 25, 95, 95, white);
    EXPECT_GT(kitRed, 1500);
    EXPECT_GT(kitWhite, 200);
    EXPECT_EQ(count(15, 15, 105, 105, gold), 0);
    EXPECT_EQ(count(17, 77, 43, 103, blue), 0);
    int iconAlone = count(45, 50, 95, 95, red), digitAlone = count(65, 17, 103, 47, white);

    amount->text = "3";
    drop->SetActive(true);
    frame->SetActive(true);
    Draw();
    // The frame runs along the widget's edges and leaves the icon as it was.
    EXPECT_GT(count(15, 15, 105, 20, gold), 200);
    EXPECT_GT(count(15, 15, 20, 105, gold), 200);
    EXPECT_EQ(count(25, 25, 95, 95, gold), 0);
    EXPECT_EQ(count(45, 50, 95, 95, red), iconAlone);
    // The wet mark in its corner, and the amount's digit at the lower right.
    EXPECT_GT(count(17, 77, 43, 103, blue), 120);
    EXPECT_GT(count(65, 17, 103, 47, white), digitAlone + 20);
}

// The sun's shadow map: a slab floating over the floor darkens the floor under it (not a contact blot:
// it is 2 m up), and only at levels with a shadow distance.
TEST_F(Render, TheSunCastsShadowsFromItsMapAtLevelsWithShadows) {
    RenderSettings::Of(world).ambientLight = Color(0.2f, 0.2f, 0.2f);
    Sun({90, 0, 0}, 1.2f);  // noon
    cam->transform().localPosition = Vector3(0, 12, 0);
    cam->transform().SetRotation(Quaternion::Euler(90, 0, 0));
    Shape(Mesh::Box({40, 1, 40}), Material::Create("Floor", Color(1, 1, 1)), {0, -0.5f, 0});
    Shape(Mesh::Box({2, 0.2f, 2}), Material::Create("Roof", Color(1, 1, 1)), {3, 2, 0});
    auto floorAt = [&](Vector3 p) {
        Vector3 sp = cam->WorldToScreenPoint(p);
        return Sum(At(static_cast<int>(sp.x), static_cast<int>(sp.y)));
    };
    // Beside the roof (seen past its edge), under its far corner along the view: the ground between
    // the roof's outline and the shadow's is at x = 3 ± 1.2 seen from above straight down, so compare
    // a point just outside the roof's outline in screen space is hard; look from the side instead.
    cam->transform().localPosition = Vector3(-6, 8, 0);
    cam->transform().SetRotation(Quaternion::Euler(60, 90, 0));
    Draw();
    float under = floorAt({3, 0, 0.6f}), open = floorAt({-2, 0, 0.6f});
    EXPECT_LT(under, open - 0.3f) << "the floor under the roof is in its shadow";
    QualitySettings::Of(world).SetQualityLevel(0);
    Draw();
    EXPECT_NEAR(floorAt({3, 0, 0.6f}), floorAt({-2, 0, 0.6f}), 0.05f) << "no shadows at the cheapest level";
}

// The first spot light with shadows (the campfire's) casts them from its own map: a post between the
// light and a wall leaves a dark stripe on the floor behind it.
TEST_F(Render, AShadowedSpotLightCastsShadowsFromItsOwnMap) {
    RenderSettings::Of(world).ambientLight = Color(0.05f, 0.05f, 0.05f);
    Shape(Mesh::Box({40, 1, 40}), Material::Create("Floor", Color(1, 1, 1)), {0, -0.5f, 0});
    Shape(Mesh::Box({0.6f, 3, 0.6f}), Material::Create("Post", Color(1, 1, 1)), {1.5f, 1.5f, 0});
    auto* lamp = SpotDown({0, 4, 0}, 20, 120, 100, 2, Light::Shadows::Soft);
    cam->transform().localPosition = Vector3(0, 14, 0);
    cam->transform().SetRotation(Quaternion::Euler(90, 0, 0));
    auto floorAt = [&](Vector3 p) {
        Vector3 sp = cam->WorldToScreenPoint(p);
        return Sum(At(static_cast<int>(sp.x), static_cast<int>(sp.y)));
    };
    Draw();
    // Behind the post seen from the lamp (further out along +x) against the same distance on the other
    // side.
    float behind = floorAt({4.5f, 0, 0}), mirror = floorAt({-4.5f, 0, 0});
    EXPECT_LT(behind, mirror * 0.6f);
    lamp->shadows = Light::Shadows::None;
    Draw();
    EXPECT_NEAR(floorAt({4.5f, 0, 0}), floorAt({-4.5f, 0, 0}), 0.05f);
}

// Repeated shapes of one mesh and material are drawn together: a forest of a hundred trunks costs a
// handful of draw calls, and every trunk is still drawn.
TEST_F(Render, RepeatedShapesAreDrawnInstancedInFewCalls) {
    cam->transform().localPosition = Vector3(0, 30, -30);
    cam->transform().SetRotation(Quaternion::Euler(45, 0, 0));
    QualitySettings::Of(world).SetQualityLevel(0);  // no shadow pass in the counts
    auto bark = Material::Create("Trunk", Color(0.5f, 0.3f, 0.2f));
    auto trunk = Mesh::Cylinder(0.3f, 3);
    for (int i = 0; i < 100; ++i)
        Shape(trunk, bark, {static_cast<float>(i % 10) * 2 - 9, 1.5f, static_cast<float>(i / 10) * 2 - 9});
    Draw();
    const RenderStats& st = gpu->renderer.stats();
    EXPECT_EQ(st.meshesDrawn, 100);
    // Near trunks at full detail, far ones coarser: at most two batches.
    EXPECT_LE(st.drawCalls, 2 + 2);  // + the interface's and the sky's calls at most
}

// A declared additive blend adds light whatever the material is called; a plain name with no
// declaration draws as it always did (covering).
TEST_F(Render, ADeclaredBlendWinsOverTheName) {
    RenderSettings::Of(world).ambientLight = Color(1, 1, 1);
    cam->transform().localPosition = Vector3(0, 0, -5);
    Shape(Mesh::Box({6, 6, 0.1f}), Material::Create("Wall", Color(0, 0, 0.5f)), {0, 0, 2});
    auto glass = Material::Create("Plain", Color(0.6f, 0, 0, 0.999f), Material::Shader::Transparent);
    auto* pane = Shape(Mesh::Box({1, 1, 0.1f}), glass, {0, 0, 0});
    Draw();
    Px covered = Centre();
    EXPECT_LT(covered.b, 0.05f) << "an opaque-alpha pane covers the wall";
    glass->blend = Material::Blend::Additive;
    pane->name = "SomethingElse";
    Draw();
    Px added = Centre();
    EXPECT_GT(added.r, 0.5f);
    EXPECT_GT(added.b, 0.4f) << "an additive pane lets the wall through";
}

// Copies of a thing often carry materials of their own that are equal in every way drawn: they share
// draw calls. A copy whose colour differs is still drawn in its own colour.
TEST_F(Render, EqualMaterialCopiesShareDrawCallsAndADifferentCopyKeepsItsColour) {
    Sun({90, 0, 0});
    cam->transform().localPosition = Vector3(0, 30, 0);
    cam->transform().SetRotation(Quaternion::Euler(90, 0, 0));  // looking straight down
    QualitySettings::Of(world).SetQualityLevel(0);              // no shadow pass in the counts
    auto grey = Material::Create("Stone", Color(0.5f, 0.5f, 0.5f));
    auto stone = Mesh::Box({1.5f, 1.5f, 1.5f});
    std::vector<SceneObject*> stones;
    for (int i = 0; i < 64; ++i)
        stones.push_back(Shape(stone, grey->Clone(),
                               {static_cast<float>(i % 8) * 2 - 7, 0, static_cast<float>(i / 8) * 2 - 7}));
    Draw();
    const int shared = gpu->renderer.stats().drawCalls;
    EXPECT_EQ(gpu->renderer.stats().meshesDrawn, 64);
    EXPECT_LE(shared, 1 + 2);  // + the interface's and the sky's calls at most
    // The stone in the middle of the view (x 1, z 1) turns red: one batch more, and it shows red.
    SceneObject* middle = stones[static_cast<size_t>(4 * 8 + 4)];
    ASSERT_NEAR(middle->transform().position().x, 1, 1e-4f);
    middle->GetComponent<MeshRenderer>()->materials[0]->color = Color(0.9f, 0.1f, 0.1f);
    cam->transform().localPosition = Vector3(1, 30, 1);
    Draw();
    EXPECT_EQ(gpu->renderer.stats().drawCalls, shared + 1);
    Px c = Centre();
    EXPECT_GT(c.r, 0.5f);
    EXPECT_LT(c.g, 0.2f);
    // Its neighbours stay grey.
    Px beside = At(W / 2 + 2 * H / 30 * 2, H / 2);  // about two metres to the side at this height
    EXPECT_NEAR(beside.r, beside.g, 0.05f);
}

// A floor of many height-field blocks is drawn in a few calls, and what is drawn follows the blocks:
// a block raised, moved away or removed shows so in the next frame.
TEST_F(Render, FloorBlocksAreJoinedIntoFewCallsAndFollowTheirBlocks) {
    Sun({90, 0, 0});
    cam->transform().localPosition = Vector3(20, 60, 20);
    cam->transform().SetRotation(Quaternion::Euler(90, 0, 0));
    QualitySettings::Of(world).SetQualityLevel(0);
    auto grass = Material::Create("Ground", Color(0.3f, 0.6f, 0.2f));
    grass->pattern = Material::Pattern::None;
    constexpr int n = 5;
    std::vector<SceneObject*> blocks;
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x)
            blocks.push_back(Shape(Mesh::Terrain({10, 1, 10}, n, n, std::vector<float>(n * n, 0.0f)),
                                   grass->Clone(), {x * 10.0f, 0, z * 10.0f}));
    Draw();
    // The 16 blocks lie in four of the 20 m areas the ground is joined by: one call each at most.
    EXPECT_LE(gpu->renderer.stats().drawCalls, 4 + 2);
    // The view is 60 m up over the middle of the 40 m floor: (x, z) in metres to a pixel.
    auto pixelOf = [&](float x, float z) {
        float perMetre = H / 2 / (60 * std::tan(30 * Mathf::Deg2Rad));
        return At(W / 2 + static_cast<int>((x - 20) * perMetre),
                  H / 2 + static_cast<int>((z - 20) * perMetre));
    };
    Px flat = pixelOf(5, 5);
    EXPECT_GT(flat.g, 0.3f);
    // The corner block (0, 0) is moved out of the view: its ground is gone, the others stay.
    blocks[0]->transform().localPosition = Vector3(500, 0, 0);
    Draw();
    EXPECT_LT(Sum(pixelOf(5, 5)), 0.05f);
    EXPECT_GT(pixelOf(15, 5).g, 0.3f);
    // A block whose heights are replaced by a slope is drawn sloped: lit differently from the flat ones.
    blocks[0]->transform().localPosition = Vector3(0, 0, 0);
    std::vector<float> slope(n * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) slope[static_cast<size_t>(r * n + c)] = static_cast<float>(c) * 2.5f;
    auto* mf = blocks[0]->GetComponent<MeshFilter>();
    mf->mesh = Mesh::Terrain({10, 1, 10}, n, n, slope);
    Draw();
    Px sloped = pixelOf(5, 5);
    EXPECT_LT(sloped.g, flat.g - 0.05f) << "a 45 degree slope under a sun straight above is darker";
    EXPECT_NEAR(pixelOf(15, 5).g, flat.g, 0.03f);
    // Removed: gone from the picture.
    world.Destroy(blocks[0]);
    Draw();
    EXPECT_LT(Sum(pixelOf(5, 5)), 0.05f);
}

// Programs are made for a few light counts (the view's lights rounded up): every light of the view adds
// its share, and the slots beyond them add nothing, whatever the count.
TEST_F(Render, EveryLocalLightAddsItsShareWhateverTheirCount) {
    RenderSettings::Of(world).ambientLight = Color(0, 0, 0);
    cam->transform().localPosition = Vector3(0, 10, 0);
    cam->transform().SetRotation(Quaternion::Euler(90, 0, 0));
    Shape(Mesh::Plane(40, 40), Material::Create("Ground", Color(1, 1, 1)), {0, 0, 0});
    std::vector<Light*> lamps;
    for (int i = 0; i < 6; ++i) {
        auto* l = Lamp({0.1f * static_cast<float>(i), 2, 0}, 8, 0.12f);
        l->SetEnabled(false);
        lamps.push_back(l);
    }
    Draw();
    EXPECT_LT(Sum(Centre()), 0.02f);
    lamps[0]->SetEnabled(true);
    Draw();
    const float one = Centre().r;
    ASSERT_GT(one, 0.05f);
    for (int count : {2, 3, 5, 6}) {
        for (int i = 0; i < 6; ++i) lamps[static_cast<size_t>(i)]->SetEnabled(i < count);
        Draw();
        EXPECT_NEAR(Centre().r, one * static_cast<float>(count), 0.03f + 0.04f * one * count)
            << count << " lights";
        EXPECT_NEAR(Centre().r, Centre().b, 0.02f);
    }
}

// What no local light can reach is drawn without them; a wide surface whose middle is far from a
// lamp is still lit where the lamp stands over it.
TEST_F(Render, AWideSurfaceIsLitByALampOverItsEdgeAndFarShapesAreNot) {
    RenderSettings::Of(world).ambientLight = Color(0, 0, 0);
    cam->transform().localPosition = Vector3(15, 10, 15);
    cam->transform().SetRotation(Quaternion::Euler(90, 0, 0));
    Shape(Mesh::Plane(40, 40), Material::Create("Ground", Color(1, 1, 1)), {0, 0, 0});
    auto* lamp = Lamp({15, 1, 15}, 4);
    Draw();
    EXPECT_GT(Centre().r, 0.3f) << "the plane's middle is 21 m away, its corner under the lamp";
    lamp->range = 0.5f;  // now it reaches nothing
    Draw();
    EXPECT_LT(Sum(Centre()), 0.02f);
}

// A floor block that local lights reach is divided and lit per vertex; it must look as the same
// square lit per pixel (a plane), under a point lamp and a shadowed spot light with a sharp cone edge.
// (A block's cell carries a slight brightness of its own: the plane's pixels are scaled by it.)
TEST_F(Render, AFloorBlockLitPerVertexLooksAsOneLitPerPixel) {
    RenderSettings::Of(world).ambientLight = Color(0.1f, 0.1f, 0.1f);
    auto* block = FloorBlockSeenFromAbove();
    auto* plane = Shape(Mesh::Plane(10, 10), block->GetComponent<MeshRenderer>()->materials[0], {5, 0, 5});
    auto* lamp = Lamp({3, 1.5f, 4}, 5, 0.6f);
    auto* spot = SpotDown({6, 5, 6}, 12, 70, 64, 0.5f, Light::Shadows::Soft);
    const float perMetre = H / 2 / (12 * std::tan(30 * Mathf::Deg2Rad));
    auto grid = [&] {
        std::vector<Px> px;
        for (float z = 0.5f; z < 10; z += 0.75f)
            for (float x = 0.5f; x < 10; x += 0.75f)
                px.push_back(At(W / 2 + static_cast<int>((x - 5) * perMetre),
                                H / 2 + static_cast<int>((z - 5) * perMetre)));
        return px;
    };
    // The two surfaces' own brightness, under a plain white ambient light only.
    auto& rs = RenderSettings::Of(world);
    lamp->SetEnabled(false);
    spot->SetEnabled(false);
    rs.ambientLight = Color(0.9f, 0.9f, 0.9f);
    block->SetActive(false);
    Draw();
    const float planeOwn = Centre().r;
    block->SetActive(true);
    plane->SetActive(false);
    Draw();
    const float blockOwn = Centre().r;
    ASSERT_GT(planeOwn, 0.3f);
    const float k = blockOwn / planeOwn;
    rs.ambientLight = Color(0.1f, 0.1f, 0.1f);
    lamp->SetEnabled(true);
    spot->SetEnabled(true);
    block->SetActive(false);
    plane->SetActive(true);
    Draw();
    const std::vector<Px> perPixel = grid();
    block->SetActive(true);
    plane->SetActive(false);
    Draw();
    const std::vector<Px> perVertex = grid();
    float brightest = 0;
    for (size_t i = 0; i < perPixel.size(); ++i) {
        brightest = std::max(brightest, perPixel[i].r);
        EXPECT_NEAR(perVertex[i].r, perPixel[i].r * k, 0.03f) << "sample " << i;
        EXPECT_NEAR(perVertex[i].g, perPixel[i].g * k, 0.03f) << "sample " << i;
    }
    EXPECT_GT(brightest, 0.5f) << "the lights reach the floor";
}

// A floor block the shadowed spot reaches in part is drawn in two: the part in its cone with the cone's
// edge and the shadow lookup per pixel, the rest without them. The post's shadow still falls on the
// block, the cone still ends where it did, and beyond it the block shows only the other lamp. Another
// block of the same mesh, under a lamp of its own out of the spot's reach, does not change that (the
// split depends on where each block lies).
TEST_F(Render, AFloorBlockThatTheShadowedSpotReachesInPartStillTakesItsShadow) {
    RenderSettings::Of(world).ambientLight = Color(0.05f, 0.05f, 0.05f);
    SceneObject* block = FloorBlockSeenFromAbove();
    Shape(block->GetComponent<MeshFilter>()->mesh, block->GetComponent<MeshRenderer>()->materials[0],
          {30, 0, 0});
    Lamp({35, 1, 5}, 4);
    auto* post = Shape(Mesh::Box({0.5f, 2, 0.5f}), Material::Create("Post", Color(1, 1, 1)), {5.8f, 1, 5});
    // A disc of 2.8 m about (5, 5) on the floor.
    SpotDown({5, 4, 5}, 12, 70, 60, 1.5f, Light::Shadows::Soft);
    Lamp({9, 1, 9}, 3, 0.8f);  // over a corner the spot does not reach
    auto floorAt = [&](Vector3 p) {
        Vector3 sp = cam->WorldToScreenPoint(p);
        return Sum(At(static_cast<int>(sp.x), static_cast<int>(sp.y)));
    };
    Draw();
    const float behind = floorAt({6.6f, 0, 5}), mirror = floorAt({3.4f, 0, 5});
    const float beyond = floorAt({1, 0, 9}), corner = floorAt({8.6f, 0, 8.6f});
    EXPECT_GT(mirror, 1.0f) << "the spot lights the floor in its cone";
    EXPECT_LT(behind, mirror * 0.6f) << "the post's shadow falls on the block";
    EXPECT_LT(beyond, 0.2f) << "beyond the cone only the ambient light";
    EXPECT_GT(corner, beyond + 0.3f) << "the lamp lights its corner";
    post->SetActive(false);
    Draw();
    EXPECT_NEAR(floorAt({6.6f, 0, 5}), floorAt({3.4f, 0, 5}), 0.06f) << "no post, no shadow";
    EXPECT_NEAR(floorAt({8.6f, 0, 8.6f}), corner, 0.03f);
}

// A shape is drawn with the view's lights up to the last one that reaches it: of two lamps each over
// its own box, one is the view's second light, and its box is lit by it, whichever it is.
TEST_F(Render, AShapeReachedOnlyByALaterLightOfTheViewIsLitByIt) {
    RenderSettings::Of(world).ambientLight = Color(0, 0, 0);
    cam->transform().localPosition = Vector3(0, 10, 0);
    cam->transform().SetRotation(Quaternion::Euler(90, 0, 0));
    auto white = Material::Create("Box", Color(1, 1, 1));
    Shape(Mesh::Box({1.2f, 1, 1.2f}), white, {-3, 0, 0});
    Shape(Mesh::Box({1.2f, 1, 1.2f}), white, {3, 0, 0});
    Light* lamps[2];
    for (int i = 0; i < 2; ++i) lamps[i] = Lamp({i == 0 ? -3.0f : 3.0f, 1.6f, 0}, 2.5f);
    const float perMetre = H / 2 / (10 * std::tan(30 * Mathf::Deg2Rad));
    auto box = [&](int side) { return At(W / 2 + static_cast<int>(side * 3 * perMetre), H / 2).r; };
    float alone[2];
    for (int i = 0; i < 2; ++i) {
        lamps[0]->SetEnabled(i == 0);
        lamps[1]->SetEnabled(i == 1);
        Draw();
        alone[i] = box(i == 0 ? -1 : 1);
        ASSERT_GT(alone[i], 0.3f) << "lamp " << i << " alone";
        EXPECT_LT(box(i == 0 ? 1 : -1), 0.02f) << "lamp " << i << " does not reach the other box";
    }
    lamps[0]->SetEnabled(true);
    lamps[1]->SetEnabled(true);
    Draw();
    EXPECT_NEAR(box(-1), alone[0], 0.02f);
    EXPECT_NEAR(box(1), alone[1], 0.02f);
}

// A batch of one shape kind is drawn by a program made for that kind; every kind looks as it does in a
// batch of mixed kinds.
TEST_F(Render, EachShapeKindDrawsTheSameAloneAndAmongOthers) {
    Matrix4x4 ortho = Matrix4x4::Orthographic(0, static_cast<float>(W), 0, static_cast<float>(H), -1, 1);
    auto read = [&] {
        std::vector<uint8_t> px(W * H * 4);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    const ew::client::Shape kinds[] = {ew::client::Shape::Solid,   ew::client::Shape::Rounded,
                                       ew::client::Shape::Ellipse, ew::client::Shape::Ring,
                                       ew::client::Shape::SoftDot, ew::client::Shape::Streak};
    for (ew::client::Shape kind : kinds) {
        std::vector<uint8_t> pictures[2];
        for (int mixed = 0; mixed < 2; ++mixed) {
            glViewport(0, 0, W, H);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glDisable(GL_DEPTH_TEST);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            gpu->ui.Begin(ortho, H);
            // As the world's sprites and contact shadows are given: a quad with corners at ±1.
            const Vector3 quad[4] = {{20, 20, 0}, {80, 20, 0}, {80, 60, 0}, {20, 60, 0}};
            gpu->ui.AddQuad3D(quad, Color(1, 0.5f, 0.2f, 1), kind, 0.3f);
            // Another kind far from it: the batch is then of mixed kinds.
            if (mixed)
                gpu->ui.AddRect(
                    Rect(120, 90, 20, 20), Color(0, 1, 0, 1),
                    kind == ew::client::Shape::Solid ? ew::client::Shape::Ring : ew::client::Shape::Solid, 3);
            gpu->ui.End();
            pictures[mixed] = read();
        }
        int differing = 0, covered = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) {
                size_t i = (static_cast<size_t>(y) * W + x) * 4;
                differing += std::abs(pictures[0][i] - pictures[1][i]) > 2;
                covered += pictures[0][i] > 20;
            }
        EXPECT_EQ(differing, 0) << "kind " << static_cast<int>(kind);
        EXPECT_GT(covered, 100) << "kind " << static_cast<int>(kind);
    }
}

// Handing the driver its work in parts changes nothing drawn: a frame of overlapping shapes near and
// far, a see-through pane in front, the ground and a lamp's shadows, drawn with a flush after every draw
// call, is the same pixel for pixel as the frame handed on only at its end.
TEST_F(Render, AFrameHandedToTheDriverInPartsIsTheSameFrame) {
    RenderSettings::Of(world).ambientLight = Color(0.1f, 0.1f, 0.1f);
    Sun({50, 30, 0}, 0.8f);
    Shape(Mesh::Box({40, 1, 40}), Material::Create("Floor", Color(0.6f, 0.6f, 0.5f)), {0, -0.5f, 0});
    for (int i = 0; i < 24; ++i) {
        Color c(0.2f + 0.03f * i, 0.9f - 0.03f * i, 0.3f + 0.02f * (i % 5));
        MeshPtr mesh = i % 3 == 0   ? Mesh::Sphere(0.5f)
                       : i % 3 == 1 ? Mesh::Box({0.8f, 1.2f, 0.8f})
                                    : Mesh::Cylinder(0.3f, 1.5f);
        Shape(std::move(mesh), Material::Create("Thing", c),
              {static_cast<float>(i % 6) - 2.5f, 0.6f, static_cast<float>(i / 6) * 1.5f + 1});
    }
    auto pane = Material::Create("Glass", Color(0.3f, 0.5f, 1, 0.4f), Material::Shader::Transparent);
    Shape(Mesh::Quad(3, 2), pane, {0, 1, -2});
    auto* lo = world.CreateObject("Lamp");
    lo->transform().localPosition = Vector3(0, 4, 3);
    lo->transform().SetRotation(Quaternion::Euler(90, 0, 0));
    auto* lamp = lo->AddComponent<Light>();
    lamp->type = Light::Type::Spot;
    lamp->spotAngle = 100;
    lamp->range = 12;
    lamp->intensity = 1.5f;
    lamp->shadows = Light::Shadows::Soft;
    cam->transform().localPosition = Vector3(0, 3, -6);
    cam->transform().SetRotation(Quaternion::Euler(20, 0, 0));

    auto frame = [&](int flushTriangles) {
        gpu->renderer.SetFlushTriangles(flushTriangles);
        Draw();
        std::vector<Px> px;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) px.push_back(At(x, y));
        return px;
    };
    const std::vector<Px> whole = frame(0);
    EXPECT_EQ(gpu->renderer.stats().flushes, 0);
    const std::vector<Px> parts = frame(1);
    const int flushes = gpu->renderer.stats().flushes;
    gpu->renderer.SetFlushTriangles(Renderer::kFlushTriangles);
    EXPECT_GE(flushes, 5);  // after every call of the shadow map and the opaque pass
    int differ = 0, lit = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (whole[i].r != parts[i].r || whole[i].g != parts[i].g || whole[i].b != parts[i].b) ++differ;
        if (Sum(whole[i]) > 0.1f) ++lit;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(lit, W * H / 2);  // the frame shows the scene, not a cleared window
}
