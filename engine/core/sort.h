#pragma once
// A stable sort by a float key: equal keys keep their order, so the same
// input always sorts the same way. NaN keys go last (a NaN would otherwise
// break the ordering the sort relies on).

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// Storage the sort below works in. Keep one beside a list that is sorted
// again and again (every frame, ten times a second): once it has grown to the
// list's size the sort allocates nothing.
template <class T>
struct SortScratch {
    struct Keyed {
        float key;
        uint32_t index;
    };
    std::vector<Keyed> keyed, merged;
    std::vector<T> items;
};

// The same order as stable_sort_by_key(items, key), working in `scratch`.
// The key is read once per item (a distance, say, is measured once, not once
// per comparison).
template <class T, class KeyFn>
void stable_sort_by_key(std::vector<T>& items, KeyFn key, SortScratch<T>& scratch) {
    using Keyed = typename SortScratch<T>::Keyed;
    const size_t n = items.size();
    if (n < 2) return;
    std::vector<Keyed>& from = scratch.keyed;
    std::vector<Keyed>& to = scratch.merged;
    from.resize(n);
    to.resize(n);
    for (size_t i = 0; i < n; ++i) from[i] = Keyed{static_cast<float>(key(items[i])), static_cast<uint32_t>(i)};
    // b goes before a only when its key is smaller: ties keep the left run's item first.
    auto before = [](const Keyed& b, const Keyed& a) {
        if (std::isnan(b.key)) return false;
        return std::isnan(a.key) || b.key < a.key;
    };
    // Bottom-up merge sort: runs of 1, 2, 4, ... merged pairwise.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) to[k++] = before(from[j], from[i]) ? from[j++] : from[i++];
            while (i < mid) to[k++] = from[i++];
            while (j < hi) to[k++] = from[j++];
        }
        from.swap(to);
    }
    scratch.items.assign(items.begin(), items.end());
    for (size_t i = 0; i < n; ++i) items[i] = scratch.items[from[i].index];
}

}  // namespace warren
