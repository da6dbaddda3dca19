/*
 * Keeps the points of a line and registers it with the scene's render system while it is enabled.
 * Points are stored as given, and world_positions converts local ones through the transform on
 * each call, so a moving object carries its line along. set_position writes only within the
 * current count, so the list has to be grown first.
 */
#include "engine/render/line_renderer.h"

#include "engine/core/log.h"
#include "engine/render/render_system.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

namespace warren {

void LineRenderer::reflect(Reflector& r) {
    r.field("positions", positions);
    r.field("use_world_space", use_world_space);
    r.field("loop", loop);
    r.field("start_width", start_width);
    r.field("end_width", end_width);
    r.field("start_color", start_color);
    r.field("end_color", end_color);
    r.field("start_alpha", start_alpha);
    r.field("end_alpha", end_alpha);
    r.field("material", material);
}

void LineRenderer::on_enable() { scene().service<RenderSystem>().add(*this); }

void LineRenderer::on_disable() {
    if (auto* rs = scene().find_service<RenderSystem>()) rs->remove(*this);
}

void LineRenderer::set_position_count(int n) {
    if (n < 0) n = 0;
    const Vector3 fill = positions.empty() ? Vector3::zero() : positions.back();
    // Points A, B with n = 4 become A, B, B, B, so new points add no length until they are set.
    positions.resize(static_cast<size_t>(n), fill);
}

void LineRenderer::set_position(int index, const Vector3& p) {
    if (index < 0 || index >= position_count()) {
        Log::error(str(game_object().path(), ": LineRenderer.set_position(", index, "): the line has ",
                       position_count(), " points"));
        return;
    }
    positions[static_cast<size_t>(index)] = p;
}

Vector3 LineRenderer::get_position(int index) const {
    // Unlike set_position, a bad index here gives the origin without a message.
    if (index < 0 || index >= position_count()) return Vector3::zero();
    return positions[static_cast<size_t>(index)];
}

void LineRenderer::world_positions(std::vector<Vector3>& out) const {
    out.clear();
    out.reserve(positions.size());
    for (const Vector3& p : positions) out.push_back(use_world_space ? p : transform().transform_point(p));
}

}  // namespace warren
