// The CPU side of the renderer: what the camera sees and which lights reach it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "DrawList.h"
#include "RenderMath.h"
#include "engine/Camera.h"
#include "engine/Particles.h"
#include "engine/Render.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"

using namespace ew;
using namespace ew::client;

namespace {
// Places a camera at the origin, looking along +Z with the far plane at 100, for the tests that
// need a view. View builds the frustum from the camera's current matrix, so it has to be called
// again after a turn. The tests then check spheres against that frustum, the bounds that supply
// such spheres, the choice and conversion of local lights, and the range falloff.
struct CameraFixture : ::testing::Test {
    World world;
    Camera* cam = nullptr;
    void SetUp() override {
        World::Scope s(world);
        auto* o = world.CreateObject("Cam");
        cam = o->AddComponent<Camera>();
        cam->farClipPlane = 100;
        world.Advance(0.01);
    }
    Frustum View() { return Frustum::FromViewProjection(cam->viewProjectionMatrix()); }
};

// Intensity is folded into the colour, so an intensity of 0 gives a black light.
LocalLight Lamp(Vector3 p, float range, float intensity = 1) {
    LocalLight l;
    l.position = p;
    l.range = range;
    l.color = Color(intensity, intensity, intensity);
    return l;
}
}  // namespace

TEST_F(CameraFixture, FrustumKeepsWhatIsInFrontWithinTheFarPlane) {
    World::Scope s(world);
    Frustum f = View();
    EXPECT_TRUE(f.SphereVisible(Vector3(0, 0, 10), 0.5f));    // straight ahead (+Z is forward)
    EXPECT_FALSE(f.SphereVisible(Vector3(0, 0, -10), 0.5f));  // behind
    EXPECT_FALSE(f.SphereVisible(Vector3(0, 0, 150), 1));     // past the far plane
    EXPECT_FALSE(f.SphereVisible(Vector3(40, 0, 10), 1));     // far off to the right
    EXPECT_TRUE(f.SphereVisible(Vector3(40, 0, 10), 35));     // a big one reaches into the view
}

TEST_F(CameraFixture, FrustumFollowsTheCameraTurn) {
    World::Scope s(world);
    cam->transform().SetRotation(Quaternion::Euler(0, 90, 0));  // looking along +X
    Frustum f = View();
    EXPECT_TRUE(f.SphereVisible(Vector3(10, 0, 0), 0.5f));
    EXPECT_FALSE(f.SphereVisible(Vector3(0, 0, 10), 0.5f));
    EXPECT_FALSE(f.SphereVisible(Vector3(-10, 0, 0), 0.5f));
}

TEST(Bounds, GrowWithTheLargestScaleAndMoveWithTheTransform) {
    Mesh box;
    box.kind = Mesh::Kind::Box;
    box.size = Vector3(2, 2, 2);
    BoundingSphere local = LocalBounds(box);
    // Half extents of 1 put the corners at sqrt(3) from the centre.
    EXPECT_NEAR(local.radius, std::sqrt(3.0f), 1e-4);
    BoundingSphere w = WorldBounds(local, Vector3(5, 0, 0), Quaternion::identity(), Vector3(1, 4, 1));
    // The largest scale factor applies to the whole radius, so the sphere encloses the box at any
    // rotation. Here that gives 6.93, while the stretched corner lies only 4.24 away.
    EXPECT_NEAR(w.radius, 4 * std::sqrt(3.0f), 1e-3);
    EXPECT_NEAR(w.centre.x, 5, 1e-4);

    Mesh cone;
    cone.kind = Mesh::Kind::Cone;  // base at 0, apex at height: the centre is off the origin
    cone.radius = 1;
    cone.height = 4;
    BoundingSphere c = LocalBounds(cone);
    EXPECT_NEAR(c.centre.y, 2, 1e-4);
    // The position is zero, so the shift comes purely from rotating the off-origin centre: (0, 2,
    // 0) ends up on the Z axis. The check takes the absolute value and leaves the sign open.
    BoundingSphere turned = WorldBounds(c, Vector3(), Quaternion::Euler(90, 0, 0), Vector3(1, 1, 1));
    EXPECT_NEAR(std::abs(turned.centre.z), 2, 1e-3);
    EXPECT_NEAR(turned.centre.y, 0, 1e-3);
}

