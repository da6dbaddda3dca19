#pragma once
// Marks the object whose ears the scene hears with (put it on the camera).
// The most recently enabled listener wins; see AudioSystem.

#include "engine/scene/component.h"

namespace warren {

class AudioListener : public Component {
    WARREN_COMPONENT(AudioListener)
public:
    static constexpr bool unique_per_object = true;  // the object's one pair of ears
    void on_enable() override;
    void on_disable() override;
};

}  // namespace warren
