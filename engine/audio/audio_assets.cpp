/*
 * Registers a loader that turns a clip's JSON into a named AudioClip, or reports the error and
 * returns the empty result.
 */
#include "engine/audio/audio_assets.h"

#include "engine/audio/audio_clip.h"
#include "engine/level/asset_kinds.h"

namespace warren {

void register_audio_assets() {
    AssetKinds::add<AudioClip>([](const nlohmann::json& d, AssetContext& ctx) {
        std::string error, at;
        auto clip = load_clip(d, &error, &at);
        if (clip) clip->name = ctx.name();
        else ctx.error(error, at);
        return clip;
    });
}

}  // namespace warren
