#pragma once
// Frame times and physics steps of the last frames, for the F3 overlay. The
// median keeps one slow frame (a level load, a hitch) from swinging the
// frames-per-second figure.

#include <array>
#include <cstdint>

namespace warren {

class FrameStats {
public:
    static constexpr int k_frames = 120;

    // One frame: its real length in seconds and the physics steps run in it.
    // Frames of zero or negative length (or not a number) are skipped.
    void add(float frame_seconds, int physics_steps);
    void clear() { count_ = next_ = 0; }

    int count() const { return count_; }
    // 0 before the first frame.
    float median_frame_seconds() const;
    float median_fps() const;
    float longest_frame_seconds() const;
    float mean_steps() const;
    int last_steps() const;

private:
    std::array<float, k_frames> seconds_{};
    std::array<int32_t, k_frames> steps_{};
    int count_ = 0, next_ = 0;
};

}  // namespace warren
