/*
 * Adds the animation component types to the registry that the caller passes in.
 */
#include "engine/anim/anim_components.h"

#include "engine/anim/animator.h"
#include "engine/anim/pose_driver.h"
#include "engine/scene/registry.h"

namespace warren {

void register_anim_components(ComponentRegistry& registry) {
    registry.add<Animator>();
    registry.add<PoseDriver>();
}

}  // namespace warren
