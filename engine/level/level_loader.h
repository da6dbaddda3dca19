#pragma once
// Level files: JSON with templates, objects and assets (docs/levels.md).
//
//   LoadResult r = load_level_file(scene, "levels/default.json");
//   if (!r.ok) { std::fprintf(stderr, "%s\n", r.error.c_str()); return 1; }
//
// Loading either makes everything or nothing. Every template and object is
// made first, with its components (from ComponentRegistry::instance()), then
// every designer field is read, so references may point forward in the file.
// Nothing wakes until the last field is set; then every component gets its
// awake and on_enable. On the first fault what was made is destroyed again
// and the one message says where:
//
//   levels/x.json:12: /Player/Camera: RigidBody.mass: expected a number, got "heavy"
//
// Each number follows its field's rule (see FieldRule): a value the rule
// refuses is such a fault; one it clamps or warns about is a warning with the
// field's line, and the level loads with the clamped or the given value.
//
// A level's "include" list names library files whose templates and assets it
// takes in as its own (relative to the file naming them; libraries may
// include others). A fault inside a library names the library's file and line.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/text_file.h"
#include "engine/scene/game_object.h"

namespace warren {

class Scene;

struct LoadResult {
    bool ok = false;
    std::string error;                  // one line, set when !ok
    std::vector<std::string> warnings;  // the fields' rules' and the components' configuration warnings, same form
    std::vector<Ref<GameObject>> objects;    // the level's root objects
    std::vector<Ref<GameObject>> templates;  // the level's templates
};

// The largest level file read. A bigger one is refused before it is read, and
// so is anything that is not a regular file (a device, a named pipe).
inline constexpr size_t k_max_level_file_bytes = 64 * k_mib;

// Reads the file and loads it; `path` is named in messages as given.
LoadResult load_level_file(Scene& scene, const std::string& path);
// Loads level text; `file_label` is the file name messages give, `base_dir`
// the folder asset loaders resolve their files against.
LoadResult load_level_text(Scene& scene, std::string_view text, const std::string& file_label,
                           const std::string& base_dir = "");

}  // namespace warren
