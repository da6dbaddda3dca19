/*
 * Bakes a TrueType file into one atlas texture and lays out lines of text against it. load packs
 * the glyphs, copies their coverage into a texture and sets up the material; layout later reads
 * the same glyph records to place quads. Both sides must agree on the character range, the atlas
 * size and the vertical flip. default_font shares one loaded font with every caller.
 */
#include "engine/render/font.h"

#include <stb/stb_truetype.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include "engine/core/log.h"

namespace warren {

namespace {
// Codes 32 to 126; a character's record sits at its code minus 32, so 'A' (65) is record 33.
constexpr int k_first_char = 32, k_char_count = 95;  // printable ASCII
constexpr float k_pixel_height = 64.0f;
constexpr int k_atlas_size = 1024;

const char* const k_font_files[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

// The records are kept as raw bytes, so font.h needs no stb types. The buffer must hold
// k_char_count whole records.
stbtt_packedchar* chars(std::vector<unsigned char>& v) { return reinterpret_cast<stbtt_packedchar*>(v.data()); }
const stbtt_packedchar* chars(const std::vector<unsigned char>& v) { return reinterpret_cast<const stbtt_packedchar*>(v.data()); }
}  // namespace

std::shared_ptr<Font> Font::load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (ttf.empty()) {
        if (error) *error = "cannot read the font " + path;
        return nullptr;
    }
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        if (error) *error = path + " is not a TrueType font";
        return nullptr;
    }
    auto font = std::make_shared<Font>();
    font->packed_.resize(sizeof(stbtt_packedchar) * k_char_count);
    std::vector<unsigned char> alpha(static_cast<size_t>(k_atlas_size) * k_atlas_size);
    stbtt_pack_context pack;
    // Row stride 0 means tightly packed rows, and the 4 texels of padding keep filtering from
    // picking up a neighbouring glyph.
    if (!stbtt_PackBegin(&pack, alpha.data(), k_atlas_size, k_atlas_size, 0, 4, nullptr)) {
        if (error) *error = "cannot pack the font " + path;
        return nullptr;
    }
    stbtt_PackSetOversampling(&pack, 2, 2);  // sharper when the text is drawn small
    const int ok = stbtt_PackFontRange(&pack, ttf.data(), 0, k_pixel_height, k_first_char, k_char_count, chars(font->packed_));
    stbtt_PackEnd(&pack);
    if (!ok) {
        if (error) *error = "the glyphs of " + path + " do not fit the atlas";
        return nullptr;
    }
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    const float scale = stbtt_ScaleForPixelHeight(&info, k_pixel_height);
    font->ascent_ = static_cast<float>(ascent) * scale;
    // stb gives descent as a negative number, so subtracting it adds the depth below the baseline.
    // With no line gap the result is exactly k_pixel_height, 64.
    font->line_height_ = static_cast<float>(ascent - descent + gap) * scale;
    font->atlas_w_ = font->atlas_h_ = k_atlas_size;

    // White with the glyph coverage in alpha; our textures keep row 0 at the bottom.
    auto atlas = std::make_shared<Texture>(k_atlas_size, k_atlas_size, Color::clear());
    auto& px = atlas->pixels();
    for (int y = 0; y < k_atlas_size; ++y)
        for (int x = 0; x < k_atlas_size; ++x) {
            // Flips the rows: the packer's top row 0 goes to texture row 1023. layout undoes this
            // with 1 - t, so the two must change together.
            uint8_t* p = &px[(static_cast<size_t>(k_atlas_size - 1 - y) * k_atlas_size + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = alpha[static_cast<size_t>(y) * k_atlas_size + x];
        }
    atlas->name = "font";
    atlas->wrap = TextureWrap::clamp;
    font->material_.name = "text";
    font->material_.lit = false;
    font->material_.blend = BlendMode::transparent;
    font->material_.double_sided = true;
    font->material_.main_texture = Asset<Texture>("font", std::move(atlas));
    return font;
}

std::shared_ptr<const Font> Font::default_font() {
    static std::once_flag once;
    static std::shared_ptr<const Font> font;
    // Runs once even if no file loads; a failure is remembered as nullptr and not tried again.
    std::call_once(once, [] {
        std::string error;
        // The first file that loads wins, so the bold face is preferred. If none does, the warning
        // carries the reason from the last one tried.
        for (const char* f : k_font_files)
            if ((font = load(f, &error))) return;
        Log::warning("text: " + error + "; install fonts-dejavu-core for smooth text (drawing the stroke font)");
    });
    return font;
}

float Font::layout(const std::string& line, std::vector<Vector3>* corners, std::vector<Vector2>* uvs) const {
    float x = 0, y = 0;
    for (char ch : line) {
        int c = static_cast<unsigned char>(ch);
        if (c < k_first_char || c >= k_first_char + k_char_count) c = '?';
        stbtt_aligned_quad q;
        // Moves x on by the glyph's advance, so it must run before the skip below: spaces add no
        // corners but still widen the line. With null corners the method only measures, and uvs
        // stays untouched.
        stbtt_GetPackedQuad(chars(packed_), atlas_w_, atlas_h_, c - k_first_char, &x, &y, &q, 0);
        if (!corners || q.x1 <= q.x0) continue;  // spaces have no quad
        // The packer counts y downwards from the baseline and t from the top.
        corners->insert(corners->end(), {{q.x0, -q.y1, 0}, {q.x1, -q.y1, 0}, {q.x1, -q.y0, 0}, {q.x0, -q.y0, 0}});
        if (uvs) uvs->insert(uvs->end(), {{q.s0, 1 - q.t1}, {q.s1, 1 - q.t1}, {q.s1, 1 - q.t0}, {q.s0, 1 - q.t0}});
    }
    return x;
}

}  // namespace warren
