/*
 * Builds the key strings once, at construction, so the pointers that operator[] hands out stay
 * valid as long as the table lives.
 */
#include "game/weapons/attachment_set.h"

namespace warren {

attachment_keys::attachment_keys(std::string_view suffix, std::string_view second_suppressor) {
    for (size_t i = 0; i < k_attachment_count; ++i) {
        // The string_view makes this a comparison of text, not of addresses.
        const std::string_view part = k_attachment_names[i] == std::string_view("suppressor_b") ? second_suppressor
                                                                                                 : k_attachment_names[i];
        keys_[i] = std::string(part) + std::string(suffix);
    }
}

}  // namespace warren
