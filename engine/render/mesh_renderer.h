#pragma once
// Draws a mesh with a list of materials: material i draws submesh i; a mesh
// with fewer submeshes than materials draws its last submesh again with each
// extra material (an overlay), and a renderer with no material draws with the
// default grey.
//
// Renderers share their materials (copies of a template share them too).
// material() gives this renderer its own copy on first use, so changing it
// changes this renderer only; shared_material() is the shared one, and
// changing it changes every renderer that uses it.
//
// `shadows` says how it takes part in the sun's shadow: "on" draws it and
// lets it cast, "off" draws it without a shadow, "shadows_only" draws it
// into the shadow map and nowhere else (a first-person body that the camera
// inside it must not see but whose shadow lies on the ground). Transparent
// materials never cast.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

enum class ShadowMode : uint8_t { on, off, shadows_only };
template <>
struct EnumNames<ShadowMode> {
    static std::vector<std::string> names() { return {"on", "off", "shadows_only"}; }
};

class MeshRenderer : public Component {
    WARREN_COMPONENT(MeshRenderer)
public:
    Asset<Mesh> mesh;  // in a level: a "meshes" entry, or a primitive by name ("box")
    std::vector<Asset<Material>> materials;
    ShadowMode shadows = ShadowMode::on;
    bool receive_shadows = true;

    bool casts_shadows() const { return shadows != ShadowMode::off; }

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void on_enable() override;
    void on_disable() override;

    // This renderer's own copy of material `index` (made on the first call;
    // later calls return the same copy). nullptr when there is no such slot.
    Material* material(size_t index = 0);
    // The material in slot `index` as it is, shared or own; nullptr when none.
    Material* shared_material(size_t index = 0) const;
    size_t material_count() const { return materials.size(); }
    // Puts a material in slot `index` (growing the list); the slot is shared again.
    void set_shared_material(Asset<Material> m, size_t index = 0);
    // Whether slot `index` holds this renderer's own copy.
    bool owns_material(size_t index) const { return index < owned_.size() && owned_[index]; }

    // One of Mesh::primitive_names(); false (and the mesh unchanged) for another name.
    bool set_primitive(std::string_view name);

private:
    std::vector<uint8_t> owned_;  // per slot: 1 when it is this renderer's copy
};

}  // namespace warren
