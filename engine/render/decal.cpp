/*
 * Registers decal components with the scene's RenderSystem while they are enabled and supplies the
 * one shared quad mesh they are drawn with, built on first use and kept until the program ends.
 */
#include "engine/render/decal.h"

#include "engine/core/log.h"
#include "engine/render/mesh.h"
#include "engine/render/render_system.h"
#include "engine/scene/scene.h"

namespace warren {

void Decal::reflect(Reflector& r) {
    r.field("material", material);
    r.field("size", size).above(0).unit("m").why("it draws nothing");
}

void Decal::configuration_warnings(std::vector<std::string>& out) const {
    if (!material) out.push_back("has no material, so it draws a plain grey square");
}

void Decal::on_enable() { scene().service<RenderSystem>().add(*this); }

void Decal::on_disable() {
    // Looked up with find_service and tested for null, so disabling a decal works when there is no
    // render system to leave.
    if (auto* rs = scene().find_service<RenderSystem>()) rs->remove(*this);
}

const Mesh& Decal::quad() {
    static const Mesh m = [] {
        Mesh q;
        q.name = "decal";
        // Seen from +Z looking back along -Z, +X is on the left.
        q.positions = {{0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}};
        q.normals.assign(4, Vector3(0, 0, 1));
        q.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        q.indices = {0, 2, 1, 0, 3, 2};  // cross(b - a, c - a) along +Z
        q.recalculate_bounds();
        return q;
    }();
    return m;
}

}  // namespace warren
