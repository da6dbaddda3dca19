/*
 * Falls back to white, since multiplying by white leaves the colour unchanged.
 */
#include "engine/render/material.h"

namespace warren {

const Texture& Material::texture_or_white() const {
    if (Texture* t = main_texture.get()) return *t;
    return *Texture::white();
}

}  // namespace warren
