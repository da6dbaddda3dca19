#pragma once
// State dumps: every object of a scene with its pose and every reflected
// field of its components (designer and state fields alike), as JSON:
//
//   {"frame": 50, "time": 0.98,      // the clock's time() in the last frame (frame 1 runs at 0)
//    "objects": [{"path": "/Level/Door", "id": 7, "name": "Door", "tag": "Untagged", "layer": 0,
//                 "active_self": true, "active_in_hierarchy": true,
//                 "position": [x, y, z], "rotation": [x, y, z, w], "euler_angles": [x, y, z],
//                 "scale": [x, y, z],
//                 "local_position": [x, y, z], "local_rotation": [x, y, z, w],
//                 "local_euler_angles": [x, y, z], "local_scale": [x, y, z],
//                 "components": [{"type": "Hinge", "enabled": true, "fields": {...}}]}],
//    "templates": [ ...the same for every template object... ]}
//
// id is GameObject::id, the object's place in its scene's order of creation:
// copies that share a path differ in it, and every run of the same level,
// seed and input gives the same ids on every platform.
// position, rotation, euler_angles and scale are world values (scale is the
// product of the scales up the chain); the local_ ones are relative to the
// parent, as a level writes them. Values are written the way level files write them
// (references as "@/path" or "#Template/child", assets by name, enums by
// name, bindings as {"target", "call", "arg" or "args"}), and floats with the fewest
// digits that read back to the same float.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/ref.h"

namespace warren {

class Scene;
class GameObject;
class Component;

nlohmann::json dump_scene(const Scene& scene);
nlohmann::json dump_object(const GameObject& object);
// {"type", "enabled", "fields"}
nlohmann::json dump_component(const Component& component);

// A float as the shortest decimal that reads back to the same float (null
// for NaN or infinity, which JSON cannot hold).
nlohmann::json float_json(float v);
// How level files name an object: "@/A/B", "#Template/B".
std::string reference_text(const GameObject& object);

// A time series of a run, one JSON line per traced frame:
//
//   {"frame": 3, "time": 0.04, "delta": 0.02, "fixed_delta": 0.01, "time_scale": 1, "steps": 2,
//    "objects": [ ...each chosen object as dump_object gives it... ]}
//
// frame and time as in the dump; delta is the scaled frame time, fixed_delta
// the physics step length, steps the physics steps run in the frame.
class SceneTrace {
public:
    // Traces every scene object (no paths; templates are left out), or the
    // objects at `paths` ("/Player/Camera", or "@/Player/Camera" as a level
    // writes it), in that order. A path names every object at it, those that
    // appear during the run too (copies of a template, siblings of one name).
    // False with `error` naming the first path that names no object and that
    // no copy of a template could take.
    bool choose(const Scene& scene, const std::vector<std::string>& paths, std::string& error);
    // The line of the frame the scene just ran. Under each path come the
    // objects there now, by id; one listed in the last line and destroyed
    // since is {"path", "id", "destroyed": true} in this line, then left out.
    nlohmann::json line(const Scene& scene);

private:
    static bool copy_could_take(const Scene& scene, const std::string& path);
    struct Chosen {
        std::string path;
        std::vector<std::pair<uint64_t, Ref<GameObject>>> listed;  // in the last line, by id
        std::vector<GameObject*> now;                              // the line being written
    };
    bool all_ = true;
    std::vector<Chosen> chosen_;
    std::unordered_map<std::string, std::vector<size_t>> index_;  // a path's places in chosen_
};

}  // namespace warren
