#pragma once
// Agents walking a navigation mesh. A crowd keeps its agents in contiguous
// arrays and moves them all in one update(dt) per frame:
//   1. new destinations: a destination that moved a little keeps the path
//      and mends its end; one that moved far (or a new agent) queues a full
//      search;
//   2. at most max_searches_per_update full searches run, oldest first, so a
//      frame's search cost has a ceiling whatever the number of agents;
//   3. steering: towards the next corner of the straightened path, braking
//      for the destination, turning at the agent's angular speed;
//   4. avoidance: reciprocal velocity obstacles between neighbours; an agent
//      ignores less important ones (higher avoidance_priority) and takes all
//      the avoiding on itself against more important ones, half against equals;
//   5. moving: acceleration-limited, over the surface (never leaving the
//      mesh), heights taken from it.
//
// Agents are named by NavAgentId handles; a removed agent's id stays dead.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/nav/nav_mesh.h"

namespace warren {

struct NavAgentParams {
    float radius = 0.4f;             // metres, for avoidance
    float height = 1.8f;             // metres; agents further apart in height do not avoid each other
    float speed = 3.5f;              // top speed, m/s
    float acceleration = 8.0f;       // m/s²
    float angular_speed = 360.0f;    // degrees per second the facing turns
    float stopping_distance = 0.0f;  // stops this far short of the destination, metres
    int avoidance_priority = 50;     // 0..99; lower is more important
    bool auto_braking = true;        // slow down so as to stop at the destination
};

struct NavCrowdSettings {
    uint32_t max_searches_per_update = 8;  // full path searches per update, at most
    float repath_distance = 1.0f;          // a destination may drift this far (m) ...
    float repath_fraction = 0.25f;         // ... or this share of the way left, before a full search
    uint32_t repair_nodes = 24;            // rectangles a mending search may expand
    float neighbour_range = 4.0f;          // metres looked around for avoidance, at most
    float grid_cell = 3.0f;                // metres; neighbours are looked for ring by ring of these
    uint32_t max_neighbours = 8;
    float time_horizon = 1.5f;             // seconds ahead that collisions are avoided
    // An agent looks for its neighbours, and straightens its path, once in
    // this many updates (agents take turns); in between it reuses them.
    uint32_t refresh_interval = 4;
};

struct NavAgentId {
    uint32_t slot = 0;
    uint32_t generation = 0;  // 0: none
    explicit operator bool() const { return generation != 0; }
    bool operator==(const NavAgentId&) const = default;
};

struct NavCrowdStats {
    uint32_t full_searches = 0;     // in the last update
    uint32_t repairs = 0;           // corridors mended in the last update (not counting an end moved inside its rectangle)
    uint32_t queued = 0;            // agents waiting for a full search after it
    uint64_t total_full_searches = 0;
};

class NavCrowd {
public:
    // The mesh must outlive the crowd; call mesh_changed() after rebaking it.
    explicit NavCrowd(const NavMesh& mesh, const NavCrowdSettings& settings = {});

    // Places an agent at the mesh point nearest `position` (within 2 m; an
    // agent off the mesh stays put and never moves). `facing` is horizontal.
    NavAgentId add(const Vector3& position, const NavAgentParams& params = {}, const Vector3& facing = Vector3::forward());
    // Stops the agent for good; false when it was already gone.
    bool remove(NavAgentId id);
    bool valid(NavAgentId id) const { return index_of(id) != k_nav_none; }
    size_t size() const { return agents_.size(); }

    // False (and nothing changes) for a dead id or a point that is not finite.
    bool set_destination(NavAgentId id, const Vector3& destination);
    void reset_path(NavAgentId id);  // stand still, forget the destination
    // Moves the agent at once (to the nearest mesh point) and keeps its destination.
    bool warp(NavAgentId id, const Vector3& position);
    bool set_params(NavAgentId id, const NavAgentParams& params);

    void update(float dt);
    void mesh_changed();

