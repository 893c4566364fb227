/*
 * Pins the matrix type and the camera's projections to numbers that can be worked out by hand. The
 * matrix tests cover layout, multiplication order, inversion and the projection matrices without a
 * camera. The fixture tests then take points from world space to viewport and screen space and
 * back, with the pose coming from the object's transform and the size from the world's Screen. The
 * last group looks up the main camera, either in a world passed in or in the one that a
 * World::Scope has made current.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Camera.h"
#include "engine/Matrix4x4.h"
#include "engine/SceneObject.h"
#include "engine/Screen.h"
#include "engine/World.h"

using ew::Camera;
using ew::Matrix4x4;
using ew::Quaternion;
using ew::Vector3;

namespace {

// Used for pixels as well as world units. Floats near 1280 are about 0.00012 apart, so a much
// smaller tolerance would fail on rounding alone.
constexpr float kEps = 1e-3f;

::testing::AssertionResult Vec3Near(const char* ae, const char* be, const char*, Vector3 a, Vector3 b,
                                    float eps) {
    // Each axis is compared on its own. A NaN makes its comparison false, so it ends up as a
    // failure and not as a match.
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << ae << " = (" << a.x << ", " << a.y << ", " << a.z << ") but " << be << " = (" << b.x << ", "
           << b.y << ", " << b.z << "), tolerance " << eps;
}
// The macro hands over the source text of the three arguments before their values. Expected values
// are spelled Vector3(1, 2, 3) because a bare braced list would be split at its commas into extra
// macro arguments.
#define EXPECT_VEC3_NEAR(a, b, eps) EXPECT_PRED_FORMAT3(Vec3Near, a, b, eps)

// The tolerance is absolute and applies to each of the 16 elements; 0 asks for equal values.
void ExpectMatrixNear(const Matrix4x4& a, const Matrix4x4& b, float eps) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), eps) << "row " << r << " column " << c;
}

// --- Matrix4x4 -------------------------------------------------------------------------------------

TEST(Matrix4x4, ColumnMajorLayout) {
    Matrix4x4 t = Matrix4x4::Translate({1, 2, 3});
    // OpenGL layout: the translation is in elements 12, 13, 14.
    EXPECT_EQ(t.data()[12], 1);
    EXPECT_EQ(t.data()[13], 2);
    EXPECT_EQ(t.data()[14], 3);
    // Access is (row, column) while storage runs down the columns, so (0, 3) is element 3 * 4 + 0
    // = 12.
    EXPECT_EQ(t(0, 3), 1);
    EXPECT_EQ(t.GetColumn(3), ew::Vector4(1, 2, 3, 1));
    EXPECT_EQ(t.GetRow(0), ew::Vector4(1, 0, 0, 1));
    EXPECT_VEC3_NEAR(t.MultiplyPoint({1, 1, 1}), Vector3(2, 3, 4), 0);
    // A direction is not moved by the translation, unlike the point in the line before.
    EXPECT_VEC3_NEAR(t.MultiplyVector({1, 1, 1}), Vector3(1, 1, 1), 0);
}

TEST(Matrix4x4, MultiplyAppliesRightOperandFirst) {
    Matrix4x4 t = Matrix4x4::Translate({10, 0, 0});
    Matrix4x4 s = Matrix4x4::Scale({2, 2, 2});
    // Scaled first, then moved: 1 * 2 + 10 = 12. The swapped product below moves first: (1 + 10) *
    // 2 = 22.
    EXPECT_VEC3_NEAR((t * s).MultiplyPoint({1, 0, 0}), Vector3(12, 0, 0), 1e-6f);
    EXPECT_VEC3_NEAR((s * t).MultiplyPoint({1, 0, 0}), Vector3(22, 0, 0), 1e-6f);
    EXPECT_EQ(Matrix4x4::identity() * t, t);
}

TEST(Matrix4x4, RotationMatchesQuaternion) {
    Quaternion q = Quaternion::Euler(30, 45, 10);
    Matrix4x4 r = Matrix4x4::Rotate(q);
    for (Vector3 v : {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, -2, 3)})
        EXPECT_VEC3_NEAR(r.MultiplyVector(v), q * v, 1e-5f);
    // Pitch +90 turns forward into down.
    EXPECT_VEC3_NEAR(Matrix4x4::Rotate(Quaternion::Euler(90, 0, 0)).MultiplyVector({0, 0, 1}),
                     Vector3(0, -1, 0), 1e-6f);
    // A pure rotation keeps volume and handedness, so its determinant is 1; a stray scale or
    // mirroring would show here.
    EXPECT_NEAR(r.determinant(), 1.0f, 1e-5f);
}

TEST(Matrix4x4, TrsMatchesTransformAndInverts) {
    ew::World w;
    auto* o = w.CreateObject("o");
    o->transform().localPosition = {1, 2, 3};
    o->transform().localRotation = Quaternion::Euler(10, 20, 30);
    o->transform().localScale = {2, 3, 4};
    // The same three values as on the transform above, so the matrix and the transform must place
    // each point alike. Change them in both places.
    Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {2, 3, 4});
    for (Vector3 p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(-1, 5, 2)}) {
        EXPECT_VEC3_NEAR(m.MultiplyPoint3x4(p), o->transform().TransformPoint(p), 1e-4f);
        EXPECT_VEC3_NEAR(m.MultiplyPoint(p), o->transform().TransformPoint(p), 1e-4f);
    }
    // The rotation adds nothing to the determinant, which leaves the product of the scales: 2 * 3
    // * 4 = 24.
    EXPECT_NEAR(m.determinant(), 24.0f, 1e-3f);
    ExpectMatrixNear(m * m.inverse(), Matrix4x4::identity(), 1e-5f);
    ExpectMatrixNear(m.inverse() * m, Matrix4x4::identity(), 1e-5f);
    // Transposing only moves elements, so the tolerance can be 0.
    ExpectMatrixNear(m.transpose().transpose(), m, 0);
}

TEST(Matrix4x4, SingularInverseIsZero) {
    Matrix4x4 flat = Matrix4x4::Scale({1, 0, 1});
    EXPECT_EQ(flat.inverse(), Matrix4x4::zero());
    // Starts as the identity so that the check after the failed call can tell an untouched output
    // from one overwritten with zeros.
    Matrix4x4 out = Matrix4x4::identity();
    EXPECT_FALSE(flat.TryInverse(out));
    EXPECT_EQ(out, Matrix4x4::identity());
    EXPECT_EQ(Matrix4x4::zero().inverse(), Matrix4x4::zero());
    // Small but regular matrices still invert.
    Matrix4x4 tiny = Matrix4x4::Scale({1e-3f, 1e-3f, 1e-3f});
    // The determinant here is only about 1e-9, so a singularity test with a coarse fixed threshold
    // on it would wrongly refuse this matrix.
    EXPECT_TRUE(tiny.TryInverse(out));
    EXPECT_NEAR(out(0, 0), 1000.0f, 1e-2f);
}

TEST(Matrix4x4, PerspectiveNumbers) {
    // 60 degrees vertical, 16:9, near 0.3, far 1000 (the camera defaults on the headless screen).
    Matrix4x4 p = Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.3f, 1000);
    EXPECT_NEAR(p(0, 0), 0.974279f, 1e-5f);   // cot(30°) / aspect
    EXPECT_NEAR(p(1, 1), 1.732051f, 1e-5f);   // cot(30°)
    EXPECT_NEAR(p(2, 2), -1.000600f, 1e-5f);  // -(f + n) / (f - n)
    EXPECT_NEAR(p(2, 3), -0.600180f, 1e-5f);  // -2fn / (f - n)
    // This entry makes w equal to -z. Points in front of the eye lie on negative z, so they get a
    // positive w to divide by.
    EXPECT_EQ(p(3, 2), -1.0f);
    EXPECT_EQ(p(3, 3), 0.0f);
    // The near and far planes map to NDC depth -1 and +1.
    EXPECT_NEAR(p.MultiplyPoint({0, 0, -0.3f}).z, -1.0f, 1e-4f);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, -1000}).z, 1.0f, 1e-4f);
    Matrix4x4 o = Matrix4x4::Orthographic(-2, 2, -1, 1, 0.5f, 10.5f);
    // Eye space looks down -Z, so z = -0.5 is the near plane, and (2, 1) is the right top corner
    // of the volume. All three coordinates land on the edge of the NDC cube.
    EXPECT_VEC3_NEAR(o.MultiplyPoint({2, 1, -0.5f}), Vector3(1, 1, -1), 1e-6f);
    EXPECT_VEC3_NEAR(o.MultiplyPoint({-2, -1, -10.5f}), Vector3(-1, -1, 1), 1e-6f);
}

// --- Camera ------------------------------------------------------------------------------------------

struct CameraTest : ::testing::Test {
    // Members are initialised in the order they are declared, and each of the next two uses the
    // one before it, so this order must stay. GoogleTest builds a new fixture for each test, so
    // changes to the camera or screen don't carry over.
    ew::World world;
    ew::SceneObject* object = world.CreateObject("Main Camera");
    Camera* cam = object->AddComponent<Camera>();
};

TEST_F(CameraTest, HeadlessScreenAndDefaults) {
    EXPECT_EQ(ew::Screen::Of(world).width, 1280);
    EXPECT_EQ(ew::Screen::Of(world).height, 720);
    EXPECT_EQ(cam->fieldOfView, 60);
    EXPECT_FLOAT_EQ(cam->nearClipPlane, 0.3f);
    EXPECT_EQ(cam->farClipPlane, 1000);
    EXPECT_EQ(cam->pixelWidth(), 1280);
    EXPECT_EQ(cam->pixelHeight(), 720);
    EXPECT_FLOAT_EQ(cam->aspect(), 16.0f / 9.0f);
}

TEST_F(CameraTest, WorldToScreenNumbersAtTheOrigin) {
    // Straight ahead at 10 m: the centre of the screen, depth 10.
    EXPECT_VEC3_NEAR(cam->WorldToScreenPoint({0, 0, 10}), Vector3(640, 360, 10), kEps);
    // tan(30°) × 10 up is the top edge; × aspect to the right is the right edge.
    float top = std::tan(30 * ew::Mathf::Deg2Rad) * 10;
    EXPECT_VEC3_NEAR(cam->WorldToScreenPoint({0, top, 10}), Vector3(640, 720, 10), kEps);
    EXPECT_VEC3_NEAR(cam->WorldToScreenPoint({top * 16 / 9, -top, 10}), Vector3(1280, 0, 10), kEps);
    // Both slopes are 1 / 4 = 0.25. Half the height spans tan(30°) = 0.577, so y is 360 + 0.25 *
    // 360 / 0.577, about 515.9. The x offset is the same 155.9 pixels, giving about 795.9, because
    // pixels are square.
    EXPECT_VEC3_NEAR(cam->WorldToScreenPoint({1, 1, 4}),
                     Vector3(640 + 0.25f * 640 / (top / 10 * 16 / 9), 360 + 0.25f * 360 / (top / 10), 4),
                     kEps);
    // Viewport x and y run from 0 to 1, but z stays the depth in world units.
    EXPECT_VEC3_NEAR(cam->WorldToViewportPoint({0, top, 10}), Vector3(0.5f, 1, 10), 1e-5f);
}

TEST_F(CameraTest, PointsBehindHaveNegativeDepthAndProjectMirrored) {
    // Dividing by the negative depth flips both offsets: this point lands near (577.6, 235.3),
    // while the one ahead at the same x and y lands near (702.4, 484.7).
    Vector3 behind = cam->WorldToScreenPoint({1, 2, -10});
    EXPECT_NEAR(behind.z, -10, kEps);
    // As a real projection: the same place as the point mirrored through the eye…
    Vector3 mirrored = cam->WorldToScreenPoint({-1, -2, 10});
    EXPECT_NEAR(behind.x, mirrored.x, kEps);
    EXPECT_NEAR(behind.y, mirrored.y, kEps);
    // …so the game's (width − x, height − y) points towards the point's direction.
    Vector3 ahead = cam->WorldToScreenPoint({1, 2, 10});
    EXPECT_NEAR(1280 - behind.x, ahead.x, kEps);
    EXPECT_NEAR(720 - behind.y, ahead.y, kEps);
    // In the eye plane: finite, depth 0.
    Vector3 side = cam->WorldToScreenPoint({1, 0, 0});
    // The depth is 0 here, so dividing by it directly would give an infinity or a NaN.
    EXPECT_TRUE(std::isfinite(side.x) && std::isfinite(side.y));
    EXPECT_EQ(side.z, 0);
}

TEST_F(CameraTest, DepthIsDistanceAlongForwardNotToTheEye) {
    object->transform().SetPosition({5, 1, -2});
    object->transform().SetRotation(Quaternion::Euler(0, 90, 0));  // looking along +X
    Vector3 s = cam->WorldToScreenPoint({15, 4, 3});
    // The offset from the camera is (10, 3, 5). Its length is about 11.6, but only the 10 along +X
    // counts as depth.
    EXPECT_NEAR(s.z, 10, kEps);
}

TEST_F(CameraTest, LookingDownShowsNorthAtTheTop) {
    object->transform().SetPosition({0, 10, 0});
    object->transform().SetRotation(Quaternion::Euler(90, 0, 0));  // pitch +90: straight down
    EXPECT_VEC3_NEAR(cam->WorldToScreenPoint({0, 0, 0}), Vector3(640, 360, 10), kEps);
    // With the pitch at +90 the camera's up axis points along +Z, so a point further along +Z
    // appears higher on the screen.
    Vector3 north = cam->WorldToScreenPoint({0, 0, 1});
    EXPECT_NEAR(north.x, 640, kEps);
    EXPECT_GT(north.y, 360);
    Vector3 east = cam->WorldToScreenPoint({1, 0, 0});
    EXPECT_GT(east.x, 640);
    EXPECT_NEAR(east.y, 360, kEps);
}

TEST_F(CameraTest, ProjectionRoundTrips) {
    ew::SceneObject* rig = world.CreateObject("rig");
    rig->transform().SetPosition({3, 4, 5});
    rig->transform().SetRotation(Quaternion::Euler(0, 30, 0));
    // The parent makes the camera's world pose a product of two rotations and an offset, so a
    // conversion that used only the local values would fail below.
    object->transform().SetParent(&rig->transform(), false);
    object->transform().localPosition = {0, 1.5f, -4};
    object->transform().localRotation = Quaternion::Euler(15, -10, 5);
    // The same points run through both projections, and the streamed flag tells which one failed.
    for (bool ortho : {false, true}) {
        cam->orthographic = ortho;
        cam->orthographicSize = 7;
        for (Vector3 p :
             {Vector3(3, 4, 20), Vector3(-2, 7, 12), Vector3(10, 0, 9), Vector3(3.5f, 5.5f, 2.0f)}) {
            Vector3 v = cam->WorldToViewportPoint(p);
            // The depth in v.z is what makes the way back possible: x and y alone fix only a line
            // of points.
            EXPECT_VEC3_NEAR(cam->ViewportToWorldPoint(v), p, kEps) << ortho;
            Vector3 s = cam->WorldToScreenPoint(p);
            EXPECT_VEC3_NEAR(cam->ScreenToWorldPoint(s), p, kEps) << ortho;
            EXPECT_VEC3_NEAR(cam->ViewportToScreenPoint(v), s, kEps);
            EXPECT_VEC3_NEAR(cam->ScreenToViewportPoint(s), v, 1e-5f);
            // The ray through the point's screen position passes through the point.
            ew::Ray ray = cam->ScreenPointToRay(s);
            EXPECT_NEAR(ray.direction.magnitude(), 1, 1e-5f);
            // The direction has length 1, so the dot product is the distance along the ray to the
            // spot closest to p. That spot equals p only if the ray passes through it.
            float along = Vector3::Dot(p - ray.origin, ray.direction);
            EXPECT_VEC3_NEAR(ray.GetPoint(along), p, kEps) << ortho;
            // The matrices agree with the direct projection: NDC = 2 × viewport − 1.
            Vector3 ndc = cam->viewProjectionMatrix().MultiplyPoint(p);
            EXPECT_NEAR(ndc.x, 2 * v.x - 1, 1e-4f) << ortho;
            EXPECT_NEAR(ndc.y, 2 * v.y - 1, 1e-4f) << ortho;
            // And the view matrix puts the point at −depth on OpenGL's −Z.
            EXPECT_NEAR(cam->worldToCameraMatrix().MultiplyPoint(p).z, -v.z, kEps);
            EXPECT_VEC3_NEAR(
                cam->cameraToWorldMatrix().MultiplyPoint(cam->worldToCameraMatrix().MultiplyPoint(p)), p,
                kEps);
        }
    }
}

TEST_F(CameraTest, ScreenPointToRayNumbers) {
    object->transform().SetPosition({0, 2, 0});
    ew::Ray centre = cam->ScreenPointToRay(ew::Vector2(640, 360));
    // The ray starts on the near plane and not at the eye: 0.3 ahead of the camera at z = 0.
    EXPECT_VEC3_NEAR(centre.origin, Vector3(0, 2, 0.3f), 1e-5f);  // on the near plane
    EXPECT_VEC3_NEAR(centre.direction, Vector3(0, 0, 1), 1e-6f);
    ew::Ray top = cam->ScreenPointToRay(ew::Vector2(640, 720));
    // 30 degrees up from forward at the top edge.
    EXPECT_NEAR(Vector3::Angle(top.direction, Vector3::forward()), 30, 1e-3f);
    EXPECT_GT(top.direction.y, 0);
    cam->orthographic = true;
    ew::Ray parallel = cam->ScreenPointToRay(ew::Vector2(1280, 720));
    EXPECT_VEC3_NEAR(parallel.direction, Vector3(0, 0, 1), 1e-6f);
    // The direction stays the same across the screen and the origin moves instead. The half height
    // is 5, so the top right corner is at x = 5 * 16 / 9, about 8.89, and y = 2 + 5 = 7.
    EXPECT_VEC3_NEAR(parallel.origin, Vector3(5 * 16.0f / 9.0f, 7, 0.3f), 1e-4f);
}

TEST_F(CameraTest, ScreenSizeAndViewportRect) {
    ew::Screen::Of(world).SetSize(800, 600);
    EXPECT_FLOAT_EQ(cam->aspect(), 800.0f / 600.0f);
    EXPECT_VEC3_NEAR(cam->WorldToScreenPoint({0, 0, 5}), Vector3(400, 300, 5), kEps);
    cam->rect = {0.5f, 0.5f, 0.5f, 0.5f};  // top-right quarter
    // The rect is in fractions of the screen: 0.5 * 800 = 400. The centre of that quarter is then
    // 400 + 400 / 2 = 600 and 300 + 300 / 2 = 450.
    EXPECT_FLOAT_EQ(cam->pixelX(), 400);
    EXPECT_FLOAT_EQ(cam->pixelWidth(), 400);
    EXPECT_VEC3_NEAR(cam->WorldToScreenPoint({0, 0, 5}), Vector3(600, 450, 5), kEps);
    // Viewport coordinates are relative to the camera's own rect, so the centre stays at 0.5
    // although the screen position moved.
    EXPECT_VEC3_NEAR(cam->WorldToViewportPoint({0, 0, 5}), Vector3(0.5f, 0.5f, 5), 1e-6f);
    // Zero and negative sizes are raised to 1, which keeps a height of 0 out of the aspect ratio.
    ew::Screen::Of(world).SetSize(0, -5);
    EXPECT_EQ(ew::Screen::Of(world).width, 1);
    EXPECT_EQ(ew::Screen::Of(world).height, 1);
}

TEST(CameraMain, FirstEnabledCameraTaggedMainCamera) {
    ew::World world;
    // Camera::main() without an argument searches the current world, so the calls below depend on
    // this scope staying alive.
    ew::World::Scope scope(world);
    EXPECT_EQ(Camera::main(), nullptr);
    auto* other = world.CreateObject("Other")->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), nullptr);  // not tagged
    auto* mainObject = world.CreateObject("Main");
    mainObject->tag = "MainCamera";
    auto* first = mainObject->AddComponent<Camera>();
    auto* secondObject = world.CreateObject("Main 2");
    secondObject->tag = "MainCamera";
    auto* second = secondObject->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), first);
    EXPECT_EQ(Camera::main(world), first);
    first->SetEnabled(false);
    EXPECT_EQ(Camera::main(), second);
    first->SetEnabled(true);  // enabled again: now after the second in enable order
    EXPECT_EQ(Camera::main(), second);
    // Deactivating the object takes its camera out of the lookup, though the component itself was
    // not disabled.
    secondObject->SetActive(false);
    EXPECT_EQ(Camera::main(), first);
    other->gameObject()->tag = "MainCamera";  // tags are read at lookup time
    EXPECT_EQ(Camera::main(), other);
    world.Destroy(other->gameObject());
    // One frame runs between Destroy and the next lookup, so the check does not depend on the
    // removal being immediate.
    world.Advance(0.02);
    EXPECT_EQ(Camera::main(), first);
    // Only the component is destroyed this time. The tagged object remains but has no camera, and
    // the second one is still inactive, so nothing is found.
    world.Destroy(first);
    world.Advance(0.02);
    EXPECT_EQ(Camera::main(), nullptr);

    secondObject->SetActive(true);
    second->depth = 5;
    auto* low = world.CreateObject("low")->AddComponent<Camera>();
    low->depth = -1;
    // Untagged cameras are listed too, in ascending depth: the one at -1 comes first although it
    // was created last. The two destroyed cameras are gone.
    auto all = Camera::allCameras(world);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], low);
    EXPECT_EQ(all[1], second);
}

TEST(CameraMain, NoCurrentWorldMeansNoMainCamera) {
    // No World::Scope is alive in this test, and the lookup must answer with null instead of
    // needing a world.
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST(CameraMain, EachWorldHasItsOwnMainCamera) {
    ew::World a, b;
    auto* oa = a.CreateObject("cam");
    oa->tag = "MainCamera";
    auto* ca = oa->AddComponent<Camera>();
    auto* ob = b.CreateObject("cam");
    ob->tag = "MainCamera";
    auto* cb = ob->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(a), ca);
    EXPECT_EQ(Camera::main(b), cb);
    // Both worlds hold a tagged camera, so only the scope decides which one the call without an
    // argument returns.
    ew::World::Scope scope(b);
    EXPECT_EQ(Camera::main(), cb);
}

}  // namespace
