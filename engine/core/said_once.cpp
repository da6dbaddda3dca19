/*
 * Holds the said keys as an unsorted vector searched from the front; mark asks said first, so a
 * key is stored once and forget removes it whole.
 */
#include "engine/core/said_once.h"

#include <algorithm>

namespace warren {

bool SaidOnce::said(WarnKey key) const {
    return keys_ && std::find(keys_->begin(), keys_->end(), key.value()) != keys_->end();
}

void SaidOnce::mark(WarnKey key) {
    if (said(key)) return;
    if (!keys_) keys_ = std::make_unique<std::vector<uint64_t>>();
    keys_->push_back(key.value());
}

void SaidOnce::forget(WarnKey key) {
    if (!keys_) return;
    keys_->erase(std::remove(keys_->begin(), keys_->end(), key.value()), keys_->end());
}

}  // namespace warren
