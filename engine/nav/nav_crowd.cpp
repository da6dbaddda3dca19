/*
 * Moves a crowd of agents over a navigation mesh, giving each one a corridor of mesh polygons
 * towards its destination. Calls from outside mostly just record wishes; `update` acts on them in
 * a fixed order: mend or queue changed paths, run a limited number of full searches, rebuild the
 * neighbour grid, then steer, avoid and integrate in three separate passes. Steering writes a
 * preferred velocity, avoidance turns it into a new velocity, and integration moves the agent and
 * trims its corridor. Agents sit in a dense array beside their corridors, and callers hold slot
 * and generation ids that survive the reshuffling of that array. Paths and neighbour lists are
 * reused between frames, so changes to the agent array or the mesh have to mark them stale.
 */
#include "engine/nav/nav_crowd.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace warren {

namespace {

constexpr float k_inf = std::numeric_limits<float>::infinity();
constexpr uint32_t k_max_corridor = 256;  // longer mended corridors get a full search instead

float dist_xz(const Vector3& a, const Vector3& b) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

// --- Reciprocal velocity obstacles in the horizontal plane (x, z as x, y). ---

struct V2 {
    float x, y;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator-(V2 a) { return {-a.x, -a.y}; }
V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
float det(V2 a, V2 b) { return a.x * b.y - a.y * b.x; }
float sq(V2 a) { return dot(a, a); }
// Vectors shorter than about 1e-9 become zero rather than being divided by almost nothing, so
// callers can get a result that is not of unit length.
V2 normalize(V2 a) {
    const float m = std::sqrt(sq(a));
    return m > 1e-9f ? a * (1.0f / m) : V2{0, 0};
}

// A half-plane of allowed velocities: to the left of `dir` through `point`.
struct Line {
    V2 point, dir;
};

// Best velocity on line `n` inside the speed circle and every earlier line.
bool solve_on_line(const Line* lines, int n, float radius, V2 opt, bool opt_is_direction, V2& result) {
    const Line& ln = lines[n];
    const float dp = dot(ln.point, ln.dir);
    // With point (0, 1), dir (1, 0) and radius 2, dp is 0 and disc is 3, so t runs from about
    // -1.73 to 1.73. A negative value means the line misses the circle entirely.
    const float disc = dp * dp + radius * radius - sq(ln.point);
    if (disc < 0) return false;
    const float root = std::sqrt(disc);
    float t_left = -dp - root, t_right = -dp + root;
    for (int i = 0; i < n; ++i) {
        const float den = det(ln.dir, lines[i].dir);
        const float num = det(lines[i].dir, ln.point - lines[i].point);
        // Nearly parallel lines have no usable crossing. Either this whole line lies on the
        // other's forbidden side and there is no answer, or the other line puts no limit on t.
        if (std::fabs(den) <= 1e-6f) {
            if (num < 0) return false;
            continue;
        }
        const float t = num / den;
        // The sign of `den` tells which end the other line cuts off. For a line along +X through
        // the origin and another along +Y through (1, 0), den and num are both 1, so t_right drops
        // to 1.
        if (den >= 0) t_right = std::min(t_right, t);
        else t_left = std::max(t_left, t);
        if (t_left > t_right) return false;
    }
    // A direction has no nearest point, so the answer is whichever end of the range lies farthest
    // along it.
    if (opt_is_direction) {
        result = ln.point + ln.dir * (dot(opt, ln.dir) > 0 ? t_right : t_left);
    } else {
        const float t = dot(ln.dir, opt - ln.point);
        result = ln.point + ln.dir * std::clamp(t, t_left, t_right);
    }
    return true;
}

// The velocity nearest `opt` that satisfies every line; returns the count of
// lines satisfied (n when all were).
int solve(const Line* lines, int n, float radius, V2 opt, bool opt_is_direction, V2& result) {
    if (opt_is_direction) result = opt * radius;
    else if (sq(opt) > radius * radius) result = normalize(opt) * radius;
    else result = opt;
    for (int i = 0; i < n; ++i) {
        if (det(lines[i].dir, lines[i].point - result) > 0) {
            const V2 keep = result;
            if (!solve_on_line(lines, i, radius, opt, opt_is_direction, result)) {
                // The returned index tells solve_least_bad where to take over, and the velocity
                // handed on still obeys all lines before it.
                result = keep;
                return i;
            }
        }
    }
    return n;
}

// When the lines cannot all hold (a tight crowd), the velocity that breaks
// the worst of them least.
void solve_least_bad(const Line* lines, int n, int begin, float radius, V2& result, Line* scratch) {
    float distance = 0;
    for (int i = begin; i < n; ++i) {
        if (det(lines[i].dir, lines[i].point - result) <= distance) continue;
        int m = 0;
        for (int j = 0; j < i; ++j) {
            Line l;
            const float d = det(lines[i].dir, lines[j].dir);
            // Parallel lines facing the same way keep a constant difference in depth, so they add
            // no limit here. If they face opposite ways, both are broken equally halfway between
            // them.
            if (std::fabs(d) <= 1e-6f) {
                if (dot(lines[i].dir, lines[j].dir) > 0) continue;
                l.point = (lines[i].point + lines[j].point) * 0.5f;
            } else {
                l.point = lines[i].point + lines[i].dir * (det(lines[j].dir, lines[i].point - lines[j].point) / d);
            }
            // The left side of this line holds the velocities that break line j no more than line
            // i. It passes through a point where the two depths are equal.
            l.dir = normalize(lines[j].dir - lines[i].dir);
            scratch[m++] = l;
        }
        const V2 keep = result;
        // solve may have overwritten `result` before giving up, so the earlier velocity is put
        // back.
        if (solve(scratch, m, radius, V2{-lines[i].dir.y, lines[i].dir.x}, true, result) < m) result = keep;
        distance = det(lines[i].dir, lines[i].point - result);
    }
}

// Negative cells are cast to unsigned first, so the products wrap in a defined way. `mask` must be
// a power of two minus one. Different cells may share a bucket, which is why avoid compares the
// cell coordinates as well.
uint32_t grid_hash(int32_t x, int32_t z, uint32_t mask) {
    return (static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(z) * 19349663u) & mask;
}

// Makes parameters fit for the arithmetic later on: a NaN or infinity takes the default value, and
// finite values are clamped. A radius of -3 becomes 0.01, while a NaN radius becomes the default
// radius. The positive lower limits keep acceleration and turning from being zero.
NavAgentParams sanitize(NavAgentParams p) {
    auto fix = [](float v, float lo, float hi, float fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; };
    const NavAgentParams d;
    p.radius = fix(p.radius, 0.01f, 100.0f, d.radius);
    p.height = fix(p.height, 0.01f, 100.0f, d.height);
    p.speed = fix(p.speed, 0.0f, 1000.0f, d.speed);
    p.acceleration = fix(p.acceleration, 0.01f, 1e5f, d.acceleration);
    p.angular_speed = fix(p.angular_speed, 0.01f, 1e5f, d.angular_speed);
    p.stopping_distance = fix(p.stopping_distance, 0.0f, 1e5f, 0.0f);
    p.avoidance_priority = std::clamp(p.avoidance_priority, 0, 99);
    return p;
}

}  // namespace

// The mesh is held by pointer, so it must outlive the crowd. The reserves spare the shared scratch
// lists their first few growths.
NavCrowd::NavCrowd(const NavMesh& mesh, const NavCrowdSettings& settings)
    : mesh_(&mesh), settings_(settings), query_(mesh) {
    corners_.reserve(8);
    visited_.reserve(32);
    repair_corridor_.reserve(64);
}

// Turns an id into an index in the dense arrays, or k_nav_none for an id whose agent is gone. The
// index holds only until the next remove, which can move another agent into its place.
uint32_t NavCrowd::index_of(NavAgentId id) const {
    if (id.generation == 0 || id.slot >= slot_index_.size() || slot_generation_[id.slot] != id.generation) return k_nav_none;
    return slot_index_[id.slot];
}

// Reuses a freed slot where there is one, with the generation that remove has already advanced, so
// old ids for that slot stay invalid. The agent is snapped to the mesh if a point is found nearby;
// otherwise it is still added, at the given position. A position that is not finite becomes the
// origin.
NavAgentId NavCrowd::add(const Vector3& position, const NavAgentParams& params, const Vector3& facing) {
    uint32_t slot;
    if (!free_slots_.empty()) {
        slot = free_slots_.back();
        free_slots_.pop_back();
    } else {
        slot = static_cast<uint32_t>(slot_index_.size());
        slot_index_.push_back(k_nav_none);
        slot_generation_.push_back(1);
    }
    Agent a;
    a.slot = slot;
    a.params = sanitize(params);
    a.pos = position.is_finite() ? position : Vector3::zero();
    const NavLocation loc = mesh_->locate(a.pos, 2.0f, 2.0f + a.params.height);
    if (loc.valid()) {
        a.pos = loc.point;
        a.poly = loc.poly;
    }
    const float fl = std::sqrt(facing.x * facing.x + facing.z * facing.z);
    if (fl > 1e-6f && std::isfinite(fl)) {
        a.face_x = facing.x / fl;
        a.face_z = facing.z / fl;
    }
    a.target = a.pos;
    a.corner_age = slot % 4;  // agents take turns to straighten their paths
    slot_index_[slot] = static_cast<uint32_t>(agents_.size());
    agents_.push_back(a);
    // Neighbour lists store dense indices, so a change to the array makes avoid gather them anew
    // instead of waiting for each agent's turn.
    neighbours_stale_ = true;
    // corridors_ runs parallel to agents_: entry i of each belongs to the same agent, so both must
    // grow, shrink and swap together.
    corridors_.emplace_back();
    corridors_.back().reserve(32);
    return {slot, slot_generation_[slot]};
}

bool NavCrowd::remove(NavAgentId id) {
    const uint32_t i = index_of(id);
    if (i == k_nav_none) return false;
    const uint32_t last = static_cast<uint32_t>(agents_.size() - 1);
    // The last agent fills the gap so the arrays stay dense, and its slot is pointed at the new
    // index. Its id stays valid because the slot itself does not change.
    if (i != last) {
        agents_[i] = agents_[last];
        corridors_[i].swap(corridors_[last]);
        slot_index_[agents_[i].slot] = i;
    }
    agents_.pop_back();
    corridors_.pop_back();
    slot_index_[id.slot] = k_nav_none;
    // Generation 0 marks an invalid id, so the counter skips it when it wraps. Advancing it also
    // voids an entry still waiting in the search queue, which update then drops.
    if (++slot_generation_[id.slot] == 0) slot_generation_[id.slot] = 1;
    free_slots_.push_back(id.slot);
    neighbours_stale_ = true;
    return true;
}

// Stores the wish and leaves the path work to the next update, so several calls in one frame cost
// no more than the last of them.
bool NavCrowd::set_destination(NavAgentId id, const Vector3& destination) {
    const uint32_t i = index_of(id);
    if (i == k_nav_none || !destination.is_finite()) return false;
    Agent& a = agents_[i];
    a.requested = destination;
    a.has_destination = true;
    a.dirty = true;
    return true;
}

// An entry left in the search queue does no harm: full_search returns at once for an agent without
// a destination. The requested point is kept, so `destination` still reports it.
void NavCrowd::reset_path(NavAgentId id) {
    const uint32_t i = index_of(id);
    if (i == k_nav_none) return;
    Agent& a = agents_[i];
    a.has_destination = false;
    a.dirty = false;
    a.status = NavPathStatus::none;
    a.target = a.pos;
    corridors_[i].clear();
}

bool NavCrowd::warp(NavAgentId id, const Vector3& position) {
    const uint32_t i = index_of(id);
    if (i == k_nav_none || !position.is_finite()) return false;
    Agent& a = agents_[i];
    const NavLocation loc = mesh_->locate(position, 2.0f, 2.0f + a.params.height);
    a.pos = loc.valid() ? loc.point : position;
    // If no mesh was found nearby this is k_nav_none, and the agent stands still until it is
    // placed on the mesh again.
    a.poly = loc.poly;
    a.vel = a.pref_vel = a.new_vel = Vector3::zero();
    a.corner_stale = true;
    // The old corridor starts somewhere else, so it is dropped. Marking the agent dirty lets the
    // next update queue a full search from the new place.
    corridors_[i].clear();
    if (a.has_destination) a.dirty = true;
    return true;
}

bool NavCrowd::set_params(NavAgentId id, const NavAgentParams& params) {
    const uint32_t i = index_of(id);
    if (i == k_nav_none) return false;
    agents_[i].params = sanitize(params);
    return true;
}

// Must be called after the mesh's polygons change, because agents and corridors store polygon
// indices that may now mean other polygons. Each agent is located again and loses its path; those
// with a destination are marked for a new search.
void NavCrowd::mesh_changed() {
    for (uint32_t i = 0; i < agents_.size(); ++i) {
        Agent& a = agents_[i];
        const NavLocation loc = mesh_->locate(a.pos, 2.0f, 2.0f + a.params.height);
        a.poly = loc.poly;
        if (loc.valid()) a.pos = loc.point;
        corridors_[i].clear();
        a.status = NavPathStatus::none;
        a.corner_stale = true;
        if (a.has_destination) a.dirty = true;
    }
}

// Adds the agent to a ring buffer of waiting searches. The `queued` flag keeps it from being
// entered twice, and entries are ids rather than indices because agents may move in the array
// while they wait.
void NavCrowd::enqueue(uint32_t i) {
    Agent& a = agents_[i];
    if (a.queued) return;
    if (queue_count_ == queue_.size()) {
        std::vector<NavAgentId> grown(std::max<size_t>(16, queue_.size() * 2));
        // Unrolls the ring so its oldest entry lands at 0. With 16 full entries and the head at
        // 14, the copy reads 14, 15, 0, 1 and so on.
        for (size_t k = 0; k < queue_count_; ++k) grown[k] = queue_[(queue_head_ + k) % queue_.size()];
        queue_.swap(grown);
        queue_head_ = 0;
    }
    queue_[(queue_head_ + queue_count_) % queue_.size()] = {a.slot, slot_generation_[a.slot]};
    ++queue_count_;
    a.queued = true;
}

void NavCrowd::full_search(uint32_t i) {
    Agent& a = agents_[i];
    auto& cor = corridors_[i];
    // Returning before the counters go up means such an agent does not use any of the update's
    // search budget.
    if (!a.has_destination || a.poly == k_nav_none) return;
    const NavLocation start{a.poly, a.pos};
    bool complete = false;
    const NavLocation end = query_.resolve_end(start, a.requested, &complete);
    // Later moves of the destination are measured from this point, not from the previous request,
    // so many small steps still add up to a new search.
    a.planned_for = a.requested;
    a.corner_stale = true;
    ++stats_.full_searches;
    ++stats_.total_full_searches;
    const NavPathStatus st = end.valid() ? query_.find_corridor(start, end, cor) : NavPathStatus::none;
    if (st == NavPathStatus::none || cor.empty()) {
        cor.clear();
        a.status = NavPathStatus::none;
        a.target_exact = false;
        return;
    }
    // When the search stops short, the target becomes the point of the last polygon reached that
    // is closest to the wanted end.
    a.target = st == NavPathStatus::complete ? end.point : mesh_->closest_point_in_poly(cor.back(), end.point);
    a.target_exact = complete && st == NavPathStatus::complete;
    a.status = a.target_exact ? NavPathStatus::complete : NavPathStatus::partial;
}

// Mends the end of the corridor for a destination that moved a little.
// False when only a full search will do.
bool NavCrowd::repair(uint32_t i) {
    Agent& a = agents_[i];
    auto& cor = corridors_[i];
    const Vector3& r = a.requested;
    const float tol = a.params.height;
    // The height test keeps a point on one floor from matching a polygon above or below it.
    auto fits = [&](uint32_t poly) {
        return mesh_->contains_xz(poly, r.x, r.z) && std::fabs(mesh_->height_at(poly, r.x, r.z) - r.y) <= tol;
    };
    auto settle = [&](uint32_t poly) {
        a.target = mesh_->closest_point_in_poly(poly, r);
        a.target_exact = true;
        a.status = NavPathStatus::complete;
        if (a.corner_stale) ++stats_.repairs;  // the corridor itself changed
        return true;
    };
    const uint32_t last = cor.back();
    if (fits(last)) return settle(last);
    // Looks at up to seven polygons before the last. For a corridor of 12 the limit is 4, so k
    // runs from 10 down to 4, and a match cuts off the rest.
    const size_t back_limit = cor.size() > 8 ? cor.size() - 8 : 0;
    for (size_t k = cor.size() - 1; k-- > back_limit;)
        if (fits(cor[k])) {
            cor.resize(k + 1);
            a.corner_stale = true;
            return settle(cor[k]);
        }
    if (cor.size() >= k_max_corridor) return false;
    for (const NavLink& l : mesh_->links_of(last))
        if (fits(l.to)) {
            cor.push_back(l.to);
            a.corner_stale = true;
            return settle(l.to);
        }
    const NavLocation loc = mesh_->locate(r, 0.5f, tol);
    const auto polys = mesh_->polys();
    // Off the mesh, or on another island: the last full search already led
    // to the nearest reachable point; keep it while the destination stays near.
    if (!loc.valid() || polys[loc.poly].island != polys[last].island) return !a.target_exact;
    const NavPathStatus st = query_.find_corridor({last, a.target}, loc, repair_corridor_, settings_.repair_nodes);
    if (st != NavPathStatus::complete || cor.size() + repair_corridor_.size() > k_max_corridor) return false;
    // The mended piece starts with the old last polygon, which the corridor already holds, so its
    // first entry is skipped.
    cor.insert(cor.end(), repair_corridor_.begin() + 1, repair_corridor_.end());
    a.corner_stale = true;
    return settle(loc.poly);
}

void NavCrowd::process_destination(uint32_t i) {
    Agent& a = agents_[i];
    a.dirty = false;
    // The dirty flag is already cleared, so an agent off the mesh waits until warp, mesh_changed
    // or a new destination sets it again.
    if (a.poly == k_nav_none) return;
    auto& cor = corridors_[i];
    if (cor.empty()) {
        enqueue(i);
        return;
    }
    const float drift = dist_xz(a.requested, a.planned_for);
    const float left = dist_xz(a.pos, a.requested);
    // Far from the goal, a larger drift is tolerated. With a repath_distance of 1 and a fraction
    // of 0.1, an agent 50 away gets a new search once the goal has drifted more than 5, and one 5
    // away once it has drifted more than 1.
    if (drift > std::max(settings_.repath_distance, settings_.repath_fraction * left)) enqueue(i);
    // Mend the path meanwhile, so the agent keeps heading the right way
    // until its full search comes up.
    if (!repair(i)) enqueue(i);
}

// Sorts the agents into hash buckets by counting: count per bucket, sum the counts into start
// offsets, then place the items. Bucket b ends up in grid_items_ from grid_start_[b] up to, but
// not including, grid_start_[b + 1]. The table has at least two buckets per agent; 10 agents get
// 32.
void NavCrowd::build_grid() {
    const uint32_t n = static_cast<uint32_t>(agents_.size());
    uint32_t table = 16;
    while (table < 2 * n) table <<= 1;
    grid_mask_ = table - 1;
    grid_start_.assign(table + 1, 0);
    grid_items_.resize(n);
    grid_cell_x_.resize(n);
    grid_cell_z_.resize(n);
    const float inv = 1.0f / std::max(0.1f, settings_.grid_cell);
    for (uint32_t i = 0; i < n; ++i) {
        grid_cell_x_[i] = static_cast<int32_t>(std::floor(agents_[i].pos.x * inv));
        grid_cell_z_[i] = static_cast<int32_t>(std::floor(agents_[i].pos.z * inv));
        // Counts go one place to the right, so that the running sum below leaves each bucket's
        // start at its own index.
        ++grid_start_[grid_hash(grid_cell_x_[i], grid_cell_z_[i], grid_mask_) + 1];
    }
    for (uint32_t b = 0; b < table; ++b) grid_start_[b + 1] += grid_start_[b];
    // Fill each bucket from its start; grid_start_ is restored afterwards.
    for (uint32_t i = 0; i < n; ++i) {
        const Agent& a = agents_[i];
        grid_items_[grid_start_[grid_hash(grid_cell_x_[i], grid_cell_z_[i], grid_mask_)]++] = {
            a.pos.x, a.pos.y, a.pos.z, 0.5f * a.params.height, grid_cell_x_[i], grid_cell_z_[i], a.params.avoidance_priority, i};
    }
    // Filling has pushed each start to its bucket's end, which is the next bucket's start, so a
    // shift by one restores the table. Counts 2, 0, 1 give starts 0, 2, 2, 3; filling makes them
    // 2, 2, 3, 3, and the shift brings back 0, 2, 2, 3.
    for (uint32_t b = table; b > 0; --b) grid_start_[b] = grid_start_[b - 1];
    grid_start_[0] = 0;
}

// Sets the velocity the agent would choose if it were alone, and turns its facing. Any early
// return leaves the preferred velocity at zero, which integrate reads as standing.
void NavCrowd::steer(uint32_t i, float dt) {
    Agent& a = agents_[i];
    a.pref_vel = Vector3::zero();
    const auto& cor = corridors_[i];
    if (a.poly == k_nav_none || !a.has_destination || cor.empty()) return;
    // Straighten afresh when the path changed, when the corner is near, or
    // on this agent's turn; otherwise steer for the corner found before.
    const uint32_t interval = std::max<uint32_t>(1, settings_.refresh_interval);
    if (a.corner_stale || ++a.corner_age >= interval || (!a.corner_is_end && dist_xz(a.pos, a.corner) < 0.5f)) {
        const bool to_end = query_.straighten(a.pos, a.target, cor, corners_, 2, false);
        size_t k = 0;
        // A corner the agent is already standing on gives no direction, so the next one is taken.
        if (corners_.size() > 1 && dist_xz(a.pos, corners_[0]) < 0.01f) k = 1;
        a.corner = corners_[k];
        a.corner_is_end = to_end && k + 1 == corners_.size();
        a.corner_rest = 0;
        // Infinity marks that the end lies beyond the corners fetched. It carries into `to_go`, so
        // the agent neither stops nor brakes for an end whose distance is unknown.
        if (!to_end) a.corner_rest = k_inf;
        else
            for (size_t c = k + 1; c < corners_.size(); ++c) a.corner_rest += dist_xz(corners_[c - 1], corners_[c]);
        a.corner_stale = false;
        a.corner_age = 0;
    }
    // The end follows the live destination.
    const Vector3& next = a.corner_is_end ? a.target : a.corner;
    const float to_go = dist_xz(a.pos, next) + (a.corner_is_end ? 0.0f : a.corner_rest);
    const bool to_end = std::isfinite(to_go);
    const NavAgentParams& p = a.params;
    const float stop = std::max(p.stopping_distance, 0.02f);
    if (to_go <= stop) return;  // there
    float dx = next.x - a.pos.x, dz = next.z - a.pos.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    if (len < 1e-6f) return;
    dx /= len;
    dz /= len;
    float speed = p.speed;
    if (to_end && p.auto_braking) {
        const float room = to_go - p.stopping_distance;
        // sqrt(2 * acceleration * room) is the highest speed that can still be shed within the
        // room left: 4 for an acceleration of 8 and a room of 1. room / dt keeps a single step
        // from overshooting when the room is tiny.
        speed = std::min({speed, std::sqrt(2.0f * p.acceleration * std::max(0.0f, room)), room / dt});
    }
    // Turn the facing towards the way ahead; a sharp turn slows the walk.
    const float cur = std::atan2(a.face_x, a.face_z) * k_rad2deg;
    const float want = std::atan2(dx, dz) * k_rad2deg;
    const float turned = cur + std::clamp(mathf::delta_angle(cur, want), -p.angular_speed * dt, p.angular_speed * dt);
    a.face_x = std::sin(turned * k_deg2rad);
    a.face_z = std::cos(turned * k_deg2rad);
    const float align = a.face_x * dx + a.face_z * dz;
    // Full speed when facing the way ahead, half when it lies at a right angle, none when it lies
    // straight behind.
    speed *= mathf::clamp01(0.5f + 0.5f * align);
    a.pref_vel = {dx * speed, 0, dz * speed};
}

// Turns each near neighbour into a half-plane of velocities that avoid it, then picks the allowed
// velocity nearest the preferred one. It writes just new_vel and reads the neighbours' current
// position and velocity, so the order in which agents are handled does not change the result.
void NavCrowd::avoid(uint32_t i, float dt) {
    Agent& a = agents_[i];
    a.new_vel = a.pref_vel;
    if (a.poly == k_nav_none) return;
    const float range = settings_.neighbour_range;
    const uint32_t max_n = std::min<uint32_t>(settings_.max_neighbours, 16);
    if (max_n == 0 || range <= 0) return;
    // Each agent owns a block of 16 entries, which is why max_n is capped at 16; the local arrays
    // have the same size.
    uint32_t* near = &neighbours_[static_cast<size_t>(i) * 16];
    float near_d[16];
    uint32_t count = 0;
    const uint32_t interval = std::max<uint32_t>(1, settings_.refresh_interval);
    // Agents take turns by index and frame, so with an interval of 4 about a quarter gather
    // neighbours in one update. The others reuse their lists but still read fresh positions below.
    const bool refresh = neighbours_stale_ || (i + frame_) % interval == 0;
    const float cell = std::max(0.1f, settings_.grid_cell);
    const int32_t rings = static_cast<int32_t>(std::ceil(range / cell));
    const int32_t gx = grid_cell_x_[i], gz = grid_cell_z_[i];
    auto scan = [&](int32_t cx, int32_t cz) {
        const uint32_t b = grid_hash(cx, cz, grid_mask_);
        for (uint32_t k = grid_start_[b]; k < grid_start_[b + 1]; ++k) {
            const GridItem& o = grid_items_[k];
            const uint32_t j = o.index;
            // Without the cell test, an agent in a shared bucket could be listed twice, once for
            // each cell that hashes there.
            if (j == i || o.cell_x != cx || o.cell_z != cz) continue;  // self, or another cell in the bucket
            // A more important agent does not give way to a less important one.
            if (o.priority > a.params.avoidance_priority) continue;
            if (std::fabs(o.y - a.pos.y) > 0.5f * a.params.height + o.half_height) continue;
            const float dx = o.x - a.pos.x, dz = o.z - a.pos.z;
            const float d2 = dx * dx + dz * dz;
            if (d2 > range * range) continue;
            // Keep the nearest, sorted.
            if (count == max_n && d2 >= near_d[count - 1]) continue;
            // A full list gives up its last, farthest entry; otherwise the list grows by one.
            // Entries farther than the new one then shift down to keep the order.
            uint32_t at = count < max_n ? count++ : count - 1;
            while (at > 0 && near_d[at - 1] > d2) {
                near[at] = near[at - 1];
                near_d[at] = near_d[at - 1];
                --at;
            }
            near[at] = j;
            near_d[at] = d2;
        }
    };
    for (int32_t r = 0; r <= rings && refresh; ++r) {
        // Every cell of ring r is at least (r - 1) cells away: once the list
        // is full and its farthest is nearer than that, the rest cannot help.
        const float reach = static_cast<float>(r - 1) * cell;
        if (r > 1 && count == max_n && near_d[count - 1] <= reach * reach) break;
        for (int32_t oz = -r; oz <= r; ++oz) {
            const bool edge_row = oz == -r || oz == r;
            // The top and bottom rows are walked in full, and the rows between touch just their
            // two ends, so ring 1 scans 8 cells and ring 2 scans 16. Ring 0 needs a step of 1, as
            // 2 * r would be 0 and loop forever.
            for (int32_t ox = -r; ox <= r; ox += (edge_row || r == 0) ? 1 : 2 * r) scan(gx + ox, gz + oz);
        }
    }
    if (refresh) neighbour_count_[i] = static_cast<uint8_t>(count);
    else count = std::min<uint32_t>(neighbour_count_[i], max_n);
    if (count == 0) return;
    Line lines[16], scratch[16];
    const V2 va{a.vel.x, a.vel.z};
    const float inv_tau = 1.0f / std::max(0.05f, settings_.time_horizon);
    for (uint32_t n = 0; n < count; ++n) {
        const Agent& o = agents_[near[n]];
        const V2 rel_pos{o.pos.x - a.pos.x, o.pos.z - a.pos.z};
        const V2 rel_vel = va - V2{o.vel.x, o.vel.z};
        const float dist_sq = sq(rel_pos);
        const float r = a.params.radius + o.params.radius;
        const float r_sq = r * r;
        Line& ln = lines[n];
        V2 u{0, 0};
        if (dist_sq > r_sq) {
            // In relative velocity, the forbidden area is a cone around the neighbour, cut off
            // near its tip by a circle of radius r / horizon centred at rel_pos / horizon. `w`
            // points from that centre, and `u` becomes the smallest change that brings the
            // relative velocity to the area's edge.
            const V2 w = rel_vel - rel_pos * inv_tau;
            const float w_sq = sq(w);
            const float d1 = dot(w, rel_pos);
            if (d1 < 0 && d1 * d1 > r_sq * w_sq) {
                // Nearest the cut-off circle of the obstacle.
                const float w_len = std::sqrt(w_sq);
                const V2 unit = w * (1.0f / w_len);
                ln.dir = {unit.y, -unit.x};
                u = unit * (r * inv_tau - w_len);
            } else {
                // Nearest one of its legs.
                const float leg = std::sqrt(dist_sq - r_sq);
                if (det(rel_pos, w) > 0)
                    ln.dir = V2{rel_pos.x * leg - rel_pos.y * r, rel_pos.x * r + rel_pos.y * leg} * (1.0f / dist_sq);
                else
                    ln.dir = -V2{rel_pos.x * leg + rel_pos.y * r, -rel_pos.x * r + rel_pos.y * leg} * (1.0f / dist_sq);
                u = ln.dir * dot(rel_vel, ln.dir) - rel_vel;
            }
        } else {
            // Already overlapping: part within this step.
            const float inv_dt = 1.0f / dt;
            const V2 w = rel_vel - rel_pos * inv_dt;
            const float w_len = std::sqrt(sq(w));
            // Two agents on one spot part along X, the one added later to +X.
            const V2 unit = w_len > 1e-6f ? w * (1.0f / w_len) : V2{a.slot < o.slot ? 1.0f : -1.0f, 0.0f};
            ln.dir = {unit.y, -unit.x};
            u = unit * (r * inv_dt - w_len);
        }
        // A neighbour with a lower priority number ignores this agent, so this agent makes the
        // whole change. Equal ones each make half, and the two halves add up to the full `u`.
        const float share = o.params.avoidance_priority < a.params.avoidance_priority ? 1.0f : 0.5f;
        ln.point = va + u * share;
    }
    V2 result{0, 0};
    const V2 pref{a.pref_vel.x, a.pref_vel.z};
    const float max_speed = a.params.speed;
    const int n = static_cast<int>(count);
    const int ok = solve(lines, n, max_speed, pref, false, result);
    if (ok < n) solve_least_bad(lines, n, ok, max_speed, result, scratch);
    // A result that is not finite is discarded, and the preferred velocity set at the top stays in
    // force.
    if (std::isfinite(result.x) && std::isfinite(result.y)) a.new_vel = {result.x, 0, result.y};
}

// Moves the agent along the mesh, with the change of velocity limited by its acceleration, then
// makes the corridor start at the polygon it now stands on. Runs after avoidance has finished for
// the whole crowd, since it changes the positions and velocities avoidance reads.
void NavCrowd::integrate(uint32_t i, float dt) {
    Agent& a = agents_[i];
    if (a.poly == k_nav_none) {
        a.vel = Vector3::zero();
        return;
    }
    const NavAgentParams& p = a.params;
    const Vector3 flat{a.vel.x, 0, a.vel.z};
    Vector3 v = Vector3::move_towards(flat, a.new_vel, p.acceleration * dt);
    if (v.sqr_magnitude() < 1e-8f) v = Vector3::zero();
    const Vector3 want = a.pos + v * dt;
    const NavLocation moved = mesh_->move_along_surface({a.poly, a.pos}, want, &visited_);
    const float planned = dist_xz(a.pos, want);
    const float got = dist_xz(a.pos, moved.point);
    // Without this an agent pressed against an edge would keep a velocity it does not have, and
    // its neighbours would dodge a movement that is not happening.
    if (got < planned * 0.999f) {
        // Held back by the mesh's edge: keep only the part of the velocity that moved.
        v = Vector3{moved.point.x - a.pos.x, 0, moved.point.z - a.pos.z} / dt;
    }
    a.vel = Vector3{v.x, 0, v.z};
    a.pos = moved.point;
    a.poly = moved.poly;
    // Needs a speed above 0.2 (0.04 squared), so that slight nudges do not spin a standing agent.
    if (a.pref_vel.sqr_magnitude() == 0 && v.sqr_magnitude() > 0.04f) {
        // Pushed about while standing: face the way it moves.
        const float cur = std::atan2(a.face_x, a.face_z) * k_rad2deg;
        const float want_deg = std::atan2(v.x, v.z) * k_rad2deg;
        const float turned = cur + std::clamp(mathf::delta_angle(cur, want_deg), -p.angular_speed * dt, p.angular_speed * dt);
        a.face_x = std::sin(turned * k_deg2rad);
        a.face_z = std::cos(turned * k_deg2rad);
    }

    // Keep the corridor starting at the agent's rectangle.
    auto& cor = corridors_[i];
    if (cor.empty() || (visited_.size() <= 1 && cor[0] == a.poly)) return;
    const size_t look = std::min<size_t>(cor.size(), 16);
    // Searches from the newest polygon back, so the corridor is cut as far along as possible. If
    // the agent walked A, B, C and the corridor was A, B, D, then C is not on it but B is, and the
    // new corridor is C, B, D. Having walked A, B instead, it would become B, D.
    for (size_t vi = visited_.size(); vi-- > 0;) {
        for (size_t j = 0; j < look; ++j) {
            if (cor[j] != visited_[vi]) continue;
            // New start: the rectangles walked through after the last one on
            // the corridor, latest first, then the corridor from there.
            repair_corridor_.clear();
            for (size_t k = visited_.size(); k-- > vi + 1;) repair_corridor_.push_back(visited_[k]);
            repair_corridor_.insert(repair_corridor_.end(), cor.begin() + static_cast<std::ptrdiff_t>(j), cor.end());
            cor.swap(repair_corridor_);
            return;
        }
    }
    // Off the corridor altogether (pushed far aside): head on from here and search again.
    cor.insert(cor.begin(), a.poly);
    a.corner_stale = true;
    // The queue has already been served in this update, so the search runs in the next one at the
    // earliest.
    enqueue(i);
}

// Later stages rely on earlier ones: searches supply the corridors steer follows, the grid must
// match current positions before avoid, and each pass covers the whole crowd before the next
// begins.
void NavCrowd::update(float dt) {
    stats_.full_searches = 0;
    stats_.repairs = 0;
    // Written as !(dt > 0) so that NaN is refused too. Later steps divide by dt, so zero must not
    // get through; the per-update counters are still reset.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    for (uint32_t i = 0; i < agents_.size(); ++i)
        if (agents_[i].dirty) process_destination(i);
    while (stats_.full_searches < settings_.max_searches_per_update && queue_count_ > 0) {
        const NavAgentId id = queue_[queue_head_];
        queue_head_ = (queue_head_ + 1) % queue_.size();
        --queue_count_;
        const uint32_t i = index_of(id);
        // The agent was removed while waiting. Its entry is dropped without using the search
        // budget.
        if (i == k_nav_none) continue;
        agents_[i].queued = false;
        full_search(i);
    }
    build_grid();
    neighbours_.resize(agents_.size() * 16);
    neighbour_count_.resize(agents_.size());
    for (uint32_t i = 0; i < agents_.size(); ++i) steer(i, dt);
    for (uint32_t i = 0; i < agents_.size(); ++i) avoid(i, dt);
    for (uint32_t i = 0; i < agents_.size(); ++i) integrate(i, dt);
    neighbours_stale_ = false;
    ++frame_;
    stats_.queued = static_cast<uint32_t>(queue_count_);
}

NavAgentParams NavCrowd::params(NavAgentId id) const {
    const uint32_t i = index_of(id);
    return i == k_nav_none ? NavAgentParams{} : agents_[i].params;
}
Vector3 NavCrowd::position(NavAgentId id) const {
    const uint32_t i = index_of(id);
    return i == k_nav_none ? Vector3::zero() : agents_[i].pos;
}
Vector3 NavCrowd::velocity(NavAgentId id) const {
    const uint32_t i = index_of(id);
    return i == k_nav_none ? Vector3::zero() : agents_[i].vel;
}
Vector3 NavCrowd::facing(NavAgentId id) const {
    const uint32_t i = index_of(id);
    return i == k_nav_none ? Vector3::zero() : Vector3{agents_[i].face_x, 0, agents_[i].face_z};
}
Vector3 NavCrowd::destination(NavAgentId id) const {
    const uint32_t i = index_of(id);
    return i == k_nav_none ? Vector3::zero() : agents_[i].requested;
}
bool NavCrowd::on_mesh(NavAgentId id) const {
    const uint32_t i = index_of(id);
    return i != k_nav_none && agents_[i].poly != k_nav_none;
}
bool NavCrowd::has_path(NavAgentId id) const {
    const uint32_t i = index_of(id);
    return i != k_nav_none && agents_[i].has_destination && !corridors_[i].empty();
}
// True from the request until its search has run, including the time spent in the queue behind
// other agents.
bool NavCrowd::path_pending(NavAgentId id) const {
    const uint32_t i = index_of(id);
    return i != k_nav_none && agents_[i].has_destination && (agents_[i].queued || agents_[i].dirty);
}
NavPathStatus NavCrowd::path_status(NavAgentId id) const {
    const uint32_t i = index_of(id);
    return i == k_nav_none || corridors_[i].empty() ? NavPathStatus::none : agents_[i].status;
}

// Replaces the contents of `out` with the agent's position followed by the corners ahead.
// path_scratch_ is shared with remaining_distance, so even these const calls must not run at the
// same time on two threads.
void NavCrowd::path_corners(NavAgentId id, std::vector<Vector3>& out) const {
    out.clear();
    const uint32_t i = index_of(id);
    if (i == k_nav_none) return;
    const Agent& a = agents_[i];
    out.push_back(a.pos);
    if (!a.has_destination || corridors_[i].empty()) return;
    query_.straighten(a.pos, a.target, corridors_[i], path_scratch_);
    out.insert(out.end(), path_scratch_.begin(), path_scratch_.end());
}

// Infinity means a path is still being looked for, while 0 covers an unknown id, no destination or
// no path. A caller testing for arrival should therefore check has_path as well. Lengths here
// include height, unlike the flat distances steer uses.
float NavCrowd::remaining_distance(NavAgentId id) const {
    const uint32_t i = index_of(id);
    if (i == k_nav_none || !agents_[i].has_destination) return 0.0f;
    if (corridors_[i].empty()) return path_pending(id) ? k_inf : 0.0f;
    const Agent& a = agents_[i];
    query_.straighten(a.pos, a.target, corridors_[i], path_scratch_);
    float sum = 0;
    Vector3 from = a.pos;
    for (const Vector3& c : path_scratch_) {
        sum += Vector3::distance(from, c);
        from = c;
    }
    return sum;
}

void NavCrowd::debug_lines(std::vector<NavLine>& out) const {
    constexpr uint32_t path = 0xffd040ffu, vel = 0x40ff40ffu;
    const Vector3 lift{0, 0.1f, 0};
    // Must be a different list from path_scratch_, because path_corners fills that one and then
    // copies from it into its output.
    std::vector<Vector3>& pts = debug_scratch_;  // kept between calls: the view draws every frame
    for (const Agent& a : agents_) {
        const NavAgentId id{a.slot, slot_generation_[a.slot]};
        path_corners(id, pts);
        for (size_t k = 1; k < pts.size(); ++k) out.push_back({pts[k - 1] + lift, pts[k] + lift, path});
        // Drawn at half the velocity, so the line ends where the agent would be after half a
        // second at its present pace.
        out.push_back({a.pos + lift, a.pos + lift + Vector3{a.vel.x, 0, a.vel.z} * 0.5f, vel});
    }
}

}  // namespace warren
