/*
 * Builds 8-bit RGBA pixel buffers from a fill colour, an image file or a procedure, with the noise
 * and shape functions the procedures draw on. Texture::procedural only checks the parameters and
 * keeps them; the first pixel access goes through fill_pending to make_procedural, which picks a
 * branch by kind and hands its pixels over. Most branches pass generate a function from (u, v) to
 * a colour. That first access writes mutable members even through a const method, so it counts as
 * a write when threads share a texture. Constructors draw ids from one counter, while assignment
 * keeps the id and raises the version.
 */
#include "engine/render/texture.h"

#include <stb/stb_image.h>
#include <stb/stb_perlin.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/random.h"

namespace warren {

namespace {
// Starts at 1, so the first textures never carry id 0; atomic, so textures constructed on
// different threads still get different ids.
std::atomic<uint64_t> g_next_texture_id{1};

// Clamping comes before the cast because a byte would wrap: 1.2 * 255 = 306 would be stored as 50.
// 0.5 becomes 128.
uint8_t to_byte(float v) { return static_cast<uint8_t>(std::lround(mathf::clamp01(v) * 255.0f)); }

// floor rather than truncation keeps negative input continuous: -0.25 gives 0.75, so noise may
// push a coordinate below zero.
float fract(float v) { return v - std::floor(v); }
float smoothstep(float e0, float e1, float x) {
    const float t = mathf::clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Tileable fractal noise in about [-1, 1]: u, v in [0, 1) wrap after `period`
// cells (a power of two up to 256 keeps the seams invisible).
float tile_noise(float u, float v, int period, int octaves, int seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    // The frequency doubles each octave and stops past 256, the largest wrap used here. With
    // period 128 only two octaves run however many are asked for, and a period above 256 returns
    // 0.
    int p = period;
    for (int o = 0; o < octaves && p <= 256; ++o, p *= 2, amp *= 0.5f) {
        sum += amp * stb_perlin_noise3_seed(u * p, v * p, static_cast<float>(o) * 1.7f, p, p, 256, seed);
        // Sums only the weights really used, so a cut-off octave run keeps the same range: two
        // octaves divide by 0.5 + 0.25 = 0.75.
        norm += amp;
    }
    return norm > 0 ? sum / norm : 0;
}

int pow2_at_least(float v) {
    // Gives 8 for 8, 16 for 9, 1 for anything up to 1, and stops at 256 for larger input, which
    // keeps the result a valid period for tile_noise.
    int p = 1;
    while (p < v && p < 256) p *= 2;
    return p;
}

// Every generator fills pixel (x, y) from u, v in [0, 1).
template <class Fn>
std::shared_ptr<Texture> generate(int size, Fn fn) {
    auto t = std::make_shared<Texture>(size, size);
    // Samples pixel centres: size 4 gives 0.125, 0.375, 0.625 and 0.875, so a texture and its
    // repeat are evenly spaced across the seam.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            t->set_pixel(x, y, fn((x + 0.5f) / size, (y + 0.5f) / size));
    return t;
}

Color wood_grain(const Texture::Procedure& p, float u, float v, float stretch, int seed) {
    // Rings of a log cut lengthwise: distance from a wandering centre line,
    // stretched along v, with noise so the rings waver.
    const int period = pow2_at_least(p.scale);
    const float n = tile_noise(u, v * 0.25f, period, 4, seed);
    // u * scale counts the rings across, the noise shifts them by up to about one and a half
    // rings, and the sine makes one full turn over v so that its bend meets itself at the ends.
    const float rings = fract((u * p.scale + n * 1.5f) + std::sin(v * 2 * k_pi) * 0.15f * stretch);
    // Zero at both ends of a ring and 1 from 0.35 to 0.65, so the jump of fract from 1 back to 0
    // never shows as a hard edge.
    const float line = smoothstep(0.0f, 0.35f, rings) * (1 - smoothstep(0.65f, 1.0f, rings));
    const float fibre = 0.5f + 0.5f * tile_noise(u * 8, v * 0.5f, 32, 2, seed + 7);
    return Color::lerp(p.color_b, p.color_a, line * 0.75f + fibre * 0.25f);
}
// A splat of blood for decals: one irregular blob (a few lobes round the
// centre, their edge wavering) with `drops` drops flung out round it, some
// drawn out into streaks pointing away. Dark red, darker where it pools
// thick, alpha 0 outside with a soft edge a pixel or two wide. The colours
// are fixed: blood looks like blood.
std::shared_ptr<Texture> blood_splat(int size, int drops, uint32_t seed) {
    // The shape depends on the order of the draws below as well as on the seed: adding, removing
    // or moving one changes the splats of existing seeds.
    Random rnd(seed * 7919u + 17u);
    struct Lobe {
        float x, y, radius;
        float wave[5], phase[5];  // the edge's wobble: harmonics 2..6 of the angle
    };
    std::vector<Lobe> lobes;
    const int lobe_count = 2 + static_cast<int>(rnd.range(0.0f, 3.0f));
    for (int i = 0; i < lobe_count; ++i) {
        Lobe l;
        // Lobe 0 sits at the centre and is the largest; the others lie 0.05 to 0.13 away, close
        // enough to overlap it and form one blob.
        const float a = rnd.range(0.0f, 2 * k_pi), d = i == 0 ? 0.0f : rnd.range(0.05f, 0.13f);
        l.x = 0.5f + std::cos(a) * d;
        l.y = 0.5f + std::sin(a) * d;
        l.radius = i == 0 ? rnd.range(0.19f, 0.24f) : rnd.range(0.08f, 0.15f);
        for (int k = 0; k < 5; ++k) {
            // Higher harmonics are damped, by 3 for the last. The five add up to at most 0.22 *
            // 2.9 = 0.64, so the wobble factor stays above 0.36 and a lobe's reach stays positive.
            l.wave[k] = rnd.range(0.0f, 0.22f) / (1.0f + 0.5f * k);
            l.phase[k] = rnd.range(0.0f, 2 * k_pi);
        }
        lobes.push_back(l);
    }
    struct Drop {
        float x, y, radius, stretch, dx, dy;  // a streak is `stretch` times longer along (dx, dy)
    };
    std::vector<Drop> spots;
    for (int i = 0; i < drops; ++i) {
        const float a = rnd.range(0.0f, 2 * k_pi), d = rnd.range(0.27f, 0.44f);
        Drop s;
        s.dx = std::cos(a);
        s.dy = std::sin(a);
        s.x = 0.5f + s.dx * d;
        s.y = 0.5f + s.dy * d;
        // Drops shrink with distance: full size at 0.27, about three quarters of it at 0.44.
        s.radius = rnd.range(0.008f, 0.028f) * (1.0f - (d - 0.27f) * 1.5f);
        s.stretch = rnd.value() < 0.4f ? rnd.range(1.8f, 3.5f) : 1.0f;
        spots.push_back(s);
    }
    const float edge = 1.5f / static_cast<float>(size);  // the soft rim, about a pixel and a half
    const int noise_seed = static_cast<int>(seed % 100003u);
    const Color thin(0.42f, 0.03f, 0.03f), thick(0.2f, 0.01f, 0.01f);
    auto t = generate(size, [&](float u, float v) {
        // Signed distance to the splat's edge, in texture units (negative inside).
        float inside = 1e9f, depth = 0;
        for (const Lobe& l : lobes) {
            const float dx = u - l.x, dy = v - l.y;
            const float r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
            float wobble = 1;
            // Whole-number harmonics make the outline close on itself where atan2 jumps from pi to
            // -pi.
            for (int k = 0; k < 5; ++k) wobble += l.wave[k] * std::sin((k + 2) * a + l.phase[k]);
            const float reach = l.radius * wobble;
            // The smallest distance wins, which joins the lobes into one shape; the drops join the
            // same way below.
            inside = std::min(inside, r - reach);
            // Depth is 1 at a lobe's centre and 0 from its edge outwards. Drops add none, so they
            // keep the thin colour unless they overlap a lobe.
            depth = std::max(depth, 1.0f - r / std::max(reach, 1e-4f));
        }
        // Added before the drops are merged, so it roughens the lobes' edge and leaves the drops'
        // outlines smooth.
        inside += 0.012f * stb_perlin_noise3_seed(u * 24, v * 24, 0.5f, 0, 0, 0, noise_seed);
        for (const Drop& s : spots) {
            const float dx = u - s.x, dy = v - s.y;
            // Dividing the offset along the streak turns the circle into an ellipse: radius 0.02
            // with stretch 3 reaches 0.06 outwards and 0.02 sideways.
            const float along = (dx * s.dx + dy * s.dy) / s.stretch, across = -dx * s.dy + dy * s.dx;
            inside = std::min(inside, std::sqrt(along * along + across * across) - s.radius);
        }
        const float alpha = 1.0f - smoothstep(-edge, edge, inside);
        const float n = 0.5f + 0.5f * stb_perlin_noise3_seed(u * 9, v * 9, 2.5f, 0, 0, 0, noise_seed + 3);
        Color c = Color::lerp(thin, thick, mathf::clamp01(depth * 1.4f) * (0.6f + 0.4f * n));
        c.a = alpha * (0.86f + 0.14f * mathf::clamp01(depth * 3));
        return c;
    });
    // Repeating would let filtering at the border mix in pixels from the opposite side.
    t->wrap = TextureWrap::clamp;
    return t;
}
}  // namespace

// Four bytes of 255 are one opaque white pixel, matching the default size of 1 by 1.
Texture::Texture() : pixels_(4, 255), id_(g_next_texture_id++) {}

// Sizes below 1 become 1, so there is at least one pixel and the clamp in get_pixel has a valid
// range.
Texture::Texture(int width, int height, Color fill)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), id_(g_next_texture_id++) {
    pixels_.resize(static_cast<size_t>(width_) * height_ * 4);
    for (size_t i = 0; i < pixels_.size(); i += 4) {
        pixels_[i] = to_byte(fill.r);
        pixels_[i + 1] = to_byte(fill.g);
        pixels_[i + 2] = to_byte(fill.b);
        pixels_[i + 3] = to_byte(fill.a);
    }
}

// A copy of a pending texture shares the read-only procedure but works out its own pixels when
// read. Its new id keeps it apart from the source.
Texture::Texture(const Texture& o)
    : name(o.name), wrap(o.wrap), filter(o.filter), width_(o.width_), height_(o.height_), pixels_(o.pixels_),
      pending_(o.pending_), id_(g_next_texture_id++) {}

Texture& Texture::operator=(const Texture& o) {
    if (this != &o) {
        name = o.name;
        wrap = o.wrap;
        filter = o.filter;
        width_ = o.width_;
        height_ = o.height_;
        pixels_ = o.pixels_;
        pending_ = o.pending_;
        // The id stays, so the raised version is what tells holders of this texture that its
        // contents changed.
        ++version_;
    }
    return *this;
}

Color Texture::get_pixel(int x, int y) const {
    fill();
    // Coordinates outside the image read the nearest edge pixel, whatever `wrap` says; set_pixel
    // ignores such coordinates instead.
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture::set_pixel(int x, int y, const Color& c) {
    // Must come before the write: a pending texture has no pixels yet, and a later fill would
    // replace whatever was written.
    fill();
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    p[0] = to_byte(c.r);
    p[1] = to_byte(c.g);
    p[2] = to_byte(c.b);
    p[3] = to_byte(c.a);
}

// Every caller gets the same object, so an edit to it shows wherever it is used.
std::shared_ptr<Texture> Texture::white() {
    static const std::shared_ptr<Texture> t = [] {
        auto w = std::make_shared<Texture>(1, 1);
        w->name = "white";
        return w;
    }();
    return t;
}

const std::vector<std::string>& Texture::procedure_kinds() {
    // A new kind needs its name here and a branch in make_procedural. Without the name it is
    // refused; without the branch it gets 4 by 4 pixels, whatever size the texture declared.
    static const std::vector<std::string> kinds{"solid", "checker", "wood", "planks", "crate",
                                                "bricks", "noise", "burnt", "soft_circle", "blood", "bullet_hole"};
    return kinds;
}

namespace {

// The pixels of a procedure already checked by Texture::procedural.
std::shared_ptr<Texture> make_procedural(const Texture::Procedure& p) {
    // The remainder keeps the seed small enough for the int arithmetic below: the bricks' 1000 *
    // seed reaches about 100 million at most.
    const int seed = static_cast<int>(p.seed % 100003u);
    const Color a = p.color_a, b = p.color_b;
    std::shared_ptr<Texture> t;

    if (p.kind == "solid") {
        t = std::make_shared<Texture>(4, 4, a);
    } else if (p.kind == "checker") {
        const float cells = std::max(1.0f, std::round(p.scale));
        t = generate(p.size, [&](float u, float v) {
            const int cx = static_cast<int>(u * cells), cy = static_cast<int>(v * cells);
            return ((cx + cy) % 2 == 0) ? a : b;
        });
        t->filter = TextureFilter::linear;
    } else if (p.kind == "wood") {
        t = generate(p.size, [&](float u, float v) { return wood_grain(p, u, v, 1.0f, seed); });
    } else if (p.kind == "planks") {
        // Boards running along v, `scale` of them across, with dark seams,
        // staggered butt joints and a slightly different tone per board.
        const int boards = std::max(1, static_cast<int>(std::round(p.scale)));
        Random rnd(p.seed);
        // Two tones per board, one for each side of its butt joint, and one random shift per board
        // that staggers the joints.
        std::vector<float> tone(boards * 2), joint(boards);
        for (auto& x : tone) x = rnd.range(-0.12f, 0.12f);
        for (auto& x : joint) x = rnd.value();
        t = generate(p.size, [&](float u, float v) {
            const int board = std::min(static_cast<int>(u * boards), boards - 1);
            const float across = fract(u * boards);
            const float along = fract(v + joint[board]);
            const int half = along < 0.5f ? 0 : 1;
            // A copy with its own scale, because here p.scale counts boards while wood_grain reads
            // it as rings.
            Texture::Procedure grain = p;
            grain.scale = 3;
            Color c = wood_grain(grain, across * 0.3f + board * 0.37f, along, 0.2f, seed + board);
            c = c * (1.0f + tone[board * 2 + half]);
            const float seam = std::min({smoothstep(0.0f, 0.04f, across), smoothstep(0.0f, 0.04f, 1 - across),
                                         smoothstep(0.0f, 0.01f, std::fabs(along - 0.5f))});
            c = c * (0.45f + 0.55f * seam);
            c.a = 1;
            return c;
        });
    } else if (p.kind == "crate") {
        // A crate face: a frame of boards round the edge, a diagonal brace and
        // horizontal slats inside.
        t = generate(p.size, [&](float u, float v) {
            const float frame = 0.12f;
            const bool on_frame = u < frame || u > 1 - frame || v < frame || v > 1 - frame;
            // Perpendicular distance from the diagonal u = v; the brace reaches 0.072 to either
            // side of it.
            const float d = std::fabs(u - v) / std::sqrt(2.0f);
            const bool on_brace = d < frame * 0.6f;
            Texture::Procedure grain = p;
            grain.scale = 4;
            Color c;
            float edge;
            if (on_frame) {
                const bool vertical = u < frame || u > 1 - frame;
                c = wood_grain(grain, vertical ? u * 3 : v * 3, vertical ? v : u, 0.3f, seed + 3) * 1.05f;
                const float du = std::min(u, 1 - u), dv = std::min(v, 1 - v);
                // Dark at the outer border and again where the distance to the border equals the
                // frame's width, which outlines the frame's inner rim.
                edge = std::min({smoothstep(0.0f, 0.015f, du), smoothstep(0.0f, 0.015f, dv),
                                 smoothstep(0.0f, 0.012f, std::fabs(std::min(du, dv) - frame))});
            } else if (on_brace) {
                c = wood_grain(grain, d * 4, (u + v) * 0.5f, 0.3f, seed + 5) * 0.95f;
                edge = smoothstep(0.0f, 0.012f, frame * 0.6f - d);
            } else {
                // Four slats share the 0.76 inside the frame: v = 0.5 gives 0.38 / 0.76 * 4 = 2, a
                // gap halfway up.
                const float slat = fract((v - frame) / (1 - 2 * frame) * 4);
                c = wood_grain(grain, v * 2, u, 0.3f, seed + 11) * 0.85f;
                edge = smoothstep(0.0f, 0.05f, slat) * smoothstep(0.0f, 0.05f, 1 - slat);
            }
            c = c * (0.4f + 0.6f * edge);
            c.a = 1;
            return c;
        });
    } else if (p.kind == "bricks") {
        // Courses of bricks in running bond, `scale` courses high, mortar in colour b.
        const float courses = std::max(1.0f, std::round(p.scale));
        t = generate(p.size, [&](float u, float v) {
            const float row = v * courses;
            const int r = static_cast<int>(row);
            // Bricks are twice as wide as high, so 8 courses hold 4 across; odd courses shift by
            // half a brick.
            const float across = u * courses * 0.5f + (r % 2 ? 0.5f : 0.0f);
            const float fu = fract(across), fv = fract(row);
            const int brick = static_cast<int>(across) + r * 131;
            const float mortar = std::min({smoothstep(0.0f, 0.06f, fu), smoothstep(0.0f, 0.06f, 1 - fu),
                                           smoothstep(0.0f, 0.1f, fv), smoothstep(0.0f, 0.1f, 1 - fv)});
            // Seeding from the brick's number gives each pixel of a brick the same tone without
            // storing a table.
            Random rnd(static_cast<uint64_t>(brick + 1000 * seed + 7));
            const float tone = rnd.range(0.8f, 1.15f);
            const float n = tile_noise(u, v, 16, 3, seed);
            Color brick_colour = a * (tone + n * 0.12f);
            brick_colour.a = 1;
            return Color::lerp(b, brick_colour, mortar);
        });
    } else if (p.kind == "noise") {
        const int period = pow2_at_least(p.scale);
        t = generate(p.size, [&](float u, float v) {
            const float n = tile_noise(u, v, period, 5, seed);
            return Color::lerp(b, a, 0.5f + n * 0.9f);
        });
    } else if (p.kind == "burnt") {
        // Char: near-black, cracked, with embers glowing in the cracks. The
        // colours are fixed: burnt wood looks the same whatever it was.
        const int period = pow2_at_least(p.scale);
        t = generate(p.size, [&](float u, float v) {
            const float n = tile_noise(u, v, period, 4, seed);
            float ridge = 0, amp = 0.6f;
            for (int o = 0, q = period; o < 3 && q <= 256; ++o, q *= 2, amp *= 0.5f)
                ridge += amp * (1 - std::fabs(stb_perlin_noise3_seed(u * q, v * q, 3.3f + o, q, q, 256, seed + 17)));
            const float crack = smoothstep(0.78f, 0.95f, ridge);
            Color c = Color(0.07f, 0.06f, 0.05f) * (0.6f + 0.5f * (0.5f + n * 0.5f));
            c = Color::lerp(c, Color(1.0f, 0.35f, 0.05f), crack * 0.85f);
            c.a = 1;
            return c;
        });
    } else if (p.kind == "soft_circle") {
        // White with alpha falling from 1 at the centre to 0 at the edge: the
        // shape of smoke, sparks and glows.
        t = generate(p.size, [&](float u, float v) {
            const float d = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2;
            const float alpha = 1 - smoothstep(0.0f, 1.0f, d);
            // Squaring thins the outer half: at d = 0.5 alpha is 0.25. The colour stays the same
            // where alpha is 0, so filtering brings in no dark rim.
            return Color(a.r, a.g, a.b, alpha * alpha);
        });
        t->wrap = TextureWrap::clamp;
    } else if (p.kind == "bullet_hole") {
        // A hole for decals: a black core, a dark ring round it that frays out
        // in chips, and a faint scorch fading to nothing at the edge. The
        // colours are fixed; the seed varies the fraying.
        t = generate(p.size, [&](float u, float v) {
            const float du = u - 0.5f, dv = v - 0.5f;
            const float ang = std::atan2(dv, du);
            // Noise is sampled round a circle rather than by angle, so the fraying has no seam
            // where atan2 jumps.
            const float fray = 0.5f + 0.5f * stb_perlin_noise3_seed(std::cos(ang) * 3, std::sin(ang) * 3, 0.3f, 0, 0, 0, seed);
            const float d = std::sqrt(du * du + dv * dv) * 2 / (0.75f + 0.25f * fray);
            const float core = 1 - smoothstep(0.22f, 0.28f, d);
            const float ring = 1 - smoothstep(0.34f, 0.5f + 0.2f * fray, d);
            const float scorch = 1 - smoothstep(0.45f, 1.0f, d);
            Color c = Color::lerp(Color(0.16f, 0.15f, 0.14f), Color(0.02f, 0.02f, 0.02f), core);
            // The strongest layer wins instead of a sum, so the ring never exceeds 0.85 or the
            // scorch 0.35 outside the core.
            c.a = std::max({core, ring * 0.85f, scorch * 0.35f});
            return c;
        });
        t->wrap = TextureWrap::clamp;
    } else if (p.kind == "blood") {
        t = blood_splat(p.size, std::min(64, static_cast<int>(std::round(p.scale))), p.seed);
    } else {
        t = std::make_shared<Texture>(4, 4, a);  // Texture::procedural refuses unknown kinds
    }
    t->name = p.kind;
    return t;
}

}  // namespace

std::shared_ptr<Texture> Texture::procedural(const Procedure& p, std::string* error) {
    auto fail = [&](std::string why) -> std::shared_ptr<Texture> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (p.size < 4 || p.size > 2048) return fail(str("size ", p.size, " is outside 4..2048 pixels"));
    // The finite check is needed for NaN, which would pass both comparisons.
    if (!std::isfinite(p.scale) || p.scale <= 0 || p.scale > 1024) return fail(str("scale ", p.scale, " is outside (0, 1024]"));
    const auto& kinds = procedure_kinds();
    if (std::find(kinds.begin(), kinds.end(), p.kind) == kinds.end()) {
        std::string names;
        for (const auto& k : kinds) names += (names.empty() ? "" : ", ") + k;
        return fail(str("unknown procedural texture \"", p.kind, "\" (one of ", names, ")"));
    }
    // Must equal the size make_procedural builds for the kind, since fill_pending replaces the
    // pixels but not the width and height.
    const int side = p.kind == "solid" ? 4 : p.size;
    // Plain new because the deferred constructor is private and make_shared could not call it.
    auto t = std::shared_ptr<Texture>(new Texture(Deferred{}, side, side, std::make_shared<const Procedure>(p)));
    // What the pixels' maker would set, known now: the renderer may read it first.
    if (p.kind == "soft_circle" || p.kind == "blood" || p.kind == "bullet_hole") t->wrap = TextureWrap::clamp;
    return t;
}

Texture::Texture(Deferred, int width, int height, std::shared_ptr<const Procedure> p)
    : width_(width), height_(height), pending_(std::move(p)), id_(g_next_texture_id++) {}

void Texture::fill_pending() const {
    const std::shared_ptr<Texture> made = make_procedural(*pending_);
    pending_.reset();
    // Only the pixels move over; name, wrap and filter stay as set on this texture, and the
    // version does not rise.
    pixels_ = std::move(made->pixels_);
}

std::shared_ptr<Texture> Texture::load_file(const std::string& path, std::string* error) {
    int w = 0, h = 0, channels = 0;
    // Image files store the top row first, while row 0 here is the bottom. This is a setting of
    // the library rather than of one call, so it is set before each load.
    stbi_set_flip_vertically_on_load(1);
    // The final 4 asks for RGBA whatever the file holds, which makes the copy below exactly w * h
    // * 4 bytes, the size the new texture allocates.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!data) {
        if (error) *error = str("cannot read image ", path, ": ", stbi_failure_reason());
        return nullptr;
    }
    auto t = std::make_shared<Texture>(w, h);
    std::copy(data, data + static_cast<size_t>(w) * h * 4, t->pixels().begin());
    stbi_image_free(data);
    t->name = path;
    return t;
}

}  // namespace warren
