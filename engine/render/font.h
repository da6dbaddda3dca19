#pragma once
// The font of world text: a TrueType face from the system's fonts (DejaVu
// Sans Bold, from Debian's fonts-dejavu-core) baked once into an atlas of
// printable ASCII. Without the font file, text falls back to a built-in
// stroke font drawn as plain quads.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/material.h"

namespace warren {

class Font {
public:
    // The shared font, or nullptr when no font file can be read (logged once).
    static std::shared_ptr<const Font> default_font();
    // Bakes a font from a TrueType file; nullptr, with the reason in *error.
    static std::shared_ptr<Font> load(const std::string& path, std::string* error);

    // One line of text laid out from x = 0 on a baseline at y = 0, y up, in
    // font pixels: four corners per glyph (bottom-left, bottom-right,
    // top-right, top-left) and their atlas coordinates. Returns the advance.
    float layout(const std::string& line, std::vector<Vector3>* corners, std::vector<Vector2>* uvs) const;

    float line_height() const { return line_height_; }  // font pixels from one line to the next
    float ascent() const { return ascent_; }            // font pixels above the baseline
    // Unlit, alpha blended, sampling the atlas: what text draws with.
    const Material& material() const { return material_; }

private:
    std::vector<unsigned char> packed_;  // the packer's glyph records
    int atlas_w_ = 0, atlas_h_ = 0;
    float line_height_ = 0, ascent_ = 0;
    Material material_;
};

}  // namespace warren