TEST_F(CameraFixture, PickLightsDropsUnseenAndDarkOnesAndKeepsTheNearest) {
    World::Scope s(world);
    Frustum f = View();
    std::vector<LocalLight> all = {
        Lamp(Vector3(0, 0, 50), 5),     // far ahead
        Lamp(Vector3(0, 0, -30), 5),    // behind, out of reach of the view
        Lamp(Vector3(0, 0, -3), 8),     // behind, but its light reaches into the view
        Lamp(Vector3(0, 0, 10), 5, 0),  // off
        Lamp(Vector3(1, 0, 8), 3),      // near ahead
    };
    auto picked = PickLights(all, f, Vector3(), 8);
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_NEAR(picked[0].position.z, -3, 1e-4);  // its sphere contains the eye: distance 0
    EXPECT_NEAR(picked[1].position.z, 8, 1e-4);
    EXPECT_NEAR(picked[2].position.z, 50, 1e-4);
    EXPECT_EQ(PickLights(all, f, Vector3(), 2).size(), 2u);
}

TEST_F(CameraFixture, SpotLightsBecomeConesAlongForward) {
    World::Scope s(world);
    auto* o = world.CreateObject("Spot");
    auto* l = o->AddComponent<Light>();
    l->type = Light::Type::Spot;
    l->spotAngle = 60;
    l->innerSpotAngle = 30;
    l->intensity = 2;
    l->color = Color(1, 0.5f, 0.25f);
    o->transform().SetRotation(Quaternion::Euler(90, 0, 0));  // pointing down
    // The light's angles are full cone angles, so the cosines are of their halves: 60 gives cos 30
    // and 30 gives cos 15. Intensity is multiplied into the colour, making green 0.5 × 2 = 1.
    LocalLight ll = ToLocalLight(*l);
    EXPECT_NEAR(ll.direction.y, -1, 1e-4);
    EXPECT_NEAR(ll.cosOuter, std::cos(30 * Mathf::Deg2Rad), 1e-4);
    EXPECT_NEAR(ll.cosInner, std::cos(15 * Mathf::Deg2Rad), 1e-4);
    EXPECT_NEAR(ll.color.g, 1, 1e-4);
    l->type = Light::Type::Point;
    // No direction has a cosine below -1, so a point light passes a cone test everywhere.
    EXPECT_EQ(ToLocalLight(*l).cosOuter, -1);
}

