/*
 * Turns a string into flat quads, one position and one texture coordinate per corner, in the
 * object's local space with y up. The object registers with the render system while enabled.
 * Asking for quads, coordinates or size compares the layout fields with those of the last build
 * and lays the text out again when one differs. The default font supplies glyphs and material;
 * without one, stb's stroke font and the default text material stand in.
 */
#include "engine/render/text_mesh.h"

#include <stb/stb_easy_font.h>

#include <algorithm>

#include "engine/render/font.h"
#include "engine/render/render_system.h"
#include "engine/scene/scene.h"

namespace warren {

namespace {
// The glyph font lays lines 12 units apart, x to the right and y down.
constexpr float k_units_per_line = 12.0f;
// Matches the 16-byte vertex stb_easy_font_print writes into the raw buffer, so the field order
// and sizes must stay as they are.
struct FontVertex {
    float x, y, z;
    unsigned char color[4];
};
}  // namespace

void TextMesh::reflect(Reflector& r) {
    r.field("text", text);
    r.field("character_size", character_size);
    r.field("line_spacing", line_spacing);
    r.field("anchor", anchor);
    r.field("alignment", alignment);
    r.field("color", color);
    r.field("alpha", alpha);
    r.field("face_camera", face_camera);
    r.field("overlay", overlay);
    r.field("min_height_mm", min_height_mm).rule(k_min_height_rule);
    r.field("outline", outline).rule(k_outline_rule);
    r.field("outline_color", outline_color);
}

void TextMesh::configuration_warnings(std::vector<std::string>& out) const {
    if (!overlay && (min_height_mm > 0 || outline > 0))
        out.push_back("TextMesh.min_height_mm and outline size and rim overlay text only, and this text is not an overlay: "
                      "set \"overlay\": true or leave them out");
}

void TextMesh::on_enable() { scene().service<RenderSystem>().add(*this); }

void TextMesh::on_disable() {
    if (auto* rs = scene().find_service<RenderSystem>()) rs->remove(*this);
}

// Colour, alpha and the overlay fields are not compared because they do not change the corners. A
// new field that does must be compared here and stored in rebuild. The returned reference shows
// new contents after the next rebuild.
const std::vector<Vector3>& TextMesh::glyph_quads() const {
    if (built_text_ != text || built_size_ != character_size || built_spacing_ != line_spacing ||
        built_anchor_ != anchor || built_alignment_ != alignment)
        rebuild();
    return quads_;
}

// The call brings uvs_ up to date before it is returned.
const std::vector<Vector2>& TextMesh::glyph_uvs() const {
    glyph_quads();
    return uvs_;
}

const Material& TextMesh::draw_material() const {
    if (auto f = Font::default_font()) return f->material();
    return RenderSystem::default_text_material();
}

Vector2 TextMesh::size() const {
    glyph_quads();
    return size_;
}

void TextMesh::rebuild() const {
    built_text_ = text;
    built_size_ = character_size;
    built_spacing_ = line_spacing;
    built_anchor_ = anchor;
    built_alignment_ = alignment;
    quads_.clear();
    uvs_.clear();

    // Split into lines; the font knows printable ASCII only, so anything
    // else shows as '?'.
    std::vector<std::string> lines(1);
    for (char ch : text) {
        if (ch == '\n') lines.emplace_back();
        else if (ch == '\t') lines.back() += "  ";
        else if (static_cast<unsigned char>(ch) >= 32 && static_cast<unsigned char>(ch) < 127) lines.back() += ch;
        else if (ch != '\r') lines.back() += '?';
    }
    const std::shared_ptr<const Font> font = Font::default_font();
    // Units of the layout: font pixels, or the stroke font's units.
    const float line_units = font ? font->line_height() : k_units_per_line;
    std::vector<float> widths;
    float block_width = 0;
    for (auto& l : lines) {
        widths.push_back(font ? font->layout(l, nullptr, nullptr) : static_cast<float>(stb_easy_font_width(l.data())));
        block_width = std::max(block_width, widths.back());
    }
    // The last line adds its own height without spacing: three lines of 12 units at spacing 1.5
    // make 18 * 2 + 12 = 48 units, or 2 metres at character_size 0.5.
    const float step = line_units * (line_spacing > 0 ? line_spacing : 1.0f);
    const float block_height = step * static_cast<float>(lines.size() - 1) + line_units;
    const float s = character_size > 0 ? character_size / line_units : 0.0f;
    size_ = {block_width * s, block_height * s};

    // The anchor's value counts row by row, three to a row from the top: 5 gives column 2, row 1,
    // the middle of the right edge.
    const int col = static_cast<int>(anchor) % 3, row = static_cast<int>(anchor) / 3;
    const float anchor_x = col == 0 ? 0.0f : (col == 1 ? block_width * 0.5f : block_width);
    const float anchor_y = row == 0 ? 0.0f : (row == 1 ? block_height * 0.5f : block_height);

    std::vector<FontVertex> buffer;
    std::vector<Vector3> corners;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        // Lines align within the widest one: a 40-unit line in a 100-unit block shifts by 30
        // centred, 60 right-aligned.
        const float shift = alignment == TextAlignment::left ? 0.0f
                          : alignment == TextAlignment::center ? (block_width - widths[i]) * 0.5f
                                                               : block_width - widths[i];
        const float top = step * static_cast<float>(i);  // down from the block's top to this line's top
        if (font) {
            corners.clear();
            font->layout(lines[i], &corners, &uvs_);
            const float baseline = -(top + font->ascent());
            for (const Vector3& c : corners)
                quads_.push_back({(c.x + shift - anchor_x) * s, (c.y + baseline + anchor_y) * s, 0});
            continue;
        }
        buffer.resize(lines[i].size() * 80 + 16);  // the stroke font needs about 270 bytes a character
        const int quad_count = stb_easy_font_print(0, 0, lines[i].data(), nullptr, buffer.data(),
                                                   static_cast<int>(buffer.size() * sizeof(FontVertex)));
        for (int q = 0; q < quad_count; ++q) {
            // The stroke font gives top-left, top-right, bottom-right, bottom-left (y down).
            const FontVertex* v = &buffer[static_cast<size_t>(q) * 4];
            // Reversed so that the corners run counter-clockwise from bottom-left once y is
            // flipped.
            for (int k : {3, 2, 1, 0}) {
                quads_.push_back({(v[k].x + shift - anchor_x) * s, -(v[k].y + top - anchor_y) * s, 0});
                uvs_.push_back({0, 0});
            }
        }
    }
}

}  // namespace warren
