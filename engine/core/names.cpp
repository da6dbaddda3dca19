/*
 * Measures spelling distance with a single rolling row of the edit table, then scans the
 * candidates for the smallest distance within a limit that grows with the name.
 */
#include "engine/core/names.h"

#include <algorithm>
#include <cctype>

namespace warren {

size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // prev holds the diagonal cell, the value row[j - 1] had before this pass overwrote it.
        size_t prev = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cur = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, prev + (same ? 0 : 1)});
            prev = cur;
        }
    }
    return row[b.size()];
}

std::string closest_name(std::string_view name, const std::vector<std::string>& candidates) {
    const size_t limit = std::max<size_t>(2, name.size() / 3);
    std::string best;
    size_t best_d = limit + 1;
    for (const auto& c : candidates) {
        const size_t d = edit_distance(name, c);
        // The second test rejects a full rewrite: "ab" and "xy" are 2 apart, within the limit, yet
        // share nothing. On a tie the earlier candidate stays.
        if (d < best_d && d < std::max(name.size(), c.size())) {
            best_d = d;
            best = c;
        }
    }
    return best;
}

}  // namespace warren
