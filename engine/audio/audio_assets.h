#pragma once
// The audio module's section of a level's "assets": "clips", each a
// synthesized sound (see clip_synth.h for the parameters).

namespace warren {

// Registers the clip loader with the level's asset kinds (again is harmless).
void register_audio_assets();

}  // namespace warren