// A spot light reaches only what touches its cone within its range; what lies outside is drawn
// without it. The fire's light: 7 m up, looking down, 47.5° to its edge, reaching 30 m.
TEST(LightReach, ASpotReachesWhatTouchesItsConeAndAPointLightItsWholeRange) {
    LocalLight fire = Lamp({0, 7, 0}, 30);
    fire.direction = Vector3(0, -1, 0);
    fire.cosOuter = std::cos(47.5f * Mathf::Deg2Rad);
    LocalLight wide = fire;  // 100° to its edge: wider than a half space
    wide.cosOuter = std::cos(100 * Mathf::Deg2Rad);
    LocalLight point = Lamp({0, 7, 0}, 30);
    struct Case {
        const char* what;
        const LocalLight* light;
        Vector3 centre;
        float radius;
        bool reaches;
    };
    const Case cases[] = {
        {"under the light", &fire, {0, 0, 0}, 0.5f, true},
        {"inside the lit disc's edge", &fire, {7, 0, 0}, 0.3f, true},
        {"on the ground beyond the disc", &fire, {12, 0, 0}, 1, false},
        {"beyond the disc but large enough to reach into the cone", &fire, {12, 0, 0}, 3.5f, true},
        {"above the light", &fire, {0, 9, 0}, 1, false},
        {"in the cone beyond the range", &fire, {0, -30, 0}, 1, false},
        {"a point light beside it", &point, {12, 0, 0}, 1, true},
        {"a point light beyond its range", &point, {40, 0, 0}, 1, false},
        {"a wide cone, just above the light to the side", &wide, {5, 8, 0}, 0.5f, true},
        {"a wide cone, straight above", &wide, {0, 12, 0}, 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(LightReaches(*c.light, c.centre, c.radius), c.reaches) << c.what;

    // Never too little: a sphere any point of which is inside the cone and the range is reached.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    for (const LocalLight* l : {&fire, &wide}) {
        for (int n = 0; n < 3000; ++n) {
            Vector3 centre(u(rng) * 35, 7 + u(rng) * 35, u(rng) * 35);
            float radius = 0.2f + (u(rng) + 1) * 4;
            if (LightReaches(*l, centre, radius)) continue;
            for (int k = 0; k < 200; ++k) {
                Vector3 p = centre + Vector3(u(rng), u(rng), u(rng)) * radius;
                if (Vector3::Distance(p, centre) > radius) continue;
                Vector3 v = p - l->position;
                bool inside =
                    v.magnitude() < l->range && Vector3::Dot(v.normalized(), l->direction) > l->cosOuter;
                ASSERT_FALSE(inside) << "sphere at " << centre.x << "," << centre.y << "," << centre.z
                                     << " r " << radius << " is lit at " << p.x << "," << p.y << "," << p.z;
            }
        }
    }
}

TEST(Falloff, FullAtTheLightNothingAtItsRange) {
    EXPECT_FLOAT_EQ(RangeFalloff(0, 10), 1);
    EXPECT_FLOAT_EQ(RangeFalloff(10, 10), 0);
    EXPECT_FLOAT_EQ(RangeFalloff(20, 10), 0);
    float last = 1;
    // Each distance from 1 to 9 must be strictly dimmer than the one before, starting from the
    // full value at distance 0.
    for (float d = 1; d < 10; d += 1) {
        EXPECT_LT(RangeFalloff(d, 10), last);
        last = RangeFalloff(d, 10);
    }
}

// The ground under a point, found through the grid: the highest surface below the point within the
// drop, on a floor of many height-field blocks over a world-wide slab, with a turned plank among them.
TEST(GroundIndex, FindsTheHighestSurfaceBelowAPointAmongManyBlocks) {
    World world;
    World::Scope scope(world);
    std::vector<const MeshFilter*> grounds;
    auto add = [&](MeshPtr mesh, Vector3 at, Quaternion turn = Quaternion::identity()) {
        auto* o = world.CreateObject("Ground");
        auto* mf = o->AddComponent<MeshFilter>();
        mf->mesh = std::move(mesh);
        o->transform().localPosition = at;
        o->transform().localRotation = turn;
        grounds.push_back(mf);
    };
    // A 10 × 10 floor of 10 m blocks from (-50, -50), each rising 1 m along x; block (x, z) lies
    // 0.1 m × (x + z) higher than its neighbour's corner.
    for (int z = 0; z < 10; ++z)
        for (int x = 0; x < 10; ++x)
            add(Mesh::Terrain({10, 1, 10}, 2, 2, {0, 1, 0, 1}),
                {x * 10.0f - 50, 0.1f * static_cast<float>(x + z), z * 10.0f - 50});
    add(Mesh::Box({400, 1, 400}), {0, -5.5f, 0});  // a slab under it all, top at -5
    add(Mesh::Box({2, 0.2f, 12}), {31, 3, 31}, Quaternion::Euler(0, 90, 0));  // a plank, long along x
    GroundIndex index(grounds);
    struct Case {
        Vector3 top;
        float drop;
        bool found;
        float y;
    };
    const Case cases[] = {
        {{-45, 5, -45}, 10, true, 0.5f},      // block (0, 0) half way along x
        {{12.5f, 5, 7.5f}, 10, true, 1.35f},  // block (6, 5): 1.1 + 0.25 of its 1 m rise
        {{-45, 0.2f, -45}, 10, true, -5},     // under the block's surface: the slab
        {{35, 5, 31}, 10, true, 3.1f},        // the plank's top over block (8, 8)
        {{35, 2.5f, 31}, 10, true, 2.1f},     // under the plank: the block
        {{35, 5, 31}, 1, false, 0},           // the plank is 1.9 m down: beyond the drop
        {{120, 5, 120}, 20, true, -5},        // off the floor: only the slab
        {{120, 5, 120}, 5, false, 0},         // the slab beyond the drop
        {{-50, 5, 10}, 10, true, 0.6f},       // on the floor's edge (block (0, 6)'s corner)
    };
    for (const Case& c : cases) {
        float y = -99;
        bool found = index.Below(c.top, c.drop, y);
        EXPECT_EQ(found, c.found) << c.top.x << "," << c.top.y << "," << c.top.z;
        if (c.found && found) {
            EXPECT_NEAR(y, c.y, 1e-3f) << c.top.x << "," << c.top.y << "," << c.top.z;
        }
    }
}

// The one walk that finds what a frame draws gives each kind exactly what a search for that kind finds,
// in the same order: objects inactive themselves or under an inactive parent, components and objects on
// their way out, objects with several components of a kind, and the filter and billboard each renderer
// is drawn with.
TEST(Drawables, EachListIsWhatASearchForItsKindFinds) {
    World world;
    World::Scope scope(world);
    std::vector<SceneObject*> objects;
    auto add = [&](const char* name, SceneObject* parent = nullptr) {
        auto* o = world.CreateObject(name);
        if (parent) o->transform().SetParent(&parent->transform());
        objects.push_back(o);
        return o;
    };
    auto shape = [&](const char* name, SceneObject* parent = nullptr) {
        auto* o = add(name, parent);
        o->AddComponent<MeshFilter>()->mesh = Mesh::Box({1, 1, 1});
        o->AddComponent<MeshRenderer>()->materials = {Material::Create("Grey", Color(0.5f, 0.5f, 0.5f))};
        return o;
    };
    shape("Plain");
    shape("Faced")->AddComponent<Billboard>()->lockVertical = true;
    auto* twoFilters = add("TwoFilters");
    twoFilters->AddComponent<MeshRenderer>();
    twoFilters->AddComponent<MeshFilter>()->mesh = Mesh::Sphere(1);
    twoFilters->AddComponent<MeshFilter>()->mesh = Mesh::Box({2, 2, 2});
    twoFilters->AddComponent<MeshRenderer>();
    add("NoFilter")->AddComponent<MeshRenderer>();
    auto* hidden = shape("Hidden");
    hidden->SetActive(false);
    shape("UnderHidden", hidden);
    auto* parent = shape("Parent");
    shape("Child", parent)->AddComponent<Light>();
    auto* lamp = add("Lamps");
    lamp->AddComponent<Light>();
    lamp->AddComponent<Light>()->type = Light::Type::Spot;
    lamp->AddComponent<DecalProjector>();
    lamp->AddComponent<ParticleSystem>();
    lamp->AddComponent<TextMesh>()->text = "sign";
    auto* firstFilterGone = shape("FirstFilterGone");
    auto* spare = firstFilterGone->AddComponent<MeshFilter>();
    spare->mesh = Mesh::Cylinder(0.5f, 1);
    world.Destroy(firstFilterGone->GetComponent<MeshFilter>());
    world.Advance(1.0 / 30);  // the filter is destroyed, and stays among the object's components
    auto* going = shape("Going");
    going->AddComponent<ParticleSystem>();
    world.Destroy(going);  // on its way out until the frame ends
    auto* textAndBoard = add("TextAndBoard");
    textAndBoard->AddComponent<TextMesh>();
    textAndBoard->AddComponent<Billboard>();
    textAndBoard->AddComponent<Billboard>();

    const Drawables d = FindDrawables(world);
    std::vector<MeshRenderer*> renderers;
    for (const Drawables::Shape& s : d.shapes) {
        renderers.push_back(s.renderer);
        EXPECT_EQ(s.filter, s.renderer->GetComponent<MeshFilter>()) << s.renderer->gameObject()->name;
        EXPECT_EQ(s.billboard, s.renderer->GetComponent<Billboard>()) << s.renderer->gameObject()->name;
    }
    EXPECT_EQ(renderers, world.FindObjectsOfType<MeshRenderer>());
    EXPECT_EQ(d.filters, world.FindObjectsOfType<MeshFilter>());
    EXPECT_EQ(d.lights, world.FindObjectsOfType<Light>());
    EXPECT_EQ(d.decals, world.FindObjectsOfType<DecalProjector>());
    EXPECT_EQ(d.particles, world.FindObjectsOfType<ParticleSystem>());
    EXPECT_EQ(d.texts, world.FindObjectsOfType<TextMesh>());
    // The cases are there: the hidden and the going are left out, the object with two renderers gives
    // both, and the second filter stands in for the removed first.
    EXPECT_EQ(renderers.size(), 8u);
    EXPECT_EQ(d.lights.size(), 3u);
    EXPECT_EQ(d.texts.size(), 2u);
    EXPECT_TRUE(d.particles.size() == 1 && d.particles[0]->gameObject() == lamp);
    auto gone = std::find_if(d.shapes.begin(), d.shapes.end(), [&](const Drawables::Shape& s) {
        return s.renderer->gameObject() == firstFilterGone;
    });
    ASSERT_NE(gone, d.shapes.end());
    EXPECT_EQ(gone->filter, spare);
}