    // Read back; a dead id gives zeros and false.
    NavAgentParams params(NavAgentId id) const;
    Vector3 position(NavAgentId id) const;
    Vector3 velocity(NavAgentId id) const;
    Vector3 facing(NavAgentId id) const;  // unit, horizontal
    Vector3 destination(NavAgentId id) const;
    bool on_mesh(NavAgentId id) const;
    bool has_path(NavAgentId id) const;
    bool path_pending(NavAgentId id) const;
    NavPathStatus path_status(NavAgentId id) const;
    // Metres left along the path; infinity while the first path is being
    // searched, 0 without a destination.
    float remaining_distance(NavAgentId id) const;
    // The corners ahead of the agent, its own position first.
    void path_corners(NavAgentId id, std::vector<Vector3>& out) const;

    const NavCrowdStats& stats() const { return stats_; }
    const NavCrowdSettings& settings() const { return settings_; }
    void set_settings(const NavCrowdSettings& s) { settings_ = s; }

    // Each agent's path ahead and its velocity, for the debug view.
    void debug_lines(std::vector<NavLine>& out) const;

private:
    mutable std::vector<Vector3> debug_scratch_;
    mutable std::vector<Vector3> path_scratch_;  // corners for path_corners and remaining_distance
    struct Agent {
        Vector3 pos;
        uint32_t poly = k_nav_none;
        Vector3 vel;
        Vector3 pref_vel;
        Vector3 new_vel;
        float face_x = 0, face_z = 1;
        Vector3 requested;      // the destination asked for
        Vector3 planned_for;    // the destination the last full search aimed at
        Vector3 target;         // where the path ends, on the mesh
        NavPathStatus status = NavPathStatus::none;
        bool has_destination = false;
        bool dirty = false;     // destination changed since the last update
        bool queued = false;
        bool target_exact = false;  // the path end is the destination itself
        // Steering towards the next corner, kept between refreshes.
        bool corner_stale = true;
        bool corner_is_end = false;
        uint32_t corner_age = 0;
        Vector3 corner;
        float corner_rest = 0;      // path length from the corner to the end (infinite when unknown)
        NavAgentParams params;
        uint32_t slot = 0;
    };
    uint32_t index_of(NavAgentId id) const;
    void process_destination(uint32_t i);
    void full_search(uint32_t i);
    bool repair(uint32_t i);
    void enqueue(uint32_t i);
    void build_grid();
    void steer(uint32_t i, float dt);
    void avoid(uint32_t i, float dt);
    void integrate(uint32_t i, float dt);

    const NavMesh* mesh_;
    NavCrowdSettings settings_;
    NavQuery query_;
    NavCrowdStats stats_;

    std::vector<Agent> agents_;
    std::vector<std::vector<uint32_t>> corridors_;  // beside agents_, same index
    std::vector<uint32_t> slot_index_, slot_generation_, free_slots_;

    // Search queue: a ring of slots with the generation they were queued for.
    std::vector<NavAgentId> queue_;
    size_t queue_head_ = 0, queue_count_ = 0;

    // Scratch reused every update.
    // Agents sorted into buckets by grid cell, with what the neighbour scan
    // reads, so that a scan walks contiguous memory.
    struct GridItem {
        float x, y, z, half_height;
        int32_t cell_x, cell_z;
        int32_t priority;
        uint32_t index;
    };
    std::vector<uint32_t> grid_start_;
    std::vector<GridItem> grid_items_;
    std::vector<int32_t> grid_cell_x_, grid_cell_z_;
    uint32_t grid_mask_ = 0;
    std::vector<uint32_t> neighbours_;       // max 16 per agent
    std::vector<uint8_t> neighbour_count_;
    bool neighbours_stale_ = true;
    uint32_t frame_ = 0;
    std::vector<Vector3> corners_;
    std::vector<uint32_t> visited_, repair_corridor_;
};

}  // namespace warren
