// float_math: the C library's edge cases, correct rounding against the
// x87's long double, and the program's sinf/atan2f being these functions.
// (That both builds give the same bits is checked in the browser, where
// tests/web compares a run's state dump with the desktop's.)

#include "engine/core/float_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace warren;

namespace {

uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

// Same value and sign (NaN matches NaN).
::testing::AssertionResult same(float got, float want) {
    if ((std::isnan(got) && std::isnan(want)) || bits(got) == bits(want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << got << " against " << want;
}

}  // namespace

TEST(FloatMath, EdgeCasesAsTheCLibraryDefinesThem) {
    const float pi = 3.14159265358979323846f, half_pi = pi / 2;
    struct Case { const char* what; float got, want; };
    const Case cases[] = {
        {"sin(-0)", fmath::sin(-0.0f), -0.0f},     {"sin(inf)", fmath::sin(inf), nan_f},
        {"sin(nan)", fmath::sin(nan_f), nan_f},    {"cos(0)", fmath::cos(0.0f), 1.0f},
        {"cos(-inf)", fmath::cos(-inf), nan_f},    {"tan(-0)", fmath::tan(-0.0f), -0.0f},
        {"asin(-0)", fmath::asin(-0.0f), -0.0f},   {"asin(1)", fmath::asin(1.0f), half_pi},
        {"asin(-1)", fmath::asin(-1.0f), -half_pi}, {"asin(1.5)", fmath::asin(1.5f), nan_f},
        {"acos(1)", fmath::acos(1.0f), 0.0f},      {"acos(-1)", fmath::acos(-1.0f), pi},
        {"acos(-1.01)", fmath::acos(-1.01f), nan_f}, {"atan(-inf)", fmath::atan(-inf), -half_pi},
        {"atan2(+0, +0)", fmath::atan2(0.0f, 0.0f), 0.0f},
        {"atan2(-0, +0)", fmath::atan2(-0.0f, 0.0f), -0.0f},
        {"atan2(+0, -0)", fmath::atan2(0.0f, -0.0f), pi},
        {"atan2(-0, -1)", fmath::atan2(-0.0f, -1.0f), -pi},
        {"atan2(2, 0)", fmath::atan2(2.0f, 0.0f), half_pi},
        {"atan2(-2, -0)", fmath::atan2(-2.0f, -0.0f), -half_pi},
        {"atan2(inf, inf)", fmath::atan2(inf, inf), pi / 4},
        {"atan2(-inf, -inf)", fmath::atan2(-inf, -inf), -3 * pi / 4},
        {"atan2(1, -inf)", fmath::atan2(1.0f, -inf), pi},
        {"atan2(-1, inf)", fmath::atan2(-1.0f, inf), -0.0f},
        {"atan2(inf, 5)", fmath::atan2(inf, 5.0f), half_pi},
        {"atan2(nan, 1)", fmath::atan2(nan_f, 1.0f), nan_f},
        {"atan2(-1, -1)", fmath::atan2(-1.0f, -1.0f), -3 * pi / 4},
    };
    for (const Case& c : cases) EXPECT_TRUE(same(c.got, c.want)) << c.what;
    float s = 1, c = 0;
    fmath::sincos(-0.0f, &s, &c);
    EXPECT_TRUE(same(s, -0.0f));
    EXPECT_TRUE(same(c, 1.0f));
}

// Correctly rounded (long double has 11 bits more than double) on a spread
// of arguments: small, around the quarter turns, and huge ones whose
// reduction needs 2/pi far past a double's bits.
TEST(FloatMath, RoundsLikeLongDouble) {
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    int wrong[8] = {};
    for (int i = 0; i < 60000; ++i) {
        float a;
        if (i % 3 == 0) {
            a = (static_cast<float>(next() >> 8) / 16777216.0f) * 8.0f - 4.0f;
        } else {
            const uint32_t u = next();
            std::memcpy(&a, &u, sizeof a);
            if (!std::isfinite(a)) a = 1e30f;
        }
        const float b = (static_cast<float>(next() >> 8) / 16777216.0f) * 2000.0f - 1000.0f;
        const float unit = std::fabs(a) <= 1 ? a : 1 / a;
        const long double la = a, lu = unit;
        float s, c;
        fmath::sincos(a, &s, &c);
        const bool off[8] = {
            bits(fmath::sin(a)) != bits(static_cast<float>(sinl(la))),
            bits(fmath::cos(a)) != bits(static_cast<float>(cosl(la))),
            bits(fmath::tan(a)) != bits(static_cast<float>(tanl(la))),
            bits(fmath::asin(unit)) != bits(static_cast<float>(asinl(lu))),
            bits(fmath::acos(unit)) != bits(static_cast<float>(acosl(lu))),
            bits(fmath::atan(a)) != bits(static_cast<float>(atanl(la))),
            bits(fmath::atan2(a, b)) != bits(static_cast<float>(atan2l(la, static_cast<long double>(b)))),
            bits(s) != bits(fmath::sin(a)) || bits(c) != bits(fmath::cos(a)),
        };
        for (int k = 0; k < 8; ++k) wrong[k] += off[k];
    }
    const char* names[] = {"sin", "cos", "tan", "asin", "acos", "atan", "atan2", "sincos"};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(wrong[k], 0) << names[k];
}

// The C library's names in this program are float_math's, so the physics
// library's compiled calls get the same bits as the web build's.
TEST(FloatMath, TheProgramsSinfAndAtan2fAreTheseFunctions) {
    // Arguments the desktop's C library rounds the other way; volatile, so
    // the compiler does not fold the calls into constants.
    volatile float x = 0x1.b6429p+1f, w = 0x1.098ca4p+1f, y = -0x1.1628e4p-1f, z = 0x1.749adp+7f;
    EXPECT_EQ(bits(::sinf(x)), bits(fmath::sin(x)));
    EXPECT_EQ(bits(::cosf(w)), bits(fmath::cos(w)));
    EXPECT_EQ(bits(::asinf(y)), bits(fmath::asin(y)));
    EXPECT_EQ(bits(::acosf(y)), bits(fmath::acos(y)));
    EXPECT_EQ(bits(::atan2f(y, z)), bits(fmath::atan2(y, z)));
}
