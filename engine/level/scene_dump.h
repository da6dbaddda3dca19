#pragma once
// State dumps: every object of a scene with its pose and every reflected
// field of its components (designer and state fields alike), as JSON:
//
//   {"frame": 50, "time": 0.98,      // the clock's time() in the last frame (frame 1 runs at 0)
//    "objects": [{"path": "/Level/Door", "name": "Door", "tag": "Untagged", "layer": 0,
//                 "active_self": true, "active_in_hierarchy": true,
//                 "position": [x, y, z], "rotation": [x, y, z, w], "euler_angles": [x, y, z],
//                 "scale": [x, y, z],
//                 "components": [{"type": "Hinge", "enabled": true, "fields": {...}}]}],
//    "templates": [ ...the same for every template object... ]}
//
// Poses are world poses. Values are written the way level files write them
// (references as "@/path" or "#Template/child", assets by name, enums by
// name, bindings as {"target", "call", "arg"}), and floats with the fewest
// digits that read back to the same float.

#include <string>

#include <nlohmann/json.hpp>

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

}  // namespace warren
