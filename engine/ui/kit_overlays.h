#pragma once
// What UiSystem::build_imgui draws for the on-screen controls and the
// advertising service, inside the same ImGui frame:
//   - draw_control_shapes: the shapes the controls gave (TouchControl::draw),
//     in their order, on ImGui's background list (under the windows) or its
//     foreground list (over everything). A shape with a coordinate that is
//     not a finite number is left out. They are drawn, not ImGui widgets, and
//     take no touches from the game: the controls and the layout editor get
//     the fingers through the input.
//   - draw_ads: the banner strip and a full-screen ad with its countdown, its
//     close button and its body (a press on it is a click). Their presses
//     reach the AdService, which carries them out at the next frame.

#include <string>
#include <vector>

#include "engine/ui/ui_system.h"

namespace warren {

class ControlDrawList;
class Scene;

void draw_control_shapes(const ControlDrawList& shapes);
// Appends what takes touches (normalised, origin top-left) to `covered`,
// and what each is to `names` ("Close ad" for the close button, "" else).
void draw_ads(Scene& scene, std::vector<UiRect>& covered, std::vector<std::string>& names);

}  // namespace warren
