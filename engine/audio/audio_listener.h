#pragma once
// Marks the object whose ears the scene hears with (put it on the camera).
// The most recently enabled listener wins; see AudioSystem.

#include "engine/scene/component.h"

namespace warren {

class AudioListener : public Component {
    WARREN_COMPONENT(AudioListener)
public:
    void on_enable() override;
    void on_disable() override;
};

}  // namespace warren
