#pragma once
// A stable sort by a float key: equal keys keep their order, so the same
// input always sorts the same way. NaN keys go last (a NaN would otherwise
// break the ordering the sort relies on).

#include <algorithm>
#include <cmath>
#include <vector>

namespace warren {

template <class T, class KeyFn>
void stable_sort_by_key(std::vector<T>& items, KeyFn key) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
        const float ka = static_cast<float>(key(a)), kb = static_cast<float>(key(b));
        if (std::isnan(ka)) return false;
        if (std::isnan(kb)) return true;
        return ka < kb;
    });
}

}  // namespace warren
