#include "engine/core/float_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace warren::fmath {

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr double k_pi_d = 3.141592653589793;
constexpr double k_half_pi_d = 1.5707963267948966;

// The first 320 bits of the fraction of 2/pi (2/pi = 0.A2F9836E... in hex).
constexpr uint32_t k_two_over_pi[] = {0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599,
                                      0x3C439041, 0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0};
constexpr int k_words = sizeof(k_two_over_pi) / sizeof(k_two_over_pi[0]);

uint64_t word(int k) { return k >= 0 && k < k_words ? k_two_over_pi[k] : 0; }

// 64 bits of 2/pi's fraction from bit `pos` on (bit 1 is the first after the
// point; bits before it are 0).
uint64_t bits_from(int pos) {
    const int start = pos - 1;
    const int k = start >= 0 ? start / 32 : -((-start + 31) / 32);
    const int off = start - 32 * k;
    const u128 u = (static_cast<u128>(word(k)) << 64) | (word(k + 1) << 32) | word(k + 2);
    return static_cast<uint64_t>((u << off) >> 32);
}

double pow2(int e) {  // 2^e for a normal double
    const uint64_t b = static_cast<uint64_t>(e + 1023) << 52;
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

int clz128(u128 v) {
    const uint64_t hi = static_cast<uint64_t>(v >> 64), lo = static_cast<uint64_t>(v);
    return hi ? __builtin_clzll(hi) : 64 + __builtin_clzll(lo);
}

// x = r + n * pi/2 with |r| <= pi/4 (a little over at the edges), r in
// double, for a finite x with |x| >= pi/4. x is m * 2^q with m a 24-bit
// integer; x * 2/pi modulo 4 is m times the 128 bits of 2/pi that start at
// bit q - 1 (earlier bits make multiples of 4), read as a number of 126
// fraction bits. Exact up to far below a float's precision at any size.
double reduce(float x, int& n) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    const int biased = static_cast<int>((b >> 23) & 0xff);
    const uint64_t m = (b & 0x7fffff) | (biased ? 0x800000u : 0);
    const int q = (biased ? biased : 1) - 150;
    const u128 window = (static_cast<u128>(bits_from(q - 1)) << 64) | bits_from(q + 63);
    const u128 r = static_cast<u128>(m) * window;  // modulo 2^128: x * 2/pi modulo 4
    n = static_cast<int>(r >> 126);
    const u128 half = static_cast<u128>(1) << 125, one = half << 1;
    u128 frac = r & (one - 1);
    bool negative = false;
    if (frac >= half) {  // nearer the next quarter turn
        n = (n + 1) & 3;
        frac = one - frac;
        negative = true;
    }
    double d = 0;
    if (frac) {
        const int shift = clz128(frac);
        d = static_cast<double>(static_cast<uint64_t>((frac << shift) >> 64)) * pow2(-62 - shift);
    }
    d *= k_half_pi_d;
    if (b >> 31) {
        d = -d;
        n = (4 - n) & 3;
    }
    return negative ? -d : d;
}

// Taylor series for |r| <= pi/4 (the first left-out term is below 1e-19).
double sin_poly(double r) {
    const double z = r * r;
    return r + r * z *
                   (-0.16666666666666666 +
                    z * (0.008333333333333333 +
                         z * (-0.0001984126984126984 +
                              z * (2.7557319223985893e-06 +
                                   z * (-2.505210838544172e-08 +
                                        z * (1.6059043836821613e-10 +
                                             z * (-7.647163731819816e-13 + z * 2.8114572543455206e-15)))))));
}

double cos_poly(double r) {
    const double z = r * r;
    return 1.0 +
           z * (-0.5 +
                z * (0.041666666666666664 +
                     z * (-0.001388888888888889 +
                          z * (2.48015873015873e-05 +
                               z * (-2.755731922398589e-07 +
                                    z * (2.08767569878681e-09 +
                                         z * (-1.1470745597729725e-11 +
                                              z * (4.779477332387385e-14 + z * -1.5619206968586225e-16))))))));
}

// r and the quarter turns n of x; false for infinity and NaN.
bool reduced(float x, double& r, int& n) {
    if (!std::isfinite(x)) return false;
    if (std::fabs(x) < 0.785398163f) {
        r = x;
        n = 0;
    } else {
        r = reduce(x, n);
    }
    return true;
}

