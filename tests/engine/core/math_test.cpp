#include <gtest/gtest.h>

#include "engine/core/math.h"

using namespace warren;

namespace {

void expect_near(const Vector3& a, const Vector3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// The same rotation, whatever the sign of the quaternion.
void expect_same_rotation(const Quaternion& a, const Quaternion& b) {
    EXPECT_LT(Quaternion::angle(a, b), 0.05f) << a << " vs " << b;
}

struct EulerCase {
    Vector3 euler;
    Vector3 forward;  // where the forward axis ends up
    Vector3 up;       // where the up axis ends up
};

TEST(Euler, AxesFollowTheConventions) {
    const float s = std::sqrt(0.5f);
    const EulerCase cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{30, 0, 0}, {0, -0.5f, std::sqrt(3.0f) / 2}, {0, std::sqrt(3.0f) / 2, 0.5f}},  // positive x tilts forward down
        {{-90, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{0, 90, 0}, {1, 0, 0}, {0, 1, 0}},   // positive y turns forward to the right
        {{0, 0, 90}, {0, 0, 1}, {-1, 0, 0}},  // positive z rolls up to the left
        {{0, 45, 0}, {s, 0, s}, {0, 1, 0}},
        // Z first, then X, then Y: roll, pitch down, then turn right.
        {{90, 90, 0}, {0, -1, 0}, {1, 0, 0}},
        {{0, 90, 90}, {1, 0, 0}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "euler " << c.euler);
        Quaternion q = Quaternion::euler(c.euler);
        expect_near(q * Vector3::forward(), c.forward);
        expect_near(q * Vector3::up(), c.up);
    }
}

TEST(Euler, AnglesRoundTripInto0To360) {
    const Vector3 cases[] = {{10, 20, 30}, {-10, 0, 0}, {80, 200, 15}, {0, 359, 0}, {45, -45, 170}, {89.9f, 10, 0}};
    for (const Vector3& e : cases) {
        SCOPED_TRACE(::testing::Message() << "euler " << e);
        Quaternion q = Quaternion::euler(e);
        Vector3 back = q.euler_angles();
        for (float v : {back.x, back.y, back.z}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LT(v, 360.0f);
        }
        expect_same_rotation(Quaternion::euler(back), q);
    }
    // A pitch of -10 reads back as 350.
    EXPECT_NEAR(Quaternion::euler(-10, 0, 0).euler_angles().x, 350.0f, 1e-3f);
    // Straight down: gimbal lock still gives a rotation that matches.
    Quaternion down = Quaternion::euler(90, 30, 20);
    expect_same_rotation(Quaternion::euler(down.euler_angles()), down);
}

TEST(LookRotation, PointsForwardWithUpAsNearAsItCan) {
    struct Case { Vector3 forward, up; };
    const Case cases[] = {
        {{0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}}, {{1, 1, 1}, {0, 1, 0}},
        {{0, -1, 0.001f}, {0, 1, 0}}, {{0, 1, 0}, {0, 1, 0}},  // parallel to up
        {{0.3f, -0.2f, 0.9f}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "forward " << c.forward << " up " << c.up);
        Quaternion q = Quaternion::look_rotation(c.forward, c.up);
        expect_near(q * Vector3::forward(), c.forward.normalized());
        Vector3 up = q * Vector3::up();
        EXPECT_NEAR(Vector3::dot(up, q * Vector3::forward()), 0.0f, 1e-4f);
        Vector3 ideal = Vector3::project_on_plane(c.up, c.forward).normalized();
        if (ideal.sqr_magnitude() > 0.5f) expect_near(up, ideal);
    }
    // A zero direction gives the identity rather than NaN.
    EXPECT_EQ(Quaternion::look_rotation(Vector3::zero()), Quaternion::identity());
}

TEST(Quaternion, ComposesAndInverts) {
    Quaternion a = Quaternion::euler(10, 50, -20), b = Quaternion::angle_axis(33, {1, 2, 3});
    Vector3 v{0.3f, -1, 2};
    expect_near((a * b) * v, a * (b * v));
    expect_near(a.inverse() * (a * v), v);
    expect_same_rotation(Quaternion::slerp(a, b, 0), a);
    expect_same_rotation(Quaternion::slerp(a, b, 1), b);
    EXPECT_NEAR(Quaternion::angle(a, Quaternion::rotate_towards(a, b, 5.0f)), 5.0f, 0.05f);
    expect_near(Quaternion::from_to_rotation({0, 0, 1}, {0, 0, -1}) * Vector3{0, 0, 1}, {0, 0, -1});
}

}  // namespace
