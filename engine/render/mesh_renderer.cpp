/*
 * Keeps a mesh renderer listed in its scene's RenderSystem while it is enabled, and manages its
 * material slots. The slots start out shared; material() swaps a slot's material for a private
 * copy and marks it in owned_, and set_shared_material() clears that mark again.
 */
#include "engine/render/mesh_renderer.h"

#include "engine/core/log.h"
#include "engine/render/render_system.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

namespace warren {

void MeshPart::reflect(Reflector& r) {
    r.field("bone", bone);
    r.field("mesh", mesh);
    r.field("material", material);
    r.field("position", position);
    r.field("rotation", rotation);
    r.field("scale", scale);
}

void MeshRenderer::reflect(Reflector& r) {
    r.field("mesh", mesh);
    r.field("materials", materials);
    r.field("shadows", shadows);
    r.field("receive_shadows", receive_shadows);
    r.field("parts", parts);
}

void MeshRenderer::configuration_warnings(std::vector<std::string>& out) const {
    if (!mesh && parts.empty()) out.push_back("has no mesh, so it draws nothing");
    for (size_t i = 0; i < parts.size(); ++i)
        if (!parts[i].mesh) out.push_back(str("parts[", i, "] has no mesh, so it draws nothing"));
}

void MeshRenderer::on_enable() { scene().service<RenderSystem>().add(*this); }

// Looks the service up without requiring it, so a scene that has no RenderSystem at this point is
// simply left alone.
void MeshRenderer::on_disable() {
    if (auto* rs = scene().find_service<RenderSystem>()) rs->remove(*this);
}

Material* MeshRenderer::material(size_t index) {
    if (index >= materials.size()) return nullptr;
    // The marks are sized only when first needed; a slot beyond the end of owned_ counts as
    // shared.
    if (owned_.size() < materials.size()) owned_.resize(materials.size(), 0);
    if (!owned_[index]) {
        const Material* shared = materials[index].get();
        // An empty slot gets a copy of the default material, so the caller can change it like any
        // other.
        auto copy = shared ? std::make_shared<Material>(*shared) : std::make_shared<Material>(RenderSystem::default_material());
        copy->name = (shared ? shared->name : std::string("default")) + " (instance)";
        std::string name = copy->name;
        materials[index] = Asset<Material>(std::move(name), std::move(copy));
        owned_[index] = 1;
    }
    return materials[index].get();
}

Material* MeshRenderer::shared_material(size_t index) const {
    return index < materials.size() ? materials[index].get() : nullptr;
}

void MeshRenderer::set_shared_material(Asset<Material> m, size_t index) {
    if (materials.size() <= index) materials.resize(index + 1);
    materials[index] = std::move(m);
    // Without this, a later material() would take the new shared material for a private copy and
    // hand it out for changing.
    if (index < owned_.size()) owned_[index] = 0;
}

bool MeshRenderer::set_primitive(std::string_view name) {
    auto m = Mesh::primitive(name);
    if (!m) return false;
    mesh = Asset<Mesh>(std::string(name), std::move(m));
    return true;
}

}  // namespace warren
