/*
 * Checks vector, quaternion and scalar maths, the seeded random generator and the event list
 * against results worked out by hand. Rotations are judged by what they do to a vector or by the
 * angle between them, not by their four components, because q and -q are the same rotation. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Random.h"

using namespace ew;

namespace {
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Math, EulerConventionsYUpZForwardPitchDown) {
    ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::forward(), Vector3::down());
    ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right());
    ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::right(), Vector3::up());
    // Z, then X, then Y: roll is applied first.
    Quaternion q = Quaternion::Euler(30, 40, 50);
    // In a quaternion product the rightmost factor acts on the vector first, so swapping these
    // factors would describe a different rotation.
    Quaternion manual = Quaternion::AngleAxis(40, Vector3::up()) *
                        Quaternion::AngleAxis(30, Vector3::right()) *
                        Quaternion::AngleAxis(50, Vector3::forward());
    ExpectNear(q * Vector3(1, 2, 3), manual * Vector3(1, 2, 3));
}

TEST(Math, SunDirectionFromClockAngle) {
    // The sun is pitched (a - 90) degrees at yaw 170; the cosine of its light with straight down is -cos(a).
    for (float a : {0.0f, 45.0f, 90.0f, 135.0f, 180.0f, 270.0f}) {
        // Yaw leaves the vertical part alone, so only the pitch counts. At a = 0 the pitch is -90,
        // the light points straight up and the dot is -1; at a = 180 it points straight down and
        // the dot is 1.
        Vector3 fwd = Quaternion::Euler(a - 90.0f, 170.0f, 0) * Vector3::forward();
        float d = Vector3::Dot(fwd, Vector3::down());
        EXPECT_NEAR(d, -std::cos(a * Mathf::Deg2Rad), 1e-4f) << a;
    }
}

TEST(Math, EulerAnglesRoundTrip) {
    const Vector3 cases[] = {{10, 20, 30}, {-45, 170, 0}, {80, 359, 12}, {0, 0, 0}, {300, 45, 200}};
    for (Vector3 e : cases) {
        Quaternion q = Quaternion::Euler(e);
        Quaternion back = Quaternion::Euler(q.eulerAngles());
        // The angles may come back as other numbers for the same rotation, for example a pitch of
        // -45 as 315, so the two rotations are compared and not the triples.
        EXPECT_LT(Quaternion::Angle(q, back), 0.05f) << e.x << "," << e.y << "," << e.z;
        Vector3 r = q.eulerAngles();
        for (float c : {r.x, r.y, r.z}) {
            EXPECT_GE(c, 0.0f);
            EXPECT_LT(c, 360.0f);
        }
    }
}

TEST(Math, LookRotationSlerpInverseAngle) {
    Quaternion look = Quaternion::LookRotation({1, 0, 1});
    ExpectNear(look * Vector3::forward(), Vector3(1, 0, 1).normalized());
    EXPECT_NEAR(look.eulerAngles().y, 45.0f, 1e-3f);
    // Down is parallel to the up axis, which leaves the roll undetermined, so only the forward
    // direction is checked.
    ExpectNear(Quaternion::LookRotation(Vector3::down()) * Vector3::forward(), Vector3::down());

    Quaternion a = Quaternion::Euler(0, 0, 0), b = Quaternion::Euler(0, 90, 0);
    EXPECT_NEAR(Quaternion::Angle(a, b), 90.0f, 1e-3f);
    EXPECT_NEAR(Quaternion::Slerp(a, b, 0.5f).eulerAngles().y, 45.0f, 1e-3f);
    EXPECT_NEAR(Quaternion::Slerp(a, b, 2.0f).eulerAngles().y, 90.0f, 1e-3f);  // clamped
    ExpectNear((Quaternion::Inverse(b) * b) * Vector3(1, 2, 3), Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(Vector3::Dot({1, 2, 3}, {4, 5, 6}), 32.0f);
    EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {0, 0, 1}), 90.0f, 1e-4f);
}

TEST(Math, RoundingAndClamping) {
    struct Case {
        float in;
        int out;
    };
    // Halves go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2.
    for (Case c :
         {Case{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {-1.5f, -2}, {2.4f, 2}, {2.6f, 3}})
        EXPECT_EQ(Mathf::RoundToInt(c.in), c.out) << c.in;
    EXPECT_EQ(Mathf::Clamp01(1.5f), 1.0f);
    EXPECT_EQ(Mathf::Clamp01(-1.0f), 0.0f);
    EXPECT_EQ(Mathf::Lerp(0, 10, 2), 10.0f);
    // The difference is taken the short way round: 350 to 10 is 20, not -340.
    EXPECT_NEAR(Mathf::DeltaAngle(350, 10), 20.0f, 1e-4f);
    // Negative input wraps up into the range, unlike std::fmod, which would keep -1.
    EXPECT_NEAR(Mathf::Repeat(-1, 360), 359.0f, 1e-4f);
}

TEST(RandomNumbers, RangesAndSeeds) {
    Random a(7), b(7), c(8);
    EXPECT_EQ(a.NextUInt(), b.NextUInt());
    EXPECT_NE(a.NextUInt(), c.NextUInt());
    bool sawMax = false;
    for (int i = 0; i < 2000; ++i) {
        int v = a.Range(0, 3);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 3);  // max is exclusive for integers
        float f = a.Range(-0.35f, 0.35f);
        EXPECT_GE(f, -0.35f);
        EXPECT_LE(f, 0.35f);
        if (v == 2) sawMax = true;
        EXPECT_LE(a.insideUnitSphere().sqrMagnitude(), 1.0f);
    }
    // 2 is the largest value that an exclusive maximum of 3 allows; 2000 even draws would
    // practically never miss it.
    EXPECT_TRUE(sawMax);
    EXPECT_EQ(a.Range(5, 5), 5);
    EXPECT_EQ(a.Range(1.0f, 1.0f), 1.0f);
}

TEST(Events, HandlersMayRemoveThemselvesAndOthersDuringInvoke) {
    Event<int> e;
    std::vector<std::string> calls;
    int second = 0;
    // The handler captures first and second by reference, so it reads the ids when the event
    // fires, after both Add calls have returned.
    int first = e.Add([&](int v) {
        calls.push_back("first" + std::to_string(v));
        e.Remove(first);
        e.Remove(second);
    });
    second = e.Add([&](int) { calls.push_back("second"); });
    int owner;
    e.Add([&](int) { calls.push_back("owned"); }, &owner);
    // The first handler removes the second before its turn, so the second is skipped within this
    // same call, while the owned handler still runs.
    e(1);
    e(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first1", "owned", "owned"}));
    e.RemoveAll(&owner);
    EXPECT_TRUE(e.empty());
}