// atan(t) for 0 <= t <= 1: two halvings of the angle,
// atan t = 2 atan(t / (1 + sqrt(1 + t^2))), bring t below tan(pi/16) ~ 0.2,
// where the series' first left-out term (t^27 / 27) is below 1e-19.
double atan_unit(double t) {
    t = t / (1.0 + std::sqrt(1.0 + t * t));
    t = t / (1.0 + std::sqrt(1.0 + t * t));
    const double z = t * t;
    // The sum of (-1)^j z^j / (2j + 1) for j = 0..12, from the last term. The
    // coefficients are the same correctly rounded quotients whether divided
    // here or when the game is built, so the result is too.
    static constexpr double k_terms[] = {1.0 / 1,   -1.0 / 3,  1.0 / 5,   -1.0 / 7,  1.0 / 9,   -1.0 / 11, 1.0 / 13,
                                         -1.0 / 15, 1.0 / 17,  -1.0 / 19, 1.0 / 21,  -1.0 / 23, 1.0 / 25};
    double s = k_terms[12];
    for (int j = 11; j >= 0; --j) s = k_terms[j] + z * s;
    return 4.0 * t * s;
}

// The angle of (x, y) for x, y >= 0, not both 0, in double.
double angle_of(double y, double x) { return y <= x ? atan_unit(y / x) : k_half_pi_d - atan_unit(x / y); }

}  // namespace

float sin(float x) {
    if (x == 0) return x;  // keeps the sign of -0
    double r;
    int n;
    if (!reduced(x, r, n)) return x - x;
    const double v = (n & 1) ? cos_poly(r) : sin_poly(r);
    return static_cast<float>(n & 2 ? -v : v);
}

float cos(float x) {
    double r;
    int n;
    if (!reduced(x, r, n)) return x - x;
    const double v = (n & 1) ? sin_poly(r) : cos_poly(r);
    return static_cast<float>((n + 1) & 2 ? -v : v);
}

void sincos(float x, float* s, float* c) {
    if (x == 0) {
        *s = x;
        *c = 1;
        return;
    }
    double r;
    int n;
    if (!reduced(x, r, n)) {
        *s = *c = x - x;
        return;
    }
    const double sv = sin_poly(r), cv = cos_poly(r);
    const double a = (n & 1) ? cv : sv, b = (n & 1) ? sv : cv;
    *s = static_cast<float>(n & 2 ? -a : a);
    *c = static_cast<float>((n + 1) & 2 ? -b : b);
}

float tan(float x) {
    if (x == 0) return x;
    double r;
    int n;
    if (!reduced(x, r, n)) return x - x;
    const double sv = sin_poly(r), cv = cos_poly(r);
    return static_cast<float>((n & 1) ? -cv / sv : sv / cv);
}

float atan2(float y, float x) {
    if (std::isnan(x) || std::isnan(y)) return x + y;
    const bool neg_y = std::signbit(y), neg_x = std::signbit(x);
    double a;
    if (y == 0) {
        a = neg_x ? k_pi_d : 0.0;
    } else if (x == 0) {
        a = k_half_pi_d;
    } else if (std::isinf(x)) {
        a = std::isinf(y) ? (neg_x ? 0.75 * k_pi_d : 0.25 * k_pi_d) : (neg_x ? k_pi_d : 0.0);
    } else if (std::isinf(y)) {
        a = k_half_pi_d;
    } else {
        a = angle_of(std::fabs(static_cast<double>(y)), std::fabs(static_cast<double>(x)));
        if (neg_x) a = k_pi_d - a;
    }
    const float f = static_cast<float>(a);
    return neg_y ? -f : f;
}

float atan(float x) {
    if (std::isnan(x)) return x + x;
    if (x == 0) return x;
    const double ax = std::fabs(static_cast<double>(x));
    const float f = static_cast<float>(std::isinf(x) ? k_half_pi_d : angle_of(ax, 1.0));
    return x < 0 ? -f : f;
}

float asin(float x) {
    if (std::isnan(x)) return x + x;
    if (std::fabs(x) > 1.0f) return std::numeric_limits<float>::quiet_NaN();
    if (x == 0) return x;
    const double ax = std::fabs(static_cast<double>(x));
    const float f = static_cast<float>(angle_of(ax, std::sqrt((1.0 - ax) * (1.0 + ax))));
    return x < 0 ? -f : f;
}

float acos(float x) {
    if (std::isnan(x)) return x + x;
    if (std::fabs(x) > 1.0f) return std::numeric_limits<float>::quiet_NaN();
    const double d = x;
    if (d == 1.0) return 0.0f;
    // acos x = 2 atan(sqrt((1 - x) / (1 + x))).
    return static_cast<float>(2.0 * angle_of(std::sqrt(1.0 - d), std::sqrt(1.0 + d)));
}

}  // namespace warren::fmath

// The C library's names, so that every caller in the program gets the
// functions above: the physics library's compiled code included.
extern "C" {
float sinf(float x) { return warren::fmath::sin(x); }
float cosf(float x) { return warren::fmath::cos(x); }
float tanf(float x) { return warren::fmath::tan(x); }
void sincosf(float x, float* s, float* c) { warren::fmath::sincos(x, s, c); }
float asinf(float x) { return warren::fmath::asin(x); }
float acosf(float x) { return warren::fmath::acos(x); }
float atanf(float x) { return warren::fmath::atan(x); }
float atan2f(float y, float x) { return warren::fmath::atan2(y, x); }
}
