/*
 * Keeps the latest frames in a ring: add() overwrites the oldest slot once the ring is full, and
 * the other methods work their figures out on request from the first count_ slots.
 */
#include "engine/ui/frame_stats.h"

#include <algorithm>
#include <cmath>

namespace warren {

void FrameStats::add(float frame_seconds, int physics_steps) {
    if (!(frame_seconds > 0) || !std::isfinite(frame_seconds)) return;
    seconds_[static_cast<size_t>(next_)] = frame_seconds;
    steps_[static_cast<size_t>(next_)] = physics_steps;
    next_ = (next_ + 1) % k_frames;
    if (count_ < k_frames) ++count_;
}

float FrameStats::median_frame_seconds() const {
    if (count_ == 0) return 0;
    // nth_element reorders what it is given, so it works on a copy and the ring keeps its order.
    std::array<float, k_frames> sorted = seconds_;
    const auto first = sorted.begin(), last = sorted.begin() + count_;
    const auto mid = first + count_ / 2;
    std::nth_element(first, mid, last);
    if (count_ % 2) return *mid;
    // Everything before mid is no larger than it, so the largest there is its lower neighbour: 10,
    // 20, 30 and 40 ms give 30 and 20, a median of 25.
    const float below = *std::max_element(first, mid);  // the other middle value
    return 0.5f * (below + *mid);
}

float FrameStats::median_fps() const {
    const float s = median_frame_seconds();
    return s > 0 ? 1.0f / s : 0.0f;
}

float FrameStats::longest_frame_seconds() const {
    return count_ ? *std::max_element(seconds_.begin(), seconds_.begin() + count_) : 0.0f;
}

float FrameStats::mean_steps() const {
    if (count_ == 0) return 0;
    int64_t sum = 0;
    for (int i = 0; i < count_; ++i) sum += steps_[static_cast<size_t>(i)];
    return static_cast<float>(sum) / static_cast<float>(count_);
}

int FrameStats::last_steps() const {
    // Adding k_frames keeps the index from going negative: next_ at 0 reads slot 119.
    return count_ ? steps_[static_cast<size_t>((next_ + k_frames - 1) % k_frames)] : 0;
}

}  // namespace warren
