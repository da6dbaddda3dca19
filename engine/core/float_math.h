#pragma once
// Single-precision trigonometry that gives the same bits on every platform.
//
// The C libraries of the desktop build and the web build round the last bit
// of sinf, cosf, asinf, acosf and atan2f differently for about one argument
// in a hundred, and the physics feeds those results back into every step, so
// two runs of the same level and input drifted apart. These functions work in
// double with only + - * / and sqrt (exactly rounded on every platform) and
// round once to float, so they are correctly rounded in all but very rare
// cases and identical everywhere.
//
// float_math.cpp also defines the C library's own names for them (sinf,
// cosf, tanf, sincosf, asinf, acosf, atanf, atan2f). The program's
// definitions come before the C library's, so the physics library's compiled
// calls and std::sin(float) in our own code reach these on both platforms.
// powf, expf and logf already agree between the two C libraries.

namespace warren::fmath {

float sin(float x);
float cos(float x);
float tan(float x);
void sincos(float x, float* s, float* c);
float asin(float x);
float acos(float x);
float atan(float x);
float atan2(float y, float x);

}  // namespace warren::fmath
