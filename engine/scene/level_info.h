#pragma once
// Which level the scene holds: scene.find_service<LevelInfo>(), set by the
// level loader when a level loads (none for a scene built in code). Things
// the game keeps per level between runs (the on-screen controls' layout) are
// filed under `name`.

#include <string>

#include "engine/scene/scene.h"

namespace warren {

class LevelInfo : public SceneService {
public:
    explicit LevelInfo(Scene&) {}
    std::string file;  // as the loader was given it: "levels/sandbox.json"
    std::string name;  // the file's name without its folder and extension: "sandbox"
};

}  // namespace warren
