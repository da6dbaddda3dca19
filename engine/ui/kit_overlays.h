#pragma once
// What UiSystem::build_imgui draws for the touch-controls kit and the
// advertising service, inside the same ImGui frame:
//   - draw_touch_kit: touch pads that ask for an outline, and, while a
//     TouchLayout edits, every control's frame and resize square, a hint and
//     the "Done" button. Those are drawn, not ImGui widgets, and take no
//     touches from the game: the editor gets the fingers through the input.
//   - draw_ads: the banner strip and a full-screen ad with its countdown, its
//     close button and its body (a press on it is a click). Their presses
//     reach the AdService, which carries them out at the next frame.

#include <vector>

#include "engine/ui/ui_system.h"

namespace warren {

class Scene;

void draw_touch_kit(Scene& scene, float display_w, float display_h);
// Appends what takes touches (normalised, origin top-left) to `covered`.
void draw_ads(Scene& scene, std::vector<UiRect>& covered);

}  // namespace warren
