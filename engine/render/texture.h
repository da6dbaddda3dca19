#pragma once
// Textures: RGBA pixels in memory, 8 bits a channel, row 0 at the bottom
// (OpenGL's order). Colour textures hold sRGB values. Procedural textures are
// made from a few numbers so level files can name them without image files;
// their pixels are worked out the first time anything reads them (the
// renderer's upload, get_pixel), so a run that draws nothing (headless, the
// tests) never pays for them:
//
//   "textures": {"floor": {"procedural": "planks", "size": 256, "color_a": [0.6, 0.45, 0.3], "seed": 3}}
//
// Kinds: solid, checker, wood, planks, crate, bricks, noise, burnt, soft_circle,
// blood (a splat for decals: `scale` drops round it, at most 64; the colours
// its own), bullet_hole (a hole for decals, its colours its own).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/color.h"

namespace warren {

enum class TextureWrap : uint8_t { repeat, clamp };
enum class TextureFilter : uint8_t { linear, point };

class Texture {
public:
    static constexpr const char* asset_kind = "textures";

    Texture();
    Texture(int width, int height, Color fill = Color::white());
    Texture(const Texture& o);
    Texture& operator=(const Texture& o);

    std::string name;
    TextureWrap wrap = TextureWrap::repeat;
    TextureFilter filter = TextureFilter::linear;

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const {
        fill();
        return pixels_;
    }
    std::vector<uint8_t>& pixels() {
        fill();
        return pixels_;
    }
    // A procedural texture whose pixels nothing has read yet.
    bool pending() const { return pending_ != nullptr; }
    Color get_pixel(int x, int y) const;
    void set_pixel(int x, int y, const Color& c);
    // Call after editing pixels so the renderer uploads them again.
    void mark_changed() { ++version_; }
    uint32_t version() const { return version_; }
    uint64_t id() const { return id_; }

    // The parameters of a procedural texture.
    struct Procedure {
        std::string kind = "checker";
        int size = 256;             // pixels on a side, 4..2048
        Color color_a{0.8f, 0.8f, 0.8f};
        Color color_b{0.3f, 0.3f, 0.3f};
        float scale = 8;            // cells, rings, bricks or noise periods across
        uint32_t seed = 1;
    };
    static const std::vector<std::string>& procedure_kinds();
    // nullptr, and the reason in *error, for an unknown kind or a bad size.
    static std::shared_ptr<Texture> procedural(const Procedure& p, std::string* error = nullptr);
    // A PNG or JPEG file; nullptr, and the reason in *error, when it cannot be read.
    static std::shared_ptr<Texture> load_file(const std::string& path, std::string* error = nullptr);
    // One white pixel: what a material without a texture samples.
    static std::shared_ptr<Texture> white();

private:
    struct Deferred {};
    Texture(Deferred, int width, int height, std::shared_ptr<const Procedure> p);
    // Works out a pending procedure's pixels.
    void fill() const {
        if (pending_) fill_pending();
    }
    void fill_pending() const;

    int width_ = 1, height_ = 1;
    mutable std::vector<uint8_t> pixels_;
    mutable std::shared_ptr<const Procedure> pending_;
    uint64_t id_;
    uint32_t version_ = 0;
};

}  // namespace warren
