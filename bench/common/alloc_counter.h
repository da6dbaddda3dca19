#pragma once
// Counts every heap allocation of the process: malloc, calloc, realloc, the
// aligned allocators (aligned_alloc, posix_memalign, memalign, valloc) and
// every form of operator new (plain, array, aligned, nothrow). A benchmark
// that links alloc_counter.cpp (the warren_bench_alloc library) gets these
// for the whole program, Bullet's allocations included:
//
//   const long before = bench::allocations();
//   scene.frame(dt);
//   made += bench::allocations() - before;

namespace warren::bench {

// Allocations since the program started (frees are not subtracted).
long allocations();

}  // namespace warren::bench
