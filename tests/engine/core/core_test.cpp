#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/block_pool.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/ref.h"
#include "engine/core/sort.h"

using namespace warren;

namespace {

TEST(Random, ClosedRangesAndSeeds) {
    Random r(42);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = r.range(3, 6);
        ASSERT_GE(v, 3);
        ASSERT_LE(v, 6);
        seen.insert(v);
        float f = r.range(-1.5f, 2.0f);
        ASSERT_GE(f, -1.5f);
        ASSERT_LE(f, 2.0f);
    }
    EXPECT_EQ(seen.size(), 4u) << "both ends of an integer range are drawn";
    EXPECT_EQ(r.range(7, 7), 7);
    EXPECT_EQ(r.range(5.0f, 5.0f), 5.0f);
    EXPECT_LE(r.range(9, 2), 9);  // swapped bounds still stay inside
    Random a(7), b(7), c(8);
    bool differs = false;
    for (int i = 0; i < 10; ++i) {
        uint32_t x = a.next_u32();
        EXPECT_EQ(x, b.next_u32());
        differs |= x != c.next_u32();
    }
    EXPECT_TRUE(differs);
    // Extreme ranges do not overflow.
    int32_t big = r.range(INT32_MIN, INT32_MAX);
    (void)big;
}

TEST(Handles, FreedThingsCompareEqualToNone) {
    struct Thing : Handled {};
    auto* t = new Thing;
    Ref<Thing> r(t), copy = r;
    EXPECT_TRUE(r);
    EXPECT_EQ(r, copy);
    delete t;
    EXPECT_FALSE(r);
    EXPECT_TRUE(r == nullptr);
    // The slot is reused, but the old handle does not see the new thing.
    auto* u = new Thing;
    Ref<Thing> ru(u);
    EXPECT_EQ(u->handle_index(), r.index());
    EXPECT_FALSE(r);
    EXPECT_FALSE(r == ru);
    delete u;
}

TEST(Clock, ScaledTimeAndRefusedValues) {
    Clock c;
    c.set_scale(0.5f);
    c.begin_frame(0.02f);
    EXPECT_FLOAT_EQ(c.delta(), 0.01f);
    EXPECT_FLOAT_EQ(c.unscaled_delta(), 0.02f);
    c.begin_frame(10.0f);  // a stall is cut to the maximum frame time
    EXPECT_FLOAT_EQ(c.unscaled_delta(), c.maximum_delta());
    LogCapture log;
    c.set_fixed_delta(0.0f);
    c.set_fixed_delta(std::nanf(""));
    c.set_scale(-1.0f);
    EXPECT_FLOAT_EQ(c.fixed_delta(), 0.02f);
    EXPECT_FLOAT_EQ(c.scale(), 0.5f);
    EXPECT_EQ(log.lines.size(), 3u);
    c.set_in_fixed_step(true);
    EXPECT_FLOAT_EQ(c.delta(), 0.02f) << "inside a physics step the frame time is the step";
}

TEST(StableSort, KeepsOrderOfEqualKeysAndPutsNaNLast) {
    struct Item { float key; int id; };
    std::vector<Item> v = {{2, 0}, {1, 1}, {std::nanf(""), 2}, {2, 3}, {1, 4}, {0, 5}};
    std::vector<Item> w = v;
    stable_sort_by_key(v, [](const Item& i) { return i.key; });
    std::vector<int> ids;
    for (auto& i : v) ids.push_back(i.id);
    EXPECT_EQ(ids, (std::vector<int>{5, 1, 4, 0, 3, 2}));

    // The version that works in kept storage sorts the same way.
    SortScratch<Item> scratch;
    stable_sort_by_key(w, [](const Item& i) { return i.key; }, scratch);
    ids.clear();
    for (auto& i : w) ids.push_back(i.id);
    EXPECT_EQ(ids, (std::vector<int>{5, 1, 4, 0, 3, 2}));
}

TEST(StableSort, ScratchVersionMatchesTheLibrarySortOnEveryLength) {
    // Lengths around the merge widths, few distinct keys so that ties are
    // common, and a NaN now and then; the scratch is reused from call to call.
    struct Item { float key; int id; };
    Random rng(3);
    SortScratch<Item> scratch;
    auto key = [](const Item& i) { return i.key; };
    for (int n = 0; n <= 70; ++n) {
        std::vector<Item> a;
        for (int i = 0; i < n; ++i) a.push_back({rng.range(0, 9) == 0 ? std::nanf("") : float(rng.range(0, 5)), i});
        std::vector<Item> b = a;
        stable_sort_by_key(a, key);
        stable_sort_by_key(b, key, scratch);
        for (int i = 0; i < n; ++i) ASSERT_EQ(a[size_t(i)].id, b[size_t(i)].id) << "length " << n << ", place " << i;
    }
}

}  // namespace

// Blocks of every size class, taken in bursts larger than any slab, given
// back in a shuffled order and taken again: no two blocks out at once share a
// byte, and each keeps what was written into it until it is given back.
TEST(BlockPool, BurstsOfBlocksNeverOverlapAndKeepTheirContents) {
    warren::Random rng(7);
    struct Out { unsigned char* p; size_t size; unsigned char mark; };
    std::vector<Out> out;
    const auto take = [&](size_t size) {
        auto* p = static_cast<unsigned char*>(warren::block_pool::take(size));
        const auto mark = static_cast<unsigned char>(out.size() * 31 + 1);
        std::memset(p, mark, size);
        out.push_back({p, size, mark});
    };
    const auto check_and_give = [&](size_t i) {
        for (size_t k = 0; k < out[i].size; ++k) ASSERT_EQ(out[i].p[k], out[i].mark) << "block " << i;
        warren::block_pool::give(out[i].p, out[i].size);
        out[i] = out.back();
        out.pop_back();
    };
    for (int round = 0; round < 3; ++round) {
        for (size_t size : {1u, 8u, 64u, 65u, 200u, 1000u, 4096u, 5000u})
            for (int i = 0; i < 300; ++i) take(size);
        std::vector<std::pair<uintptr_t, uintptr_t>> spans;
        for (const Out& o : out) spans.push_back({reinterpret_cast<uintptr_t>(o.p), reinterpret_cast<uintptr_t>(o.p) + o.size});
        std::sort(spans.begin(), spans.end());
        for (size_t i = 1; i < spans.size(); ++i) ASSERT_LE(spans[i - 1].second, spans[i].first) << "two blocks share memory";
        // Give back about two thirds, in no particular order.
        for (size_t n = out.size() * 2 / 3; n > 0; --n) check_and_give(static_cast<size_t>(rng.range(0, static_cast<int>(out.size()) - 1)));
    }
    while (!out.empty()) check_and_give(out.size() - 1);
}
