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
//
// A renderer may also draw `parts`: pieces that each follow a bone (an
// object of a skeleton) and are drawn with one of the renderer's materials,
// so a skin made of rigid pieces moves with its skeleton and takes a change
// of its material (its own copy) on every piece at once.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/block_pool.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

enum class ShadowMode : uint8_t { on, off, shadows_only };
template <>
struct EnumNames<ShadowMode> {
    static std::vector<std::string> names() { return {"on", "off", "shadows_only"}; }
};

// One piece of a renderer's skin, drawn where its bone is.
struct MeshPart {
    static constexpr const char* type_label = "mesh part";
    Ref<GameObject> bone;   // none: the renderer's own object; a bone that is gone draws nothing
    Asset<Mesh> mesh;
    int32_t material = 0;   // slot of the renderer's materials (out of range: the last one)
    Vector3 position;       // metres, in the bone's space
    Vector3 rotation;       // Euler degrees, turned after the bone's rotation
    Vector3 scale{1, 1, 1};
    void reflect(Reflector& r);
};

class MeshRenderer : public Component {
    WARREN_COMPONENT(MeshRenderer)
public:
    Asset<Mesh> mesh;  // in a level: a "meshes" entry, or a primitive by name ("box")
    block_pool::List<Asset<Material>> materials;  // pooled: renderers are copied with every shell and flash
    ShadowMode shadows = ShadowMode::on;
    bool receive_shadows = true;
    block_pool::List<MeshPart> parts;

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
